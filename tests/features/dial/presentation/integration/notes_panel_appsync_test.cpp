// The notes panel over the program's notes holder and the GraphQL test server: the
// main button's label and enabled state, the draft kept during the call and shown
// again after it, "Apply" sending the note and the category for that call, Cancel,
// and the goals wording of a Vincere integration.

#include "../../../../components/ui_fixture.h"
#include "../notes_panel_peer.h"

#include "components/app_button.h"
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "components/text_controller.h"
#include "components/text_area.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace {

using namespace notes_category;
using kqtest::NotesPeer;

// Each test builds its own NotesPeer, which holds the bloc, the test server and the current call,
// while the fixture holds one panel at a time. The helpers below read the panel pointer without a
// check, so open() has to run before any of them.
class NotesPanel : public kqtest::UiTest {
 protected:
  // Calling it a second time in a test stands for the user reopening the notes: the old widget is
  // destroyed, so text that shows up again must have come from the peer's bloc. Button or field
  // pointers taken before the call are dangling afterwards.
  dial::NotesBottomSheet* open(NotesPeer& peer, NotesPanelInputs in) {
    delete panel;
    panel = new dial::NotesBottomSheet(peer.bloc.get(), std::move(in), peer.ports(), window.get());
    panel->setGeometry(0, 0, 400, 560);
    panel->show();
    // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
    // returns a value. After a timeout the test therefore carries on with the panel as it is.
    EXPECT_TRUE(NotesPeer::waitFor([&] { return !std::holds_alternative<CategoryInitial>(peer.bloc->state()); }));
    settle();
    return panel;
  }
  void settle() {
    // Handling one event can post others, hence several passes. No time is waited here, so
    // anything that depends on a server reply needs NotesPeer::waitFor instead.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  AppButton* mainButton() { return panel->findChild<AppButton*>(QStringLiteral("notesApply")); }
  AppButton* cancelButton() { return panel->findChild<AppButton*>(QStringLiteral("notesCancel")); }
  AppDropdown* dropdown() { return panel->findChild<AppDropdown*>(QStringLiteral("categoryDropdown")); }
  QString label() { return panel->findChild<QLabel*>(QStringLiteral("categoryLabel"))->text(); }
  // Replaces the whole text in one step instead of sending keys, then lets the main button's
  // enabled state catch up.
  void type(const QString& text) {
    panel->noteField()->field()->setPlainText(text);
    settle();
  }
  dial::NotesBottomSheet* panel = nullptr;
};

TEST_F(NotesPanel, TheDraftOfTheCallIsSentAfterIt) {
  NotesPeer peer;
  peer.call = kqtest::confirmedNotesCall(QStringLiteral("ok-panel"));
  peer.bloc->setSessionId(QStringLiteral("ok-panel"));
  // The inputs are, in order, session id, contact id, phone number and entity. The id equals that
  // of the confirmed call, which puts the panel in its "Save Draft" form.
  open(peer, {QStringLiteral("ok-panel"), {}, {}, {}});
  EXPECT_EQ(label(), QStringLiteral("Select category for notes and call *"));
  EXPECT_EQ(dropdown()->shownText(), QStringLiteral("Interview"));
  EXPECT_EQ(mainButton()->label(), QStringLiteral("Save Draft"));
  EXPECT_FALSE(mainButton()->isEnabled()) << "a category but no note";
  type(QStringLiteral("call back on Monday"));
  ASSERT_TRUE(mainButton()->isEnabled());
  mainButton()->click();
  settle();
  EXPECT_EQ(peer.closed, 1);
  EXPECT_TRUE(peer.tracked.contains(QStringLiteral("Save Notes Draft")));
  ASSERT_TRUE(peer.bloc->draftNote());
  EXPECT_EQ(peer.bloc->draftNote()->notes, QStringLiteral("call back on Monday"));
  EXPECT_TRUE(peer.server.calls("createNote").empty()) << "nothing sent during the call";

  // After the call the panel comes back with the draft, and Apply sends it.
  peer.call = {};
  // With the call cleared, the same session id now finds the stored draft. Contact and number are
  // given only this time, and both must turn up in the request.
  open(peer, {QStringLiteral("ok-panel"), QStringLiteral("contact-1"), QStringLiteral("+12125550100"), {}});
  EXPECT_EQ(panel->noteController()->text(), QStringLiteral("call back on Monday"));
  EXPECT_EQ(mainButton()->label(), QStringLiteral("Apply"));
  ASSERT_TRUE(mainButton()->isEnabled());
  mainButton()->click();
  // The save needs a round trip to the server, so the toast is awaited before the received
  // requests are read.
  ASSERT_TRUE(NotesPeer::waitFor([&] { return !peer.toasts.isEmpty(); }));
  EXPECT_EQ(peer.toasts, QStringList{QStringLiteral("Your note was saved successfully.")});
  const Json note = peer.server.received("createNote")["input"];
  EXPECT_EQ(note["sessionId"], "ok-panel");
  EXPECT_EQ(note["notes"], "call back on Monday");
  EXPECT_EQ(note["contactId"], "contact-1");
  EXPECT_EQ(note["participantPhoneNumber"], "+12125550100");
  // The category travels in a request of its own, tied to the note by the same id. The whole
  // object is compared, so an extra field would fail too.
  EXPECT_EQ(peer.server.received("createCallCategory"),
            (Json{{"input", {{"category_name", "Interview"}, {"call_id", "ok-panel"}}}}));
  EXPECT_FALSE(peer.bloc->draftNote());
}

TEST_F(NotesPanel, TheSamePanelShownAgainAfterTheCallOpensAnew) {
  NotesPeer peer;
  peer.call = kqtest::confirmedNotesCall(QStringLiteral("ok-again"));
  open(peer, {QStringLiteral("ok-again"), {}, {}, {}});
  type(QStringLiteral("draft text"));
  mainButton()->click();
  settle();
  panel->hide();
  // Counted before show(), so that the wait below can only be ended by a new fetch, not by the one
  // from the first opening.
  const size_t fetches = peer.server.calls("categories").size();
  peer.call = {};
  // The widget is the same one, with no call to open(): being shown again must be enough to
  // refetch the categories and switch the button from "Save Draft" to "Apply".
  panel->show();
  ASSERT_TRUE(NotesPeer::waitFor([&] { return peer.server.calls("categories").size() > fetches; }));
  settle();
  EXPECT_EQ(mainButton()->label(), QStringLiteral("Apply"));
  EXPECT_EQ(panel->noteController()->text(), QStringLiteral("draft text"));
}

TEST_F(NotesPanel, CancelKeepsTheDraftDuringTheCallOnly) {
  NotesPeer peer;
  peer.call = kqtest::confirmedNotesCall(QStringLiteral("ok-cancel"));
  open(peer, {QStringLiteral("ok-cancel"), {}, {}, {}});
  type(QStringLiteral("kept"));
  // The text was typed but never saved with the main button, yet cancelling during the call must
  // still keep it.
  cancelButton()->click();
  settle();
  EXPECT_EQ(peer.bloc->noteText(), QStringLiteral("kept"));
  EXPECT_TRUE(peer.tracked.contains(QStringLiteral("Cancel Notes")));
  peer.call = {};
  open(peer, {QStringLiteral("ok-cancel"), {}, {}, {}});
  EXPECT_EQ(panel->noteController()->text(), QStringLiteral("kept"));
  // With no call left, the same button discards both the text and the draft. Each of the two
  // cancels closes the panel once, which gives the count of 2.
  cancelButton()->click();
  settle();
  EXPECT_FALSE(peer.bloc->noteText());
  EXPECT_FALSE(peer.bloc->draftNote());
  EXPECT_EQ(peer.closed, 2);
}

TEST_F(NotesPanel, AnotherCallsDraftIsNotShown) {
  NotesPeer peer;
  peer.call = kqtest::confirmedNotesCall(QStringLiteral("ok-first"));
  open(peer, {QStringLiteral("ok-first"), {}, {}, {}});
  type(QStringLiteral("about the first call"));
  // The call changes while the first text is neither saved nor cancelled, so only the differing
  // session id can keep it out of the second panel.
  peer.call = kqtest::confirmedNotesCall(QStringLiteral("ok-second"));
  open(peer, {QStringLiteral("ok-second"), {}, {}, {}});
  EXPECT_EQ(panel->noteController()->text(), QString());
  EXPECT_FALSE(peer.bloc->draftNote());
}

TEST_F(NotesPanel, GoalsWordingTable) {
  struct Row {
    const char* name;
    std::optional<bool> restricted;
    std::optional<QString> entity;
    QString shown;  // the drop-down's text
    QStringList items;
  };
  // The third name carries markup and an ampersand, to show that labels reach the drop-down
  // unaltered.
  const QStringList all = {QStringLiteral("Interview"), QStringLiteral("Support"), QStringLiteral("<b>Billing</b> & more")};
  // Both rows leave the entity empty, so only the restricted flag differs: false offers
  // "Interview" alone and leaves the hint showing, true offers all three names and picks the
  // first.
  const std::vector<Row> rows = {
      {"no entity: nothing chosen", false, {}, QStringLiteral("Select a Goal"), {QStringLiteral("Interview")}},
      {"restricted: every category, the first chosen", true, {}, QStringLiteral("Interview"), all},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh peer for each row keeps a category chosen in one from carrying over to the next. The
    // flag is set before open(), since the panel loads its categories there.
    NotesPeer peer("vincere-co");
    peer.restricted = r.restricted;
    open(peer, {QStringLiteral("ok-goal"), {}, {}, r.entity});
    EXPECT_TRUE(panel->goalsWording());
    EXPECT_EQ(label(), QStringLiteral("Vincere Goals"));
    EXPECT_EQ(dropdown()->options().hint, QStringLiteral("Select a Goal"));
    EXPECT_EQ(dropdown()->shownText(), r.shown);
    QStringList items;
    for (const auto& i : dropdown()->options().items) items << i.label;
    EXPECT_EQ(items, r.items) << "names are shown as they come, as plain text";
    EXPECT_EQ(dropdown()->options().menuMaxHeight, 238);
    type(QStringLiteral("a note"));
    // A note is present in both rows, so the button depends on the category alone: disabled where
    // the hint is still showing, enabled where "Interview" was preselected.
    EXPECT_EQ(mainButton()->isEnabled(), bool(peer.bloc->chosenCategory())) << "a note but no category";
  }
}

}  // namespace
