#pragma once

#include <QString>

namespace sonavel {

// The application's title: the task-bar text and the caption of every message
// box the program shows once it has started. Start-up sets it to
// kApplicationTitle; until then it is the toolkit's default application name.
inline constexpr char kApplicationTitle[] = "Sonavel ";

QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

}  // namespace sonavel
