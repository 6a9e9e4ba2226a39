/*
 * Fills in the parts of Value that need Object's full definition, and the typed readers. Apart
 * from real, a reader answers just for its own type. A mismatch gives none, a null Object or an
 * empty list, not an error.
 */
#include "platform/object_db/value.h"

#include "platform/object_db/object.h"

namespace object_db {

Value::Value(const Object& v) {
  // A null Object leaves the variant empty, so isNull() holds for it; an empty ObjectList still
  // counts as a value.
  if (!v.isNull()) v_ = std::make_shared<Object>(v);
}
Value::Value(const ObjectList& v) : v_(std::make_shared<ObjectList>(v)) {}

template <typename T>
static std::optional<T> pick(const Value::Variant& v) {
  if (auto p = std::get_if<T>(&v)) return *p;
  return std::nullopt;
}

std::optional<QString> Value::text() const { return pick<QString>(v_); }
std::optional<qint64> Value::integer() const { return pick<qint64>(v_); }
std::optional<double> Value::real() const {
  // Integers widen, so 3 reads as 3.0; integer() does not accept a double in return.
  if (auto i = std::get_if<qint64>(&v_)) return double(*i);
  return pick<double>(v_);
}
std::optional<bool> Value::boolean() const { return pick<bool>(v_); }
std::optional<core::DateTime> Value::timestamp() const { return pick<core::DateTime>(v_); }
Object Value::object() const {
  if (auto p = std::get_if<std::shared_ptr<Object>>(&v_)) return **p;
  return {};
}
TextList Value::texts() const {
  if (auto p = std::get_if<TextList>(&v_)) return *p;
  return {};
}
ObjectList Value::objects() const {
  if (auto p = std::get_if<std::shared_ptr<ObjectList>>(&v_)) return **p;
  return {};
}

}  // namespace object_db
