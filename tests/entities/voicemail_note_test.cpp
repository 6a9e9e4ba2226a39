// Voicemail and note records: JSON forms, names, copies and equality.
#include <gtest/gtest.h>

#include <unordered_set>

#include "../utils/qstring_printer.h"
#include "entities/note.h"
#include "entities/voicemail.h"

namespace entities {
namespace {

// A null pointer becomes an absent value, while "" becomes a present but empty string. The tables
// below need that difference.
std::optional<QString> opt(const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; }

// Most fields stay unset so that the tests can see how absent values are written. The two times
// differ by 7 microseconds, which brings out both lengths of the time text.
Voicemail voicemail() {
  Voicemail v;
  v.id = "v1";
  v.userId = "u";
  v.customerId = "cu";
  v.duration = 17;
  v.createdAt = core::DateTime::utc(2024, 5, 1, 10, 20, 30);
  v.updatedAt = core::DateTime::utc(2024, 5, 1, 10, 20, 30, 0, 7);
  return v;
}

TEST(VoicemailRecord, JsonHasAll25KeysInOrder) {
  Voicemail v = voicemail();
  v.fileSize = 2048;
  v.contactMapping = contact_mapping::ContactMapping{"k", std::nullopt};
  const Json j = v.toJson();
  // The expected keys are not in alphabetical order, so comparing them as a vector also fails if
  // the JSON object sorts its keys or toJson() writes them in another order.
  std::vector<std::string> keys;
  for (const auto& [k, val] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "userId", "customerId", "isRead", "isDeleted", "callerId", "callerIdName", "number",
                      "numberName", "emailSent", "emailError", "accessKey", "storageId", "transcribed", "fileSize",
                      "duration", "transcribedText", "enabled", "text", "type", "audioLink", "voicemailToEmailAble",
                      "createdAt", "updatedAt", "contactMapping"}));
  EXPECT_EQ(j["duration"], 17);
  EXPECT_EQ(j["fileSize"], 2048);
  EXPECT_EQ(j["isRead"], false);
  // An unset field is still written, as null, which is why the key count does not depend on the
  // data.
  EXPECT_TRUE(j["enabled"].is_null());
  EXPECT_TRUE(j["callerId"].is_null());
  // Without microseconds the fraction has three digits, .000; with 7 microseconds it grows to six,
  // .000007.
  EXPECT_EQ(j["createdAt"], "2024-05-01T10:20:30.000Z");
  EXPECT_EQ(j["updatedAt"], "2024-05-01T10:20:30.000007Z");
  EXPECT_EQ(j["contactMapping"], Json::parse(R"({"contactId": "k", "contactName": null})"));
  EXPECT_TRUE(voicemail().toJson()["contactMapping"].is_null());
}

// The name is split at single spaces and only the first two parts are used. Unknown stands in for
// an empty name, an absent name and a missing mapping alike.
TEST(VoicemailRecord, ContactNameForTheCallBack) {
  struct Row {
    const char* name;
    const char* first;
    const char* last;
  };
  // "Ann Marie Lee" loses its third part and gives Marie as the last name. Two spaces make an
  // empty second part, so "Ann  Lee" has no last name, and a leading space makes the first part
  // empty.
  const Row rows[] = {{"Ann Lee", "Ann", "Lee"}, {"Ann Marie Lee", "Ann", "Marie"}, {"Ann", "Ann", ""},
                      {"Ann  Lee", "Ann", ""},  {" Ann", "", "Ann"},             {"", "Unknown", ""},
                      {nullptr, "Unknown", ""}};
  for (const Row& r : rows) {
    Voicemail v = voicemail();
    v.contactMapping = contact_mapping::ContactMapping{"k", opt(r.name)};
    EXPECT_EQ(v.getContactName(), (NameParts{r.first, r.last})) << (r.name ? r.name : "<absent>");
  }
  EXPECT_EQ(voicemail().getContactName(), (NameParts{"Unknown", ""}));
}

// The text gives the number of voicemails, not their contents, and prints an absent cursor as
// null.
TEST(VoicemailRecord, SyncResultText) {
  EXPECT_EQ(VoicemailSyncResult{}.toString(), "VoicemailSyncResult(voicemails: 0, nextCursor: null, hasMore: false)");
  EXPECT_EQ((VoicemailSyncResult{{voicemail(), voicemail()}, "v9", true}).toString(),
            "VoicemailSyncResult(voicemails: 2, nextCursor: v9, hasMore: true)");
}

TEST(NoteRecord, JsonCopiesAndEquality) {
  // The values are given by position, so reordering the members of Note would shift them. The
  // notes are an empty string and not absent, and so come out as "" where the others give null.
  const Note placeholder{"s1", {}, {}, "", {}, {}, {}, {}, {}};
  EXPECT_EQ(placeholder.toJson(), Json::parse(R"({"sessionId": "s1", "callCategory": null, "contactId": null,
    "notes": "", "participantPhoneNumber": null, "subject": null, "interactionType": null, "createdDateTime": null,
    "kestrelioUser": null})"));

  Note n = placeholder;
  n.subject = "Call Note";
  n.interactionType = "CallNotes";
  n.kestrelioUser = "u";
  n.callCategory = "Sales";
  const Note edited = n.copyWith({.notes = "called back"});
  EXPECT_EQ(edited.notes, "called back");
  EXPECT_EQ(edited.subject, n.subject);
  EXPECT_EQ(edited.interactionType, n.interactionType);
  EXPECT_EQ(edited.kestrelioUser, n.kestrelioUser);
  EXPECT_EQ(edited.callCategory, n.callCategory);
  EXPECT_EQ(n.copyWith({}), n);
  EXPECT_EQ(n.copyWith({}).hash(), n.hash());
  const Note moved = n.copyWith({.sessionId = "s2", .contactId = "k", .participantPhoneNumber = "+1",
                                 .createdDateTime = "2024-05-01T00:00:00.000Z"});
  EXPECT_EQ(moved.sessionId, "s2");
  EXPECT_EQ(moved.contactId, opt("k"));
  EXPECT_NE(moved, n);
  // The unchanged copy equals n and collapses into it, while edited differs in its notes, which
  // leaves two entries.
  std::unordered_set<Note> set{n, n.copyWith({}), edited};
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace entities
