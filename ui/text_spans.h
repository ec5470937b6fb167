#pragma once

// The stretches of a field's text a screen reader reads by: a character, a
// word, a sentence, a line (a field holds one line, so its whole text), a
// paragraph or the whole text. Every question answers at once, whatever the
// offset: one past the end, before the start and an empty text included.

#include <QAccessible>
#include <QString>

namespace sonavel {

struct TextSpan {
  int start = 0;
  int end = 0;
  bool operator==(const TextSpan&) const = default;
};

// The stretch at `offset`. A word runs from its first character to the next
// word's first, the blanks after it included; at the end of the text (and
// past it) the stretch is the last one, but for a character, which is empty
// there. Offsets outside the text are brought into it first.
TextSpan SpanAt(const QString& text, QAccessible::TextBoundaryType type, int offset);

// The stretch that ends where the one at `offset` begins, and the one that
// begins where it ends; an empty span at the start or the end when there is
// none.
TextSpan SpanBefore(const QString& text, QAccessible::TextBoundaryType type, int offset);
TextSpan SpanAfter(const QString& text, QAccessible::TextBoundaryType type, int offset);

}  // namespace sonavel
