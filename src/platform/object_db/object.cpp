/*
 * Checks each property name against the schema, then goes to the values in memory for an unmanaged
 * record or to the database for a managed one. A managed record holds its database weakly and
 * locks it at each access, so a record does not keep a file open.
 */
#include "platform/object_db/object.h"

#include "platform/object_db/database.h"
#include "platform/object_db/error.h"

namespace object_db {

Object::Object(const ClassSchema& schema) : d_(std::make_shared<Data>()) {
  // Only the address is kept, so the schema must outlive the record. values and given share the
  // index order of its properties.
  d_->schema = &schema;
  d_->values.resize(schema.properties().size());
  d_->given.resize(schema.properties().size(), false);
}

bool Object::isManaged() const { return d_ && d_->managed; }

bool Object::isValid() const {
  if (!isManaged()) return false;
  auto db = d_->db.lock();
  // A closed database gives false here, where reads and writes throw.
  return db && db->rowExists(*d_->schema, d_->row);
}

const ClassSchema& Object::schema() const {
  if (!d_) throw Error(QStringLiteral("null record"));
  return *d_->schema;
}

// The returned pointer keeps the database alive until the caller's expression ends.
static std::shared_ptr<Database> liveDb(const Object::Data& d) {
  auto db = d.db.lock();
  if (!db) throw Error(QStringLiteral("the database of this %1 is closed").arg(d.schema->name()));
  return db;
}

Value Object::get(QStringView property) const {
  const ClassSchema& s = schema();
  const int i = s.indexOf(property);
  if (i < 0) throw Error(QStringLiteral("class %1 has no property '%2'").arg(s.name(), property.toString()));
  if (d_->managed) return liveDb(*d_)->read(*d_, i);
  // Tests whether the property was set, not whether it is null: with a default of 5, a property
  // set to null reads as null and an untouched one as 5.
  if (!d_->given[size_t(i)]) return s.properties()[size_t(i)].defaultValue;
  return d_->values[size_t(i)];
}

void Object::set(QStringView property, const Value& value) {
  const ClassSchema& s = schema();
  const int i = s.indexOf(property);
  if (i < 0) throw Error(QStringLiteral("class %1 has no property '%2'").arg(s.name(), property.toString()));
  if (d_->managed) {
    liveDb(*d_)->writeProperty(*d_, i, value);
    return;
  }
  d_->values[size_t(i)] = value;
  d_->given[size_t(i)] = true;
}

void Object::append(QStringView property, const Value& element) {
  const ClassSchema& s = schema();
  const Property& p = s.property(property);
  if (!p.isList()) throw Error(QStringLiteral("%1.%2 is not a list").arg(s.name(), p.name));
  if (d_->managed) {
    liveDb(*d_)->appendElement(*d_, s.indexOf(property), element);
    return;
  }
  // The list is copied out, extended and stored back as a new Value. Marking it as given makes get
  // return it instead of the default.
  const size_t i = size_t(s.indexOf(property));
  if (p.type == PropertyType::TextList) {
    TextList l = d_->values[i].texts();
    l.append(element.text());
    d_->values[i] = Value(l);
  } else {
    ObjectList l = d_->values[i].objects();
    l.append(element.object());
    d_->values[i] = Value(l);
  }
  d_->given[i] = true;
}

// Two null objects are equal. Unmanaged records are equal only as copies of one another, even if
// their values match.
bool operator==(const Object& a, const Object& b) {
  if (a.d_ == b.d_) return true;
  if (!a.d_ || !b.d_ || !a.d_->managed || !b.d_->managed) return false;
  return a.d_->schema->name() == b.d_->schema->name() && a.d_->row == b.d_->row &&
         a.d_->db.lock() == b.d_->db.lock();
}

}  // namespace object_db
