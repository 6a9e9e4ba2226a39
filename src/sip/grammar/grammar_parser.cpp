/*
 * Runs one parse at a time over state held in members. parseShared takes the input, resets that
 * state, finds the start rule by name and calls its member function. The matching helpers move the
 * cursor and set success, failure() keeps the names expected at the furthest failing position, and
 * errors() words them afterwards. Memo tables keep outcomes by slot and start position until the
 * next reset or release(). Because release() drops the input, errors() has to be read before it.
 */
#include "sip/grammar/grammar_parser.h"

#include "sip/exceptions.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sip::grammar {

GrammarParser::GrammarParser() : data_(std::make_shared<ParsedData>()) {
  highWater_.fill(-1);
  reload();
}

std::optional<RuleId> GrammarParser::ruleByName(QStringView name) {
  // Built once; exact, case-sensitive names. Looked up by view so that no name
  // is copied per call.
  struct Table {
    // byName holds views into these strings, so the vector is filled completely before the first
    // view is taken: short strings keep their characters inline, and a reallocation would move
    // them.
    std::vector<std::u16string> names;
    std::unordered_map<std::u16string_view, RuleId> byName;
  };
  static const Table table = [] {
    Table t;
    t.names.reserve(kStartRuleCount);
    for (int i = 0; i < kStartRuleCount; ++i) {
      const std::string_view n = kStartRuleNames[static_cast<std::size_t>(i)];
      t.names.emplace_back(n.begin(), n.end());
    }
    for (int i = 0; i < kStartRuleCount; ++i)
      t.byName.emplace(t.names[static_cast<std::size_t>(i)], static_cast<RuleId>(i));
    return t;
  }();
  const auto it = table.byName.find(std::u16string_view(name.utf16(), static_cast<std::size_t>(name.size())));
  if (it == table.byName.end()) return std::nullopt;
  return it->second;
}

Value GrammarParser::parse(QByteArrayView utf8Input, QStringView startRuleName) {
  // Makes a deep copy, so the caller's view need not outlive the call; parseShared shares the
  // caller's buffer instead.
  return parseShared(utf8Input.toByteArray(), startRuleName);
}

void GrammarParser::clearMemo() {
  // Only slots that were stored into are visited, so clearing costs nothing for unused ones.
  for (const int slot : storedSlots_) (*memo_)[static_cast<std::size_t>(slot)].clear();
  storedSlots_.clear();
}

void GrammarParser::release() {
  clearMemo();
  // Another holder of the record means it cannot be reused, so it is let go here; the lease in
  // grammar.cpp calls renewRecord() before the next parse.
  if (data_.use_count() != 1) data_.reset();
  input_ = QByteArray();
  in_ = nullptr;
  len_ = 0;
  cur_ = 0;
  reload();
}

Value GrammarParser::parseShared(const QByteArray& utf8Input, QStringView startRuleName) {
  // in_ is a raw pointer into input_, so the member has to take its share of the buffer first and
  // keep it for the whole parse.
  input_ = utf8Input;
  in_ = reinterpret_cast<const uchar*>(input_.constData());
  len_ = static_cast<int>(input_.size());
  // Comes before the name lookup, so that even an unknown rule leaves no state from the previous
  // parse.
  reset();
  const std::optional<RuleId> r = ruleByName(startRuleName);
  if (!r) throw ArgumentError(QStringLiteral("Invalid rule name: ") + startRuleName.toString() + QLatin1Char('.'));
  startRule_ = *r;
  switch (startRule_) {
    case R_URI: case R_hier_part: case R_net_path: case R_abs_path: case R_authority: case R_srvr:
    case R_reg_name: case R_opaque_part: case R_query: case R_scheme: case R_path_segments: case R_segment:
    case R_param:
      structured_ = true;
      break;
    default:
      structured_ = false;
  }
  using Fn = Value (GrammarParser::*)();
  // Indexed by RuleId, which ruleByName takes from a position in kStartRuleNames. Both lists and
  // the enum have to keep the same order, or a name would run another rule.
  static constexpr Fn kStart[] = {
#define KQ_X(n) &GrammarParser::_parse_##n,
      KQ_SIP_START_RULES(KQ_X)
#undef KQ_X
  };
  return (this->*kStart[startRule_])();
}

void GrammarParser::reset() {
  cur_ = 0;
  reload();
  clearMemo();
  highWater_.fill(-1);
  armed_.fill(false);
  expected_.clear();
  // Below every real position, so a first failure at 0 already counts as further.
  failPos_ = -1;
  testing_ = -1;
  activeToken_ = -1;
  activeTokenStart_ = -1;
  commentDepth_ = 0;
  success = true;
}

void GrammarParser::failure(Expect names) {
  // With failures at 3, 7 and then 5, the names from 3 are dropped on reaching 7 and those at 5
  // are ignored. Further failures at 7 add to the list.
  if (cur_ < failPos_) return;
  if (cur_ > failPos_) {
    expected_.clear();
    failPos_ = cur_;
  }
  auto add = [this](const char* n) {
    // Pointer equality also covers the null entry, which strcmp must not be given.
    for (const char* e : expected_)
      if (e == n || (e && n && std::strcmp(e, n) == 0)) return;
    expected_.push_back(n);
  };
  // Inside a labelled token the label stands in for the names of its single characters.
  if (activeToken_ >= 0) {
    add(kTokenLabels[static_cast<std::size_t>(activeToken_)]);
    return;
  }
  for (const char* n : names) add(n);
}

QList<GrammarParserError> GrammarParser::errors() const {
  QList<GrammarParserError> out;
  // Nothing is reported after a success, when no failure was recorded, or when the cursor has
  // passed the furthest one.
  if (success || failPos_ < cur_ || failPos_ < 0) return out;
  QString found;
  if (failPos_ < len_) {
    const uchar b = in_[failPos_];
    QString shown;
    if (b == '\t') shown = QStringLiteral("\\t");
    else if (b == '\n') shown = QStringLiteral("\\n");
    else if (b == '\r') shown = QStringLiteral("\\r");
    else shown = QString(QChar(static_cast<char16_t>(b)));
    found = QLatin1Char('\'') + shown + QLatin1Char('\'');
  } else {
    found = QStringLiteral("end of file");
  }
  GrammarParserError e;
  e.position = failPos_;
  e.start = failPos_;
  const bool unnamed = std::any_of(expected_.begin(), expected_.end(), [](const char* n) { return n == nullptr; });
  if (unnamed) {
    e.kind = GrammarParserError::Unexpected;
    e.message = QStringLiteral("Unexpected ") + found;
  } else {
    QStringList names;
    for (const char* n : expected_) names << QString::fromUtf8(n);
    names.removeDuplicates();
    // Sorting makes the message independent of the order in which the rules failed.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
      return QStringView(a).compare(QStringView(b), Qt::CaseSensitive) < 0;
    });
    e.kind = GrammarParserError::Expected;
    e.message = QStringLiteral("Expected ") + names.join(QStringLiteral(", ")) + QStringLiteral(" but found ") + found;
  }
  out << e;
  return out;
}

QString GrammarParser::textFrom(int p) const { return textBetween(p, cur_); }

QString GrammarParser::textBetween(int p, int e) const {
  return QString::fromUtf8(reinterpret_cast<const char*>(in_) + p, e - p);
}

bool GrammarParser::lit(char c, const char* name) {
  if (ch_ == static_cast<uchar>(c)) {
    advance();
    success = true;
    return true;
  }
  success = false;
  expect1(name);
  return false;
}

bool GrammarParser::peekStr(std::string_view literal, bool caseInsensitive) const {
  const int n = static_cast<int>(literal.size());
  // Checked first, so the loop never reads past the input.
  if (len_ - cur_ < n) return false;
  for (int i = 0; i < n; ++i) {
    uchar a = in_[cur_ + i];
    uchar b = static_cast<uchar>(literal[static_cast<std::size_t>(i)]);
    // Both sides are folded, ASCII letters only, so the literal may be in either case.
    if (caseInsensitive) {
      if (a >= 'A' && a <= 'Z') a = static_cast<uchar>(a + 32);
      if (b >= 'A' && b <= 'Z') b = static_cast<uchar>(b + 32);
    }
    if (a != b) return false;
  }
  return true;
}

bool GrammarParser::litStr(std::string_view literal, const char* name, bool caseInsensitive) {
  if (peekStr(literal, caseInsensitive)) {
    advance(static_cast<int>(literal.size()));
    success = true;
    return true;
  }
  success = false;
  expect1(name);
  return false;
}

GrammarParser::MemoEntry* GrammarParser::memoFind(int slot, int p) {
  if (!memo_) return nullptr;
  auto& t = (*memo_)[static_cast<std::size_t>(slot)];
  // Each table is kept sorted by position, which this binary search relies on.
  auto it = std::lower_bound(t.begin(), t.end(), p, [](const auto& e, int pos) { return e.first < pos; });
  return it != t.end() && it->first == p ? &it->second : nullptr;
}

void GrammarParser::memoStore(int slot, int p, const Value& v) {
  if (!memo_) memo_ = std::make_unique<std::array<MemoTable, kMemoCount>>();
  auto& t = (*memo_)[static_cast<std::size_t>(slot)];
  // Records the current cursor and success flag, so the call has to come right after the rule
  // ends, with p as its start. Failed matches are kept too.
  MemoEntry entry{v, cur_, success};
  // clearMemo() depends on this list. A table emptied by forgetMemoFrom() is listed again on its
  // next store, which merely clears it twice.
  if (t.empty()) storedSlots_.push_back(slot);
  // Positions past the last entry are appended without a search; others are inserted in order or
  // replace the entry already there.
  if (t.empty() || t.back().first < p) {
    t.emplace_back(p, std::move(entry));
    return;
  }
  auto it = std::lower_bound(t.begin(), t.end(), p, [](const auto& e, int pos) { return e.first < pos; });
  if (it != t.end() && it->first == p) it->second = std::move(entry);
  else t.emplace(it, p, std::move(entry));
}

void GrammarParser::forgetMemoFrom(int p) {
  if (!memo_) return;
  for (int slot : storedSlots_) {
    auto& t = (*memo_)[static_cast<std::size_t>(slot)];
    // Drops entries that start at p or later; one that starts earlier stays even if its match
    // reaches beyond p.
    auto it = std::lower_bound(t.begin(), t.end(), p, [](const auto& e, int pos) { return e.first < pos; });
    t.erase(it, t.end());
  }
}

qint64 GrammarParser::parseInt(QByteArrayView digits) {
  bool okFlag = false;
  const qint64 v = digits.toByteArray().toLongLong(&okFlag, 10);
  // Empty input and numbers too large for qint64 both give 0, which a caller cannot tell from a
  // real zero.
  return okFlag ? v : 0;
}

}  // namespace sip::grammar
