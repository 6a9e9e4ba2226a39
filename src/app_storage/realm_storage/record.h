/*
 * Gives record classes a common base around one object_db::Object, with helpers to declare their
 * properties and read them back. A derived constructor either wraps an existing object or starts a
 * new one from a schema, then writes through object_ or the set functions. The getter macros read
 * object_ again on each call and cache nothing. The property name ties both sides together, so a
 * getter has to be spelled exactly as the property was declared.
 */
#pragma once
// What every record class shares: it wraps one object of the store (unmanaged until
// added to a file, managed afterwards), reads its properties through typed getters,
// and has a static schema, an Extended JSON writer and reader.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/json.h"
#include "core/time/date_time.h"
#include "platform/object_db/ejson.h"
#include "platform/object_db/object.h"
#include "platform/object_db/schema.h"

namespace app_storage {

// The constructors are protected, so a record starts out only as the base of a derived class.
class Record {
 public:
  // The reference points into this record and must not outlive it.
  const object_db::Object& object() const { return object_; }
  bool isManaged() const { return object_.isManaged(); }
  const object_db::ClassSchema& objectSchema() const { return object_.objectSchema(); }
  // One key per property in declaration order, absent values as null.
  Json toEJson() const { return object_db::toEJson(object_); }

 protected:
  Record() = default;
  explicit Record(object_db::Object o) : object_(std::move(o)) {}
  // Starts a new object of the given class; the derived constructor then sets its properties.
  explicit Record(const object_db::ClassSchema& schema) : object_(schema) {}

  // Absent and empty texts both come back as an empty QString; where the difference matters, read
  // object_.text directly.
  QString textOr(QStringView p) const { return object_.text(p).value_or(QString()); }
  template <class R>
  std::optional<R> linked(QStringView p) const {
    object_db::Object o = object_.link(p);
    // An unset link ends here, so R is not built around a null object. R needs a constructor that
    // takes an object_db::Object.
    if (o.isNull()) return std::nullopt;
    return R(std::move(o));
  }
  template <class R>
  std::vector<R> listed(QStringView p) const {
    std::vector<R> out;
    // Keeps the stored order. The vector is built afresh, so adding to it or removing from it
    // leaves the stored list as it was.
    for (const object_db::Object& o : object_.objects(p)) out.push_back(R(o));
    return out;
  }
  template <class R>
  void setLink(QStringView p, const std::optional<R>& r) {
    // No record writes a null value, which clears the link instead of leaving the earlier one in
    // place.
    object_.set(p, r ? object_db::Value(r->object()) : object_db::Value());
  }
  template <class R>
  void setList(QStringView p, const std::vector<R>& records) {
    object_db::ObjectList list;
    for (const R& r : records) list.append(r.object());
    // An empty vector still writes a list, one with no elements, and not a null.
    object_.set(p, object_db::Value(list));
  }
  void setTexts(QStringView p, const std::vector<QString>& texts) {
    object_db::TextList list;
    for (const QString& t : texts) list.append(t);
    object_.set(p, object_db::Value(list));
  }
  void setOptionalTexts(QStringView p, const std::vector<std::optional<QString>>& texts) {
    object_db::TextList list;
    // An element without a value is appended as it is, so the property should be declared with
    // props::optionalTexts.
    for (const auto& t : texts) list.append(t);
    object_.set(p, object_db::Value(list));
  }

  object_db::Object object_;
};

// The Extended JSON reader of a class: refuses a value that is not a map and a map
// without the class's required keys (`alsoRequired` names keys a class asks for
// beyond its key and non-optional properties). `classOf` finds linked classes.
object_db::Object readEJson(const object_db::ClassSchema& schema, const Json& json,
                            const std::function<const object_db::ClassSchema*(const QString&)>& classOf,
                            std::initializer_list<const char*> alsoRequired = {});

// Null elements become empty texts here; optionalTexts below keeps them apart.
std::vector<QString> plainTexts(const object_db::TextList& list);
std::vector<std::optional<QString>> optionalTexts(const object_db::TextList& list);

// Property declarations, in the words of the record tables.
namespace props {
// The short names (text, flag, integer, real, time) declare a property that may be null, and the
// required forms leave asOptional out. So text("email") allows null, while requiredText("number")
// does not.
inline object_db::Property text(const char* n) { return object_db::Property::text(QString::fromLatin1(n)).asOptional(); }
inline object_db::Property requiredText(const char* n) { return object_db::Property::text(QString::fromLatin1(n)); }
inline object_db::Property flag(const char* n) { return object_db::Property::boolean(QString::fromLatin1(n)).asOptional(); }
inline object_db::Property requiredFlag(const char* n) { return object_db::Property::boolean(QString::fromLatin1(n)); }
inline object_db::Property integer(const char* n) { return object_db::Property::integer(QString::fromLatin1(n)).asOptional(); }
inline object_db::Property requiredInteger(const char* n) { return object_db::Property::integer(QString::fromLatin1(n)); }
inline object_db::Property real(const char* n) { return object_db::Property::real(QString::fromLatin1(n)).asOptional(); }
inline object_db::Property requiredReal(const char* n) { return object_db::Property::real(QString::fromLatin1(n)); }
inline object_db::Property time(const char* n) { return object_db::Property::timestamp(QString::fromLatin1(n)).asOptional(); }
inline object_db::Property requiredTime(const char* n) { return object_db::Property::timestamp(QString::fromLatin1(n)); }
inline object_db::Property texts(const char* n) { return object_db::Property::textList(QString::fromLatin1(n)); }
// It is the elements that may be null here; the list itself is not made optional.
inline object_db::Property optionalTexts(const char* n) {
  return object_db::Property::textList(QString::fromLatin1(n)).withOptionalElements();
}
// The target is given by its class name, not its schema, so the name must match the one in the
// target's ClassSchema.
inline object_db::Property link(const char* n, const char* t) {
  return object_db::Property::link(QString::fromLatin1(n), QString::fromLatin1(t));
}
inline object_db::Property links(const char* n, const char* t) {
  return object_db::Property::linkList(QString::fromLatin1(n), QString::fromLatin1(t));
}
inline object_db::Property key(const char* n) { return object_db::Property::text(QString::fromLatin1(n)).asPrimaryKey(); }
// A primary key that may be null, unlike key above.
inline object_db::Property optionalKey(const char* n) {
  return object_db::Property::text(QString::fromLatin1(n)).asPrimaryKey().asOptional();
}
}  // namespace props

}  // namespace app_storage

// Typed getters over the wrapped object, named as the property.
#define KQ_TEXT(name) \
  QString name() const { return textOr(u"" #name); }
// The macro argument serves as method name and, turned into a UTF-16 literal, as property name:
// KQ_OPT_TEXT(city) gives city(), which reads u"city".
#define KQ_OPT_TEXT(name) \
  std::optional<QString> name() const { return object_.text(u"" #name); }
// An absent value reads as false, the same as a stored false; KQ_OPT_BOOL keeps the two apart.
#define KQ_BOOL(name) \
  bool name() const { return object_.boolean(u"" #name).value_or(false); }
#define KQ_OPT_BOOL(name) \
  std::optional<bool> name() const { return object_.boolean(u"" #name); }
// Zero stands for both a stored 0 and an absent value.
#define KQ_INT(name) \
  qint64 name() const { return object_.integer(u"" #name).value_or(0); }
#define KQ_OPT_INT(name) \
  std::optional<qint64> name() const { return object_.integer(u"" #name); }
#define KQ_REAL(name) \
  double name() const { return object_.real(u"" #name).value_or(0.0); }
#define KQ_OPT_REAL(name) \
  std::optional<double> name() const { return object_.real(u"" #name); }
// An absent time becomes a default-built DateTime, so callers that must notice absence need
// KQ_OPT_TIME.
#define KQ_TIME(name) \
  core::DateTime name() const { return object_.timestamp(u"" #name).value_or(core::DateTime()); }
#define KQ_OPT_TIME(name) \
  std::optional<core::DateTime> name() const { return object_.timestamp(u"" #name); }
// The converter is named with its namespace, so the macro does not depend on where the class is
// declared.
#define KQ_TEXTS(name) \
  std::vector<QString> name() const { return app_storage::plainTexts(object_.texts(u"" #name)); }
#define KQ_OPT_TEXTS(name) \
  std::vector<std::optional<QString>> name() const { return app_storage::optionalTexts(object_.texts(u"" #name)); }
#define KQ_LINK(Type, name) \
  std::optional<Type> name() const { return linked<Type>(u"" #name); }
// Each call returns a new vector. Keep the result in a variable before iterating, since begin()
// and end() from two calls belong to different vectors.
#define KQ_LIST(Type, name) \
  std::vector<Type> name() const { return listed<Type>(u"" #name); }
