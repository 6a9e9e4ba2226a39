#pragma once

#include <QString>

namespace sip {

// One error of a failed parse: the furthest position at which the grammar
// failed and what it expected there.
struct GrammarParserError {
  enum Kind { Expected = 1, Malformed = 2, Unexpected = 4, Unterminated = 5 };
  int kind = Expected;
  int position = 0;
  int start = 0;
  QString message;
  bool operator==(const GrammarParserError&) const = default;
};

}  // namespace sip
