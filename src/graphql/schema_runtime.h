#pragma once
// The reading and writing rules shared by every schema record, input and
// enumeration. The generated records call these; nothing here knows a record.
//
// Reading is strict: a required key that is missing, null or of another JSON kind
// fails with TypeError; an enumeration value that is neither text nor {"value": text}
// fails with FormatError. Writing is sparse: optional fields without a value are
// left out, so no member is ever written as null (null list items excepted).

#include "core/json.h"
#include "core/time/date_time.h"
#include "graphql/scalars.h"

#include <QDebug>
#include <QString>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace graphql {

// A key missing or of the wrong JSON kind.
class TypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An enumeration value that is neither a text nor an object holding one; the message
// is "Invalid JSON for enum: " followed by the value's JSON text.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The empty common base of the result envelopes that carry "__typename".
struct Result {};

// Enumerations: the generator specialises EnumInfo with the member names in schema
// order, the last one "Unknown".
template <class E>
struct EnumInfo;

template <class E>
concept SchemaEnum = requires { EnumInfo<E>::names; };

// The member of that exact name (case included), else Unknown.
template <SchemaEnum E>
E enumFromText(std::string_view text) {
  const auto& names = EnumInfo<E>::names;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  return static_cast<E>(names.size() - 1);
}

template <SchemaEnum E>
E enumFromText(const QString& text) {
  return enumFromText<E>(std::string_view(text.toStdString()));
}

namespace detail {
[[noreturn]] void throwEnumFormat(const Json& value);
[[noreturn]] void throwType(std::string_view key, const char* expected, const Json* value);
}  // namespace detail

// A text or {"value": text}; anything else fails with FormatError.
template <SchemaEnum E>
E enumFromJson(const Json& json) {
  if (json.is_string()) return enumFromText<E>(std::string_view(json.get_ref<const std::string&>()));
  if (json.is_object()) {
    const auto it = json.find("value");
    if (it == json.end() || !it->is_string()) {
      detail::throwType("value", "text", it == json.end() ? nullptr : &*it);
    }
    return enumFromText<E>(std::string_view(it->template get_ref<const std::string&>()));
  }
  detail::throwEnumFormat(json);
}

template <SchemaEnum E>
std::string_view enumName(E e) {
  return EnumInfo<E>::names[static_cast<size_t>(e)];
}

// {"value": NAME}.
template <SchemaEnum E>
Json toJson(E e) {
  Json out = Json::object();
  out.get_ref<Json::object_t&>().emplace_back("value", std::string(enumName(e)));
  return out;
}

// So that a JSON encoder meeting a member writes its JSON form, not its number.
template <SchemaEnum E>
void to_json(Json& json, E e) {
  json = toJson(e);
}

// "Enumeration.MEMBER".
template <SchemaEnum E>
QString enumText(E e) {
  return QString::fromLatin1(EnumInfo<E>::typeName) + u'.' +
         QString::fromUtf8(enumName(e).data(), static_cast<qsizetype>(enumName(e).size()));
}

namespace detail {

constexpr const char* kMasked = "********";

// Key lookup of one record: reading visits the object's members once and files each
// under its field's slot, instead of a linear search per field.
class KeyTable {
 public:
  KeyTable(std::initializer_list<std::string_view> keys);
  // The slot of a key, or -1. `hint` is the slot expected next: answers usually list
  // the keys in the order the schema declares them, so most look-ups need no hashing.
  int find(std::string_view key, int hint) const {
    if (hint >= 0 && static_cast<size_t>(hint) < names_.size() && names_[hint] == key) return hint;
    const auto it = index_.find(key);
    return it == index_.end() ? -1 : it->second;
  }
  size_t size() const { return names_.size(); }

 private:
  std::vector<std::string_view> names_;
  std::unordered_map<std::string_view, int> index_;
};

// Fills slots (one per key of the table, nullptr when absent); fails unless the value
// is an object.
void collect(const Json& object, const KeyTable& keys, const Json** slots, const char* typeName);

// Appends a member whose key is known to be new (records write each key once).
inline void put(Json& object, const char* key, Json value) {
  object.get_ref<Json::object_t&>().emplace_back(key, std::move(value));
}

inline bool absent(const Json* v) { return v == nullptr || v->is_null(); }

// Value kinds. Each has `type`, read(json, key) for a present, non-null value and
// write(value, mask).
struct Text {
  using type = QString;
  static QString read(const Json& v, std::string_view key) {
    if (!v.is_string()) throwType(key, "text", &v);
    const std::string& s = v.get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  }
  static Json write(const QString& v, bool) { return v.toStdString(); }
};

struct Int {
  using type = qint64;
  static qint64 read(const Json& v, std::string_view key) {
    if (v.is_number_integer()) return v.get<qint64>();
    throwType(key, "whole number", &v);
  }
  static Json write(qint64 v, bool) { return v; }
};

// A whole JSON number is accepted too: the back end may send 30 for 30.0.
struct Real {
  using type = double;
  static double read(const Json& v, std::string_view key) {
    if (v.is_number()) return v.get<double>();
    throwType(key, "number", &v);
  }
  static Json write(double v, bool) { return v; }
};

struct Bool {
  using type = bool;
  static bool read(const Json& v, std::string_view key) {
    if (v.is_boolean()) return v.get<bool>();
    throwType(key, "boolean", &v);
  }
  static Json write(bool v, bool) { return v; }
};

// Any JSON value, kept as it is.
struct Any {
  using type = Json;
  static Json read(const Json& v, std::string_view) { return v; }
  static Json write(const Json& v, bool) { return v; }
};

template <SchemaEnum E>
struct Enum {
  using type = E;
  static E read(const Json& v, std::string_view) { return enumFromJson<E>(v); }
  static Json write(E v, bool) { return graphql::toJson(v); }
  // A required enumeration reaches its reader also when missing, and fails there.
  static E missing(std::string_view) { return enumFromJson<E>(Json()); }
};

template <class R>
struct Record {
  using type = R;
  static R read(const Json& v, std::string_view key) {
    if (!v.is_object()) throwType(key, "object", &v);
    return R::fromJson(v);
  }
  static Json write(const R& v, bool mask) { return v.write(mask); }
};

// Date kinds: an unreadable value is no failure. A required one falls back to the
// local time of reading; an optional one gives nothing.
struct DateTimeK {
  using type = core::DateTime;
  static std::optional<core::DateTime> tryRead(const Json& v) { return scalars::dateTimeFromJson(v); }
  static Json write(const core::DateTime& v, bool) { return scalars::dateTimeToJson(v); }
};
struct DateK {
  using type = core::DateTime;
  static std::optional<core::DateTime> tryRead(const Json& v) { return scalars::dateFromJson(v); }
  static Json write(const core::DateTime& v, bool) { return scalars::dateTimeToJson(v); }
};
struct TimeK {
  using type = core::DateTime;
  static std::optional<core::DateTime> tryRead(const Json& v) { return scalars::timeFromJson(v); }
  static Json write(const core::DateTime& v, bool) { return scalars::timeToJson(v); }
};

template <class K>
concept DateKind = requires(const Json& j) { K::tryRead(j); };

// A list; with NullItems a null item stays a null entry, without it fails the read.
template <class K, bool NullItems>
struct List {
  using item = std::conditional_t<NullItems, std::optional<typename K::type>, typename K::type>;
  using type = std::vector<item>;
  static type read(const Json& v, std::string_view key) {
    if (!v.is_array()) throwType(key, "list", &v);
    type out;
    out.reserve(v.size());
    size_t index = 0;
    for (const Json& e : v) {
      if constexpr (NullItems) {
        if (e.is_null()) {
          out.emplace_back(std::nullopt);
          ++index;
          continue;
        }
      }
      try {
        if constexpr (requires { K::missing(key); }) {
          out.emplace_back(K::read(e, key));  // an enumeration item reaches its reader, null included
        } else {
          if (e.is_null()) throwType(key, "list item", &e);
          out.emplace_back(K::read(e, key));
        }
      } catch (const TypeError& error) {
        // Which item: in a page of records the reader should learn which row was unreadable.
        throw TypeError(std::string(key) + "[" + std::to_string(index) + "]: " + error.what());
      }
      ++index;
    }
    return out;
  }
  static Json write(const type& v, bool mask) {
    Json out = Json::array();
    auto& arr = out.get_ref<Json::array_t&>();
    arr.reserve(v.size());
    for (const auto& e : v) {
      if constexpr (NullItems) {
        arr.push_back(e ? K::write(*e, mask) : Json());
      } else {
        arr.push_back(K::write(e, mask));
      }
    }
    return out;
  }
};

template <class K>
typename K::type required(const Json* v, std::string_view key) {
  if constexpr (DateKind<K>) {
    if (v) {
      if (auto d = K::tryRead(*v)) return *d;
    }
    return core::DateTime::now();
  } else {
    if (absent(v)) {
      if constexpr (requires { K::missing(key); }) {
        return K::missing(key);
      } else {
        throwType(key, "a value", v);
      }
    }
    return K::read(*v, key);
  }
}

template <class K>
std::optional<typename K::type> optional(const Json* v, std::string_view key) {
  if (absent(v)) return std::nullopt;
  if constexpr (DateKind<K>) {
    return K::tryRead(*v);
  } else {
    return K::read(*v, key);
  }
}

// A list that reads as empty when missing or null.
template <class K>
typename K::type orEmpty(const Json* v, std::string_view key) {
  if (absent(v)) return {};
  return K::read(*v, key);
}

QDebug debugRecord(QDebug dbg, const char* typeName, const Json& masked);

// Wire forms of stored input values: an enumeration kept as {"value": NAME} goes
// out as NAME; a list goes out item by item, null items as null.
inline Json wireEnum(const Json& v) {
  if (v.is_object() && v.size() == 1) {
    const auto it = v.find("value");
    if (it != v.end()) return *it;
  }
  return v;
}
template <class F>
Json wireList(const Json& v, F item) {
  if (!v.is_array()) return v;
  Json out = Json::array();
  for (const Json& e : v) out.push_back(e.is_null() ? Json() : item(e));
  return out;
}

// Input accessors: the stored value of a key.
const Json* member(const Json& map, std::string_view key);

}  // namespace detail
}  // namespace graphql
