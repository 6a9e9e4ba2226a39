#include "sip/grammar/grammar.h"

#include "sip/grammar/grammar_parser.h"
#include "sip/grammar/parse_abort.h"

#include <memory>
#include <type_traits>

namespace sip::grammar {

namespace {
// One parser per thread serves the calls in turn, so that its memo storage is
// allocated once; a call made while it is busy gets a parser of its own.
// Set when the thread's cached parser has been destroyed at thread exit, so
// that a parse from a later destructor does not touch it.
thread_local bool cachedParserGone = false;

struct CachedParser {
  ~CachedParser() { cachedParserGone = true; }
  GrammarParser parser;
  bool busy = false;
};

struct ParserLease {
  ParserLease() {
    if (!cachedParserGone) {
      thread_local CachedParser cached;
      if (!cached.busy) {
        cached.busy = true;
        busyFlag = &cached.busy;
        parser = &cached.parser;
        parser->renewRecord();
        return;
      }
    }
    own = std::make_unique<GrammarParser>();
    parser = own.get();
  }
  ~ParserLease() {
    if (!busyFlag) return;
    parser->release();
    *busyFlag = false;
  }
  ParserLease(const ParserLease&) = delete;
  ParserLease& operator=(const ParserLease&) = delete;

  GrammarParser* parser = nullptr;
  bool* busyFlag = nullptr;
  std::unique_ptr<GrammarParser> own;
};

template <typename Input>
Value run(const Input& utf8, QStringView startRule, bool whole = false) {
  ParserLease lease;
  GrammarParser& parser = *lease.parser;
  try {
    Value v;
    if constexpr (std::is_same_v<Input, QByteArray>) v = parser.parseShared(utf8, startRule);
    else v = parser.parse(utf8, startRule);
    if (!parser.success) return Value::failure();
    if (whole && parser.cursor() != static_cast<int>(utf8.size())) return Value::failure();
    return v.materialised(parser.input());
  } catch (const ParseAbort&) {
    return Value::failure();
  }
}
}  // namespace

Value Grammar::parseUtf8(QByteArrayView utf8, QStringView startRule) { return run(utf8, startRule); }

Value Grammar::parseWholeUtf8(QByteArrayView utf8, QStringView startRule) { return run(utf8, startRule, true); }

Value Grammar::parseBytes(const QByteArray& utf8, QStringView startRule) { return run(utf8, startRule); }

}  // namespace sip::grammar
