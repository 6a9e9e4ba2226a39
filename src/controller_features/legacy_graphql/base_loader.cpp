/*
 * Reads typed values out of JSON objects by key. The readers go through `at`, which folds a null
 * map, a non-object and a missing key into one null pointer; the `Null` variants then turn a wrong
 * kind into nullopt, and the plain variants put a default in its place.
 */
#include "controller_features/legacy_graphql/base_loader.h"

#include <cmath>

namespace legacy_graphql {

QString jsonKindName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return QStringLiteral("Null");
    case Json::value_t::string: return QStringLiteral("String");
    case Json::value_t::boolean: return QStringLiteral("bool");
    case Json::value_t::number_integer:
    // The JSON library keeps signed and unsigned integers as separate kinds; both get the same
    // name here.
    case Json::value_t::number_unsigned: return QStringLiteral("int");
    case Json::value_t::number_float: return QStringLiteral("double");
    case Json::value_t::array: return QStringLiteral("List<dynamic>");
    case Json::value_t::object: return QStringLiteral("_Map<String, dynamic>");
    default: return QStringLiteral("Object");
  }
}

std::optional<JsonObj> JsonBase::asObj() const {
  if (value.is_object()) return JsonObj(value);
  return std::nullopt;
}

std::optional<JsonArr> JsonBase::asArr() const {
  if (value.is_array()) return JsonArr(value);
  return std::nullopt;
}

// The pointer leads into `map` itself, so it is valid only while that value lives unchanged. A key
// that holds JSON null gives a non-null pointer to a null value.
const Json* BaseLoader::at(const Json* map, const std::string& key) {
  if (!map || !map->is_object()) return nullptr;
  const auto it = map->find(key);
  return it == map->end() ? nullptr : &*it;
}

QString BaseLoader::stringLoader(const Json* map, const std::string& key, const QString& fallback) {
  return stringLoaderNull(map, key).value_or(fallback);
}

std::optional<QString> BaseLoader::stringLoaderNull(const Json* map, const std::string& key) {
  const Json* v = at(map, key);
  if (!v || !v->is_string()) return std::nullopt;
  return core::qstr(*v);
}

std::optional<qint64> BaseLoader::intLoaderNull(const Json* map, const std::string& key) {
  const Json* v = at(map, key);
  if (!v) return std::nullopt;
  if (v->is_number_integer()) return v->get<qint64>();
  if (v->is_number_unsigned()) return static_cast<qint64>(v->get<quint64>());
  if (v->is_number_float()) {
    const double d = v->get<double>();
    // NaN and infinity have no integer value, so they count as absent.
    if (!std::isfinite(d)) return std::nullopt;
    // Cuts towards zero: 3.9 gives 3 and -3.9 gives -3.
    return static_cast<qint64>(std::trunc(d));
  }
  // Texts are not parsed, so "5" counts as absent.
  return std::nullopt;
}

qint64 BaseLoader::intLoader(const Json* map, const std::string& key) { return intLoaderNull(map, key).value_or(0); }

std::optional<bool> BaseLoader::boolLoaderNull(const Json* map, const std::string& key) {
  const Json* v = at(map, key);
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>();
  // Any number other than zero is true, 0.5 included.
  if (v->is_number()) return v->get<double>() != 0.0;
  return std::nullopt;
}

bool BaseLoader::boolLoader(const Json* map, const std::string& key) { return boolLoaderNull(map, key).value_or(false); }

QStringList BaseLoader::stringListLoader(const Json* map, const std::string& key) {
  // A missing map throws, while a missing key or a value that is not a list gives an empty list.
  if (!map || !map->is_object()) throw LoadError("stringListLoader: no map to read from");
  QStringList out;
  const Json* v = at(map, key);
  if (!v || !v->is_array()) return out;
  for (const Json& item : *v) {
    // One bad item rejects the whole list: ["a", 1] throws "type 'int' is not a subtype of type
    // 'String'".
    if (!item.is_string()) {
      throw LoadError(("type '" + jsonKindName(item) + "' is not a subtype of type 'String'").toStdString());
    }
    out << core::qstr(item);
  }
  return out;
}

}  // namespace legacy_graphql
