// The voicemail record to and from its stored form.
#include "app_storage/record_conversions/voicemail_storage.h"

#include <gtest/gtest.h>

#include "../utils/qstring_printer.h"

namespace storage {
namespace {

TEST(VoicemailStorage, RoundTripAndMapping) {
  entities::Voicemail v;
  v.id = "v1";
  v.userId = "u";
  v.customerId = "cu";
  v.isRead = true;
  v.callerId = "+14155550123";
  v.emailSent = 1;
  v.fileSize = 99;
  v.duration = 12;
  v.createdAt = core::DateTime::utc(2024, 5, 1);
  v.updatedAt = core::DateTime::utc(2024, 5, 2);
  v.contactMapping = contact_mapping::ContactMapping{"k", "Kay Lee"};
  const auto r = toRVoicemail(v);
  EXPECT_EQ(r.contactId, "k");
  EXPECT_EQ(r.contactName, "Kay Lee");
  EXPECT_EQ(toVoicemail(r).toJson(), v.toJson());

  v.contactMapping = contact_mapping::ContactMapping{"k", std::nullopt};
  const auto half = toRVoicemail(v);
  EXPECT_EQ(half.contactId, "k");
  EXPECT_FALSE(half.contactName);
  EXPECT_FALSE(toVoicemail(half).contactMapping);
  v.contactMapping.reset();
  EXPECT_FALSE(toRVoicemail(v).contactId);

  r_voicemail::RVoicemail unset;
  unset.id = "v2";
  const entities::Voicemail read = toVoicemail(unset);
  EXPECT_FALSE(read.isRead);
  EXPECT_FALSE(read.isDeleted);
  EXPECT_TRUE(read.toJson()["voicemailToEmailAble"].is_null());
}

}  // namespace
}  // namespace storage
