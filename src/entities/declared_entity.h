#pragma once
// An entity's fields, declared once. An entity lists its fields in the order of its JSON
// form, one row each, as a list macro:
//
//   #define KQ_NOTE_FIELDS(F) F(ALWAYS, QString, id) F(IF, std::optional<QString>, text) F(ALWAYS, bool, done, true)
//
// (a longer list continues its lines with a backslash, one row a line). A row names the
// field's kind, type and name and, when the member starts from something other than its
// type's empty value, that first value. Everything that names a field follows from it:
//   KQ_ENTITY_MEMBERS(KQ_NOTE_FIELDS)      the members, in the list's order
//   KQ_ENTITY_VALUE(Note, KQ_NOTE_FIELDS)  the members, toJson() and == over every member
//   KQ_ENTITY_PROPS(KQ_NOTE_FIELDS)        props(): the compared values, for == and hash()
//   KQ_ENTITY_TO_JSON(Note, KQ_NOTE_FIELDS) the definition of Note::toJson()
//   KQ_ENTITY_COPY(KQ_NOTE_FIELDS, f, t)   t.x = f.x for each shared field (statements)
//   KQ_ENTITY_AS(To, KQ_NOTE_FIELDS, f)    To{f.x, ...} with every field, in order
//
// Kinds: how the JSON form writes the field, whether equality and the hash compare it,
// and whether the copy between forms of the same record takes it.
//   ALWAYS      key always written, an absent value as null; compared; copied
//   IF          key written only when the value is present; compared; copied
//   ALWAYS_OWN  as ALWAYS, IF_OWN as IF, but not copied: the other forms hold it in
//   IF_OWN      a form of their own, and each conversion converts it by hand
//   NULL_OWN    key always written as null whatever the value; compared; not copied
//   LOCAL       key always written; not compared, not copied (state of the running program)
//   HIDDEN      not written, not compared, not copied
// Values are written by json::valueOf: text as text, numbers and flags as they are,
// date-times as ISO 8601 text, lists as arrays, records by their toJson(), and any other
// type through a jsonValue() found beside it.

#include "entities/json_write.h"

#include <QList>
#include <tuple>
#include <type_traits>

namespace entities::json {

namespace detail {
template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;
template <class T>
inline constexpr bool isList = false;
template <class T>
inline constexpr bool isList<std::vector<T>> = true;
template <class T>
inline constexpr bool isList<QList<T>> = true;
}  // namespace detail

template <class T>
Json valueOf(const T& v) {
  if constexpr (detail::isOptional<T>) {
    return v ? valueOf(*v) : Json();
  } else if constexpr (std::is_same_v<T, QString>) {
    return v.toStdString();
  } else if constexpr (std::is_same_v<T, core::DateTime>) {
    return time(v);
  } else if constexpr (std::is_same_v<T, Json>) {
    return v;
  } else if constexpr (detail::isList<T>) {
    Json out = Json::array();
    for (const auto& e : v) out.push_back(valueOf(e));
    return out;
  } else if constexpr (requires { v.toJson(); }) {
    return v.toJson();
  } else if constexpr (std::is_arithmetic_v<T>) {
    return Json(v);
  } else {
    return jsonValue(v);
  }
}

// The member only when the value is present.
template <class T>
void putPresent(Json& object, const char* key, const std::optional<T>& v) {
  if (v) put(object, key, valueOf(*v));
}

}  // namespace entities::json

#define KQ_ENTITY_MEMBER_(K, T, n, ...) T n{__VA_ARGS__};
#define KQ_ENTITY_MEMBERS(LIST) LIST(KQ_ENTITY_MEMBER_)
// A value compared member by member: its members, its JSON form and its equality.
#define KQ_ENTITY_VALUE(Class, LIST) \
  KQ_ENTITY_MEMBERS(LIST)            \
  Json toJson() const;               \
  friend bool operator==(const Class&, const Class&) = default;

// --- compared values, each `std::tie(n),`
#define KQ_EP_ALWAYS(n) std::tie(n),
#define KQ_EP_IF(n) std::tie(n),
#define KQ_EP_ALWAYS_OWN(n) std::tie(n),
#define KQ_EP_IF_OWN(n) std::tie(n),
#define KQ_EP_NULL_OWN(n) std::tie(n),
#define KQ_EP_LOCAL(n)
#define KQ_EP_HIDDEN(n)
#define KQ_EP_(K, T, n, ...) KQ_EP_##K(n)
#define KQ_ENTITY_PROPS(LIST) \
  auto props() const { return std::tuple_cat(LIST(KQ_EP_) std::tuple<>()); }

// --- the JSON form into `o`
#define KQ_EJ_ALWAYS(n) ::entities::json::put(o, #n, ::entities::json::valueOf(n));
#define KQ_EJ_IF(n) ::entities::json::putPresent(o, #n, n);
#define KQ_EJ_ALWAYS_OWN(n) KQ_EJ_ALWAYS(n)
#define KQ_EJ_IF_OWN(n) KQ_EJ_IF(n)
#define KQ_EJ_NULL_OWN(n) ::entities::json::put(o, #n, Json());
#define KQ_EJ_LOCAL(n) KQ_EJ_ALWAYS(n)
#define KQ_EJ_HIDDEN(n)
#define KQ_EJ_(K, T, n, ...) KQ_EJ_##K(n)
#define KQ_ENTITY_TO_JSON(Class, LIST) \
  Json Class::toJson() const {         \
    Json o = Json::object();           \
    LIST(KQ_EJ_)                       \
    return o;                          \
  }

// --- the copy between forms, from `f` into `t`
#define KQ_EC_ALWAYS(f, t, n) t.n = f.n;
#define KQ_EC_IF(f, t, n) t.n = f.n;
#define KQ_EC_ALWAYS_OWN(f, t, n)
#define KQ_EC_IF_OWN(f, t, n)
#define KQ_EC_NULL_OWN(f, t, n)
#define KQ_EC_LOCAL(f, t, n)
#define KQ_EC_HIDDEN(f, t, n)
#define KQ_EC_(K, T, n, ...) KQ_EC_##K(KQ_EC_FROM_, KQ_EC_TO_, n)
#define KQ_ENTITY_COPY(LIST, from, to)          \
  do {                                          \
    const auto& KQ_EC_FROM_ = (from);           \
    auto& KQ_EC_TO_ = (to);                     \
    LIST(KQ_EC_)                                \
  } while (false)

// --- another form `To` built from every field of `from`, in the list's order
#define KQ_EV_(K, T, n, ...) KQ_EV_FROM_.n,
#define KQ_ENTITY_AS(To, LIST, from) [](const auto& KQ_EV_FROM_) { return To{LIST(KQ_EV_)}; }(from)
