// The drop record as the service sends it: every key optional, text team ids, any
// number a length, a null extension none; shared exactly when it names a team. And
// what the drop upload reads from a 200 answer.
#include "entities/voicemail_drop.h"
#include "services/voicemail_drop_service.h"

#include <gtest/gtest.h>

using voicemail_drop::Extension;
using voicemail_drop::VoicemailDrop;

namespace {

Json parse(const char* text) { return Json::parse(text); }

TEST(VoicemailDropRecord, ReadsEachKeyAndLeavesMissingOrMistypedOnesEmpty) {
  // "userId" is not part of the record and must be passed over without harm. The escaped quotes
  // and the tag in the name must come through unchanged.
  const VoicemailDrop full = VoicemailDrop::fromJson(parse(R"({"fileName":"Hi \"there\" <b>","vdRefKey":"k1",
      "teamId":["t1",null,"t2"],"accountId":"a","createdOn":"2024-05-06T07:08:09.000Z","createdBy":"Ada",
      "length":12,"storageUrl":"https://x/y.mp3","extension":{"type":"tts","data":"Hello"},"userId":"ignored"})"));
  EXPECT_EQ(full.fileName, QStringLiteral("Hi \"there\" <b>"));
  EXPECT_EQ(full.teamId, (QStringList{"t1", "t2"})) << "a null team id is skipped";
  ASSERT_TRUE(full.length);
  EXPECT_DOUBLE_EQ(*full.length, 12.0) << "an integer length reads as a real";
  EXPECT_EQ(full.extension, (Extension{"tts", QStringLiteral("Hello")}));
  EXPECT_TRUE(full.isShared());

  // Comparing with a default record checks all fields together: a wrong type spoils neither its
  // own field nor the others.
  const VoicemailDrop bare = VoicemailDrop::fromJson(parse(R"({"length":"12","fileName":5,"extension":null})"));
  EXPECT_EQ(bare, VoicemailDrop{}) << "texts for numbers and numbers for texts are left empty";
  // A JSON null in place of the whole object also gives an empty record instead of an error.
  EXPECT_EQ(VoicemailDrop::fromJson(parse("null")), VoicemailDrop{});
  const VoicemailDrop real = VoicemailDrop::fromJson(parse(R"({"length":65.2})"));
  EXPECT_DOUBLE_EQ(*real.length, 65.2);
}

TEST(VoicemailDropRecord, SharedOnlyWithAtLeastOneTeam) {
  struct Row {
    const char* json;
    bool shared;
  };
  // `[null]` is the subtle row: null ids are skipped while reading, so the list ends up empty and
  // the drop is personal, although the JSON array has an element.
  const Row rows[] = {
      {R"({})", false},
      {R"({"teamId":null})", false},
      {R"({"teamId":[]})", false},
      {R"({"teamId":[null]})", false},
      {R"({"teamId":["t1"]})", true},
      {R"({"teamId":["t1","t2","t3"]})", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.json);
    EXPECT_EQ(VoicemailDrop::fromJson(parse(r.json)).isShared(), r.shared);
  }
}

TEST(VoicemailDropRecord, WritesTheNineKeysInOrderAndReadsBackTheSame) {
  VoicemailDrop d;
  d.fileName = QStringLiteral("Été");
  d.vdRefKey = QStringLiteral("k");
  d.teamId = QStringList{"t"};
  d.length = 3.5;
  // An extension without data must be written with "data" as null, and that null must read back as
  // no value.
  d.extension = Extension{"upload", std::nullopt};
  const Json out = d.toJson();
  // The keys are compared as a vector, so their order counts as well as their names. The fields
  // left unset here, such as "accountId", are still written, as null.
  std::vector<std::string> keys;
  for (auto it = out.begin(); it != out.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"fileName", "vdRefKey", "teamId", "accountId", "createdOn", "createdBy",
                                            "length", "storageUrl", "extension"}));
  EXPECT_TRUE(out["accountId"].is_null());
  EXPECT_EQ(out["extension"], (Json{{"type", "upload"}, {"data", nullptr}}));
  // The round trip proves that the nulls written for unset fields are read as unset again.
  EXPECT_EQ(VoicemailDrop::fromJson(out), d);
}

TEST(DropUploadAnswer, GivesTheMemberTheKindNamesAndNothingForAnythingElse) {
  using services::VMDropFileExtensionType;
  using services::VoicemailDropService;
  struct Row {
    const char* body;
    VMDropFileExtensionType kind;
    std::optional<QString> expected;
    const char* why;
  };
  const auto upload = VMDropFileExtensionType::upload;
  const auto wav = VMDropFileExtensionType::wav;
  // The first two rows share one body and differ in the kind alone: `upload` takes "url", `wav`
  // takes "s3Key". In the rows after them the result is empty and the last column is the exact
  // reason reported, which tells a missing member from a mistyped one and from a body that is not
  // an object.
  const Row rows[] = {
      {R"({"media":{"url":"https://m/u.mp3","s3Key":"k/1"}})", upload, QStringLiteral("https://m/u.mp3"), ""},
      {R"({"media":{"url":"https://m/u.mp3","s3Key":"k/1"}})", wav, QStringLiteral("k/1"), ""},
      {R"({"media":{"s3Key":"k/1"}})", upload, std::nullopt, "\"media\" has no \"url\""},
      {R"({"media":{"url":"u"}})", wav, std::nullopt, "\"media\" has no \"s3Key\""},
      {R"({"other":1})", upload, std::nullopt, "the answer has no \"media\""},
      {R"({"media":"https://m/u.mp3"})", upload, std::nullopt, "\"media\" is not an object"},
      {R"({"media":{"url":7}})", upload, std::nullopt, "the member of \"media\" is not a text"},
      {R"(["media"])", upload, std::nullopt, "the answer is not a JSON object"},
      {"<html>oops</html>", wav, std::nullopt, "the answer is not a JSON object"},
      {"", wav, std::nullopt, "the answer is not a JSON object"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.body);
    // Fresh for each row, so a reason cannot carry over from the row before. For a successful read
    // it must stay empty.
    QString why;
    EXPECT_EQ(VoicemailDropService::readUploadAnswer(QByteArray(r.body), r.kind, &why), r.expected);
    EXPECT_EQ(why, QString::fromUtf8(r.why));
  }
}

TEST(DropConversionBody, HasTheThreeMembersInOrder) {
  const Json body = services::VoicemailDropService::conversionBody(QStringLiteral("uploads/a b\"c.m4a"));
  // Comparing the dumped text fixes the order of the members and the escaping of the quote in the
  // key. The input type is "WAV" even for a key ending in ".m4a", so it does not follow the file
  // name.
  EXPECT_EQ(body.dump(), R"({"inputType":"WAV","outputType":"MP3","s3Key":"uploads/a b\"c.m4a"})");
}

}  // namespace
