/*
 * Checks the About box on screen: its layout and texts, how it blocks the main window while open,
 * what closes it and where it opens. The fixture gives each test its own visible main window and a
 * box that stays hidden until Show(). After Show() the tests act as a user would, by click, key or
 * close request, and then read the state of both windows.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "ui/unit2.h"

namespace sonavel {
namespace {

// What start-up hands in: a plain red square stands in for the icon.
ProductFacts Product() {
  // One flat colour stays the same at whatever size the icon is drawn, so a single centre pixel is
  // enough to recognise it later.
  QPixmap square(64, 64);
  square.fill(Qt::red);
  return {QStringLiteral("Sonavel"), 1, 0, QIcon(square)};
}

class AboutBox : public ::testing::Test {
 protected:
  AboutBox() : box_(&mainWindow_, Product()) {
    mainWindow_.resize(283, 168);
    mainWindow_.show();
  }
  // This body runs before the members are destroyed, so a box left open by a failed test is hidden
  // while the main window still exists.
  ~AboutBox() override { box_.hide(); }

  void Show() {
    box_.ShowOverMainWindow();
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box_));
  }

  // Must stay declared before box_, which is built with its address and has to be destroyed first.
  QWidget mainWindow_;
  TAboutBox box_;
};

TEST_F(AboutBox, ShowsTheProductAndVersionInItsPlaces) {
  // This test never calls Show(), so places and texts must be right from construction alone.
  EXPECT_FALSE(box_.isVisible());
  EXPECT_EQ(box_.windowTitle(), "About");
  EXPECT_EQ(box_.size(), QSize(193, 195));
  struct Item {
    QWidget* widget;
    QRect place;
  };
  for (const Item& item :
       {Item{box_.Panel1, {4, 8, 185, 149}}, Item{box_.ProgramIcon, {12, 8, 33, 33}},
        Item{box_.ProductName, {56, 8, 101, 26}}, Item{box_.Copyright, {30, 52, 126, 13}},
        Item{box_.Comments, {24, 68, 133, 78}}, Item{box_.OKButton, {60, 164, 75, 25}}}) {
    EXPECT_EQ(item.widget->geometry(), item.place) << item.widget->objectName().toStdString();
  }
  // The centred version may be widened about its centre to fit its text.
  EXPECT_EQ(box_.Version->geometry().center(), QRect(56, 36, 53, 13).center());
  // The original place spans x 56 to 108 and y 36 to 48, which puts the centre at (82, 42). The
  // width has only a lower bound because the font decides how much the text needs.
  EXPECT_GE(box_.Version->width(), 53);
  EXPECT_EQ(box_.Version->height(), 13);
  EXPECT_EQ(box_.ProductName->text(), "Varimond");
  EXPECT_EQ(box_.Version->text(), "Version 1.0");
  EXPECT_EQ(box_.OKButton->text(), "OK");
  EXPECT_EQ(box_.Copyright->text(), "\u00A9 2026 Sonavel authors");
  // The icon handed in, stretched to the frame.
  const QImage icon = box_.ProgramIcon->pixmap().toImage();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.pixelColor(icon.rect().center()), QColor(Qt::red));
  // Every one-line text fits its label.
  for (QLabel* label : {box_.Version, box_.Copyright}) {
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
        << label->objectName().toStdString();
  }
}

TEST_F(AboutBox, DisablesTheMainWindowUntilOkAndCanShowAgain) {
  // The second round starts from a box already closed once, so it fails if OK leaves something
  // behind that prevents showing it again.
  for (int round = 0; round < 2; ++round) {
    Show();
    EXPECT_FALSE(mainWindow_.isEnabled());
    EXPECT_TRUE(box_.isVisible());
    QTest::mouseClick(box_.OKButton, Qt::LeftButton);
    EXPECT_FALSE(box_.isVisible());
    EXPECT_TRUE(mainWindow_.isEnabled());
  }
}

TEST_F(AboutBox, EnterPressesOkAndEscDoesNothing) {
  Show();
  QTest::keyClick(&box_, Qt::Key_Escape);
  EXPECT_TRUE(box_.isVisible());
  EXPECT_FALSE(mainWindow_.isEnabled());
  // keyClick sends to the widget it is given, so the test picks the focused child itself, or the
  // box if no child has the focus.
  QTest::keyClick(box_.focusWidget() ? box_.focusWidget() : &box_, Qt::Key_Return);
  EXPECT_FALSE(box_.isVisible());
  EXPECT_TRUE(mainWindow_.isEnabled());
}

TEST_F(AboutBox, ClosingItAnyOtherWayEnablesTheMainWindow) {
  Show();
  // No button is clicked here, so enabling the main window must not depend on the OK click.
  EXPECT_TRUE(box_.close());  // the close box, Alt+F4
  EXPECT_FALSE(box_.isVisible());
  EXPECT_TRUE(mainWindow_.isEnabled());
}

// Every window manager keeps a transient above its owner; as no child of the
// main window, the box stays usable while the main window is disabled.
TEST_F(AboutBox, IsTransientForTheMainWindowAndNotItsChild) {
  Show();
  EXPECT_EQ(box_.parentWidget(), nullptr);
  // A widget has no window handle before its native window exists. Without these checks, a missing
  // transient parent could equal a missing main window handle, null to null.
  ASSERT_NE(box_.windowHandle(), nullptr);
  ASSERT_NE(mainWindow_.windowHandle(), nullptr);
  EXPECT_EQ(box_.windowHandle()->transientParent(), mainWindow_.windowHandle());
  EXPECT_TRUE(box_.isEnabled());
  EXPECT_TRUE(box_.OKButton->isEnabled());
}

TEST_F(AboutBox, StartsCentredThenStaysWhereItWasLeft) {
  Show();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The Manhattan length adds both axes, so one pixel of rounding on each, 1 + 1 = 2, still
  // passes.
  EXPECT_LE((box_.geometry().center() - screen.center()).manhattanLength(), 2);
  // The offset takes the box clearly off centre, so centring it again on the second Show() would
  // be noticed.
  const QPoint moved = box_.pos() + QPoint(40, 30);
  box_.move(moved);
  QTest::mouseClick(box_.OKButton, Qt::LeftButton);
  Show();
  EXPECT_EQ(box_.pos(), moved);
}

}  // namespace
}  // namespace sonavel
