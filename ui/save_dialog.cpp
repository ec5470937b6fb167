#include "ui/save_dialog.h"

#include <QFileDialog>
#include <QStringList>

namespace sonavel {

bool SaveDialog::Execute(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::HideNameFilterDetails);
  dialog.setDefaultSuffix(DefaultExt);
  dialog.setNameFilter(Filter);
  dialog.selectFile(FileName);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return false;
  FileName = chosen.front();
  return true;
}

}  // namespace sonavel
