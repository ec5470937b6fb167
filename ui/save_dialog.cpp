#include "ui/save_dialog.h"

#include <QFileInfo>

#include "ui/save_file_dialog.h"

namespace sonavel {
namespace {

// "pcm" from "PCM-Data (*.pcm)".
QString ExtensionOf(const QString& filter) {
  // For "PCM-Data (*.pcm)" dot is 10 and end is 15, so three characters from 12 on are taken:
  // "pcm".
  const qsizetype dot = filter.lastIndexOf(QStringLiteral("*."));
  const qsizetype end = filter.indexOf(QLatin1Char(')'), dot);
  return dot < 0 ? QString() : filter.mid(dot + 2, end < 0 ? -1 : end - dot - 2);
}

// "PCM-Data" from "PCM-Data (*.pcm)": how the dialog names a type it shows
// without its pattern.
QString DescriptionOf(const QString& filter) {
  const qsizetype open = filter.indexOf(QStringLiteral(" ("));
  return open < 0 ? filter : filter.left(open);
}

}  // namespace

bool SaveDialog::Execute(QWidget* parent) {
  SaveFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(Filter);
  const auto typeOf = [this](const QString& shown) {
    for (qsizetype i = 0; i < Filter.size(); ++i)
      if (Filter[i] == shown || DescriptionOf(Filter[i]) == shown)
        return static_cast<SaveFileType>(i);
    return SaveFileType::kPcmData;
  };
  const auto extensionOf = [this](SaveFileType type) {
    return ExtensionOf(Filter.value(static_cast<qsizetype>(type)));
  };
  // Choosing a type makes its extension the one a bare name gets.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& shown) {
    dialog.setDefaultSuffix(extensionOf(typeOf(shown)));
  });
  dialog.selectNameFilter(Filter.value(static_cast<qsizetype>(FileType)));
  dialog.setDefaultSuffix(extensionOf(FileType));
  dialog.selectFile(FileName);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QString chosen = dialog.ChosenFile();
  if (chosen.isEmpty()) return false;
  // A name that ends in a type's extension is written in that type, whatever
  // type the list shows: the name is what the user sees of the file.
  FileType = typeOf(dialog.selectedNameFilter());
  const QString suffix = QFileInfo(chosen).suffix();
  for (qsizetype i = 0; i < Filter.size(); ++i)
    if (suffix.compare(ExtensionOf(Filter[i]), Qt::CaseInsensitive) == 0)
      FileType = static_cast<SaveFileType>(i);
  FileName = chosen;
  return true;
}

}  // namespace sonavel
