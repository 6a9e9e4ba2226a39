/*
 * Holds the untemplated helpers behind the record readers: they build failure messages, file an
 * object's members into slots by key, and look up single members.
 */
#include "graphql/schema_runtime.h"

namespace graphql::detail {

void throwEnumFormat(const Json& value) {
  // Replacing invalid UTF-8 keeps dump from throwing its own error in place of FormatError.
  throw FormatError("Invalid JSON for enum: " + value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void throwType(std::string_view key, const char* expected, const Json* value) {
  std::string msg = "type error: \"";
  msg += key;
  msg += "\" must be ";
  msg += expected;
  msg += ", got ";
  msg += value == nullptr ? std::string("nothing") : std::string(value->type_name());
  throw TypeError(msg);
}

KeyTable::KeyTable(std::initializer_list<std::string_view> keys) : names_(keys) {
  index_.reserve(keys.size() * 2);
  int i = 0;
  // The views are stored, not the characters, so the key texts must outlive the table.
  for (std::string_view k : keys) index_.emplace(k, i++);
}

void collect(const Json& object, const KeyTable& keys, const Json** slots, const char* typeName) {
  if (!object.is_object()) throwType(typeName, "object", &object);
  int next = 0;
  for (const auto& [k, v] : object.get_ref<const Json::object_t&>()) {
    // An unknown key leaves the hint unchanged, so the next declared key can still match without
    // hashing. Slots of missing keys are not written; the caller must have set them to nullptr.
    const int i = keys.find(k, next);
    if (i >= 0) {
      slots[i] = &v;
      next = i + 1;
    }
  }
}

QDebug debugRecord(QDebug dbg, const char* typeName, const Json& masked) {
  QDebugStateSaver saver(dbg);
  dbg.nospace().noquote() << typeName << core::toQString(masked);
  return dbg;
}

// A stored null gives a pointer to that null, while nullptr means no such key or not an object.
const Json* member(const Json& map, std::string_view key) {
  if (!map.is_object()) return nullptr;
  for (const auto& [k, v] : map.get_ref<const Json::object_t&>()) {
    if (k == key) return &v;
  }
  return nullptr;
}

}  // namespace graphql::detail
