#include "sip/grammar/grammar.h"

#include "sip/grammar/grammar_parser.h"
#include "sip/grammar/parse_abort.h"

namespace sip::grammar {

Value Grammar::parseUtf8(QByteArrayView utf8, QStringView startRule) {
  GrammarParser parser;
  try {
    Value v = parser.parse(utf8, startRule);
    if (!parser.success) return Value::failure();
    return v.materialised(parser.input());
  } catch (const ParseAbort&) {
    return Value::failure();
  }
}

}  // namespace sip::grammar
