#pragma once
// The schema of a record class: its stored name, whether it is top level or
// embedded, and its properties in declaration order.

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/object_db/value.h"

namespace object_db {

enum class PropertyType { Text, Int, Double, Bool, Timestamp, Link, TextList, LinkList };

struct Property {
  QString name;
  PropertyType type = PropertyType::Text;
  bool optional = false;
  bool primaryKey = false;
  bool indexed = false;
  bool encrypted = false;         // text kept sealed under the file's cipher
  bool optionalElements = false;  // a list of texts whose elements may be absent
  QString target;                 // class of a link or list of records
  Value defaultValue;

  static Property text(QString name) { return make(std::move(name), PropertyType::Text); }
  static Property integer(QString name) { return make(std::move(name), PropertyType::Int); }
  static Property real(QString name) { return make(std::move(name), PropertyType::Double); }
  static Property boolean(QString name) { return make(std::move(name), PropertyType::Bool); }
  static Property timestamp(QString name) { return make(std::move(name), PropertyType::Timestamp); }
  static Property textList(QString name) { return make(std::move(name), PropertyType::TextList); }
  static Property link(QString name, QString target) {
    auto p = make(std::move(name), PropertyType::Link);
    p.target = std::move(target);
    p.optional = true;
    return p;
  }
  static Property linkList(QString name, QString target) {
    auto p = make(std::move(name), PropertyType::LinkList);
    p.target = std::move(target);
    return p;
  }

  Property& asOptional() { optional = true; return *this; }
  Property& asPrimaryKey() { primaryKey = true; return *this; }
  Property& asIndexed() { indexed = true; return *this; }
  Property& asEncrypted() { encrypted = true; return *this; }
  Property& withOptionalElements() { optionalElements = true; return *this; }
  Property& withDefault(Value v) { defaultValue = std::move(v); return *this; }

  bool isList() const { return type == PropertyType::TextList || type == PropertyType::LinkList; }
  bool isLinkish() const { return type == PropertyType::Link || type == PropertyType::LinkList; }

 private:
  static Property make(QString name, PropertyType t) {
    Property p;
    p.name = std::move(name);
    p.type = t;
    return p;
  }
};

class ClassSchema {
 public:
  enum class Kind { TopLevel, Embedded };

  // Throws object_db::Error for names that are not plain identifiers, more than one
  // primary key, a key that is not text or integer, or a key on an embedded class.
  ClassSchema(QString name, Kind kind, std::vector<Property> properties);

  const QString& name() const { return name_; }
  Kind kind() const { return kind_; }
  bool isEmbedded() const { return kind_ == Kind::Embedded; }
  const std::vector<Property>& properties() const { return properties_; }
  int indexOf(QStringView property) const;  // -1 when absent
  const Property& property(QStringView name) const;  // throws when absent
  int primaryKeyIndex() const { return pk_; }
  const Property* primaryKey() const { return pk_ < 0 ? nullptr : &properties_[size_t(pk_)]; }
  // A stable description of how the class is laid out in a file; two schemas with
  // the same layout read and write the same tables.
  QString layout() const;

 private:
  QString name_;
  Kind kind_;
  std::vector<Property> properties_;
  int pk_ = -1;
};

using SchemaList = std::vector<const ClassSchema*>;

bool isIdentifier(QStringView s);

}  // namespace object_db
