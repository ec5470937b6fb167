/*
 * Returns a new QFont per call, with the substitute families registered before the first is built.
 */
#include "ui/window_font.h"

#include <QStringList>

namespace sonavel {

QFont WindowFont() {
  // The static's initialiser runs once, even with concurrent callers.
  static const bool substituted = [] {
    QFont::insertSubstitutions(
        QStringLiteral("MS Sans Serif"),
        {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial"),
         QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    return true;
  }();
  (void)substituted;
  QFont font(QStringLiteral("MS Sans Serif"));
  // Unlike a point size, this ignores the screen's dots per inch.
  font.setPixelSize(11);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace sonavel
