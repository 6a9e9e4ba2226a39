#pragma once

#include "sip/grammar/grammar_parser.h"

#include <QString>

#include <memory>

namespace kqtest {

// One run of a start rule on a parser kept for inspection: value (with texts
// materialised), whether it matched, how far it read, the record and errors.
struct GrammarRun {
  std::unique_ptr<sip::grammar::GrammarParser> parser = std::make_unique<sip::grammar::GrammarParser>();
  sip::grammar::Value value;
  bool matched = false;
  int consumed = 0;

  sip::ParsedData& data() const { return parser->data(); }
  QString text() const { return value.toText(); }
  QString rest(const QByteArray& input) const { return QString::fromUtf8(input.mid(consumed)); }
  QString error() const {
    const auto errs = parser->errors();
    return errs.isEmpty() ? QString() : errs.first().message;
  }
};

inline GrammarRun runRule(const QByteArray& input, const char* rule) {
  GrammarRun r;
  const sip::grammar::Value v = r.parser->parse(input, QString::fromLatin1(rule));
  r.matched = r.parser->success;
  r.consumed = r.parser->cursor();
  r.value = v.materialised(r.parser->input());
  return r;
}

}  // namespace kqtest
