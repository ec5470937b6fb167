#pragma once

// Unit2: the About box TAboutBox, a small window that shows the product's name
// and version while the main window is disabled.

#include <QDialog>
#include <QPointer>

class QFrame;
class QLabel;
class QPushButton;

namespace sonavel {

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  // `mainWindow` is disabled while the box is shown and enabled again whenever
  // it is hidden. The box is created hidden and is not the main window's child.
  explicit TAboutBox(QWidget* mainWindow);

  QFrame* Panel1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Copyright;
  QLabel* Comments;
  QPushButton* OKButton;

  // Disables the main window and shows the box without making it modal:
  // centred on the screen the first time, where it was left afterwards.
  void ShowOverMainWindow();
  // OK: the main window takes input again and the box is hidden.
  void OKButtonClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QPointer<QWidget> mainWindow_;
  bool placed_ = false;
};

}  // namespace sonavel
