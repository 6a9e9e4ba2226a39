#pragma once
// The value of one property: nothing, a text, an integer, a double, a boolean, a
// timestamp, a linked record, a list of (possibly absent) texts or a list of records.

#include <QList>
#include <QString>
#include <optional>
#include <variant>

#include "core/time/date_time.h"

namespace object_db {

class Object;
using TextList = QList<std::optional<QString>>;
using ObjectList = QList<Object>;

class Value {
 public:
  using Variant = std::variant<std::monostate, QString, qint64, double, bool, core::DateTime,
                               std::shared_ptr<Object>, TextList, std::shared_ptr<ObjectList>>;

  Value() = default;
  Value(std::nullopt_t) {}
  Value(QString v) : v_(std::move(v)) {}
  Value(const char* v) : v_(QString::fromUtf8(v)) {}
  Value(qint64 v) : v_(v) {}
  Value(int v) : v_(qint64(v)) {}
  Value(double v) : v_(v) {}
  Value(bool v) : v_(v) {}
  Value(core::DateTime v) : v_(v) {}
  Value(const Object& v);
  Value(TextList v) : v_(std::move(v)) {}
  Value(const ObjectList& v);
  template <typename T>
  Value(const std::optional<T>& v) {
    if (v) *this = Value(*v);
  }

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  std::optional<QString> text() const;
  std::optional<qint64> integer() const;
  std::optional<double> real() const;
  std::optional<bool> boolean() const;
  std::optional<core::DateTime> timestamp() const;
  Object object() const;  // a null Object when not a link
  TextList texts() const;
  ObjectList objects() const;

  const Variant& variant() const { return v_; }

 private:
  Variant v_;
};

}  // namespace object_db
