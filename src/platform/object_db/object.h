#pragma once
// One record. An unmanaged record holds its values itself; once added to a database
// it is managed: every read gives the value stored in the file, every write goes to
// the file and is allowed only inside a write transaction on that file. Copies of an
// Object share the same record, so adding one makes every copy managed.

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "platform/object_db/schema.h"
#include "platform/object_db/value.h"

namespace object_db {

class Database;


class Object {
 public:
  Object() = default;  // a null object
  explicit Object(const ClassSchema& schema);

  bool isNull() const { return !d_; }
  explicit operator bool() const { return !isNull(); }
  bool isManaged() const;
  // Managed and the record still in its file.
  bool isValid() const;
  const ClassSchema& schema() const;
  // The schema the database holds for a managed record, the class's own otherwise.
  const ClassSchema& objectSchema() const { return schema(); }

  // A property never given yields its declared default, else nothing (a list: empty).
  Value get(QStringView property) const;
  void set(QStringView property, const Value& value);
  // Appends to a list property (in the file when managed).
  void append(QStringView property, const Value& element);

  std::optional<QString> text(QStringView p) const { return get(p).text(); }
  std::optional<qint64> integer(QStringView p) const { return get(p).integer(); }
  std::optional<double> real(QStringView p) const { return get(p).real(); }
  std::optional<bool> boolean(QStringView p) const { return get(p).boolean(); }
  std::optional<core::DateTime> timestamp(QStringView p) const { return get(p).timestamp(); }
  Object link(QStringView p) const { return get(p).object(); }
  TextList texts(QStringView p) const { return get(p).texts(); }
  ObjectList objects(QStringView p) const { return get(p).objects(); }

  // Same record: the same shared data, or the same row of the same file.
  friend bool operator==(const Object& a, const Object& b);

  // For the database layer.
  struct Data;
  std::shared_ptr<Data> data() const { return d_; }
  static Object fromData(std::shared_ptr<Data> d) {
    Object o;
    o.d_ = std::move(d);
    return o;
  }

 private:
  std::shared_ptr<Data> d_;
};

struct Object::Data {
  const ClassSchema* schema = nullptr;
  std::vector<Value> values;     // unmanaged
  std::vector<bool> given;       // unmanaged: which properties were set
  std::weak_ptr<Database> db;  // managed
  qint64 row = 0;
  bool managed = false;
};

}  // namespace object_db
