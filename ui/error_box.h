#pragma once

// How the program reports an error: a message box captioned with the
// application title, with the error icon, an OK button and the error's message.

#include <QString>

class QFontMetrics;
class QWidget;

namespace sonavel {

// The message as the box shows it: a control character (a NUL included, tab
// excepted) shows as a blank, as in the field it came from; a full stop is
// appended when the last character sorts after "." (so "... integer value"
// ends with one, while a text ending in ".", ")" or a blank is left alone).
QString ErrorBoxText(const QString& message);

// An invisible mark (a zero-width space) where the box may break a line.
inline constexpr QChar kWrapHere{0x200B};

// `text` as the box is given it: each word wider than `width` in `metrics`
// (a long path, say) gets a kWrapHere between each two of its characters, so
// the box can wrap it rather than let it run off its edge.
QString WrappableText(const QString& text, const QFontMetrics& metrics, int width);

// Shows the modal error box over `parent` and returns when the user has
// dismissed it (OK, Esc or its close box); hidden by anything else while it
// waits, it shows again; a held key's repeats are no answer. The program's
// end still ends it. The message wraps
// within the box, long paths and all.
void ShowErrorBox(QWidget* parent, const QString& message);

// Shows the exception being handled (call only inside a catch block): an
// Error or another standard exception with its message, anything else as an
// unknown error.
void ShowCurrentException(QWidget* parent);

}  // namespace sonavel
