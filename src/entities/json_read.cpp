/*
 * Typed reading of one key from a JSON object, shared by the entity readers. Each reader goes
 * through find, treats a missing key and a null alike, and hands a value of another kind to
 * wrongKind, which throws. Kinds are checked, not converted: the text "5" is no number.
 */
#include "entities/json_read.h"

namespace entities::json_read {

// The result points into object, so it must not outlive it or be used after object changes.
const Json* find(const Json& object, std::string_view key) {
  if (!object.is_object()) throw JsonTypeError("expected a JSON object, got " + object.dump());
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// Never returns normally; callers rely on that and read the value right after the check.
void wrongKind(std::string_view key, const char* expected, const Json& value) {
  throw JsonTypeError("\"" + std::string(key) + "\": expected " + expected + ", got " + value.dump());
}

std::optional<QString> text(const Json& object, std::string_view key) {
  const Json* v = find(object, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrongKind(key, "text", *v);
  return core::qstr(*v);
}

QString requiredText(const Json& object, std::string_view key) {
  auto t = text(object, key);
  // Null ends up here too, since text reports it as absent; an empty string is present and passes.
  if (!t) throw JsonTypeError("\"" + std::string(key) + "\": expected text, got nothing");
  return *t;
}

qint64 requiredInteger(const Json& object, std::string_view key) {
  auto v = integer(object, key);
  if (!v) throw JsonTypeError("\"" + std::string(key) + "\": expected a whole number, got nothing");
  return *v;
}

std::optional<bool> flag(const Json& object, std::string_view key) {
  const Json* v = find(object, key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) wrongKind(key, "a bool", *v);
  return v->get<bool>();
}

std::optional<qint64> integer(const Json& object, std::string_view key) {
  const Json* v = find(object, key);
  if (!v) return std::nullopt;
  // A number written with a fraction is refused, even 3.0; real takes both 3 and 3.0.
  if (!v->is_number_integer()) wrongKind(key, "a whole number", *v);
  return v->get<qint64>();
}

std::optional<double> real(const Json& object, std::string_view key) {
  const Json* v = find(object, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) wrongKind(key, "a number", *v);
  return v->get<double>();
}

QStringList textList(const Json& object, std::string_view key) {
  const Json* v = find(object, key);
  QStringList out;
  // A missing list and an empty one look the same to the caller.
  if (!v) return out;
  if (!v->is_array()) wrongKind(key, "a list", *v);
  for (const Json& e : *v) {
    // One entry that is not text, null included, rejects the whole list.
    if (!e.is_string()) wrongKind(key, "a list of texts", e);
    out.push_back(core::qstr(e));
  }
  return out;
}

}  // namespace entities::json_read
