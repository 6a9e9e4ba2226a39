/*
 * Builds and reads tagged grammar values whose larger payloads sit behind one type-erased shared
 * pointer. The factories pair a kind with the matching object, and the accessors check that kind
 * before casting back, since the pointer no longer knows its type. A wrong kind gives an empty
 * container or a null pointer, except in uri() and nameAddr(), which throw. materialised() swaps
 * offsets for text and needs the same input bytes the offsets were taken from.
 */
#include "sip/grammar/value.h"

namespace sip::grammar {

Value Value::list(ValueList items) { return holding(Kind::List, std::make_shared<const ValueList>(std::move(items))); }

Value Value::map(ValueMap entries) { return holding(Kind::Map, std::make_shared<const ValueMap>(std::move(entries))); }

Value Value::uri(URI u) { return holding(Kind::Uri, std::make_shared<const URI>(std::move(u))); }

Value Value::nameAddr(NameAddrHeader h) {
  return holding(Kind::NameAddr, std::make_shared<const NameAddrHeader>(std::move(h)));
}

Value Value::record(std::shared_ptr<ParsedData> d) { return holding(Kind::Record, std::move(d)); }

Value Value::multiHeader(std::shared_ptr<ParsedData> d) { return holding(Kind::MultiHeader, std::move(d)); }

const ValueList& Value::list() const {
  static const ValueList empty;
  return kind_ == Kind::List ? *static_cast<const ValueList*>(obj_.get()) : empty;
}

const ValueMap& Value::map() const {
  static const ValueMap empty;
  return kind_ == Kind::Map ? *static_cast<const ValueMap*>(obj_.get()) : empty;
}

// Scans in entry order, so the first of two equal keys wins.
Value Value::get(const QString& key) const {
  for (const auto& [k, v] : map())
    if (k == key) return v;
  return {};
}

const URI& Value::uri() const {
  if (kind_ != Kind::Uri) throw std::logic_error("value is no URI");
  return *static_cast<const URI*>(obj_.get());
}

const NameAddrHeader& Value::nameAddr() const {
  if (kind_ != Kind::NameAddr) throw std::logic_error("value is no name-addr");
  return *static_cast<const NameAddrHeader*>(obj_.get());
}

std::shared_ptr<ParsedData> Value::record() const {
  if (kind_ != Kind::Record && kind_ != Kind::MultiHeader) return nullptr;
  // Casting the const away lets callers change the record; copies of this Value share that object
  // and see the change.
  return std::const_pointer_cast<ParsedData>(std::static_pointer_cast<const ParsedData>(obj_));
}

const std::vector<MultiHeaderEntry>& Value::multiHeader() const {
  static const std::vector<MultiHeaderEntry> empty;
  if (kind_ != Kind::MultiHeader) return empty;
  return static_cast<const ParsedData*>(obj_.get())->multi_header;
}

Value Value::materialised(const QByteArray& input) const {
  switch (kind_) {
    case Kind::Char:
      // The byte becomes the code unit of the same number, 0xE9 giving U+00E9, with no UTF-8
      // decoding.
      return text(QString(QChar(static_cast<char16_t>(num_))));
    case Kind::Span:
      // The end offset is exclusive: span(3, 7) reads the four bytes 3 to 6.
      return text(QString::fromUtf8(input.constData() + spanStart(), spanEnd() - spanStart()));
    case Kind::List: {
      ValueList out;
      out.reserve(list().size());
      for (const Value& v : list()) out.push_back(v.materialised(input));
      return Value::list(std::move(out));
    }
    case Kind::Map: {
      ValueMap out;
      for (const auto& [k, v] : map()) out.emplace_back(k, v.materialised(input));
      return Value::map(std::move(out));
    }
    default:
      return *this;
  }
}

}  // namespace sip::grammar
