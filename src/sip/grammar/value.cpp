#include "sip/grammar/value.h"

namespace sip::grammar {

Value Value::list(ValueList items) {
  Value v;
  v.kind_ = Kind::List;
  v.obj_ = std::make_shared<const ValueList>(std::move(items));
  return v;
}

Value Value::map(ValueMap entries) {
  Value v;
  v.kind_ = Kind::Map;
  v.obj_ = std::make_shared<const ValueMap>(std::move(entries));
  return v;
}

Value Value::uri(URI u) {
  Value v;
  v.kind_ = Kind::Uri;
  v.obj_ = std::make_shared<const URI>(std::move(u));
  return v;
}

Value Value::nameAddr(NameAddrHeader h) {
  Value v;
  v.kind_ = Kind::NameAddr;
  v.obj_ = std::make_shared<const NameAddrHeader>(std::move(h));
  return v;
}

Value Value::record(std::shared_ptr<ParsedData> d) {
  Value v;
  v.kind_ = Kind::Record;
  v.obj_ = std::move(d);
  return v;
}

Value Value::multiHeader(std::shared_ptr<ParsedData> d) {
  Value v;
  v.kind_ = Kind::MultiHeader;
  v.obj_ = std::move(d);
  return v;
}

const ValueList& Value::list() const {
  static const ValueList empty;
  return kind_ == Kind::List ? *static_cast<const ValueList*>(obj_.get()) : empty;
}

const ValueMap& Value::map() const {
  static const ValueMap empty;
  return kind_ == Kind::Map ? *static_cast<const ValueMap*>(obj_.get()) : empty;
}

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
      return text(QString(QChar(static_cast<char16_t>(num_))));
    case Kind::Span:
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
