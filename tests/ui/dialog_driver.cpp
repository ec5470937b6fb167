#include "dialog_driver.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <utility>

#include "ui/error_box.h"

namespace sonavel::test {

DialogDriver::DialogDriver(std::function<void(QWidget*)> handle) : handle_(std::move(handle)) {
  timer_.setInterval(10);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr || !dialog->isVisible()) return;
    // A user answers a dialog once it has the keyboard; a short while is
    // allowed for it to get there.
    if (dialog != last_ && !dialog->isActiveWindow() && ++ticksInactive_ < 100) return;
    ticksInactive_ = 0;
    if (dialog == last_) {
      leftOpen_ = true;
      // Closed as its close box closes it: an error box ends only so.
      dialog->close();
      return;
    }
    last_ = dialog;
    ++handled_;
    handle_(dialog);
  });
  timer_.start();
}

MessageBoxCatcher::MessageBoxCatcher()
    : driver_([this](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (box == nullptr) return;
        seen_.push_back({box->windowTitle(), QString(box->text()).remove(kWrapHere), box->icon(),
                         box->standardButtons()});
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
          ok->click();
        else
          box->reject();
      }) {}

SaveDialogAnswerer::SaveDialogAnswerer(QString fileName, QString fileType)
    : driver_([this, fileName, fileType](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (dialog == nullptr) return;
        SeenSaveDialog seen;
        const QStringList selected = dialog->selectedFiles();
        seen.selectedFile = selected.isEmpty() ? QString() : selected.front();
        seen.defaultSuffix = dialog->defaultSuffix();
        seen.nameFilters = dialog->nameFilters();
        seen.selectedNameFilter = dialog->selectedNameFilter();
        seen.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        seen.saves = dialog->acceptMode() == QFileDialog::AcceptSave;
        seen_.push_back(seen);
        if (fileName.isNull()) {
          dialog->reject();
          return;
        }
        if (!fileType.isNull()) {
          auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
          const int index = static_cast<int>(dialog->nameFilters().indexOf(fileType));
          if (types == nullptr || index < 0) {
            ADD_FAILURE() << "no file type " << fileType.toStdString();
          } else {
            // What a pick in the list does: both activation signals.
            types->setCurrentIndex(index);
            emit types->activated(index);
            emit types->textActivated(types->itemText(index));
          }
        }
        // Typed into the name field, as a user would: the field has the focus,
        // so the dialog leaves the text alone when it selects a matching file.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
          name->setFocus();
          name->setText(fileName);
        } else
          dialog->selectFile(fileName);
        static_cast<QDialog*>(dialog)->accept();  // through the public slot
      }) {}

}  // namespace sonavel::test
