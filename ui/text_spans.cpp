#include "ui/text_spans.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <vector>

namespace sonavel {
namespace {

bool IsBlank(QChar c) {
  return c.isSpace();
}

bool EndsSentence(QChar c) {
  return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?');
}

// Where each stretch begins, in order, and the text's length last.
std::vector<int> Starts(const QString& text, QAccessible::TextBoundaryType type) {
  const int length = static_cast<int>(text.size());
  std::vector<int> starts{0};
  switch (type) {
    case QAccessible::CharBoundary: {
      // Whole characters: a letter and its accents are one.
      QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
      for (qsizetype at = characters.toNextBoundary(); at > 0 && at < length;
           at = characters.toNextBoundary())
        starts.push_back(static_cast<int>(at));
      break;
    }
    case QAccessible::WordBoundary:
      for (int i = 1; i < length; ++i) {
        if (!IsBlank(text[i]) && IsBlank(text[i - 1])) starts.push_back(i);
      }
      break;
    case QAccessible::SentenceBoundary:
      for (int i = 1; i < length; ++i) {
        if (IsBlank(text[i]) || !IsBlank(text[i - 1])) continue;
        int last = i - 1;
        while (last > 0 && IsBlank(text[last])) --last;
        if (EndsSentence(text[last])) starts.push_back(i);
      }
      break;
    case QAccessible::ParagraphBoundary:
    case QAccessible::LineBoundary:
    case QAccessible::NoBoundary:
      break;
  }
  starts.push_back(length);
  return starts;
}

}  // namespace

TextSpan SpanAt(const QString& text, QAccessible::TextBoundaryType type, int offset) {
  const int length = static_cast<int>(text.size());
  if (length == 0) return {};
  offset = std::clamp(offset, 0, length);
  if (offset == length && type == QAccessible::CharBoundary) return {length, length};
  const std::vector<int> starts = Starts(text, type);
  // The last stretch that begins at or before the offset (at the end: the
  // last stretch of all).
  const int at = std::min(offset, length - 1);
  const auto next = std::upper_bound(starts.begin(), starts.end(), at);
  return {*(next - 1), *next};
}

TextSpan SpanBefore(const QString& text, QAccessible::TextBoundaryType type, int offset) {
  const TextSpan at = SpanAt(text, type, offset);
  if (at.start == 0) return {};
  return SpanAt(text, type, at.start - 1);
}

TextSpan SpanAfter(const QString& text, QAccessible::TextBoundaryType type, int offset) {
  const int length = static_cast<int>(text.size());
  const TextSpan at = SpanAt(text, type, offset);
  if (at.end >= length) return {length, length};
  return SpanAt(text, type, at.end);
}

}  // namespace sonavel
