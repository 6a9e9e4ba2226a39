// The desk-phone notes panel and the call banner, offscreen.
#include "desk_phone_screen_fixture.h"

#include <QLabel>

#include "components/icon_tap.h"

namespace deskphone_test {
namespace {

using deskphone::DeskPhoneCallOverlay;
using deskphone::DeskPhoneNotesBottomSheet;
using deskphone::DraggableOverlay;

// callLine needs no panel, since it builds the line from the call record alone. The words around
// the names are fixed, so empty fields leave their spaces behind: the last row, a default record,
// still gives "via  from  ( )" with two spaces after "via" and after "from".
TEST(DeskPhoneCallLine, Table) {
  entities::LiveFeed none;
  const struct {
    const char* name;
    entities::LiveFeed call;
    const char* line;
  } rows[] = {
      {"outbound", deskCall("IN_PROGRESS", true),
       "Robin Desk made a call via +12125550100 to Ada Lovelace (+12125550142 )"},
      {"inbound", deskCall("IN_PROGRESS", false),
       "Robin Desk received a call via +12125550100 from Ada Lovelace (+12125550142 )"},
      {"no callee number", [] {
         // The space before the closing bracket belongs to the fixed text and not to the number,
         // so clearing the number turns "(+12125550142 )" into "( )".
         auto c = deskCall("COMPLETED", false);
         c.calleePhoneNumber.clear();
         return c;
       }(),
       "Robin Desk received a call via +12125550100 from Ada Lovelace ( )"},
      {"no names or numbers", none, " received a call via  from  ( )"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(DeskPhoneNotesBottomSheet::callLine(r.call), QString::fromLatin1(r.line)) << r.name;
}

class DeskPhonePanel : public DeskPhoneScreenFixture {};

// The fetch starts when open() shows the panel, and open() runs the event loop before it returns,
// so the loaded state can be asserted straight away. One recorded filter also proves that a single
// opening asks for the categories once.
TEST_F(DeskPhonePanel, FirstShowLoadsTheCategoriesForThePanelsEntityAndMarksAQueueCall) {
  auto call = deskCall("IN_PROGRESS");
  // deskCall leaves the interaction id unset. Giving it a value here is what makes the holder
  // treat the call as a queue call.
  call.interactionId = QStringLiteral("queue-7");
  open(call, QStringLiteral("CANDIDATE"));
  ASSERT_TRUE(std::holds_alternative<deskphone::CategoryLoadedState>(holder->state()));
  ASSERT_EQ(repo->filters.size(), 1u);
  EXPECT_EQ(repo->filters[0], QStringLiteral("CANDIDATE"));
  EXPECT_EQ(holder->entityType(), QStringLiteral("CANDIDATE"));
  EXPECT_EQ(holder->crmIntegrationName(), QStringLiteral("Salesforce"));
  EXPECT_TRUE(holder->isQueueCall());
  EXPECT_EQ(holder->queueInteractionId(), QStringLiteral("queue-7"));
  EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("categoryLabel"))->text(),
            QStringLiteral("Select category for notes and call *"));

  // A generic entity goes without filter.
  open(deskCall("IN_PROGRESS"), QStringLiteral("Local"));
  // The repository appends a filter for each fetch, so the last entry belongs to this second
  // opening.
  EXPECT_EQ(repo->filters.back(), std::nullopt);
}

TEST_F(DeskPhonePanel, ButtonEnabling) {
  // The rows overwrite repo->list, so the full list is copied first and put back for the rows that
  // need a category.
  const std::vector<Category> offered = repo->list;
  const struct {
    const char* name;
    bool category;
    QString text;
    bool enabled;
  } rows[] = {{"a category, no text", true, QString(), false},
              {"text, no category", false, QStringLiteral("called"), false},
              {"both", true, QStringLiteral("called"), true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // No categories offered: nothing is chosen.
    repo->list = r.category ? offered : std::vector<Category>{};
    // open() replaces the panel but keeps the holder, so without this reset a row could start with
    // the category or text that the row before left in it.
    holder->add(deskphone::ResetDeskphoneNote{});
    open(deskCall("IN_PROGRESS"));
    // No test step chooses a category. The holder takes the first one offered when the list
    // arrives, so an empty list is the way to get a panel with none chosen.
    EXPECT_EQ(bool(holder->chosenCategory()), r.category);
    type(r.text);
    EXPECT_EQ(primary()->isEnabled(), r.enabled);
  }
}

TEST_F(DeskPhonePanel, TheLabelAndTheActionFollowOneCall) {
  // In progress: "Save Draft" keeps a draft and closes.
  open(deskCall("IN_PROGRESS"));
  type(QStringLiteral("called back"));
  EXPECT_EQ(primary()->label(), QStringLiteral("Save Draft"));
  panel->handleSave();
  EXPECT_TRUE(std::holds_alternative<deskphone::NoteSavingDraftState>(holder->state()));
  ASSERT_TRUE(holder->draftNote());
  EXPECT_EQ(holder->draftNote()->sessionId, QStringLiteral("desk-call-1"));
  EXPECT_EQ(holder->draftNote()->notes, QStringLiteral("called back"));
  EXPECT_TRUE(repo->notes.empty());
  EXPECT_EQ(closes, 1);

  // The tracked call ended while the panel's own still says in progress: "Apply", and it applies.
  setTracked(deskCall("COMPLETED"));
  // setTracked also bumps the feed, and that new state is what makes the open panel rebuild its
  // button with the other label.
  EXPECT_EQ(primary()->label(), QStringLiteral("Apply"));
  panel->handleSave();
  // The save runs through coroutines. Turning the event loop for a moment lets them finish before
  // the recorded notes are read.
  QTest::qWait(10);
  ASSERT_EQ(repo->notes.size(), 1u) << "Apply is never only a draft";
  EXPECT_EQ(repo->notes[0].sessionId, QStringLiteral("desk-call-1"));
  EXPECT_EQ(repo->notes[0].notes, QStringLiteral("called back"));
  EXPECT_EQ(repo->notes[0].contactId, QStringLiteral("contact-7"));
  // The scripted repository records a category save as "call id|category name". Interview is there
  // because it was preselected as the first category.
  EXPECT_EQ(repo->callCategories, QStringList{QStringLiteral("desk-call-1|Interview")});
  // The counter runs over the whole test, so a value of 1 also shows that saving the draft earlier
  // did not reset the live feed.
  EXPECT_EQ(liveFeedResets, 1);
  EXPECT_EQ(toasts, QStringList{QStringLiteral("Your note was saved successfully.")});

  // A tracked call in progress rules over a panel whose own call has ended.
  open(deskCall("COMPLETED"));
  // open() leaves the tracked call as it was, so the completed one from above must be replaced
  // here. The panel's own completed call would give "Apply".
  setTracked(deskCall("IN_PROGRESS"));
  EXPECT_EQ(primary()->label(), QStringLiteral("Save Draft"));
}

TEST_F(DeskPhonePanel, ApplyTakesTheDraftElseTheFieldsTrimmedText) {
  // Typed during a call with an id: the draft carries the text as typed.
  open(deskCall("COMPLETED"));
  type(QStringLiteral("  left a message  "));
  ASSERT_TRUE(holder->draftNote());
  // No tracked call is set in this test, so the panel's own completed call decides, and handleSave
  // applies instead of keeping a draft.
  panel->handleSave();
  QTest::qWait(10);
  ASSERT_EQ(repo->notes.size(), 1u);
  EXPECT_EQ(repo->notes[0].notes, QStringLiteral("  left a message  "));
  EXPECT_EQ(repo->notes[0].participantPhoneNumber, QStringLiteral("+12125550142"));
  EXPECT_EQ(repo->notes[0].callCategory, QStringLiteral("Interview"));

  // A call without an id keeps no draft: a new note with the field's trimmed text.
  auto anonymous = deskCall("COMPLETED");
  // Drafts are tied to a call by its id. With the id empty the holder keeps none, and handleSave
  // has to build the note from the panel's field.
  anonymous.callId.clear();
  open(anonymous);
  type(QStringLiteral("  left a message  "));
  ASSERT_FALSE(holder->draftNote());
  panel->handleSave();
  QTest::qWait(10);
  ASSERT_EQ(repo->notes.size(), 2u);
  EXPECT_EQ(repo->notes[1].notes, QStringLiteral("left a message"));
  EXPECT_EQ(repo->notes[1].sessionId, QString());
  EXPECT_EQ(repo->notes[1].contactId, QStringLiteral("contact-7"));
}

// The scripted list has one category with an entity, one with none and one with an empty entity.
// The last two both count as having no entity, so Interview alone remains. The repository returns
// the full list whatever the filter, so the narrowing happens in the holder.
TEST_F(DeskPhonePanel, VincereOffersOnlyCategoriesWithAnEntity) {
  crm = QStringLiteral("Vincere");
  open(deskCall("IN_PROGRESS"), QStringLiteral("CANDIDATE"));
  EXPECT_TRUE(panel->isVincereCrm());
  ASSERT_EQ(holder->shownCategories().size(), 1u);
  EXPECT_EQ(holder->shownCategories()[0].name, QStringLiteral("Interview"));
  EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("categoryLabel"))->text(), QStringLiteral("Vincere Goals"));
  auto* dropdown = panel->findChild<AppDropdown*>(QStringLiteral("categoryDropdown"));
  ASSERT_TRUE(dropdown);
  EXPECT_EQ(dropdown->options().items.size(), 1);
  EXPECT_EQ(dropdown->width(), 238);
}

// The close port only counts, so the panel stays alive until the second open() deletes it. The
// empty field afterwards therefore comes from the cleared holder and not merely from a new widget.
TEST_F(DeskPhonePanel, CancelClearsTheNoteForTheNextOpening) {
  open(deskCall("IN_PROGRESS"));
  type(QStringLiteral("typed"));
  panel->findChild<AppButton*>(QStringLiteral("notesCancel"))->click();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(holder->noteText());
  open(deskCall("IN_PROGRESS"));
  EXPECT_EQ(panel->noteController()->text(), QString());
}

// The second open() deletes the first panel, so the text can come back only through the holder.
// The spaces typed around it are gone when it is put into the new field.
TEST_F(DeskPhonePanel, ClosingKeepsTheNoteForTheNextOpening) {
  open(deskCall("IN_PROGRESS"));
  type(QStringLiteral("  typed  "));
  open(deskCall("IN_PROGRESS"));
  EXPECT_EQ(panel->noteController()->text(), QStringLiteral("typed"));
}

// Passing false for the last argument leaves the CRM name port null, and the panel then stays at
// loading, with a spinner and an empty heading.
TEST_F(DeskPhonePanel, WhileLoadingTheHeadingSpins) {
  open(deskCall("IN_PROGRESS"), std::nullopt, false);
  EXPECT_TRUE(panel->findChild<QWidget*>(QStringLiteral("categorySpinner")));
  EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("categoryLabel"))->text(), QString());
}

// ---- banner ----------------------------------------------------------------

class DeskPhoneBanner : public DeskPhoneScreenFixture {};

TEST_F(DeskPhoneBanner, StartsBelowTheSafeAreaAndIsClampedWhenDragged) {
  window->show();
  DeskPhoneCallOverlay::showDeskPhoneCallOverlay(deskCall("IN_PROGRESS"), {}, {});
  DraggableOverlay* banner = DeskPhoneCallOverlay::current();
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->top(), 16);
  EXPECT_EQ(banner->geometry().left(), 12);
  EXPECT_EQ(banner->width(), 400 - 24);
  EXPECT_EQ(banner->height(), 48) << "the whole card shows";
  const struct {
    int dy;
    int top;
  } rows[] = {{-100, 12}, {50, 62}, {10000, 700 - 80}, {-30, 590}};
  // Each drag starts from the clamped place where the last one ended: 16 - 100 stops at 12, 12 +
  // 50 gives 62, 10000 more stops at 700 - 80 = 620, and 620 - 30 gives 590. Movement beyond a
  // limit is not remembered.
  for (const auto& r : rows) {
    banner->dragBy(r.dy);
    EXPECT_EQ(banner->top(), r.top) << r.dy;
    EXPECT_EQ(banner->geometry().left(), 12) << "never sideways";
  }
  // By the pointer.
  QTest::mousePress(banner, Qt::LeftButton, {}, QPoint(20, 10));
  // From y 10 to y -600 asks for 610 upwards from a top of 590, which passes the upper limit and
  // stops at 12. The 40 to the right must have no effect.
  QTest::mouseMove(banner, QPoint(60, -600));
  QTest::mouseRelease(banner, Qt::LeftButton, {}, QPoint(60, -600));
  EXPECT_EQ(banner->top(), 12);
  EXPECT_EQ(banner->geometry().left(), 12);

  // The last argument moves the starting place down: 24 + 16 = 40, where the first banner, shown
  // without it, began at 16.
  DeskPhoneCallOverlay::showDeskPhoneCallOverlay(deskCall("IN_PROGRESS"), {}, {}, 24);
  EXPECT_NE(DeskPhoneCallOverlay::current(), banner) << "showing again replaces the banner";
  EXPECT_EQ(DeskPhoneCallOverlay::current()->top(), 40);
  DeskPhoneCallOverlay::hideDeskPhoneCallOverlay();
  EXPECT_FALSE(DeskPhoneCallOverlay::current());
}

// The first row meets all the conditions and each later row breaks one of them, so a failing row
// points to its condition. The user is compared with the call's userId, "desk-user", and a missing
// user matches no call.
TEST_F(DeskPhoneBanner, TheNotesIconIsForTheCallsOwnUserWhoKeepsNotesInTheSoftphone) {
  const struct {
    const char* name;
    std::optional<QString> me;
    bool location;
    bool inSoftphone;
    bool icon;
  } rows[] = {{"own call, both settings", QStringLiteral("desk-user"), true, true, true},
              {"another user's call", QStringLiteral("someone-else"), true, true, false},
              {"notes kept elsewhere", QStringLiteral("desk-user"), false, true, false},
              {"categories not in the softphone", QStringLiteral("desk-user"), true, false, false},
              {"no stored user", std::nullopt, true, true, false}};
  window->show();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    int taps = 0;
    // The callback refers to this row's own counter, so the icon must be clicked before the row
    // ends.
    DeskPhoneCallOverlay::showDeskPhoneCallOverlay(deskCall("IN_PROGRESS"), [&] { ++taps; },
                                                   deskphone::NotesIconFacts{r.me, r.location, r.inSoftphone});
    auto* icon = DeskPhoneCallOverlay::current()->findChild<IconTap*>(QStringLiteral("bannerNotes"));
    // An icon that is not meant for the user is not created at all, so findChild gives null
    // instead of a hidden or disabled widget.
    EXPECT_EQ(icon != nullptr, r.icon);
    if (icon) {
      icon->click();
      EXPECT_EQ(taps, 1);
    }
  }
}

// This is a plain TEST because the fixture's SetUp would install a window host. Without a host,
// showing the banner must simply leave current() null.
TEST(DeskPhoneBannerWithoutRoot, NothingIsShown) {
  // No window host: nothing to show it in.
  if (RootHost::current()) GTEST_SKIP() << "a host of an earlier test is still alive";
  DeskPhoneCallOverlay::showDeskPhoneCallOverlay(deskCall("IN_PROGRESS"), {}, {});
  EXPECT_FALSE(DeskPhoneCallOverlay::current());
}

}  // namespace
}  // namespace deskphone_test

