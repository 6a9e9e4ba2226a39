#pragma once
// Tolerant readers of decoded JSON for the SMS feature's records: a missing key, a
// null map or a value of the wrong kind gives the default instead of failing. Only
// the list readers fail, on an item of the wrong kind (LoadError).

#include "core/json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <vector>

namespace legacy_graphql {

// A read that a strict cast refuses (a list item or a mapping value of the wrong kind).
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The name of a JSON value's kind as the messages show it ("Null", "String", "int",
// "double", "bool", "List", "Map").
QString jsonKindName(const Json& value);

class JsonObj {
 public:
  explicit JsonObj(Json value) : value(std::move(value)) {}
  bool contains(const std::string& key) const { return value.contains(key); }
  Json value;  // an object
};

class JsonArr {
 public:
  explicit JsonArr(Json value) : value(std::move(value)) {}
  Json value;  // an array
};

class JsonBase {
 public:
  JsonBase() = default;
  explicit JsonBase(Json value) : value(std::move(value)) {}
  std::optional<JsonObj> asObj() const;
  std::optional<JsonArr> asArr() const;
  Json value;  // null when there is none
};

class BaseLoader {
 public:
  // `map` may be null, or a value that is not an object: both give the default.
  static QString stringLoader(const Json* map, const std::string& key, const QString& fallback);
  static std::optional<QString> stringLoaderNull(const Json* map, const std::string& key);
  static qint64 intLoader(const Json* map, const std::string& key);
  static std::optional<qint64> intLoaderNull(const Json* map, const std::string& key);
  static bool boolLoader(const Json* map, const std::string& key);
  static std::optional<bool> boolLoaderNull(const Json* map, const std::string& key);
  // Requires a map (LoadError without one); an item that is not a text fails the read.
  static QStringList stringListLoader(const Json* map, const std::string& key);

  // The template itself when the value is absent or null, else T::fromJSON of it.
  template <class T>
  static T classLoader(const Json* map, const std::string& key, const T& templ) {
    const Json* v = at(map, key);
    if (!v || v->is_null()) return templ;
    return templ.fromJSON(v);
  }
  // T::fromJSON of every item of a list (each an object or null), else an empty list.
  template <class T>
  static std::vector<T> classListLoader(const Json* map, const std::string& key, const T& templ) {
    std::vector<T> out;
    const Json* v = at(map, key);
    if (!v || !v->is_array()) return out;
    for (const Json& item : *v) {
      if (!item.is_null() && !item.is_object()) {
        throw LoadError(("type '" + jsonKindName(item) + "' is not a subtype of type 'Map<String, dynamic>?'")
                            .toStdString());
      }
      out.push_back(templ.fromJSON(item.is_null() ? nullptr : &item));
    }
    return out;
  }

  // The value at `key` of an object, else null.
  static const Json* at(const Json* map, const std::string& key);
};

}  // namespace legacy_graphql
