/*
 * Checks a record class's declaration when it is built and answers lookups on it afterwards. The
 * constructor stores the properties first and then validates them in order, using the same indexOf
 * that callers use, and any broken rule throws Error. From the checked properties, layout makes
 * one text that can be compared between schemas.
 */
#include "platform/object_db/schema.h"

#include "platform/object_db/error.h"

namespace object_db {

// ASCII letters, digits and underscores, at most 100 characters and no leading digit: "a1" passes,
// "1a" and an empty text do not.
bool isIdentifier(QStringView s) {
  if (s.isEmpty() || s.size() > 100) return false;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    const bool digit = c >= u'0' && c <= u'9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

ClassSchema::ClassSchema(QString name, Kind kind, std::vector<Property> properties)
    : name_(std::move(name)), kind_(kind), properties_(std::move(properties)) {
  if (!isIdentifier(name_)) throw Error(QStringLiteral("invalid class name '%1'").arg(name_));
  for (size_t i = 0; i < properties_.size(); ++i) {
    const Property& p = properties_[i];
    if (!isIdentifier(p.name) || p.name.startsWith(u'_'))
      throw Error(QStringLiteral("invalid property name '%1' in %2").arg(p.name, name_));
    // indexOf returns the first match, so a name used at 0 and again at 2 gives 0 for the second
    // one and is caught there.
    if (indexOf(p.name) != int(i)) throw Error(QStringLiteral("property %1.%2 declared twice").arg(name_, p.name));
    if (p.isLinkish() && !isIdentifier(p.target))
      throw Error(QStringLiteral("property %1.%2 links to no class").arg(name_, p.name));
    if (p.encrypted && p.type != PropertyType::Text)
      throw Error(QStringLiteral("only texts can be encrypted (%1.%2)").arg(name_, p.name));
    if (p.primaryKey) {
      // pk_ starts at -1, so 0 or more means an earlier property already claimed the key.
      if (pk_ >= 0) throw Error(QStringLiteral("class %1 has two primary keys").arg(name_));
      if (p.type != PropertyType::Text && p.type != PropertyType::Int)
        throw Error(QStringLiteral("primary key %1.%2 must be a text or an integer").arg(name_, p.name));
      if (kind_ == Kind::Embedded) throw Error(QStringLiteral("embedded class %1 has a primary key").arg(name_));
      if (p.encrypted) throw Error(QStringLiteral("primary key %1.%2 cannot be encrypted").arg(name_, p.name));
      pk_ = int(i);
    }
  }
}

int ClassSchema::indexOf(QStringView property) const {
  for (size_t i = 0; i < properties_.size(); ++i)
    if (properties_[i].name == property) return int(i);
  return -1;
}

const Property& ClassSchema::property(QStringView name) const {
  const int i = indexOf(name);
  if (i < 0) throw Error(QStringLiteral("class %1 has no property '%2'").arg(name_, name.toString()));
  return properties_[size_t(i)];
}

// Properties follow declaration order, so reordering them changes the result, as does renumbering
// PropertyType, whose values are written as integers. A text key id and an optional link owner to
// User give "top;id:0!;owner:5?>User". The class name, the indexed flag and the default value take
// no part.
QString ClassSchema::layout() const {
  QStringList parts;
  parts << (isEmbedded() ? QStringLiteral("embedded") : QStringLiteral("top"));
  for (const auto& p : properties_) {
    parts << QStringLiteral("%1:%2%3%4%5%6%7")
                 .arg(p.name)
                 .arg(int(p.type))
                 .arg(p.optional ? QStringLiteral("?") : QString())
                 .arg(p.primaryKey ? QStringLiteral("!") : QString())
                 .arg(p.encrypted ? QStringLiteral("#") : QString())
                 .arg(p.optionalElements ? QStringLiteral("*") : QString())
                 .arg(p.target.isEmpty() ? QString() : QStringLiteral(">") + p.target);
  }
  return parts.join(u';');
}

}  // namespace object_db
