#pragma once

#include <QString>

namespace sonavel {

// The application's default title before start-up sets its own: the
// executable's file name without folder, cut at the first ".", its first
// letter as it is and the rest in lower case.
QString DefaultApplicationTitle(const QString& executablePath);

// The notice shown before any window exists: a caution about the level of a
// first tone. Waits until the user presses OK.
void ShowStartupNotice();

}  // namespace sonavel
