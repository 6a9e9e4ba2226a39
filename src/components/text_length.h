#pragma once
// Lengths as the user sees them: one per character on screen (a grapheme
// cluster), so an emoji or an accented letter built of several code units counts
// once and is never cut in half.

#include <QString>

// The number of characters the user sees.
int textLength(const QString& text);
// The text cut after at most `count` whole characters.
QString leftCharacters(const QString& text, int count);
// The first and the last whole character (empty text: empty).
QString firstCharacter(const QString& text);
QString lastCharacter(const QString& text);
