// Start-up: the notice, the application title, the generator window (the main
// window) and the hidden About box, then the event loop until the main window
// closes.

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <string>

#include "app/display_check.h"
#include "app/startup_notice.h"
#include "app/version.h"
#include "audio/wave_output.h"
#include "os/stop_signals.h"
#include "signal/runtime_math.h"
#include "ui/accessible_controls.h"
#include "ui/application_title.h"
#include "ui/unit1.h"
#include "ui/unit2.h"

int main(int argc, char* argv[]) {
  // The window's worker rounds like this thread.
  sonavel::x87::EnterSynthesisThread();
  // Past a file-size limit a save then fails with "Stream write error" and
  // leaves the old file, instead of the program being killed.
  sonavel::os::ReportFileSizeLimitAsWriteError();
  if (const std::string problem = sonavel::DisplayProblem(); !problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  QApplication application(argc, argv);
  const QIcon icon(QStringLiteral(":/icons/sonavel.svg"));
  QApplication::setWindowIcon(icon);
  QGuiApplication::setDesktopFileName(QString::fromLatin1(sonavel::version::kApplicationId));

  // Every window tells screen readers its places as the screen counts them,
  // the notice's too.
  sonavel::InstallAccessibleControls();
  sonavel::ShowStartupNotice();
  sonavel::SetApplicationTitle(QString::fromLatin1(sonavel::kApplicationTitle));

  // The first window created is the main window; closing it ends the program,
  // even while the About box is shown.
  auto* generator = new sonavel::TGenerator;
  generator->setAttribute(Qt::WA_DeleteOnClose);
  // The task bar shows the application title, trailing blank and all; the
  // caption stays "Sonavel".
  generator->setWindowIconText(sonavel::ApplicationTitle());
  sonavel::TAboutBox aboutBox(
      generator, {QString::fromLatin1(sonavel::version::kProductName), sonavel::version::kMajor,
                  sonavel::version::kMinor, icon});
  QObject::connect(generator, &sonavel::TGenerator::aboutRequested, &aboutBox,
                   &sonavel::TAboutBox::ShowOverMainWindow);
  QObject::connect(generator, &QObject::destroyed, &application, &QCoreApplication::quit);
  generator->show();
  const int status = QApplication::exec();
  // Closing the window stopped any tone; its fade sounds before the end.
  sonavel::WaitForQuiet();
  return status;
}
