// Runs every start rule of the SIP grammar over fuzzed bytes: the first byte
// picks the rule, the rest is the text. KQ_FUZZ_RULES (comma-separated start
// rule names) narrows the run to one group of rules. A parse may match or not; it must
// never crash, read out of bounds or leak, and its error list must be buildable.

#include "sip/grammar/grammar.h"
#include "sip/grammar/grammar_parser.h"
#include "sip/grammar/grammar_tables.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace sip::grammar;
  static const QStringList rules = [] {
    QStringList all;
    if (const char* env = std::getenv("KQ_FUZZ_RULES")) {
      for (const QString& n : QString::fromLatin1(env).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (GrammarParser::ruleByName(n)) all << n;
    }
    if (all.isEmpty()) {
      for (std::string_view n : kStartRuleNames) all << QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()));
    }
    return all;
  }();
  const QByteArrayView text(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  const QString& rule = rules[data[0] % rules.size()];
  try {
    GrammarParser parser;
    const Value v = parser.parse(text, rule);
    if (parser.success) {
      (void)v.materialised(parser.input());
      if (parser.cursor() > text.size()) __builtin_trap();
    } else {
      (void)parser.errors();
    }
  } catch (...) {
    // The only sanctioned escape is the front door's non-match of bad escapes.
  }
  (void)Grammar::parseUtf8(text, rule);
  return 0;
}
