// The voicemail record to and from its stored form, and the voicemail file's uses.
#include "app_storage/realm_storage/voicemails/models/r_voicemail.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "../utils/qstring_printer.h"
#include "app_storage_fixture.h"

using namespace app_storage;

namespace storage {
namespace {

// Gives isRead, emailSent, fileSize and duration values other than false or zero, so a field lost
// on the way through the record shows in a comparison.
entities::Voicemail sample(const QString& id) {
  entities::Voicemail v;
  v.id = id;
  v.userId = "u";
  v.customerId = "cu";
  v.isRead = true;
  v.callerId = "+14155550123";
  v.emailSent = 1;
  v.fileSize = 99;
  v.duration = 12;
  v.createdAt = core::DateTime::utc(2024, 5, 1);
  v.updatedAt = core::DateTime::utc(2024, 5, 2);
  v.contactMapping = contact_mapping::ContactMapping{"k", ""};
  v.enabled = Json(true);
  return v;
}

TEST(VoicemailStorage, RoundTripAndMapping) {
  entities::Voicemail v = sample("v1");
  const auto r = RVoicemail::fromEntity(v);
  EXPECT_EQ(r.contactId(), "k");
  EXPECT_EQ(r.contactName(), "");
  v.enabled.reset();  // not kept by the record
  EXPECT_EQ(r.toEntity().toJson(), v.toJson());

  // A mapping with a key but no name is stored as a contact id alone. Reading it back gives no
  // mapping at all, because toEntity() needs both halves.
  v.contactMapping = contact_mapping::ContactMapping{"k", std::nullopt};
  const auto half = RVoicemail::fromEntity(v);
  EXPECT_EQ(half.contactId(), "k");
  EXPECT_FALSE(half.contactName());
  EXPECT_FALSE(half.toEntity().contactMapping);
  v.contactMapping.reset();
  EXPECT_FALSE(RVoicemail::fromEntity(v).contactId());

  // This constructor is given no read or deleted flag and no email setting. The two flags read as
  // false in the entity, while voicemailToEmailAble stays null in its JSON.
  const RVoicemail unset(QStringLiteral("v2"), QStringLiteral("u"), QStringLiteral("c"), 0, core::DateTime(),
                         core::DateTime());
  const entities::Voicemail read = unset.toEntity();
  EXPECT_FALSE(read.isRead);
  EXPECT_FALSE(read.isDeleted);
  EXPECT_TRUE(read.toJson()["voicemailToEmailAble"].is_null());
  // The stored document has a createdAt but no updatedAt, and the conversion has to throw.
  EXPECT_THROW(RVoicemail::fromEJson(Json::parse(R"({"id": "v", "userId": "u", "customerId": "c", "duration": 1,
      "createdAt": {"$date": "2024-01-01T00:00:00Z"}})")), object_db::Error);
}

class VoicemailFileTest : public storage_test::StorageTest {};

TEST_F(VoicemailFileTest, PagesMarksDeletesAndFollowers) {
  auto s = start();
  QObject context;
  std::vector<std::vector<entities::Voicemail>> seen;
  // The lists are read on a worker: they come on later turns of the event loop.
  auto until = [&](size_t n) {
    // Gives up silently after ten seconds, so the checks that follow a wait are what report a list
    // that did not come.
    QElapsedTimer t;
    t.start();
    while (seen.size() < n && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  };
  s->followVoicemails(&context, [&](std::vector<entities::Voicemail> list) { seen.push_back(std::move(list)); });
  EXPECT_TRUE(seen.empty());  // not during the call
  until(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].empty());

  s->saveVoicemails({RVoicemail::fromEntity(sample("v1")), RVoicemail::fromEntity(sample("v2"))});
  entities::Voicemail unread = sample("v1");
  unread.isRead = false;
  // Saving id v1 again replaces the stored record: the third list still holds two voicemails, and
  // v1 is now unread.
  s->saveVoicemails({RVoicemail::fromEntity(unread)});
  until(3);
  ASSERT_EQ(seen.size(), 3u) << "one list per change";
  ASSERT_EQ(seen[2].size(), 2u);
  EXPECT_FALSE(seen[2][0].isRead);

  s->markVoicemailRead(QStringLiteral("v1"));
  EXPECT_TRUE(s->listVoicemails()[0].isRead);
  try {
    // Quotes and a percent sign in an id must be taken as plain text, so the lookup ends in the
    // not-found error and not in a broken query.
    s->markVoicemailRead(QStringLiteral("nope\"'%"));
    ADD_FAILURE() << "no error";
  } catch (const object_db::Error& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Voicemail not found in local storage"));
  }
  // As a wildcard the percent sign would match both v1 and v2. Taken literally it matches nothing,
  // and the next call removes v2, which leaves one voicemail.
  s->deleteVoicemailById(QStringLiteral("v%"));
  s->deleteVoicemailById(QStringLiteral("v2"));
  // Five lists: the first one, two saves, one successful mark and the deletion of v2.
  until(5);
  EXPECT_EQ(s->listVoicemails().size(), 1u);
  EXPECT_EQ(seen.back().size(), 1u);
  // The remaining v1 was saved with a mapping, yet the file may hold no separate RContactMapping
  // object.
  EXPECT_EQ(s->voicemailsRealm().all(u"RContactMapping").count(), 0);
}

// A synchronised page's save and the inbox's read of its stored list: neither during the
// call (on the event loop); the list as stored once the loop has taken the worker's answer.
TEST_F(VoicemailFileTest, PagesAreStoredAndTheListReadAwayFromTheEventLoop) {
  auto s = start();
  entities::Voicemail unread = sample("v2");
  unread.isRead = false;
  std::vector<RVoicemail> page{RVoicemail::fromEntity(sample("v1")), RVoicemail::fromEntity(unread)};
  QCoro::Task<void> saving = s->saveVoicemailsOffLoop(std::move(page));
  EXPECT_FALSE(saving.isReady()) << "the page was stored during the call";
  QCoro::waitFor(saving);
  QCoro::Task<std::vector<entities::Voicemail>> reading = s->listVoicemailsOffLoop();
  EXPECT_FALSE(reading.isReady()) << "the list was read during the call";
  const std::vector<entities::Voicemail> list = QCoro::waitFor(reading);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, QStringLiteral("v1"));
  EXPECT_TRUE(list[0].isRead);
  EXPECT_EQ(list[0].duration, 12);
  EXPECT_EQ(list[1].id, QStringLiteral("v2"));
  EXPECT_FALSE(list[1].isRead);
}

}  // namespace
}  // namespace storage
