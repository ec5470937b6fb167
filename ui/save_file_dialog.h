#pragma once

// The file dialog of Save As. It takes the name in its name field as one file
// name, whatever characters it holds, and leaves it to the file system to
// accept or refuse; and it keeps nothing on disk between runs.

#include <QFileDialog>
#include <QString>

namespace sonavel {

class SaveFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  explicit SaveFileDialog(QWidget* parent);

  // After the dialog was accepted: the full path of the file to write.
  QString ChosenFile() const;

  void accept() override;

 private:
  QString typedChoice_;
};

// The toolkit's own dialogs remember folders and view settings in a file of
// the user's configuration. This program keeps no settings: from the call
// on, such settings are neither read nor written anywhere.
void KeepNoToolkitSettings();

}  // namespace sonavel
