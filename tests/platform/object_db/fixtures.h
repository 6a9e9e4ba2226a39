/*
 * Supplies the schemas and helpers that the database tests share. Each schema is a static inside
 * its function, built at first use and kept until the program ends, so the plain pointers
 * collected by all() stay valid for any database opened with them. Objects built on these schemas
 * live in memory until a test adds them within a write.
 */
#pragma once
// Record classes shaped like the ones the application stores: a keyed owner with a
// keyless linked address, keyless phones in a list, embedded numbers, text lists,
// defaults and a sealed text.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <optional>
#include <QTemporaryDir>

#include "await_task.h"
#include "platform/object_db/database.h"

namespace fixtures {

using namespace object_db;

// Links name their target class as text, so a database that declares Person has to declare
// Address, Phone, Number and Team as well.
inline const ClassSchema& person() {
  static const ClassSchema s(
      QStringLiteral("Person"), ClassSchema::Kind::TopLevel,
      {Property::text(QStringLiteral("id")).asPrimaryKey(),
       Property::text(QStringLiteral("name")).asOptional().asIndexed(),
       Property::integer(QStringLiteral("age")).asOptional(),
       Property::real(QStringLiteral("score")).asOptional(),
       Property::boolean(QStringLiteral("active")).withDefault(true),
       Property::timestamp(QStringLiteral("seen")).asOptional(),
       Property::textList(QStringLiteral("tags")),
       Property::link(QStringLiteral("address"), QStringLiteral("Address")),
       Property::linkList(QStringLiteral("phones"), QStringLiteral("Phone")),
       Property::link(QStringLiteral("main"), QStringLiteral("Number")),
       Property::linkList(QStringLiteral("numbers"), QStringLiteral("Number")),
       Property::link(QStringLiteral("team"), QStringLiteral("Team")),
       Property::text(QStringLiteral("secret")).asOptional().asEncrypted()});
  return s;
}
// Its link to Geo makes a chain of two keyless records, which lets tests see whether removal
// reaches the second.
inline const ClassSchema& address() {
  static const ClassSchema s(QStringLiteral("Address"), ClassSchema::Kind::TopLevel,
                             {Property::text(QStringLiteral("city")).asOptional(),
                              Property::link(QStringLiteral("geo"), QStringLiteral("Geo"))});
  return s;
}
inline const ClassSchema& geo() {
  static const ClassSchema s(QStringLiteral("Geo"), ClassSchema::Kind::TopLevel,
                             {Property::real(QStringLiteral("lat")).asOptional()});
  return s;
}
inline const ClassSchema& phone() {
  static const ClassSchema s(QStringLiteral("Phone"), ClassSchema::Kind::TopLevel,
                             {Property::text(QStringLiteral("number")).asOptional()});
  return s;
}
// Embedded records have no life of their own: they are stored as part of an owner and cannot be
// added alone.
inline const ClassSchema& number() {
  static const ClassSchema s(QStringLiteral("Number"), ClassSchema::Kind::Embedded,
                             {Property::text(QStringLiteral("value")),
                              Property::boolean(QStringLiteral("sms")).withDefault(false)});
  return s;
}
// The key is optional, so a team without an id can be stored too; absent then acts as a key value.
inline const ClassSchema& team() {
  static const ClassSchema s(QStringLiteral("Team"), ClassSchema::Kind::TopLevel,
                             {Property::integer(QStringLiteral("id")).asPrimaryKey().asOptional(),
                              Property::text(QStringLiteral("name")).asOptional()});
  return s;
}
// Person has to stay first: tests exchange the entry at index 0 for a changed Person.
inline SchemaList all() { return {&person(), &address(), &phone(), &number(), &team(), &geo()}; }

// Without a name the property stays unset, which reads as absent and not as an empty text.
inline Object makePerson(const QString& id, std::optional<QString> name = std::nullopt) {
  Object p(person());
  p.set(u"id", id);
  if (name) p.set(u"name", *name);
  return p;
}

using kqtest::awaitTask;

// Several passes, because handling one event may post another that is delivered only in the next
// pass.
inline void drainEvents() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace fixtures
