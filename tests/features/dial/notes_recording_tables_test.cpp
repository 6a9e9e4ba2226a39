// The vocabulary the notes and recording holders are specified with: the six notes
// states, the recording statuses in order with their text forms, and the note a panel
// builds from the current call.

#include "features/dial/presentation/blocs/call_recording/call_recording_bloc.h"
#include "features/dial/presentation/blocs/notes_category/notes_category_bloc.h"

#include <gtest/gtest.h>

namespace {

TEST(NotesRecordingTables, StatesAndStatuses) {
  // Fixes the number of alternatives, so adding or removing a state fails here until the count is
  // changed too.
  EXPECT_EQ(std::variant_size_v<notes_category::NotesCategoryState>, 6u);
  using call_recording::CallRecordingEnum;
  const std::vector<std::pair<CallRecordingEnum, const char*>> statuses = {
      {CallRecordingEnum::INITIAL, "CallRecordingEnum.INITIAL"},
      {CallRecordingEnum::RECORDING, "CallRecordingEnum.RECORDING"},
      {CallRecordingEnum::PAUSE, "CallRecordingEnum.PAUSE"}};
  ASSERT_EQ(statuses.size(), 3u);
  for (size_t i = 0; i < statuses.size(); ++i) {
    // The position in the table must equal the numeric value, so RECORDING is 1 and PAUSE is 2;
    // reordering the enumerators fails here even if their texts stay right.
    EXPECT_EQ(int(statuses[i].first), int(i));
    EXPECT_EQ(call_recording::toString(statuses[i].first), QString::fromLatin1(statuses[i].second));
  }
  EXPECT_EQ(call_recording::CallRecordingState{}.status, CallRecordingEnum::INITIAL);
}

TEST(NotesRecordingTables, TheNoteBuiltFromTheCurrentCall) {
  using notes_category::NotesCall;
  struct Row {
    const char* name;
    NotesCall call;
    QString session, contact, number;
  };
  // Carries both a contact id and a participant id; the expected "crm-9" shows that the contact
  // wins over "p-1", while the number is still "+1555".
  NotesCall withContact{true, true, "pc-1", QStringLiteral("crm-9"), {}, QStringLiteral("p-1"), QStringLiteral("+1555"), {}};
  // The contact id is an empty string, which has to count as missing, so the note takes "p-2"
  // instead.
  NotesCall participantOnly{true, true, "pc-2", QString(), {}, QStringLiteral("p-2"), QStringLiteral("+1666"), {}};
  // With no ids and no number the note keeps its session "pc-3" and leaves the contact and number
  // empty.
  NotesCall nothing{true, false, "pc-3", {}, {}, {}, {}, {}};
  const std::vector<Row> rows = {
      {"the call's contact", withContact, "pc-1", "crm-9", "+1555"},
      {"an empty contact: the first participant", participantOnly, "pc-2", "p-2", "+1666"},
      {"neither", nothing, "pc-3", "", ""},
      {"no call", NotesCall{}, "", "", ""},
  };
  for (const Row& r : rows) {
    // Names the row in each failure below, as the checks carry no message of their own.
    SCOPED_TRACE(r.name);
    const entities::Note n = notes_category::noteFromCall(r.call, QStringLiteral("Sales"), QStringLiteral("text"));
    EXPECT_EQ(n.sessionId, r.session);
    EXPECT_EQ(n.contactId, r.contact);
    EXPECT_EQ(n.participantPhoneNumber, r.number);
    EXPECT_EQ(n.callCategory, QStringLiteral("Sales"));
    EXPECT_EQ(n.subject, QStringLiteral("Call Note"));
    EXPECT_EQ(n.interactionType, QStringLiteral("CallNotes"));
    EXPECT_EQ(n.notes, QStringLiteral("text"));
  }
  // A missing category becomes an empty string. QString compares null and empty as equal, so this
  // check accepts either.
  EXPECT_EQ(notes_category::noteFromCall(NotesCall{}, std::nullopt, QString()).callCategory, QString());
}

}  // namespace
