#pragma once
// A stored record's fields, declared once. A record lists its fields in the order of
// its stored layout, one row each, as a list macro:
//
//   #define KQ_RNOTE_FIELDS(F) F(OPT_TEXT, callId) F(LINK, owner, ROwner)
//
// (a longer list continues its lines with a backslash, one row a line)
//
// and everything that names a field follows from that list:
//   struct Fields { KQ_FIELD_MEMBERS(KQ_RNOTE_FIELDS) };     what the constructor takes
//   KQ_FIELD_GETTERS(KQ_RNOTE_FIELDS)                         the typed getters
//   ClassSchema(..., {KQ_FIELD_PROPS(KQ_RNOTE_FIELDS)})       the stored layout
//   KQ_FIELD_SETS(KQ_RNOTE_FIELDS)                            the constructor's body (reads `f`)
//   KQ_FIELD_JSON(KQ_RNOTE_FIELDS)                            the JSON form (writes `o`)
//   KQ_FIELD_TO_ENTITY(KQ_RNOTE_FIELDS)                       every field the entity `e` has too
//   KQ_FIELD_FROM_ENTITY(KQ_RNOTE_FIELDS)                     and back, from `s` into `f`
// KQ_DECLARED_RECORD and KQ_DECLARED_FIELDS put these together in a record class.
//
// A field added to the list is stored, read, written to JSON and copied to the entity
// at once; one left out of the list is nowhere. The stored layout is the list's order
// and kinds, so a list must not be reordered or retyped for a file users already have.
//
// Kinds (the stored property, then what the record's user sees):
//   OPT_TEXT  optional text            std::optional<QString>
//   OPT_BOOL  optional flag            std::optional<bool>
//   OPT_INT   optional integer         std::optional<qint64>
//   TEXTS     list of texts            std::vector<QString>
//   OPT_TEXTS list of optional texts   std::vector<std::optional<QString>>
//   OPT_TIME  optional timestamp       std::optional<core::DateTime> (JSON: ISO 8601 text, null
//                                      when absent)
//   LINK      link to a record Type    std::optional<Type> (row: F(LINK, name, Type); the
//                                      stored class is named as the C++ type)
//   LIST      list of records Type     std::vector<Type> (row: F(LIST, name, Type))
// A kind ending in _P is a constructor parameter rather than a member of Fields (the
// constructor sets it by hand); otherwise it is the kind without the suffix:
//   OPT_KEY_P optional text key        std::optional<QString>
//   KEY_P     text key                 QString
//   OPT_INT_P, OPT_BOOL_P              as OPT_INT, OPT_BOOL
//   BOOL_P    required flag            bool
//   TEXT_P    required text            QString
//   OPT_BOOL_OR_FALSE_P  optional flag, false when left out   std::optional<bool>
//   TIME_P    required timestamp       core::DateTime (JSON: ISO 8601 text)
//   TYPENAME_P  the server's type name  QString, stored as "typename", JSON "__typename"
//   BOOL_OR_TRUE_P  required flag, true when a file holds none   bool
//   SECRET_P  required text sealed under the file's key          QString
//   TEXT_IX_P required indexed text    QString
// and members of Fields:
//   OPT_SECRET  optional text sealed under the file's key        std::optional<QString>
//   OPT_TEXT_IX optional indexed text  std::optional<QString>
//   OPT_TEXT_BY_HAND  optional text whose entity field has another type: stored, read and
//             written to JSON like OPT_TEXT, converted to and from the entity by hand
// A linked class is named as its record's own schema names it (a record of a nested
// namespace is named without it).

#include <optional>
#include <vector>

#include "app_storage/realm_storage/record.h"
#include "entities/json_write.h"

namespace app_storage::declared {

inline Json textsJson(const std::vector<QString>& list) { return entities::json::texts(list); }
inline Json textsJson(const std::vector<std::optional<QString>>& list) { return entities::json::optionalTexts(list); }
template <class R>
void putRecord(Json& o, const char* key, const std::optional<R>& r) {
  entities::json::putPart(o, key, r);
}
template <class R, class E>
std::optional<R> recordOf(const std::optional<E>& e) {
  if (!e) return std::nullopt;
  return R::fromEntity(*e);
}
// A field copied to the entity: as it is, or an absent value as the entity's default
// where the entity holds a plain value.
template <class T>
void assign(T& to, const T& from) {
  to = from;
}
template <class T>
void assign(T& to, const std::optional<T>& from) {
  to = from.value_or(T{});
}
template <class R>
auto entityOf(const std::optional<R>& r) -> std::optional<decltype(r->toEntity())> {
  if (!r) return std::nullopt;
  return r->toEntity();
}
template <class R>
auto entitiesOf(const std::vector<R>& records) -> std::vector<decltype(records.front().toEntity())> {
  std::vector<decltype(records.front().toEntity())> out;
  for (const R& r : records) out.push_back(r.toEntity());
  return out;
}
template <class R, class E>
std::vector<R> recordsOf(const std::vector<E>& entities) {
  std::vector<R> out;
  for (const E& e : entities) out.push_back(R::fromEntity(e));
  return out;
}
inline Json timeJson(const std::optional<core::DateTime>& t) {
  return t ? Json(t->toIso8601String().toStdString()) : Json();
}
template <class R>
Json recordsJson(const std::vector<R>& records) {
  return entities::json::forms(records);
}

}  // namespace app_storage::declared

// --- members of Fields
#define KQ_FM_OPT_TEXT(n) std::optional<QString> n;
#define KQ_FM_OPT_BOOL(n) std::optional<bool> n;
#define KQ_FM_OPT_INT(n) std::optional<qint64> n;
#define KQ_FM_TEXTS(n) std::vector<QString> n;
#define KQ_FM_OPT_TEXTS(n) std::vector<std::optional<QString>> n;
#define KQ_FM_LINK(n, T) std::optional<T> n;
#define KQ_FM_OPT_TIME(n) std::optional<core::DateTime> n;
#define KQ_FM_LIST(n, T) std::vector<T> n;
#define KQ_FM_KEY_P(n)
#define KQ_FM_OPT_KEY_P(n)
#define KQ_FM_OPT_INT_P(n)
#define KQ_FM_OPT_BOOL_P(n)
#define KQ_FM_BOOL_P(n)
#define KQ_FM_TEXT_P(n)
#define KQ_FM_OPT_BOOL_OR_FALSE_P(n)

// --- stored properties
#define KQ_FP_OPT_TEXT(n) app_storage::props::text(#n),
#define KQ_FP_OPT_BOOL(n) app_storage::props::flag(#n),
#define KQ_FP_OPT_INT(n) app_storage::props::integer(#n),
#define KQ_FP_TEXTS(n) app_storage::props::texts(#n),
#define KQ_FP_OPT_TEXTS(n) app_storage::props::optionalTexts(#n),
#define KQ_FP_LINK(n, T) object_db::Property::link(QStringLiteral(#n), T::schema().name()),
#define KQ_FP_OPT_TIME(n) app_storage::props::time(#n),
#define KQ_FP_LIST(n, T) object_db::Property::linkList(QStringLiteral(#n), T::schema().name()),
#define KQ_FP_KEY_P(n) app_storage::props::key(#n),
#define KQ_FP_OPT_KEY_P(n) app_storage::props::optionalKey(#n),
#define KQ_FP_OPT_INT_P(n) KQ_FP_OPT_INT(n)
#define KQ_FP_OPT_BOOL_P(n) KQ_FP_OPT_BOOL(n)
#define KQ_FP_BOOL_P(n) app_storage::props::requiredFlag(#n),
#define KQ_FP_TEXT_P(n) app_storage::props::requiredText(#n),
#define KQ_FP_OPT_BOOL_OR_FALSE_P(n) app_storage::props::flag(#n).withDefault(false),

// --- the constructor's sets from `f`
#define KQ_FS_OPT_TEXT(n) object_.set(u"" #n, f.n);
#define KQ_FS_OPT_BOOL(n) object_.set(u"" #n, f.n);
#define KQ_FS_OPT_INT(n) object_.set(u"" #n, f.n);
#define KQ_FS_TEXTS(n) setTexts(u"" #n, f.n);
#define KQ_FS_OPT_TEXTS(n) setOptionalTexts(u"" #n, f.n);
#define KQ_FS_LINK(n, T) setLink(u"" #n, f.n);
#define KQ_FS_OPT_TIME(n) object_.set(u"" #n, f.n);
#define KQ_FS_LIST(n, T) setList(u"" #n, f.n);
#define KQ_FS_KEY_P(n)
#define KQ_FS_OPT_KEY_P(n)
#define KQ_FS_OPT_INT_P(n)
#define KQ_FS_OPT_BOOL_P(n)
#define KQ_FS_BOOL_P(n)
#define KQ_FS_TEXT_P(n)
#define KQ_FS_OPT_BOOL_OR_FALSE_P(n)

// --- getters
#define KQ_FG_OPT_TEXT(n) KQ_OPT_TEXT(n)
#define KQ_FG_OPT_BOOL(n) KQ_OPT_BOOL(n)
#define KQ_FG_OPT_INT(n) KQ_OPT_INT(n)
#define KQ_FG_TEXTS(n) KQ_TEXTS(n)
#define KQ_FG_OPT_TEXTS(n) KQ_OPT_TEXTS(n)
#define KQ_FG_LINK(n, T) KQ_LINK(T, n)
#define KQ_FG_OPT_TIME(n) KQ_OPT_TIME(n)
#define KQ_FG_LIST(n, T) KQ_LIST(T, n)
#define KQ_FG_KEY_P(n) KQ_TEXT(n)
#define KQ_FG_OPT_KEY_P(n) KQ_OPT_TEXT(n)
#define KQ_FG_OPT_INT_P(n) KQ_OPT_INT(n)
#define KQ_FG_OPT_BOOL_P(n) KQ_OPT_BOOL(n)
#define KQ_FG_BOOL_P(n) KQ_BOOL(n)
#define KQ_FG_TEXT_P(n) KQ_TEXT(n)
#define KQ_FG_OPT_BOOL_OR_FALSE_P(n) KQ_OPT_BOOL(n)

// --- JSON into `o`: absent values leave their key out, lists are always written
#define KQ_FJ_OPT_TEXT(n) entities::json::putIf(o, #n, n());
#define KQ_FJ_OPT_BOOL(n) entities::json::putIf(o, #n, n());
#define KQ_FJ_OPT_INT(n) entities::json::putIf(o, #n, n());
#define KQ_FJ_TEXTS(n) entities::json::put(o, #n, app_storage::declared::textsJson(n()));
#define KQ_FJ_OPT_TEXTS(n) entities::json::put(o, #n, app_storage::declared::textsJson(n()));
#define KQ_FJ_LINK(n, T) app_storage::declared::putRecord(o, #n, n());
#define KQ_FJ_OPT_TIME(n) entities::json::put(o, #n, app_storage::declared::timeJson(n()));
#define KQ_FJ_LIST(n, T) entities::json::put(o, #n, app_storage::declared::recordsJson(n()));
#define KQ_FJ_KEY_P(n) entities::json::put(o, #n, n().toStdString());
#define KQ_FJ_OPT_KEY_P(n) KQ_FJ_OPT_TEXT(n)
#define KQ_FJ_OPT_INT_P(n) KQ_FJ_OPT_INT(n)
#define KQ_FJ_OPT_BOOL_P(n) KQ_FJ_OPT_BOOL(n)
#define KQ_FJ_BOOL_P(n) entities::json::put(o, #n, n());
#define KQ_FJ_TEXT_P(n) entities::json::put(o, #n, n().toStdString());
#define KQ_FJ_OPT_BOOL_OR_FALSE_P(n) KQ_FJ_OPT_BOOL(n)

// --- to the entity `e` (a template parameter): the fields it has by the same name
#define KQ_FE_PLAIN_(n) \
  if constexpr (requires { e.n; }) app_storage::declared::assign(e.n, n());
#define KQ_FE_OPT_TEXT(n) KQ_FE_PLAIN_(n)
#define KQ_FE_OPT_BOOL(n) KQ_FE_PLAIN_(n)
#define KQ_FE_OPT_INT(n) KQ_FE_PLAIN_(n)
#define KQ_FE_TEXTS(n) KQ_FE_PLAIN_(n)
#define KQ_FE_OPT_TEXTS(n) KQ_FE_PLAIN_(n)
#define KQ_FE_LINK(n, T) \
  if constexpr (requires { e.n; }) e.n = app_storage::declared::entityOf(n());
#define KQ_FE_OPT_TIME(n) KQ_FE_PLAIN_(n)
#define KQ_FE_LIST(n, T) \
  if constexpr (requires { e.n; }) e.n = app_storage::declared::entitiesOf(n());
#define KQ_FE_KEY_P(n) KQ_FE_PLAIN_(n)
#define KQ_FE_OPT_KEY_P(n) KQ_FE_PLAIN_(n)
#define KQ_FE_OPT_INT_P(n) KQ_FE_PLAIN_(n)
#define KQ_FE_OPT_BOOL_P(n) KQ_FE_PLAIN_(n)
#define KQ_FE_BOOL_P(n) KQ_FE_PLAIN_(n)
#define KQ_FE_TEXT_P(n) KQ_FE_PLAIN_(n)
#define KQ_FE_OPT_BOOL_OR_FALSE_P(n) KQ_FE_PLAIN_(n)

// --- from the entity `s` into `f`: the members of Fields it has by the same name
#define KQ_FF_PLAIN_(n) \
  if constexpr (requires { s.n; }) app_storage::declared::take(f.n, s.n);
#define KQ_FF_OPT_TEXT(n) KQ_FF_PLAIN_(n)
#define KQ_FF_OPT_BOOL(n) KQ_FF_PLAIN_(n)
#define KQ_FF_OPT_INT(n) KQ_FF_PLAIN_(n)
#define KQ_FF_TEXTS(n) KQ_FF_PLAIN_(n)
#define KQ_FF_OPT_TEXTS(n) KQ_FF_PLAIN_(n)
#define KQ_FF_LINK(n, T) \
  if constexpr (requires { s.n; }) f.n = app_storage::declared::recordOf<T>(s.n);
#define KQ_FF_OPT_TIME(n) KQ_FF_PLAIN_(n)
#define KQ_FF_LIST(n, T) \
  if constexpr (requires { s.n; }) f.n = app_storage::declared::recordsOf<T>(s.n);
#define KQ_FF_KEY_P(n)
#define KQ_FF_OPT_KEY_P(n)
#define KQ_FF_OPT_INT_P(n)
#define KQ_FF_OPT_BOOL_P(n)
#define KQ_FF_BOOL_P(n)
#define KQ_FF_TEXT_P(n)
#define KQ_FF_OPT_BOOL_OR_FALSE_P(n)

#define KQ_FIELD_MEMBER_(kind, ...) KQ_FM_##kind(__VA_ARGS__)
#define KQ_FIELD_PROP_(kind, ...) KQ_FP_##kind(__VA_ARGS__)
#define KQ_FIELD_SET_(kind, ...) KQ_FS_##kind(__VA_ARGS__)
#define KQ_FIELD_GETTER_(kind, ...) KQ_FG_##kind(__VA_ARGS__)
#define KQ_FIELD_JSON_(kind, ...) KQ_FJ_##kind(__VA_ARGS__)
#define KQ_FIELD_ENTITY_(kind, ...) KQ_FE_##kind(__VA_ARGS__)
#define KQ_FIELD_FROM_ENTITY_(kind, ...) KQ_FF_##kind(__VA_ARGS__)

#define KQ_FIELD_MEMBERS(LIST) LIST(KQ_FIELD_MEMBER_)
#define KQ_FIELD_PROPS(LIST) LIST(KQ_FIELD_PROP_)
#define KQ_FIELD_SETS(LIST) LIST(KQ_FIELD_SET_)
#define KQ_FIELD_GETTERS(LIST) LIST(KQ_FIELD_GETTER_)
#define KQ_FIELD_JSON(LIST) LIST(KQ_FIELD_JSON_)
// Inside a member template over the entity type, named `e`.
#define KQ_FIELD_TO_ENTITY(LIST) LIST(KQ_FIELD_ENTITY_)
// Inside a template over the entity type, named `s`, filling Fields `f`.
#define KQ_FIELD_FROM_ENTITY(LIST) LIST(KQ_FIELD_FROM_ENTITY_)

// The declared parts of a record class over its list: the schema and the Extended
// JSON reader (defined in the .cpp by KQ_DEFINE_DECLARED_RECORD), the getters, and the
// JSON form (defined in the .cpp, most by KQ_FIELD_JSON).
#define KQ_DECLARED_STORED(Class, LIST)                         \
 public:                                                        \
  static const object_db::ClassSchema& schema();                \
  explicit Class(object_db::Object o) : Record(std::move(o)) {} \
  static Class fromEJson(const Json& json);                     \
  KQ_FIELD_GETTERS(LIST)                                        \
  Json toJson() const;

// As KQ_DECLARED_STORED, with the entity both ways for the fields it shares by name.
#define KQ_DECLARED_RECORD(Class, Entity, LIST)                 \
  KQ_DECLARED_STORED(Class, LIST)                               \
  using EntityType = Entity;                                    \
  Entity toEntity() const {                                     \
    Entity e{};                                                 \
    copyTo(e);                                                  \
    return e;                                                   \
  }                                                             \
  template <class E>                                            \
  void copyTo(E& e) const {                                     \
    KQ_FIELD_TO_ENTITY(LIST)                                    \
  }

// With a Fields struct: the members, and the fields taken from an entity by name.
#define KQ_DECLARED_FIELDS(LIST)                 \
 public:                                         \
  struct Fields {                                \
    KQ_FIELD_MEMBERS(LIST)                       \
  };                                             \
  template <class E>                             \
  static Fields fieldsFrom(const E& s) {         \
    Fields f;                                    \
    KQ_FIELD_FROM_ENTITY(LIST)                   \
    return f;                                    \
  }

// In the record's .cpp: the stored class (named as the C++ class) over the list, and
// its Extended JSON reader; the variadic part names the keys it asks for beyond its
// key and required properties.
#define KQ_DEFINE_DECLARED_RECORD(Class, LIST, findClass, ...) \
  KQ_DEFINE_DECLARED_OF_KIND(Class, TopLevel, LIST, findClass, __VA_ARGS__)
// As KQ_DEFINE_DECLARED_RECORD, for a class of the given ClassSchema::Kind.
#define KQ_DEFINE_DECLARED_OF_KIND(Class, K, LIST, findClass, ...)                                           \
  const object_db::ClassSchema& Class::schema() {                                                            \
    static const object_db::ClassSchema s(QStringLiteral(#Class), object_db::ClassSchema::Kind::K,           \
                                          {KQ_FIELD_PROPS(LIST)});                                           \
    return s;                                                                                                \
  }                                                                                                          \
  Class Class::fromEJson(const Json& j) { return Class(app_storage::readEJson(schema(), j, findClass, {__VA_ARGS__})); }

// --- the kinds added for the user, product, teammate and team records (see the table
// at the top)
#define KQ_FM_TIME_P(n)
#define KQ_FM_TYPENAME_P(n)
#define KQ_FM_BOOL_OR_TRUE_P(n)
#define KQ_FM_SECRET_P(n)
#define KQ_FM_TEXT_IX_P(n)
#define KQ_FM_OPT_SECRET(n) KQ_FM_OPT_TEXT(n)
#define KQ_FM_OPT_TEXT_IX(n) KQ_FM_OPT_TEXT(n)
#define KQ_FM_OPT_TEXT_BY_HAND(n) KQ_FM_OPT_TEXT(n)

#define KQ_FP_TIME_P(n) app_storage::props::requiredTime(#n),
#define KQ_FP_TYPENAME_P(n) app_storage::props::requiredText("typename"),
#define KQ_FP_BOOL_OR_TRUE_P(n) object_db::Property::boolean(QStringLiteral(#n)).withDefault(true),
#define KQ_FP_SECRET_P(n) object_db::Property::text(QStringLiteral(#n)).asEncrypted(),
#define KQ_FP_TEXT_IX_P(n) app_storage::props::requiredText(#n).asIndexed(),
#define KQ_FP_OPT_SECRET(n) app_storage::props::text(#n).asEncrypted(),
#define KQ_FP_OPT_TEXT_IX(n) app_storage::props::text(#n).asIndexed(),
#define KQ_FP_OPT_TEXT_BY_HAND(n) KQ_FP_OPT_TEXT(n)

#define KQ_FS_TIME_P(n)
#define KQ_FS_TYPENAME_P(n)
#define KQ_FS_BOOL_OR_TRUE_P(n)
#define KQ_FS_SECRET_P(n)
#define KQ_FS_TEXT_IX_P(n)
#define KQ_FS_OPT_SECRET(n) KQ_FS_OPT_TEXT(n)
#define KQ_FS_OPT_TEXT_IX(n) KQ_FS_OPT_TEXT(n)
#define KQ_FS_OPT_TEXT_BY_HAND(n) KQ_FS_OPT_TEXT(n)

#define KQ_FG_TIME_P(n) KQ_TIME(n)
#define KQ_FG_TYPENAME_P(n) \
  QString n() const { return textOr(u"typename"); }
#define KQ_FG_BOOL_OR_TRUE_P(n) \
  bool n() const { return object_.boolean(u"" #n).value_or(true); }
#define KQ_FG_SECRET_P(n) KQ_TEXT(n)
#define KQ_FG_TEXT_IX_P(n) KQ_TEXT(n)
#define KQ_FG_OPT_SECRET(n) KQ_OPT_TEXT(n)
#define KQ_FG_OPT_TEXT_IX(n) KQ_OPT_TEXT(n)
#define KQ_FG_OPT_TEXT_BY_HAND(n) KQ_OPT_TEXT(n)

#define KQ_FJ_TIME_P(n) entities::json::put(o, #n, entities::json::time(n()));
#define KQ_FJ_TYPENAME_P(n) entities::json::put(o, "__typename", n().toStdString());
#define KQ_FJ_BOOL_OR_TRUE_P(n) entities::json::put(o, #n, n());
#define KQ_FJ_SECRET_P(n) KQ_FJ_TEXT_P(n)
#define KQ_FJ_TEXT_IX_P(n) KQ_FJ_TEXT_P(n)
#define KQ_FJ_OPT_SECRET(n) KQ_FJ_OPT_TEXT(n)
#define KQ_FJ_OPT_TEXT_IX(n) KQ_FJ_OPT_TEXT(n)
#define KQ_FJ_OPT_TEXT_BY_HAND(n) KQ_FJ_OPT_TEXT(n)

#define KQ_FE_TIME_P(n) KQ_FE_PLAIN_(n)
#define KQ_FE_TYPENAME_P(n) KQ_FE_PLAIN_(n)
#define KQ_FE_BOOL_OR_TRUE_P(n) KQ_FE_PLAIN_(n)
#define KQ_FE_SECRET_P(n) KQ_FE_PLAIN_(n)
#define KQ_FE_TEXT_IX_P(n) KQ_FE_PLAIN_(n)
#define KQ_FE_OPT_SECRET(n) KQ_FE_PLAIN_(n)
#define KQ_FE_OPT_TEXT_IX(n) KQ_FE_PLAIN_(n)
#define KQ_FE_OPT_TEXT_BY_HAND(n)

#define KQ_FF_TIME_P(n)
#define KQ_FF_TYPENAME_P(n)
#define KQ_FF_BOOL_OR_TRUE_P(n)
#define KQ_FF_SECRET_P(n)
#define KQ_FF_TEXT_IX_P(n)
#define KQ_FF_OPT_SECRET(n) KQ_FF_PLAIN_(n)
#define KQ_FF_OPT_TEXT_IX(n) KQ_FF_PLAIN_(n)
#define KQ_FF_OPT_TEXT_BY_HAND(n)

namespace app_storage::declared {

// Where a record and its entity hold one field in other shapes: an optional entity
// field, the entity's QStringList for the record's list of texts.
template <class T>
void assign(std::optional<T>& to, const T& from) {
  to = from;
}
inline void assign(QStringList& to, const std::vector<QString>& from) { to = QStringList(from.begin(), from.end()); }
inline void assign(std::optional<QStringList>& to, const std::vector<QString>& from) {
  to = QStringList(from.begin(), from.end());
}
// And back into Fields: as it is, an absent entity value as the empty or default one.
template <class T, class U>
void take(T& to, const U& from) {
  to = from;
}
template <class T>
void take(T& to, const std::optional<T>& from) {
  to = from.value_or(T{});
}
inline void take(std::vector<QString>& to, const QStringList& from) { to.assign(from.begin(), from.end()); }
inline void take(std::vector<QString>& to, const std::optional<QStringList>& from) {
  to = from ? std::vector<QString>(from->begin(), from->end()) : std::vector<QString>{};
}
template <class R, class E>
std::vector<R> recordsOf(const std::optional<std::vector<E>>& entities) {
  return entities ? recordsOf<R>(*entities) : std::vector<R>{};
}

}  // namespace app_storage::declared

// The entity conversion alone, for a record whose toEntity is its own (a cache asked
// first, fields converted by hand beside the declared ones): `copyTo` as in
// KQ_DECLARED_RECORD.
#define KQ_DECLARED_COPY(LIST) \
 public:                       \
  template <class E>           \
  void copyTo(E& e) const {    \
    KQ_FIELD_TO_ENTITY(LIST)   \
  }

// --- Kinds of the call, voicemail, campaign and sync records, with their rows of each
// table above:
//   OPT_REAL  optional real            std::optional<double>
//   REAL_P    required real            double
//   INT_P     required integer         qint64
//   OPT_TIME_P  optional timestamp given to the constructor   std::optional<core::DateTime>
//   OPT_INT_OR_ZERO_P  optional integer, 0 when left out      std::optional<qint64>
// And one modifier, F(OWN, kind, name...): a field of the record alone. It is stored,
// read, in Fields and in the JSON form as its kind says, but never copied to or from
// the entity by name: the entity holds it as another type, or not at all, and the
// record's conversion says what becomes of it.
#define KQ_FM_OPT_REAL(n) std::optional<double> n;
#define KQ_FP_OPT_REAL(n) app_storage::props::real(#n),
#define KQ_FS_OPT_REAL(n) object_.set(u"" #n, f.n);
#define KQ_FG_OPT_REAL(n) KQ_OPT_REAL(n)
#define KQ_FJ_OPT_REAL(n) entities::json::putIf(o, #n, n());
#define KQ_FE_OPT_REAL(n) KQ_FE_PLAIN_(n)
#define KQ_FF_OPT_REAL(n) KQ_FF_PLAIN_(n)

#define KQ_FM_REAL_P(n)
#define KQ_FP_REAL_P(n) app_storage::props::requiredReal(#n),
#define KQ_FS_REAL_P(n)
#define KQ_FG_REAL_P(n) KQ_REAL(n)
#define KQ_FJ_REAL_P(n) entities::json::put(o, #n, n());
#define KQ_FE_REAL_P(n) KQ_FE_PLAIN_(n)
#define KQ_FF_REAL_P(n)

#define KQ_FM_INT_P(n)
#define KQ_FP_INT_P(n) app_storage::props::requiredInteger(#n),
#define KQ_FS_INT_P(n)
#define KQ_FG_INT_P(n) KQ_INT(n)
#define KQ_FJ_INT_P(n) entities::json::put(o, #n, n());
#define KQ_FE_INT_P(n) KQ_FE_PLAIN_(n)
#define KQ_FF_INT_P(n)

#define KQ_FM_OPT_TIME_P(n)
#define KQ_FP_OPT_TIME_P(n) KQ_FP_OPT_TIME(n)
#define KQ_FS_OPT_TIME_P(n)
#define KQ_FG_OPT_TIME_P(n) KQ_OPT_TIME(n)
#define KQ_FJ_OPT_TIME_P(n) KQ_FJ_OPT_TIME(n)
#define KQ_FE_OPT_TIME_P(n) KQ_FE_PLAIN_(n)
#define KQ_FF_OPT_TIME_P(n)

#define KQ_FM_OPT_INT_OR_ZERO_P(n)
#define KQ_FP_OPT_INT_OR_ZERO_P(n) app_storage::props::integer(#n).withDefault(qint64(0)),
#define KQ_FS_OPT_INT_OR_ZERO_P(n)
#define KQ_FG_OPT_INT_OR_ZERO_P(n) KQ_OPT_INT(n)
#define KQ_FJ_OPT_INT_OR_ZERO_P(n) KQ_FJ_OPT_INT(n)
#define KQ_FE_OPT_INT_OR_ZERO_P(n) KQ_FE_PLAIN_(n)
#define KQ_FF_OPT_INT_OR_ZERO_P(n)

#define KQ_FM_OWN(kind, ...) KQ_FM_##kind(__VA_ARGS__)
#define KQ_FP_OWN(kind, ...) KQ_FP_##kind(__VA_ARGS__)
#define KQ_FS_OWN(kind, ...) KQ_FS_##kind(__VA_ARGS__)
#define KQ_FG_OWN(kind, ...) KQ_FG_##kind(__VA_ARGS__)
#define KQ_FJ_OWN(kind, ...) KQ_FJ_##kind(__VA_ARGS__)
#define KQ_FE_OWN(kind, ...)
#define KQ_FF_OWN(kind, ...)

// For records whose Fields are all optional values (and _P kinds beside them):
//   KQ_FIELD_READS(LIST)    the stored values into Fields `f`
//   KQ_FIELD_OVERLAY(LIST)  into Fields `out`: each value of `given`, else that of `own`
#define KQ_FR_OPT_(n) f.n = n();
#define KQ_FO_OPT_(n) out.n = given.n ? given.n : own.n;
#define KQ_FR_OPT_TEXT(n) KQ_FR_OPT_(n)
#define KQ_FR_OPT_BOOL(n) KQ_FR_OPT_(n)
#define KQ_FR_OPT_INT(n) KQ_FR_OPT_(n)
#define KQ_FR_OPT_REAL(n) KQ_FR_OPT_(n)
#define KQ_FR_OPT_TIME(n) KQ_FR_OPT_(n)
#define KQ_FO_OPT_TEXT(n) KQ_FO_OPT_(n)
#define KQ_FO_OPT_BOOL(n) KQ_FO_OPT_(n)
#define KQ_FO_OPT_INT(n) KQ_FO_OPT_(n)
#define KQ_FO_OPT_REAL(n) KQ_FO_OPT_(n)
#define KQ_FO_OPT_TIME(n) KQ_FO_OPT_(n)
#define KQ_FR_KEY_P(n)
#define KQ_FO_KEY_P(n)
#define KQ_FIELD_READ_(kind, ...) KQ_FR_##kind(__VA_ARGS__)
#define KQ_FIELD_OVERLAY_(kind, ...) KQ_FO_##kind(__VA_ARGS__)
#define KQ_FIELD_READS(LIST) LIST(KQ_FIELD_READ_)
#define KQ_FIELD_OVERLAY(LIST) LIST(KQ_FIELD_OVERLAY_)

// The constructor's sets of its parameters (the _P kinds), each parameter named as its
// field; the members of Fields are KQ_FIELD_SETS's. An integer or-zero left out keeps
// its 0.
#define KQ_FPS_SET_(n) object_.set(u"" #n, n);
#define KQ_FPS_OPT_TEXT(n)
#define KQ_FPS_OPT_BOOL(n)
#define KQ_FPS_OPT_INT(n)
#define KQ_FPS_TEXTS(n)
#define KQ_FPS_OPT_TEXTS(n)
#define KQ_FPS_LINK(n, T)
#define KQ_FPS_OPT_TIME(n)
#define KQ_FPS_LIST(n, T)
#define KQ_FPS_OPT_REAL(n)
#define KQ_FPS_KEY_P(n) KQ_FPS_SET_(n)
#define KQ_FPS_OPT_KEY_P(n) KQ_FPS_SET_(n)
#define KQ_FPS_OPT_INT_P(n) KQ_FPS_SET_(n)
#define KQ_FPS_OPT_BOOL_P(n) KQ_FPS_SET_(n)
#define KQ_FPS_BOOL_P(n) KQ_FPS_SET_(n)
#define KQ_FPS_TEXT_P(n) KQ_FPS_SET_(n)
#define KQ_FPS_OPT_BOOL_OR_FALSE_P(n) KQ_FPS_SET_(n)
#define KQ_FPS_REAL_P(n) KQ_FPS_SET_(n)
#define KQ_FPS_INT_P(n) KQ_FPS_SET_(n)
#define KQ_FPS_TIME_P(n) KQ_FPS_SET_(n)
#define KQ_FPS_OPT_TIME_P(n) KQ_FPS_SET_(n)
#define KQ_FPS_OPT_INT_OR_ZERO_P(n) \
  if (n) object_.set(u"" #n, *n);
#define KQ_FPS_OWN(kind, ...) KQ_FPS_##kind(__VA_ARGS__)
// The kinds of the user, product, colleague and team records: a parameter is set as
// its field, the server's type name under its stored name, and members of Fields are
// KQ_FIELD_SETS's.
#define KQ_FPS_BOOL_OR_TRUE_P(n) KQ_FPS_SET_(n)
#define KQ_FPS_SECRET_P(n) KQ_FPS_SET_(n)
#define KQ_FPS_TEXT_IX_P(n) KQ_FPS_SET_(n)
#define KQ_FPS_TYPENAME_P(n) object_.set(u"typename", n);
#define KQ_FPS_OPT_SECRET(n)
#define KQ_FPS_OPT_TEXT_IX(n)
#define KQ_FPS_OPT_TEXT_BY_HAND(n)
#define KQ_FIELD_PARAM_SET_(kind, ...) KQ_FPS_##kind(__VA_ARGS__)
#define KQ_FIELD_PARAM_SETS(LIST) LIST(KQ_FIELD_PARAM_SET_)

// In the record's .cpp: the JSON form of every field of the list.
#define KQ_DEFINE_DECLARED_JSON(Class, LIST) \
  Json Class::toJson() const {               \
    Json o = Json::object();                 \
    KQ_FIELD_JSON(LIST)                      \
    return o;                                \
  }
