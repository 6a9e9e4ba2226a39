// The database files a user already has must keep opening and reading back the same,
// whatever way the record classes are written. The files under fixtures/stored_files/
// were written by the build before the records were declared once: every class of
// every file holds a record with each property filled (nested records through every
// link, sealed texts under the key beside them). A class whose layout changes at the
// same schema version refuses to open, a property renamed or retyped reads back
// differently, and both fail here.
//
// To write the fixture again (only with code whose format is the one users have):
//   KQ_WRITE_STORED_FIXTURE=<folder> test_data --gtest_filter='StoredFiles.*'
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fstream>

#include "app_storage/realm_storage/record.h"
#include "app_storage_fixture.h"
#include "platform/object_db/ejson.h"

using namespace app_storage;
using namespace storage_test;
using object_db::ClassSchema;
using object_db::Object;
using object_db::Property;
using object_db::PropertyType;

namespace {

const QString kFixture = QStringLiteral(KQ_SOURCE_DIR "/tests/app_storage/fixtures/stored_files");
const QString kKeyName = QStringLiteral("kq_user.realm");

struct NamedFile {
  const char* name;
  object_db::Database& (AppStorage::*handle)() const;
};

const NamedFile kFiles[] = {
    {"kq_sync_status.realm", &AppStorage::syncStatusRealm},
    {"kq_sync_offset.realm", &AppStorage::syncOffsetRealm},
    {"kq_company.realm", &AppStorage::companyRealm},
    {"kq_contacts.realm", &AppStorage::contactsRealm},
    {"kq_user.realm", &AppStorage::userRealm},
    {"kq_calls.realm", &AppStorage::callsRealm},
    {"kq_queue_calls.realm", &AppStorage::queueCallsRealm},
    {"kq_teammates.realm", &AppStorage::teammatesRealm},
    {"kq_voicemails.realm", &AppStorage::voicemailsRealm},
    {"kq_notes.realm", &AppStorage::notesRealm},
    {"kq_teams.realm", &AppStorage::teamsRealm},
    {"kq_campaigns.realm", &AppStorage::campaignsRealm},
    {"kq_user_phone_numbers.realm", &AppStorage::userPhoneNumbersRealm},
};

// Fills every property of a class with a value its name and place make distinct;
// links get a filled record of their class, down to three levels.
class Filler {
 public:
  explicit Filler(const object_db::Database& db) : db_(db) {}

  Object fill(const ClassSchema& cls, const QString& path, int depth) {
    Object o(cls);
    for (const Property& p : cls.properties()) {
      const QString tag = path + u'.' + p.name;
      switch (p.type) {
        case PropertyType::Text: o.set(p.name, tag); break;
        case PropertyType::Int: o.set(p.name, qint64(1000 + ++counter_)); break;
        case PropertyType::Double: o.set(p.name, double(++counter_) + 0.25); break;
        case PropertyType::Bool: o.set(p.name, true); break;
        case PropertyType::Timestamp:
          o.set(p.name, core::DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000 + 1'000'007 * ++counter_, true));
          break;
        case PropertyType::TextList: {
          object_db::TextList texts{tag + QStringLiteral("#1"), tag + QStringLiteral("#2")};
          if (p.optionalElements) texts.append(std::nullopt);
          o.set(p.name, object_db::Value(texts));
          break;
        }
        case PropertyType::Link:
          if (depth < 3) o.set(p.name, object_db::Value(fill(db_.classSchema(p.target), tag, depth + 1)));
          break;
        case PropertyType::LinkList:
          if (depth < 3) {
            object_db::ObjectList list;
            list.append(fill(db_.classSchema(p.target), tag, depth + 1));
            o.set(p.name, object_db::Value(list));
          }
          break;
      }
    }
    return o;
  }

 private:
  const object_db::Database& db_;
  int counter_ = 0;
};

// Every record of every top-level class of a file, by class, in storage order.
Json dump(object_db::Database& db) {
  Json out = Json::object();
  for (const ClassSchema* cls : db.config().classes) {
    if (cls->isEmbedded()) continue;
    Json records = Json::array();
    for (const Object& o : db.all(cls->name()).list()) records.push_back(object_db::toEJson(o));
    out[cls->name().toStdString()] = records;
  }
  return out;
}

Json dumpAll(AppStorage& storage) {
  Json out = Json::object();
  for (const NamedFile& f : kFiles) out[f.name] = dump((storage.*f.handle)());
  return out;
}

// Replaces what the start-up seeded with one filled record per top-level class.
void fillAll(AppStorage& storage) {
  for (const NamedFile& f : kFiles) {
    object_db::Database& db = (storage.*f.handle)();
    Filler filler(db);
    db.write([&] {
      for (const ClassSchema* cls : db.config().classes)
        if (!cls->isEmbedded()) db.deleteAll(cls->name());
      for (const ClassSchema* cls : db.config().classes)
        if (!cls->isEmbedded()) db.add(filler.fill(*cls, cls->name(), 0));
    });
  }
}

// The paths of the values a record leaves absent; `depth` counts the links followed,
// and below the filler's last level links are empty by design.
void collectAbsent(const Json& record, const std::string& path, int depth, std::vector<std::string>& out) {
  for (auto it = record.begin(); it != record.end(); ++it) {
    const Json& v = it.value();
    const std::string at = path + "." + it.key();
    if (v.is_null() || (v.is_array() && v.empty())) {
      if (depth < 3) out.push_back(at);
    } else if (v.is_object() && !v.contains("$date") && !v.contains("$numberLong")) {
      collectAbsent(v, at, depth + 1, out);
    } else if (v.is_array()) {
      for (const Json& e : v) {
        if (e.is_object()) collectAbsent(e, at, depth + 1, out);
      }
    }
  }
}

Json readJsonFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return Json();
  return Json::parse(f.readAll().toStdString());
}

class StoredFiles : public StorageTest {
 protected:
  void seedKey(const QString& fromFolder) {
    QFile k(fromFolder + QStringLiteral("/key.hex"));
    ASSERT_TRUE(k.open(QIODevice::ReadOnly)) << k.fileName().toStdString();
    keys->entries.insert(kKeyName, QByteArray::fromHex(k.readAll().trimmed()));
  }
};

TEST_F(StoredFiles, FilesWrittenBeforeOpenAndReadBackEveryField) {
  const QString target = qEnvironmentVariable("KQ_WRITE_STORED_FIXTURE");
  if (!target.isEmpty()) {
    // Writing the fixture: a fresh start, every class filled, then the files, the key
    // and what they hold copied out.
    auto storage = start();
    fillAll(*storage);
    const Json written = dumpAll(*storage);
    storage.reset();
    ASSERT_TRUE(QDir().mkpath(target));
    for (const NamedFile& f : kFiles) {
      const QString name = QString::fromLatin1(f.name);
      QFile::remove(target + u'/' + name);
      ASSERT_TRUE(QFile::copy(file(name), target + u'/' + name)) << f.name;
    }
    QFile key(target + QStringLiteral("/key.hex"));
    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write(keys->entries.value(kKeyName).toHex() + '\n');
    std::ofstream(QString(target + QStringLiteral("/expected.json")).toStdString()) << written.dump(1) << '\n';
    return;
  }

  ASSERT_TRUE(QDir().mkpath(folder()));
  for (const NamedFile& f : kFiles) {
    const QString name = QString::fromLatin1(f.name);
    ASSERT_TRUE(QFile::copy(kFixture + u'/' + name, file(name))) << f.name;
    QFile::setPermissions(file(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  seedKey(kFixture);
  const Json expected = readJsonFile(kFixture + QStringLiteral("/expected.json"));
  ASSERT_TRUE(expected.is_object());

  auto storage = start();
  const Json read = dumpAll(*storage);
  for (const NamedFile& f : kFiles) EXPECT_EQ(read[f.name].dump(1), expected[f.name].dump(1)) << f.name;
}

// Today's classes store every property they declare and read it back the same: the
// filled records of a fresh start, read back, are the fixture's records, and none of
// their values is absent.
TEST_F(StoredFiles, EveryDeclaredPropertyIsStoredAndReadBack) {
  auto storage = start();
  fillAll(*storage);
  const Json read = dumpAll(*storage);
  std::vector<std::string> absent;
  for (auto file = read.begin(); file != read.end(); ++file)
    for (auto cls = file.value().begin(); cls != file.value().end(); ++cls) {
      EXPECT_FALSE(cls.value().empty()) << file.key() << " " << cls.key();
      for (const Json& record : cls.value()) collectAbsent(record, file.key() + ":" + cls.key(), 0, absent);
    }
  EXPECT_EQ(absent, std::vector<std::string>{});
  const Json expected = readJsonFile(kFixture + QStringLiteral("/expected.json"));
  for (const NamedFile& f : kFiles) EXPECT_EQ(read[f.name].dump(1), expected[f.name].dump(1)) << f.name;
}

}  // namespace
