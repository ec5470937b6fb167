#include "app/startup_notice.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace sonavel {

namespace {
constexpr char kNotice[] =
    "Turn the volume down before the first tone.\n\n"
    "Test signals are played at the level you set, up to full scale, and can damage "
    "speakers and hearing when the amplifier is turned up.";
}

QString DefaultApplicationTitle(const QString& executablePath) {
  QString name = QFileInfo(executablePath).fileName();
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  return name.left(1) + name.mid(1).toLower();
}

void ShowStartupNotice() {
  QMessageBox notice(QMessageBox::Information,
                     DefaultApplicationTitle(QCoreApplication::applicationFilePath()),
                     QString::fromUtf8(kNotice), QMessageBox::Ok);
  notice.setObjectName(QStringLiteral("StartupNotice"));
  notice.exec();
}

}  // namespace sonavel
