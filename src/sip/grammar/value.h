#pragma once
// The value of a grammar rule. Inside a parse, matched text is kept as offsets
// into the input (Span) and single bytes as Char, so that values nobody reads
// cost nothing; the front door turns them into QString before handing a value
// out. Kind::Failure is the result of text that does not match (-1).

#include "sip/grammar/parsed_data.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace sip::grammar {

class Value;
using ValueList = std::vector<Value>;
using ValueMap = std::vector<std::pair<QString, Value>>;

class Value {
 public:
  enum class Kind : quint8 { None, Failure, Int, Char, Span, Text, List, Map, Uri, NameAddr, Record, MultiHeader };

  Value() = default;
  static Value none() { return {}; }
  static Value failure() { Value v; v.kind_ = Kind::Failure; v.num_ = -1; return v; }
  static Value integer(qint64 n) { Value v; v.kind_ = Kind::Int; v.num_ = n; return v; }
  static Value byte(uchar c) { Value v; v.kind_ = Kind::Char; v.num_ = c; return v; }
  static Value span(int start, int end) {
    Value v; v.kind_ = Kind::Span; v.num_ = (static_cast<qint64>(start) << 32) | static_cast<quint32>(end); return v;
  }
  static Value text(QString s) { Value v; v.kind_ = Kind::Text; v.text_ = std::move(s); return v; }
  static Value list(ValueList items);
  static Value map(ValueMap entries);
  static Value uri(URI u);
  static Value nameAddr(NameAddrHeader h);
  static Value record(std::shared_ptr<ParsedData> d);
  static Value multiHeader(std::shared_ptr<ParsedData> d);

  Kind kind() const { return kind_; }
  bool isFailure() const { return kind_ == Kind::Failure; }
  bool isNone() const { return kind_ == Kind::None; }

  qint64 toInt() const { return num_; }
  // Text of a Text value (a Char or Span is only text once materialised).
  const QString& toText() const { return text_; }
  const ValueList& list() const;
  const ValueMap& map() const;
  // A map entry by key; None when absent or not a map.
  Value get(const QString& key) const;
  const URI& uri() const;
  const NameAddrHeader& nameAddr() const;
  std::shared_ptr<ParsedData> record() const;
  const std::vector<MultiHeaderEntry>& multiHeader() const;

  // Offsets of a Span; the byte of a Char.
  int spanStart() const { return static_cast<int>(num_ >> 32); }
  int spanEnd() const { return static_cast<int>(static_cast<quint32>(num_)); }

  // Spans and Chars turned into texts over the given input, lists and maps deeply.
  Value materialised(const QByteArray& input) const;

 private:
  static Value holding(Kind kind, std::shared_ptr<const void>&& obj) {
    Value v;
    v.kind_ = kind;
    v.obj_ = std::move(obj);
    return v;
  }

  Kind kind_ = Kind::None;
  qint64 num_ = 0;
  QString text_;
  std::shared_ptr<const void> obj_;
};

}  // namespace sip::grammar
