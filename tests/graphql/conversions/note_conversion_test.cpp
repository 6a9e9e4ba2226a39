// The back end's note as the call-details screen keeps it.
#include "graphql/conversions/note_conversion.h"

#include <gtest/gtest.h>

#include "../../utils/qstring_printer.h"

namespace conversions {
namespace {

TEST(NoteConversion, FieldByField) {
  const auto g = graphql::Note::fromJson(Json::parse(R"({"sessionId": "s", "notes": "hi", "callCategory": "Sales",
    "kestrelioUser": "u", "contactId": "k", "participantPhoneNumber": "+1", "subject": "Call Note",
    "interactionType": "CallNotes", "createdDateTime": "2024-05-01T10:20:30.123Z", "callCategoryEntity": "x"})"));
  const entities::Note n = noteFromGraphql(g);
  // The whole JSON is compared, so an extra key fails as well as a missing one. The input's
  // callCategoryEntity is not among the expected keys and must not come through.
  EXPECT_EQ(n.toJson(), Json::parse(R"({"sessionId": "s", "callCategory": "Sales", "contactId": "k", "notes": "hi",
    "participantPhoneNumber": "+1", "subject": "Call Note", "interactionType": "CallNotes",
    "createdDateTime": "2024-05-01T10:20:30.123Z", "kestrelioUser": "u"})"));

  const auto bare = graphql::Note::fromJson(
      Json::parse(R"({"sessionId": "s", "notes": "", "createdDateTime": "2024-05-01T10:20:30Z"})"));
  // A note without an interactionType gets an empty text, which stays distinct from the "Unknown"
  // below.
  EXPECT_EQ(noteFromGraphql(bare).interactionType, "");
  const auto other = graphql::Note::fromJson(Json::parse(R"({"sessionId": "s", "notes": "",
    "createdDateTime": "2024-05-01T10:20:30Z", "interactionType": "SmsNotes"})"));
  // A type that is present but not recognised, here "SmsNotes", becomes "Unknown"; the original
  // text is not kept.
  EXPECT_EQ(noteFromGraphql(other).interactionType, "Unknown");
}

}  // namespace
}  // namespace conversions
