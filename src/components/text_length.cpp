/*
 * Counts and cuts text by stepping a Unicode grapheme finder from boundary to boundary.
 */
#include "components/text_length.h"

#include <QTextBoundaryFinder>

int textLength(const QString& text) {
  if (text.isEmpty()) return 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  // Each step that finds a boundary passes one character: "e" plus a combining accent is two code
  // units but counts 1.
  int count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

QString leftCharacters(const QString& text, int count) {
  if (count <= 0) return {};
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int seen = 0;
  qsizetype pos = 0;
  while (seen < count) {
    const qsizetype next = finder.toNextBoundary();
    // A text shorter than `count` ends here and is returned whole.
    if (next == -1) break;
    pos = next;
    ++seen;
  }
  return text.left(pos);
}

QString firstCharacter(const QString& text) { return leftCharacters(text, 1); }

QString lastCharacter(const QString& text) {
  if (text.isEmpty()) return {};
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.toEnd();
  const qsizetype end = text.size();
  const qsizetype start = finder.toPreviousBoundary();
  return start < 0 ? text : text.mid(start, end - start);
}
