// Call-history and queue-call records to and from their stored form.
#include "app_storage/record_conversions/call_storage.h"

#include <gtest/gtest.h>

#include "../utils/qstring_printer.h"

namespace storage {
namespace {

entities::Call sample() {
  entities::Call c;
  c.callId = "c1";
  c.id = "r1";
  c.typeName = "ExternalCall";
  c.status = "COMPLETED";
  c.direction = "OUTBOUND";
  c.createdAt = core::DateTime::utc(2024, 5, 1, 10, 20, 30, 1, 2);
  c.contactMapping = queue_call::ContactMapping{"k", "Kay Lee"};
  c.callerFirstName = "Ann";
  c.queueNumber = "+1";
  c.createdAtId = "x";
  c.categoryId = "cat";
  return c;
}

TEST(CallStorage, StoresTheMappingAndReadsBackWithoutNameParts) {
  const r_call::RCall r = toRCall(sample());
  EXPECT_EQ(r.duration, 0.0);
  EXPECT_EQ(r.contactId, "k");
  EXPECT_EQ(r.contactName, "Kay Lee");
  EXPECT_EQ(r.categoryId, "cat");
  const entities::Call back = toEntity(r);
  EXPECT_EQ(back.contactMapping, sample().contactMapping);
  EXPECT_EQ(back.contactId, "k");
  EXPECT_FALSE(back.callerFirstName);
  EXPECT_FALSE(back.queueNumber);
  EXPECT_FALSE(back.createdAtId);
  EXPECT_EQ(back.createdAt, sample().createdAt);
  EXPECT_EQ(back.duration, entities::Number(0.0));

  entities::Call timed = sample();
  timed.duration = qint64(61);
  timed.contactMapping.reset();
  const r_call::RCall r2 = toRCall(timed);
  EXPECT_EQ(r2.duration, 61.0);
  EXPECT_FALSE(r2.contactId);
  EXPECT_FALSE(toEntity(r2).contactMapping);

  r_call::RCall half = r2;
  half.contactId = "k";
  EXPECT_FALSE(toEntity(half).contactMapping);
  EXPECT_EQ(toEntity(half).contactId, "k");
}

TEST(CallStorage, QueueCallStoredUnderItsKey) {
  entities::QueueCall q;
  q.createdAtId = "1714558830000000ix";
  q.interactionId = "ix";
  q.waitTime = qint64(12);
  q.length = 75;
  q.agentName = "Unknown";
  q.recordingDuration = 4.5;
  const auto r = toRQueueCall(q);
  EXPECT_EQ(r.createdAtId, "1714558830000000ix");
  EXPECT_EQ(r.waitTime, 12.0);
  EXPECT_EQ(r.length, 75.0);
  EXPECT_EQ(r.agentName, "Unknown");
  EXPECT_FALSE(r.callRecordingUrl);
  EXPECT_FALSE(r.createdAt);
  q.waitTime.reset();
  q.length.reset();
  EXPECT_FALSE(toRQueueCall(q).waitTime);
  EXPECT_FALSE(toRQueueCall(q).length);
}

}  // namespace
}  // namespace storage
