// The widget tests run headless, in one application object for the process.

#include <gtest/gtest.h>

#include <QApplication>

#include "ui/application_title.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  // As start-up does: every message box is captioned with the title.
  sonavel::SetApplicationTitle(QString::fromLatin1(sonavel::kApplicationTitle));
  return RUN_ALL_TESTS();
}
