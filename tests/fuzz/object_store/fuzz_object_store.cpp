// The object store's outside inputs: the extended-JSON reader (records arrive in
// that form from exports and tests) and a database file whose bytes are damaged.
// The reader may refuse with object_db::Error; opening a damaged file may fail
// with object_db::Error, or open and then answer reads and writes, or fail those
// with object_db::Error. Nothing may crash, leak or throw anything else.

#include "platform/object_db/database.h"
#include "platform/object_db/ejson.h"
#include "platform/object_db/error.h"
#include "platform/object_db/schema.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

using object_db::ClassSchema;
using object_db::Property;

const ClassSchema& address() {
  static const ClassSchema s(QStringLiteral("Addr"), ClassSchema::Kind::Embedded,
                             {Property::text(QStringLiteral("street")).asOptional(),
                              Property::integer(QStringLiteral("zip")).asOptional()});
  return s;
}

const ClassSchema& person() {
  static const ClassSchema s(
      QStringLiteral("Person"), ClassSchema::Kind::TopLevel,
      {Property::text(QStringLiteral("id")).asPrimaryKey(), Property::text(QStringLiteral("name")).asIndexed(),
       Property::integer(QStringLiteral("age")).asOptional(), Property::real(QStringLiteral("score")).asOptional(),
       Property::boolean(QStringLiteral("active")).withDefault(false),
       Property::timestamp(QStringLiteral("seen")).asOptional(), Property::textList(QStringLiteral("tags")),
       Property::link(QStringLiteral("home"), QStringLiteral("Addr")),
       Property::linkList(QStringLiteral("others"), QStringLiteral("Addr"))});
  return s;
}

const ClassSchema* classOf(const QString& name) {
  if (name == QLatin1String("Addr")) return &address();
  if (name == QLatin1String("Person")) return &person();
  return nullptr;
}

void readExtendedJson(const std::uint8_t* data, std::size_t size) {
  const Json json = Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return;
  try {
    const object_db::Object o = object_db::fromEJson(person(), json, classOf);
    // What was read writes out and reads back.
    (void)object_db::fromEJson(person(), object_db::toEJson(o), classOf);
  } catch (const object_db::Error&) {
  }
}

// A valid file made once, its bytes then overwritten by the input at an offset.
void openDamagedFile(const std::uint8_t* data, std::size_t size) {
  static const QString folder = [] {
    const QString f = QDir::tempPath() + QStringLiteral("/kq-fuzz-object-store-") + QString::number(::getpid());
    QDir().mkpath(f);
    return f;
  }();
  static const QByteArray pristine = [] {
    const QString path = folder + QStringLiteral("/pristine.db");
    QFile::remove(path);
    {
      auto db = object_db::Database::open(object_db::Config{path, {&person(), &address()}, 1, false, {}});
      db->write([&] {
        for (int i = 0; i < 20; ++i) {
          object_db::Object o(person());
          o.set(u"id", QStringLiteral("p%1").arg(i));
          o.set(u"name", QStringLiteral("name %1").arg(i));
          db->add(o);
        }
      });
    }
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  if (size < 2) return;
  QByteArray bytes = pristine;
  // The first two bytes say where the damage starts; the rest is written there.
  const qsizetype at = ((qsizetype(data[0]) << 8) | data[1]) % (bytes.size() + 1);
  const QByteArray damage(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
  bytes.replace(at, std::min<qsizetype>(damage.size(), bytes.size() - at), damage);
  const QString path = folder + QStringLiteral("/damaged.db");
  QFile::remove(path);
  QFile::remove(path + QStringLiteral("-journal"));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) std::abort();
    f.write(bytes);
  }
  try {
    auto db = object_db::Database::open(object_db::Config{path, {&person(), &address()}, 1, false, {}});
    (void)db->all(u"Person").count();
    for (const auto& o : db->all(u"Person").list()) (void)object_db::toEJson(o);
    db->write([&] {
      object_db::Object o(person());
      o.set(u"id", QStringLiteral("new"));
      o.set(u"name", QStringLiteral("new"));
      db->add(o);
    });
  } catch (const object_db::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) readExtendedJson(data + 1, size - 1);
  else openDamagedFile(data + 1, size - 1);
  return 0;
}
