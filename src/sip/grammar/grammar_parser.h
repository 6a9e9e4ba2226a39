#pragma once
// The SIP grammar engine: a recursive-descent parser of parsing-expression rules
// over the UTF-8 bytes of its input. Ordered choice (the first alternative that
// matches wins, nothing is given back), first-byte dispatch, per-rule memo that
// is armed lazily the first time the parser returns to a position a rule has
// already been entered at, and furthest-failure error reporting in which a
// token rule reports its label instead of its inner expectations.
//
// Rule actions write into the ParsedData record at the moment their rule
// matches; a failing enclosing rule does not undo them, and a memo hit does not
// repeat them. Callers rely on both.

#include "sip/grammar/grammar_parser_error.h"
#include "sip/grammar/grammar_tables.h"
#include "sip/grammar/parsed_data.h"
#include "sip/grammar/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace sip::grammar {

using Expect = std::span<const char* const>;

// The expectation list a rule reports when it fails; kEmpty reports nothing.
template <std::size_t N>
constexpr Expect E(const char* const (&a)[N]) {
  return Expect(a, N);
}
inline constexpr Expect kEmpty{};

class GrammarParser {
 public:
  GrammarParser();

  // Runs the named start rule at offset 0 of the UTF-8 input and returns its
  // value; `success` tells whether it matched. Throws ArgumentError
  // "Invalid rule name: <name>." for a name outside the rule-name table.
  Value parse(QByteArrayView utf8Input, QStringView startRule);
  // The same over a byte array that is shared rather than copied.
  Value parseShared(const QByteArray& utf8Input, QStringView startRule);

  // Readies a parser that has run before for another input: a new result
  // record, so that values handed out earlier keep theirs.
  void renewRecord() {
    // A record nobody else holds is reset in place rather than reallocated.
    if (data_ && data_.use_count() == 1) *data_ = ParsedData();
    else data_ = std::make_shared<ParsedData>();
  }
  // Drops what a finished run holds (memo values, a record handed out, the input),
  // keeping the memo tables' storage for the next run.
  void release();

  // The rule of a start-rule name (exact case), if any.
  static std::optional<RuleId> ruleByName(QStringView name);

  bool success = true;
  QList<GrammarParserError> errors() const;
  void reset();

  ParsedData& data() { return *data_; }
  const std::shared_ptr<ParsedData>& dataPtr() const { return data_; }
  RuleId startRule() const { return startRule_; }
  // Byte offset after what the last run matched.
  int cursor() const { return cur_; }
  const QByteArray& input() const { return input_; }

  // Decimal value of a digit text; 0 when it is no integer or does not fit 64 bits.
  static qint64 parseInt(QByteArrayView digits);

 private:
  struct MemoEntry {
    Value value;
    int end;
    bool ok;
  };

  // --- engine ---
  void reload() { ch_ = cur_ < len_ ? in_[cur_] : -1; }
  void seek(int p) { cur_ = p; reload(); }
  void advance(int n = 1) { cur_ += n; reload(); }
  void failure(Expect names);
  void expect(Expect names) {
    if (testing_ < cur_) failure(names);
  }
  void expect1(const char* name) {
    if (testing_ < cur_) failure(Expect(&name, 1));
  }
  Value fail() {
    success = false;
    return {};
  }
  Value ok(Value v) {
    success = true;
    return v;
  }
  Value spanFrom(int p) const { return Value::span(p, cur_); }
  QString textFrom(int p) const;
  QString textBetween(int p, int e) const;

  // A literal byte at the cursor; records `name` when it is missing.
  bool lit(char c, const char* name);
  // A multi-byte literal, exact or ASCII case-insensitive; records `name` when missing.
  bool litStr(std::string_view literal, const char* name, bool caseInsensitive);
  bool peekStr(std::string_view literal, bool caseInsensitive) const;

  MemoEntry* memoFind(int slot, int p);
  void clearMemo();
  void memoStore(int slot, int p, const Value& v);
  // Drops every remembered result of a rule started at `p` or later.
  void forgetMemoFrom(int p);

  template <RuleId R, typename Body>
  Value rule(Expect exp, Body&& body);
  template <typename F>
  Value tentative(F&& f);
  template <typename F>
  Value opt(F&& f);
  template <typename F, typename K>
  void repeat(F&& f, K&& keep);
  template <typename F>
  void star(F&& f);
  template <typename F>
  ValueList starList(F&& f);
  template <typename F>
  Value seq(F&& f);

  // --- rules ---
#define KQ_X(n) Value _parse_##n();
  KQ_SIP_START_RULES(KQ_X)
  KQ_SIP_INNER_RULES(KQ_X)
#undef KQ_X

  // Pieces shared by several rules.
  Value hostValue(const QString& type, const QString& host);
  Value sipUriCommon(bool withParams);
  Value nameAddrOrAddrSpec();
  void storeUriParam(const QString& key, const std::optional<QString>& value);
  ParamMap& ensureParams();
  ParamMap& ensureHeaderParams();
  std::optional<NameAddrHeader> buildNameAddr();
  bool keyword(std::string_view literal, const char* name);
  bool wholeKeyword(std::string_view literal);
  Value addressThenParams(RuleId paramRule);
  // An absolute URI whose scheme is neither sip nor sips, into data_->uri.
  Value absoluteOtherThanSip();
  bool keywordEqual(std::string_view literal);
  Value tagValue(std::string_view literal, std::optional<QString> ParsedData::*field);
  Value paramCharRun();
  Value byteOf(std::uint32_t classFlags);
  void quotedContent();
  Value quotedInto(std::optional<QString> ParsedData::*field);
  Value hex4Groups(int n);
  void appendMultiHeader(int start);
  bool digitRun();
  Value digitsValue();
  qint64 intFrom(int p) const;
  bool tokenInto(std::optional<QString> ParsedData::*field);
  bool tokenOrQuoted(QString& out, Expect onNeither);
  std::optional<Value> wholeKeywordOf(std::span<const std::string_view> names);
  bool callIdWords();
  bool routeEntry();
  Value plainOrEscaped(std::uint32_t plainClass, Expect onNeither);
  Value unreservedEscapedOr(std::uint32_t extraClass);
  // --- shapes shared by many rules ---
  using RuleFn = Value (GrammarParser::*)();
  // The rules in turn, values dropped; false at the first that does not match.
  template <typename... Rules>
  bool each(Rules... rules) {
    return (((this->*rules)(), success) && ...);
  }
  // An alternative tried only `when` the input allows it: true when the rule
  // matched (its value into `out`); otherwise the cursor is back where it was.
  bool tryRule(bool when, RuleFn r, Value* out = nullptr) {
    if (!when) return false;
    const int p = cur_;
    if (out) *out = (this->*r)();
    else (this->*r)();
    if (!success) seek(p);
    return success;
  }
  // a / b: the value of the first that matches.
  Value either(RuleFn a, RuleFn b) {
    Value v;
    if (tryRule(true, a, &v)) return v;
    return (this->*b)();
  }
  // *( sep item ): each repetition a separator rule and then the item.
  template <typename F>
  void sepStar(RuleFn sep, F&& item) {
    star([&] {
      return seq([&] {
        (this->*sep)();
        if (!success) return fail();
        return item();
      });
    });
  }
  // The same, keeping each repetition as the pair (separator, item value).
  template <typename F>
  ValueList sepStarList(RuleFn sep, uchar sepChar, F&& item) {
    return starList([&] {
      return seq([&] {
        (this->*sep)();
        if (!success) return fail();
        Value v = item();
        if (!success) return fail();
        return ok(Value::list({Value::byte(sepChar), v}));
      });
    });
  }
  // item *( sep item ), values dropped; false when not even one item matches.
  template <typename F>
  bool sepList(RuleFn sep, F&& item) {
    item();
    if (!success) return false;
    sepStar(sep, item);
    return true;
  }
  // head *( sep item ) as the value [head, [[sepChar, item], ...]].
  Value headThenList(RuleFn head, RuleFn sep, uchar sepChar, RuleFn item) {
    Value first = (this->*head)();
    if (!success) return fail();
    ValueList rest = sepStarList(sep, sepChar, [&] { return (this->*item)(); });
    return ok(Value::list({first, Value::list(std::move(rest))}));
  }
  // *( c item ): the separator a literal byte named `name`.
  template <typename F>
  void litSepStar(char c, const char* name, F&& item) {
    star([&] {
      return seq([&] {
        if (!lit(c, name)) return fail();
        return item();
      });
    });
  }
  // [ c item ]: an optional item introduced by a literal byte.
  template <typename F>
  void optAfter(char c, const char* name, F&& item) {
    opt([&] {
      return seq([&] {
        if (!lit(c, name)) return fail();
        return item();
      });
    });
  }

  QByteArray input_;
  const uchar* in_ = nullptr;
  int len_ = 0;
  int cur_ = 0;
  int ch_ = -1;
  int testing_ = -1;
  int failPos_ = -1;
  std::vector<const char*> expected_;
  int activeToken_ = -1;
  int activeTokenStart_ = -1;
  RuleId startRule_ = R_COUNT;
  // Started by name at one of the generic URI's inner rules: those rules build
  // their structured results instead of the matched text (which is all the
  // message rules that reach them need).
  bool structured_ = false;
  std::shared_ptr<ParsedData> data_;
  std::array<int, kMemoCount> highWater_{};
  std::array<bool, kMemoCount> armed_{};
  // Per rule, entries sorted by start position; the parser mostly moves forward,
  // so stores append and lookups bisect.
  using MemoTable = std::vector<std::pair<int, MemoEntry>>;
  // Allocated at the first store: most parses never arm a memo.
  std::unique_ptr<std::array<MemoTable, kMemoCount>> memo_;
  // The slots whose tables hold entries, so that clearing skips the rest.
  std::vector<int> storedSlots_;
  static constexpr int kMaxCommentDepth = 200;
  int commentDepth_ = 0;
};

// --- engine templates ---

template <RuleId R, typename Body>
Value GrammarParser::rule(Expect exp, Body&& body) {
  constexpr int slot = memoSlotOf(R);
  constexpr int tok = tokenOf(R);
  const int p = cur_;
  if constexpr (slot >= 0) {
    if (highWater_[slot] < p) {
      highWater_[slot] = p;
    } else if (!armed_[slot]) {
      armed_[slot] = true;
    } else if (MemoEntry* e = memoFind(slot, p)) {
      seek(e->end);
      success = e->ok;
      return e->value;
    }
  }
  if constexpr (tok >= 0) {
    activeToken_ = tok;
    activeTokenStart_ = p;
  }
  Value v = body();
  if (!success) {
    seek(p);
    v = Value();
    if (!exp.empty() && testing_ < cur_) failure(exp);
  }
  if constexpr (slot >= 0) {
    if (armed_[slot]) memoStore(slot, p, v);
  }
  if constexpr (tok >= 0) {
    activeToken_ = -1;
    activeTokenStart_ = -1;
  }
  return v;
}

// An element whose failure at its own start is not reported: it may be
// absent there.
template <typename F>
Value GrammarParser::tentative(F&& f) {
  const int saved = testing_;
  testing_ = cur_;
  Value v = f();
  testing_ = saved;
  return v;
}

// An optional element: absent (None) when it does not match; never fails.
template <typename F>
Value GrammarParser::opt(F&& f) {
  const int p = cur_;
  Value v = tentative(f);
  if (!success) {
    seek(p);
    success = true;
    return {};
  }
  return v;
}

// Zero or more repetitions, each value handed to `keep`; never fails.
template <typename F, typename K>
void GrammarParser::repeat(F&& f, K&& keep) {
  for (;;) {
    const int p = cur_;
    Value v = tentative(f);
    if (!success) {
      seek(p);
      break;
    }
    keep(std::move(v));
    if (cur_ == p) break;
  }
  success = true;
}

// Zero or more repetitions, values dropped; never fails.
template <typename F>
void GrammarParser::star(F&& f) {
  repeat(f, [](Value&&) {});
}

template <typename F>
ValueList GrammarParser::starList(F&& f) {
  ValueList out;
  repeat(f, [&](Value&& v) { out.push_back(std::move(v)); });
  return out;
}

// A sequence inside a rule: back to where it began when any element fails.
template <typename F>
Value GrammarParser::seq(F&& f) {
  const int p = cur_;
  Value v = f();
  if (!success) {
    seek(p);
    return {};
  }
  return v;
}

}  // namespace sip::grammar
