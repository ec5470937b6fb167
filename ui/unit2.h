#pragma once

// Unit2: the About box TAboutBox, a small window that shows the product's name
// and version while the main window is disabled.

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;

namespace sonavel {

// What the box tells about the program, handed in by start-up.
struct ProductFacts {
  QString name;  // in the copyright notice
  int majorVersion = 0;
  int minorVersion = 0;
  QIcon icon;
};

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  // `mainWindow` is disabled while the box is shown and enabled again whenever
  // it is hidden. The box is created hidden and is not the main window's child.
  TAboutBox(QWidget* mainWindow, const ProductFacts& product);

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
