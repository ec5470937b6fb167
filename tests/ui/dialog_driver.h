#pragma once

// Drives the modal dialogs that the code under test opens: a timer looks for
// the active modal dialog from inside the dialog's own event loop and hands
// it to a handler, so no test ever blocks on a dialog.

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

class QFileDialog;

namespace sonavel::test {

class DialogDriver {
 public:
  // `handle` gets each new modal dialog and closes it.
  explicit DialogDriver(std::function<void(QWidget*)> handle);
  int Handled() const { return handled_; }
  // A dialog the handler left open; it was cancelled so the test goes on.
  bool LeftOpen() const { return leftOpen_; }

 private:
  std::function<void(QWidget*)> handle_;
  QTimer timer_;
  QPointer<QWidget> last_;
  int handled_ = 0;
  int ticksInactive_ = 0;
  bool leftOpen_ = false;
};

// What an error box showed.
struct SeenBox {
  QString title;
  QString text;  // without the invisible marks where lines may break
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

// Notes every message box and presses its OK button.
class MessageBoxCatcher {
 public:
  MessageBoxCatcher();
  const std::vector<SeenBox>& Seen() const { return seen_; }
  bool LeftOpen() const { return driver_.LeftOpen(); }

 private:
  std::vector<SeenBox> seen_;
  DialogDriver driver_;
};

// What a save dialog offered when it opened.
struct SeenSaveDialog {
  QString selectedFile;  // the name the dialog starts with
  QString defaultSuffix;
  QStringList nameFilters;
  QString selectedNameFilter;  // the file type shown, by its description
  bool confirmsOverwrite = true;
  bool saves = false;  // accept mode is Save
};

// Answers every save dialog: with `fileName` typed and confirmed, or cancelled
// when `fileName` is null. A `fileType` given is picked from the list of types
// first, as a user would.
class SaveDialogAnswerer {
 public:
  explicit SaveDialogAnswerer(QString fileName, QString fileType = QString());
  const std::vector<SeenSaveDialog>& Seen() const { return seen_; }
  bool LeftOpen() const { return driver_.LeftOpen(); }

 private:
  std::vector<SeenSaveDialog> seen_;
  DialogDriver driver_;
};

}  // namespace sonavel::test
