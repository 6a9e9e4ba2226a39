#pragma once
// The nesting limit of JSON from outside. nlohmann's parser keeps no call stack per
// level, but copying, comparing and writing a value recurse once per level, so a small
// text nested 100,000 deep would overflow the stack there. core::parseJson refuses such
// a text (absent, as for text that is not JSON); readers that tell the cause use this.

#include <QByteArray>

namespace core {

inline constexpr int kMaxJsonDepth = 512;

// Whether the text nests arrays and objects deeper than kMaxJsonDepth (brackets inside
// strings do not count). One pass, no recursion: safe on any input.
bool nestsTooDeep(const QByteArray& utf8);

}  // namespace core
