// Call-history and queue-call records to and from their stored form, through real files.
#include "app_storage/realm_storage/calls/models/r_call.h"
#include "app_storage/realm_storage/calls/models/r_queue_call.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../utils/qstring_printer.h"
#include "app_storage_fixture.h"

using namespace app_storage;
using kqtest::awaitTask;

namespace storage {
namespace {

// The contact id "own" differs from the mapping's id "k", so a test can tell which of the two
// ended up in the record. The duration is left unset on purpose of the zero check below.
entities::Call sample() {
  entities::Call c;
  c.callId = "c1";
  c.id = "r1";
  c.typeName = "ExternalCall";
  c.status = "COMPLETED";
  c.direction = "OUTBOUND";
  c.createdAt = core::DateTime::utc(2024, 5, 1, 10, 20, 30, 1, 2);
  c.contactMapping = queue_call::ContactMapping{"k", "Kay Lee"};
  c.contactId = "own";
  c.callerFirstName = "Ann";
  c.queueNumber = "+1";
  c.createdAtId = "x";
  c.categoryId = "cat";
  return c;
}

// The key joins the creation time in microseconds since the epoch to the interaction id:
// 2024-01-01 UTC is 1704067200000000, followed by int-42. No contact mapping is set.
entities::QueueCall queueSample() {
  entities::QueueCall q;
  q.createdAtId = "1704067200000000int-42";
  q.interactionId = "int-42";
  q.queueId = "q";
  q.queueName = "Sales";
  q.queueNumber = "+1 555";
  q.status = "MISSED";
  q.contactNumber = "+1 666";
  q.createdAt = core::DateTime::utc(2024, 1, 1);
  q.waitTime = qint64(12);
  q.length = 75;
  q.agentName = "Unknown";
  q.recordingDuration = 4.5;
  q.dateTime = "2024-01-01 00:01";
  return q;
}

TEST(CallStorage, StoresTheMappingAndReadsBackWithoutNameParts) {
  const RCall r = RCall::fromEntity(sample());
  EXPECT_EQ(r.duration(), 0.0);
  EXPECT_EQ(r.contactId(), "k");  // from the mapping, not the entity's own id
  EXPECT_EQ(r.contactName(), "Kay Lee");
  EXPECT_EQ(r.categoryId(), "cat");
  const entities::Call back = r.toEntity();
  EXPECT_EQ(back.contactMapping, sample().contactMapping);
  EXPECT_EQ(back.contactId, "k");
  // The sample sets these three, but the stored record has no place it gives them back from, so
  // they return empty.
  EXPECT_FALSE(back.callerFirstName);
  EXPECT_FALSE(back.queueNumber);
  EXPECT_FALSE(back.createdAtId);
  // The sample's time carries 1 ms and 2 µs, so equality here also proves that microseconds
  // survive.
  EXPECT_EQ(back.createdAt, sample().createdAt);
  // An unset duration is stored as 0.0 and therefore comes back as a number, not as absent.
  EXPECT_EQ(back.duration, entities::Number(0.0));
  EXPECT_FALSE(back.isSpeakerEnabled || back.callIsMuted);

  entities::Call timed = sample();
  timed.duration = qint64(61);
  // With an id but no name the id is still stored, yet the mapping is not rebuilt on reading: only
  // contactId returns.
  timed.contactMapping = queue_call::ContactMapping{"k", std::nullopt};
  const RCall r2 = RCall::fromEntity(timed);
  EXPECT_EQ(r2.duration(), 61.0);
  EXPECT_EQ(r2.toEntity().contactId, "k");
  EXPECT_FALSE(r2.toEntity().contactMapping);
}

TEST(CallStorage, QueueCallMappingLengthAndFlags) {
  // The stored double is cut towards zero, so 12.9 gives 12 and -12.9 gives -12. NaN, infinity and
  // values outside the range of qint64 (about ±9.22e18) give no length, since converting them to
  // an integer would be undefined.
  const struct {
    std::optional<double> stored;
    std::optional<qint64> length;
  } lengths[] = {{12.9, 12},
                 {-12.9, -12},
                 {std::nullopt, std::nullopt},
                 {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
                 {std::numeric_limits<double>::infinity(), std::nullopt},
                 {1e19, std::nullopt},
                 {-9.3e18, std::nullopt}};
  for (const auto& c : lengths) {
    RQueueCall::Fields f;
    f.length = c.stored;
    const RQueueCall r(QStringLiteral("k"), QStringLiteral("i"), QStringLiteral("q"), QStringLiteral("Q"), QStringLiteral("1"),
                       QStringLiteral("MISSED"), QStringLiteral("2"), core::DateTime::utc(2024, 1, 1), 0, f);
    EXPECT_EQ(r.toEntity().length, c.length) << (c.stored ? *c.stored : -1);
    EXPECT_EQ(r.toEntity().isRecorded, false);
    // Unlike a call, a queue call without a contact returns a mapping whose two parts are empty,
    // not an absent mapping.
    EXPECT_EQ(r.toEntity().contactMapping, (queue_call::ContactMapping{std::nullopt, std::nullopt}));
  }
  const RQueueCall r = RQueueCall::fromEntity(queueSample());
  EXPECT_EQ(r.waitTime(), 12.0);
  EXPECT_EQ(r.length(), 75.0);
  EXPECT_FALSE(r.callRecordingUrl());
  EXPECT_FALSE(r.voicemailData());
  const entities::QueueCall back = r.toEntity();
  EXPECT_EQ(back.createdAtId, "1704067200000000int-42");
  EXPECT_EQ(back.length, 75);
  EXPECT_EQ(back.contactMapping, (queue_call::ContactMapping{std::nullopt, std::nullopt}));
}

class CallFilesTest : public storage_test::StorageTest {};

TEST_F(CallFilesTest, SavesReplaceByKeyAndTimesComeBackInUtc) {
  auto s = start();
  EXPECT_EQ(s->getCalls().count(), 0);
  EXPECT_EQ(s->getQueueCalls().count(), 0);
  // An empty list must be accepted.
  s->saveCalls({});
  entities::Call local = sample();
  local.createdAt = core::DateTime::local(2024, 7, 1, 9, 0, 0, 0, 7);
  local.transcribedText = "hello";
  entities::Call second = sample();
  second.status = "MISSED";
  // Both records have callId c1, so one remains.
  s->saveCalls({RCall::fromEntity(local), RCall::fromEntity(second)});
  EXPECT_EQ(s->getCalls().count(), 1);  // the later one of the same key wins
  EXPECT_EQ(s->getCalls().first().status(), "MISSED");
  // The later record replaces the earlier one whole; the transcribed text is not merged in.
  EXPECT_FALSE(s->getCalls().first().transcribedText());

  s->saveCalls({RCall::fromEntity(local)});
  const entities::Call back = s->getCalls().first().toEntity();
  EXPECT_TRUE(back.createdAt->isUtc());
  // The instant is compared, since the saved value was in local time and the read one is in UTC.
  // Its 7 µs must survive too.
  EXPECT_EQ(back.createdAt->microsecondsSinceEpoch(), local.createdAt->microsecondsSinceEpoch());

  s->saveQueueCalls({RQueueCall::fromEntity(queueSample()), RQueueCall::fromEntity(queueSample())});
  EXPECT_EQ(s->getQueueCalls().count(), 1);
  EXPECT_EQ(s->getQueueCalls().first().toEntity().queueName, "Sales");

  // Off the event loop, in the order given: a later page's copy of a call wins, and
  // the count waits for the pages given before it.
  entities::Call third = sample();
  third.callId = "c3";
  entities::Call missed = sample();
  missed.status = "MISSED";
  std::vector<RCall> many;
  // A long first page gives the worker enough to do that the later pages and the count have to
  // queue behind it.
  for (int i = 0; i < 3000; ++i) {
    entities::Call c = sample();
    c.callId = QStringLiteral("many%1").arg(i);
    many.push_back(RCall::fromEntity(c));
  }
  // The tasks are kept and awaited further down, so a failure in one of them would surface there.
  auto longPage = s->saveCallsOffLoop(std::move(many));
  auto firstPage = s->saveCallsOffLoop({RCall::fromEntity(missed), RCall::fromEntity(third)});
  auto secondPage = s->saveCallsOffLoop({RCall::fromEntity(sample())});
  // 3000 numbered calls plus c1 and c3. c1 was already stored and comes in two more pages, but
  // counts once.
  EXPECT_EQ(awaitTask(s->countCallsOffLoop()), 3002);
  EXPECT_EQ(s->getCalls().where(object_db::Filter::equals(QStringLiteral("callId"), QStringLiteral("c1"))).first().status(),
            "COMPLETED");
  awaitTask(std::move(longPage));
  awaitTask(std::move(firstPage));
  awaitTask(std::move(secondPage));
  EXPECT_NO_THROW(awaitTask(s->saveCallsOffLoop({})));
  // A record without its required values is refused on the worker, and the error reaches whoever
  // awaits the task. The count stays at 3002.
  EXPECT_THROW(awaitTask(s->saveCallsOffLoop({RCall(object_db::Object(RCall::schema()))})), object_db::Error);
  EXPECT_EQ(s->getCalls().count(), 3002);
  // Emptying the class leaves c1 as the one record, so first() below can mean nothing else.
  s->callsRealm().write([&] { s->callsRealm().deleteAll(u"RCall"); });
  s->saveCalls({RCall::fromEntity(sample())});

  // A list that fails part way stores nothing of it.
  EXPECT_THROW(s->saveCalls({RCall::fromEntity(sample()), RCall(object_db::Object(RCall::schema()))}), object_db::Error);
  EXPECT_EQ(s->getCalls().first().status(), "COMPLETED");
  // The text lacks createdAt, which a call cannot do without, so parsing throws and fills in no
  // default.
  EXPECT_THROW(RCall::fromEJson(Json::parse(R"({"callId": "c", "id": "i", "typeName": "t", "status": "s",
      "direction": "d", "isRecorded": false})")), object_db::Error);
}

}  // namespace
}  // namespace storage
