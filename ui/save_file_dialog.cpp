#include "ui/save_file_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <climits>

#include <unistd.h>

namespace sonavel {
namespace {

// Settings are kept nowhere before the dialog would first read them.
QWidget* WithoutSettings(QWidget* parent) {
  KeepNoToolkitSettings();
  return parent;
}

// More bytes in the last part of `path` than a name in its folder may hold.
bool NameTooLong(const QString& path) {
  const QFileInfo file(path);
  long limit = ::pathconf(QFile::encodeName(file.absolutePath()).constData(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  return QFile::encodeName(file.fileName()).size() > limit;
}

}  // namespace

SaveFileDialog::SaveFileDialog(QWidget* parent) : QFileDialog(WithoutSettings(parent)) {}

QString SaveFileDialog::ChosenFile() const {
  if (!typedChoice_.isEmpty()) return typedChoice_;
  const QStringList chosen = selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}

void SaveFileDialog::accept() {
  typedChoice_.clear();
  const auto* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  const QString typed = nameField ? nameField->text() : QString();
  // The base dialog reads double quotes in the name field as a list of names
  // and would pick one of them, an existing file perhaps; and it silently
  // refuses a name longer than the file system takes. Both are taken here as
  // the one name typed: the file system has the last word on it.
  QString path = directory().absoluteFilePath(typed);
  if (!defaultSuffix().isEmpty() && !QFileInfo(path).fileName().contains(QLatin1Char('.')))
    path += QLatin1Char('.') + defaultSuffix();
  if (typed.isEmpty() || QFileInfo(path).isDir() ||
      (!typed.contains(QLatin1Char('"')) && !NameTooLong(path))) {
    QFileDialog::accept();
    return;
  }
  typedChoice_ = path;
  QDialog::accept();
}

void KeepNoToolkitSettings() {
  // A folder that can never be created, by any user: settings kept under it
  // fail to load and to save, and nothing reaches the disk.
  static const bool done = [] {
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
      QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
    return true;
  }();
  (void)done;
}

}  // namespace sonavel
