// The add-to-call and transfer sheets, their colleague and contact tabs and the
// transfer choice dialog, offscreen on the virtual clock: the search debounce, the
// two press guards, what each opener hands the dialog and reports, the lists' states,
// paging and the KEYPAD tab.

#include "add_to_call_support.h"

#include "components/app_bars.h"
#include "components/app_button.h"
#include "components/input_phone_number_controller.h"
#include "components/search_box.h"
#include "components/text_controller.h"
#include "features/dial/presentation/widgets/add_to_call/add_or_transfer_sheet.h"
#include "features/dial/presentation/widgets/add_to_call/colleague_tab.h"
#include "features/dial/presentation/widgets/add_to_call/contact_tab.h"
#include "widgets/button_panel.h"
#include "widgets/keypad_widget.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>

namespace {

using kqtest::AddToCallRig;
using kqtest::colleague;
using kqtest::contact;
using contacts::TeammateState;

// The rig stands in for what the widgets talk to. Its ports record each request, report and
// dialog, and the tests compare those records. A test that loops over rows makes its own rig per
// row, so counts start from nothing. It deletes the widget before that rig goes out of scope,
// because the widget was given a pointer to the rig's ports.
class AddToCall : public kqtest::UiTest {
 protected:
  // Declared before the provider, which takes it in its constructor; members are initialised in
  // the order they are declared.
  utils::FixedUserLocale us{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider useUs{us};
  AddToCallRig rig;

  // Puts a widget into the test window, which then owns it unless the test deletes it first. The
  // pointer comes back with its own type, so a test can create, show and keep a tab in one line.
  template <typename W>
  W* show(W* w) {
    // This has to come before show(), since Qt hides a widget when its parent changes.
    w->setParent(window.get());
    w->setGeometry(0, 0, 400, 560);
    w->show();
    settle();
    return w;
  }
  // Builds the sheet for the mode on the fixture's shared rig. The cast on one branch gives the
  // conditional expression a common type, as the two sheet classes are siblings and their pointers
  // do not convert to each other.
  dial::AddOrTransferSheet* sheet(dial::CallNavEnum mode, dial::CallPtr call = kqtest::liveCall("c1")) {
    dial::AddOrTransferSheet* s = mode == dial::CallNavEnum::ADD_TO_CALL
                                      ? static_cast<dial::AddOrTransferSheet*>(new dial::AddOrCallBottomSheet(call, &rig.ports))
                                      : new dial::TransferCallBottomSheet(call, &rig.ports);
    show(s);
    // Moves the clock by nothing, so that work already due runs before the test looks at the
    // sheet.
    advance(0);
    return s;
  }
  // Sets the text on the controller instead of sending keys to the field. It therefore works on
  // the KEYPAD tab as well, where the search box is hidden.
  void type(dial::AddOrTransferSheet* s, const QString& text) { s->searchText()->setText(text); }
};

TEST_F(AddToCall, OpeningAsksForTheListsAndTheTransferSheetClearsTheNameSearch) {
  struct Row {
    dial::CallNavEnum mode;
    // The add sheet expects an empty list, meaning no name search at all. The transfer sheet
    // expects a list holding one empty string, meaning one search that clears the name.
    QStringList nameSearches;
    QString title;
  };
  for (const Row& r : {Row{dial::CallNavEnum::ADD_TO_CALL, {}, QStringLiteral("ADD TO CALL")},
                       Row{dial::CallNavEnum::TRANSFER_CALL, {QString()}, QStringLiteral("TRANSFER CALL")}}) {
    AddToCallRig fresh;
    // A loaded state is set before the sheet is built. In the initial state the colleague tab asks
    // once more while it renders, and that request would mix with the sheet's own second one
    // counted below.
    fresh.colleagues.now = TeammateState::loaded({}, false, false, std::nullopt);
    auto* s = r.mode == dial::CallNavEnum::ADD_TO_CALL
                  ? static_cast<dial::AddOrTransferSheet*>(new dial::AddOrCallBottomSheet(kqtest::liveCall("c"), &fresh.ports))
                  : new dial::TransferCallBottomSheet(kqtest::liveCall("c"), &fresh.ports);
    // Checked before the sheet is shown, so building it is enough to ask for the contacts,
    // although the colleague tab is the one in front.
    EXPECT_EQ(fresh.contacts.sent, QStringList{QStringLiteral("LoadEvent")});
    // The colleague tab asks on creation; the sheet again once it is shown.
    EXPECT_EQ(fresh.colleagues.names(), QStringList{QStringLiteral("LoadTeammates")});
    show(s);
    advance(0);
    EXPECT_EQ(fresh.colleagues.names(), (QStringList{QStringLiteral("LoadTeammates"), QStringLiteral("LoadTeammates")}));
    EXPECT_EQ(fresh.nameSearches, r.nameSearches);
    EXPECT_EQ(s->currentTab(), 0);
    auto* title = s->header()->findChild<QLabel*>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), r.title);
    EXPECT_EQ(title->accessibleName(), r.title);
    delete s;
  }
}

// Each step sets a text and then lets time pass, and a new text starts the 500 ms wait again. In
// the first row "ab" comes at 0 and "abc" at 300. At 799 the wait is 1 ms short, and the last step
// reaches 800, where one search for "abc" goes out. Had the first wait kept running, "ab" would
// have been sent at 500.
TEST_F(AddToCall, SearchDebounce) {
  struct Step {
    const char* text;  // nullptr: no change
    int afterMs;
  };
  struct Row {
    const char* name;
    int tab;
    std::vector<Step> steps;
    // The expected events in order, written as the event's name and, for a search, a colon and its
    // text. A row with both lists empty expects silence.
    QStringList colleagueEvents;
    QStringList contactEvents;
  };
  const std::vector<Row> rows = {
      {"ab then abc within 500 ms: one search for abc", 0, {{"ab", 300}, {"abc", 499}, {nullptr, 1}},
       {QStringLiteral("OnSearchTeammates:abc")}, {}},
      {"nothing before 500 ms of quiet", 0, {{"ab", 499}}, {}, {}},
      {"blanks reload the colleagues", 0, {{"   ", 500}}, {QStringLiteral("LoadTeammates")}, {}},
      {"trimmed colleague search", 0, {{"  ann ", 500}}, {QStringLiteral("OnSearchTeammates:ann")}, {}},
      {"contacts: one search", 1, {{"ab", 200}, {"abc", 500}}, {}, {QStringLiteral("SearchEvent:abc")}},
      {"contacts: blanks reload", 1, {{"  ", 500}}, {}, {QStringLiteral("LoadEvent")}},
      {"keypad tab: none", 2, {{"abc", 500}}, {}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AddToCallRig fresh;
    auto* s = new dial::AddOrCallBottomSheet(kqtest::liveCall("c"), &fresh.ports);
    show(s);
    advance(0);
    // The tab is chosen before the records are cleared, because changing tabs sends a search of
    // its own that would be counted with the debounced ones.
    s->selectTab(r.tab);
    fresh.colleagues.sent.clear();
    fresh.contacts.sent.clear();
    for (const Step& st : r.steps) {
      if (st.text) type(s, QString::fromLatin1(st.text));
      advance(st.afterMs);
    }
    EXPECT_EQ(fresh.colleagues.names(), r.colleagueEvents);
    EXPECT_EQ(fresh.contacts.sent, r.contactEvents);
    // Visibility is asked relative to the sheet, so the answer depends on the tab and not on
    // whether the window itself is on screen.
    EXPECT_EQ(s->searchBox()->isVisibleTo(s), r.tab != 2);
    delete s;
  }
}

// A tab change sends the text at once and as typed, while the debounced path trims it and turns
// blanks into a reload. Two blanks tell the two paths apart: here they arrive as a search for two
// blanks. The clock does not move between typing and the checks, so the debounce cannot be the
// sender.
TEST_F(AddToCall, TabChangeSendsTheUntrimmedTextAndTheHint) {
  auto* s = sheet(dial::CallNavEnum::ADD_TO_CALL);
  type(s, QStringLiteral("  "));
  s->selectTab(1);
  EXPECT_EQ(rig.contacts.sent.back(), QStringLiteral("SearchEvent:  "));
  EXPECT_EQ(s->searchBox()->field()->placeholderText(), QStringLiteral("Search by number or contact"));
  s->selectTab(0);
  EXPECT_EQ(rig.colleagues.names().back(), QStringLiteral("OnSearchTeammates:  "));
  EXPECT_EQ(s->searchBox()->field()->placeholderText(), QStringLiteral("Search by name or number"));
  s->selectTab(2);
  EXPECT_FALSE(s->searchBox()->isVisibleTo(s));
  EXPECT_EQ(s->searchText()->text(), QStringLiteral("  "));  // survives the tab changes
  // A search waiting when the sheet closes is dropped.
  s->selectTab(0);
  // Cleared after the tab change, whose own search would otherwise still be in the list when it is
  // expected to be empty.
  rig.colleagues.sent.clear();
  type(s, QStringLiteral("ann"));
  delete s;
  // 600 ms is past the 500 ms wait, so a timer that outlived the sheet would have fired by now.
  advance(600);
  EXPECT_TRUE(rig.colleagues.sent.empty());
}

// The second press comes gapMs after the first. At 149 ms it is dropped and at 150 it counts, so
// the limit itself is already outside the guard. An accepted press both adds the participant and
// closes the panel, which is why the two counts are compared with the same number.
TEST_F(AddToCall, KeypadActionGuardOf150Ms) {
  struct Row {
    int gapMs;
    size_t requests;
  };
  for (const Row& r : {Row{100, 1}, Row{149, 1}, Row{150, 2}, Row{200, 2}}) {
    SCOPED_TRACE(r.gapMs);
    AddToCallRig fresh;
    auto* s = new dial::AddOrCallBottomSheet(kqtest::liveCall("c"), &fresh.ports);
    show(s);
    s->numberController()->setText(QStringLiteral("600"));
    s->pressAction();
    advance(r.gapMs);
    s->pressAction();
    advance(0);
    EXPECT_EQ(fresh.added.size(), r.requests);
    EXPECT_EQ(fresh.panelDismissed, int(r.requests));
    // Stops the test here if nothing was reported, since front() on an empty container is
    // undefined.
    ASSERT_FALSE(fresh.tracked.empty());
    EXPECT_EQ(fresh.tracked.front(), (std::pair{QStringLiteral("Initiate Add To Call"), QStringLiteral("externalTab")}));
    // A missing number falls back to an empty string, which then fails the comparison with "600".
    EXPECT_EQ(QString::fromStdString(fresh.added.front().value("number", std::string())), QStringLiteral("600"));
    delete s;
  }
  // Enter has no guard.
  auto* s = sheet(dial::CallNavEnum::ADD_TO_CALL);
  s->numberController()->setText(QStringLiteral("600"));
  s->submit();
  // No time passes between the two submits, a gap that would have cost the action button its
  // second press.
  s->submit();
  advance(0);
  EXPECT_EQ(rig.added.size(), 2u);
}

TEST_F(AddToCall, TransferKeypadOpensTheDialogForTheLastCall) {
  auto named = kqtest::liveCall("named");
  // The sheet is given one call and the rig reports another as the last, so the comparison below
  // shows which of them the dialog received.
  rig.last = kqtest::liveCall("newest");
  auto* s = sheet(dial::CallNavEnum::TRANSFER_CALL, named);
  s->numberController()->setText(QStringLiteral("600"));
  s->pressAction();
  advance(0);
  ASSERT_NE(rig.modalData(), nullptr);
  EXPECT_EQ(rig.modalData()->call, rig.last);
  // These flags travel with the dialog's data: the first marks where it was opened from, and the
  // second tells the dialog to send the analytics report once a transfer is chosen.
  EXPECT_TRUE(rig.modalData()->fromKeypad);
  EXPECT_TRUE(rig.modalData()->reported);
  EXPECT_EQ(rig.panelDismissed, 1);
  EXPECT_TRUE(rig.tracked.empty());  // the dialog reports, not the sheet
  // Enter opens it too, and keeps the panel.
  s->submit();
  advance(0);
  EXPECT_EQ(rig.modals.size(), 2u);
  EXPECT_EQ(rig.panelDismissed, 1);
  // With no call left: no dialog, the sheet closes.
  rig.last = nullptr;
  // Moves past the 150 ms guard left by the first press. Without it the next press would be
  // dropped and the panel count would stay at 1.
  advance(200);
  s->pressAction();
  advance(0);
  EXPECT_EQ(rig.modals.size(), 2u);
  EXPECT_EQ(rig.panelDismissed, 2);
}

// The plus of a long press arrives after the 0 that the same press has already typed. Where the
// field holds just zeros, as with "0" and "00", the plus replaces them. After "120" it is appended
// and the digits stay. The "a" in the last row leaves no trace.
TEST_F(AddToCall, KeyHandling) {
  struct Row {
    const char* name;
    std::vector<std::pair<const char*, bool>> keys;
    const char* shown;
  };
  const std::vector<Row> rows = {
      {"long press 0 on an empty field", {{"0", false}, {"+", true}}, "+"},
      {"long press 0 after 12", {{"1", false}, {"2", false}, {"0", false}, {"+", true}}, "120+"},
      {"long press 0 after 00", {{"0", false}, {"0", false}, {"+", true}}, "+"},
      {"other keys are ignored", {{"a", false}, {"5", false}, {"#", false}, {"*", false}}, "5#*"},
  };
  auto* s = sheet(dial::CallNavEnum::TRANSFER_CALL);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // One sheet serves all the rows, so the digits of the row before have to go first.
    s->numberController()->clear();
    for (const auto& [k, longPress] : r.keys) s->onKey(QString::fromLatin1(k), longPress);
    // The expected text passes through a controller of the same type, so whatever formatting it
    // applies happens on both sides of the comparison.
    InputPhoneNumberController expected;
    expected.setText(QString::fromLatin1(r.shown));
    EXPECT_EQ(s->numberController()->text(), expected.text());
  }
}

TEST_F(AddToCall, OnlyTheAddToCallKeypadIsBoundToTheCall) {
  auto c = kqtest::liveCall("c");
  auto* add = sheet(dial::CallNavEnum::ADD_TO_CALL, c);
  auto* transfer = sheet(dial::CallNavEnum::TRANSFER_CALL, c);
  // Both sheets receive the same call, so the null on the transfer keypad comes from the mode and
  // not from a missing argument.
  EXPECT_EQ(add->keypad()->call(), c);
  EXPECT_EQ(transfer->keypad()->call(), nullptr);
  EXPECT_EQ(add->keypad()->key(QStringLiteral("5"))->size(), QSize(60, 60));
  EXPECT_EQ(add->actionButton()->accessibleName(), QStringLiteral("Add To call button"));
  EXPECT_EQ(transfer->actionButton()->accessibleName(), QStringLiteral("Transfer button"));
}

// ---- colleagues

TEST_F(AddToCall, ColleagueTabStates) {
  const auto ann = colleague("1", QStringLiteral("Ann"), QStringLiteral("Lee"));
  // One state of the list and what the tab makes of it. The message and the reset button are
  // checked for the empty view alone, so the other rows leave them blank.
  struct Row {
    const char* name;
    TeammateState state;
    bool filters;
    dial::ColleaguesAddOrTransferTab::Shown shown;
    QString message;
    bool reset;
  };
  using Sh = dial::ColleaguesAddOrTransferTab::Shown;
  // The two empty rows differ in the search text as well as in the filters. With "zed" the message
  // quotes it, and with an empty text it is the plain sentence. The reset button follows the
  // filters flag.
  const std::vector<Row> rows = {
      {"error", TeammateState::error(QStringLiteral("down")), false, Sh::Error, {}, false},
      {"loading", TeammateState::loading(), false, Sh::Spinner, {}, false},
      {"empty search", TeammateState::loaded({}, false, false, QStringLiteral("zed")), false, Sh::Empty,
       QStringLiteral("No colleagues found matching \"zed\""), false},
      {"empty, filtered", TeammateState::loaded({}, false, false, QString()), true, Sh::Empty,
       QStringLiteral("No colleagues found"), true},
      {"list", TeammateState::loaded({ann}, false, false, std::nullopt), false, Sh::List, {}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AddToCallRig fresh;
    fresh.colleagues.filters = r.filters;
    // Set before the tab is created, so that its first rendering already shows this state.
    fresh.colleagues.now = r.state;
    auto* tab = show(new dial::ColleaguesAddOrTransferTab(dial::CallNavEnum::ADD_TO_CALL, nullptr, &fresh.ports));
    EXPECT_EQ(tab->shown(), r.shown);
    if (r.shown == Sh::Empty) {
      ASSERT_NE(tab->emptyMessage(), nullptr);
      EXPECT_EQ(tab->emptyMessage()->text(), r.message);
      EXPECT_EQ(tab->resetButton()->isVisibleTo(tab), r.reset);
      // The tab has already asked for the list on creation, so the record is emptied to leave just
      // what the click sends.
      fresh.colleagues.sent.clear();
      if (r.reset) {
        tab->resetButton()->click();
        EXPECT_EQ(fresh.colleagues.names(), QStringList{QStringLiteral("LoadTeammates")});
      }
    }
    if (r.shown == Sh::Error) {
      fresh.colleagues.sent.clear();
      tab->retryButton()->click();
      EXPECT_EQ(fresh.colleagues.names(), QStringList{QStringLiteral("LoadTeammates")});
    }
    delete tab;
  }
  // The initial state asks for the list (once on creation, once while rendering it).
  AddToCallRig fresh;
  auto* tab = show(new dial::ColleaguesAddOrTransferTab(dial::CallNavEnum::ADD_TO_CALL, nullptr, &fresh.ports));
  // The initial state looks the same as loading, a spinner, but differs in that rendering it sends
  // a request.
  EXPECT_EQ(tab->shown(), Sh::Spinner);
  EXPECT_EQ(fresh.colleagues.names(), (QStringList{QStringLiteral("LoadTeammates"), QStringLiteral("LoadTeammates")}));
  delete tab;
}

// The order is by first name, then last name, ignoring case. A missing first name sorts ahead of
// the others, which puts 4 first. "Ann Young" and "ann Young" are equal and stay in the order
// given, 2 then 5. Of the two Bobs, Adams comes before Zed, so 3 precedes 1.
TEST_F(AddToCall, ColleaguesSortByFirstThenLastNameOnACopy) {
  const std::vector<entities::Teammate> list = {
      colleague("1", QStringLiteral("bob"), QStringLiteral("Zed")),
      colleague("2", QStringLiteral("Ann"), QStringLiteral("Young")),
      colleague("3", QStringLiteral("Bob"), QStringLiteral("Adams")),
      colleague("4", std::nullopt, QStringLiteral("Noname")),
      colleague("5", QStringLiteral("ann"), QStringLiteral("Young")),
  };
  QStringList ids;
  for (const auto& t : dial::sortedColleagues(list)) ids << t.id;
  EXPECT_EQ(ids, (QStringList{QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("3"),
                              QStringLiteral("1")}));
  // The first true brings the extra row at the end of the model: 5 colleagues and 1 spinner make
  // the 6 rows below.
  rig.colleagues.now = TeammateState::loaded(list, true, false, std::nullopt);
  auto* tab = show(new dial::ColleaguesAddOrTransferTab(dial::CallNavEnum::ADD_TO_CALL, nullptr, &rig.ports));
  EXPECT_EQ(rig.colleagues.now.teammates.front().id, QStringLiteral("1"));  // the holder's list unchanged
  EXPECT_EQ(tab->model()->rowCount(), 6);                                   // and the spinner row
  EXPECT_EQ(tab->model()->colleague(0)->id, QStringLiteral("4"));
  // Row 1 is colleague 2 after sorting. The role and the extension come from the helper's
  // defaults, as the list above gives neither.
  EXPECT_EQ(tab->model()->data(tab->model()->index(1), dial::ColleagueListModel::SubtitleRole).toString(),
            QStringLiteral("AGENT · 201"));
  // Initials are upper case whatever the name's own case. Without a first name there are none,
  // even though a last name is present.
  EXPECT_EQ(dial::colleagueInitials(list[0]), QStringLiteral("BZ"));
  EXPECT_EQ(dial::colleagueInitials(list[3]), QString());
}

// The time since the last accepted pick counts in whole seconds: 500 and 999 ms both make 0, so
// the second pick is dropped, while 1200 ms makes 1 and passes. An accepted pick adds the
// colleague and returns to the keypad, so both counts agree.
TEST_F(AddToCall, ColleaguePressGuardInWholeSeconds) {
  struct Row {
    int gapMs;
    size_t requests;
  };
  for (const Row& r : {Row{500, 1}, Row{999, 1}, Row{1200, 2}}) {
    SCOPED_TRACE(r.gapMs);
    AddToCallRig fresh;
    fresh.colleagues.now = TeammateState::loaded({colleague("1", QStringLiteral("Ann"), QStringLiteral("Lee"))}, false,
                                                 false, std::nullopt);
    auto* tab = show(new dial::ColleaguesAddOrTransferTab(dial::CallNavEnum::ADD_TO_CALL, nullptr, &fresh.ports));
    tab->pick(0);
    advance(r.gapMs);
    tab->pick(0);
    EXPECT_EQ(fresh.added.size(), r.requests);
    EXPECT_EQ(fresh.toKeypad, int(r.requests));
    delete tab;
  }
}

TEST_F(AddToCall, ColleagueWithoutExtensionCannotBePicked) {
  for (auto mode : {dial::CallNavEnum::ADD_TO_CALL, dial::CallNavEnum::TRANSFER_CALL}) {
    AddToCallRig fresh;
    // The explicit nullopt replaces the extension that the helper would otherwise fill in.
    fresh.colleagues.now = TeammateState::loaded({colleague("1", QStringLiteral("Ann"), QStringLiteral("Lee"), std::nullopt)},
                                                 false, false, std::nullopt);
    auto* tab = show(new dial::ColleaguesAddOrTransferTab(mode, kqtest::liveCall("c"), &fresh.ports));
    EXPECT_FALSE(tab->model()->data(tab->model()->index(0), dial::ColleagueListModel::HasActionRole).toBool());
    // Calls pick() directly, as if the row had been pressed in spite of having no action. The
    // refusal has to come before the request, the dialog and the report, in both modes.
    tab->pick(0);
    EXPECT_TRUE(fresh.added.empty());
    EXPECT_TRUE(fresh.modals.empty());
    EXPECT_TRUE(fresh.tracked.empty());
    delete tab;
  }
}

TEST_F(AddToCall, PagingPast80PercentEachTime) {
  std::vector<entities::Teammate> many;
  // The number is padded to two digits so that sorting by name keeps the numeric order; unpadded,
  // N10 would come before N2.
  for (int i = 0; i < 60; ++i) many.push_back(colleague("x", QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("L")));
  rig.colleagues.now = TeammateState::loaded(many, true, false, std::nullopt);
  auto* tab = show(new dial::ColleaguesAddOrTransferTab(dial::CallNavEnum::ADD_TO_CALL, nullptr, &rig.ports));
  QScrollBar* bar = tab->list()->verticalScrollBar();
  // With no range to scroll, 79% and 80% would both be 0 and the test would show nothing.
  ASSERT_GT(bar->maximum(), 0);
  rig.colleagues.sent.clear();
  // Rounded down here and up below, so the two positions fall on either side of the limit. With a
  // maximum of 1001 they are 790 and 801.
  bar->setValue(int(bar->maximum() * 0.79));
  EXPECT_TRUE(rig.colleagues.sent.empty());
  bar->setValue(int(std::ceil(bar->maximum() * 0.8)));
  bar->setValue(0);
  bar->setValue(bar->maximum());
  // Two requests for two moves past the limit, although the list did not change in between. The
  // return to 0 sends nothing.
  EXPECT_EQ(rig.colleagues.names(), (QStringList{QStringLiteral("LoadMoreTeammates"), QStringLiteral("LoadMoreTeammates")}));
}

// ---- the dialog's openers

TEST_F(AddToCall, TransferDialogOpenersAndTheirReports) {
  const auto ann = colleague("1", QStringLiteral("Ann"), QStringLiteral("Lee"));
  // A different call from the rig's last one, so that each row can tell which of the two reached
  // the dialog.
  const auto sheetCall = kqtest::liveCall("sheet");
  struct Row {
    const char* name;
    int opener;  // 0 colleague, 1 contact, 2 keypad
    bool searching;
    bool lastCall;  // the dialog's call is the call list's last one
    QString pageSource;  // empty: nothing reported
  };
  // A colleague is transferred on the sheet's own call, while a contact and a typed number use the
  // last call of the list. Contacts are the one opener that leaves no report, and for colleagues
  // the source depends on whether a search is active.
  const std::vector<Row> rows = {
      {"colleague, searched", 0, true, false, QStringLiteral("colleaguesTabSearch")},
      {"colleague", 0, false, false, QStringLiteral("colleaguesTab")},
      {"contact", 1, false, true, QString()},
      {"keypad", 2, false, true, QStringLiteral("externalTab")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AddToCallRig fresh;
    fresh.last = kqtest::liveCall("last");
    fresh.colleagues.searching = r.searching;
    fresh.colleagues.now = TeammateState::loaded({ann}, false, false, std::nullopt);
    if (r.opener == 0) {
      auto* tab = show(new dial::ColleaguesAddOrTransferTab(dial::CallNavEnum::TRANSFER_CALL, sheetCall, &fresh.ports));
      tab->pick(0);
      delete tab;
    } else if (r.opener == 1) {
      auto* tab = show(new dial::ContactsAddOrTransferTab(dial::CallNavEnum::TRANSFER_CALL, sheetCall, &fresh.ports));
      // The contacts come through a stream and are published after the tab exists, so there is a
      // row 0 to pick.
      fresh.contacts.publish({contact("k1", QStringLiteral("Echo"), QStringLiteral("test"), {QStringLiteral("600")})});
      tab->pick(0);
      delete tab;
    } else {
      auto* s = new dial::TransferCallBottomSheet(sheetCall, &fresh.ports);
      show(s);
      s->numberController()->setText(QStringLiteral("600"));
      s->pressAction();
      advance(0);
      delete s;
    }
    // The opener is already deleted at this point; the data is read from the rig's record of what
    // was handed over.
    const dial::TransferCallDialogData* d = fresh.modalData();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->call, r.lastCall ? fresh.last : sheetCall);
    EXPECT_EQ(d->reported, !r.pageSource.isEmpty());
    // The rig keeps the data without opening a dialog, so the dialog is built here from exactly
    // what the opener passed.
    dial::TransferCallModalDialog dialog(*d, &fresh.ports);
    dialog.blind();
    ASSERT_EQ(fresh.blind.size(), 1u);
    EXPECT_EQ(fresh.blind.front().first, d->call);
    EXPECT_EQ(fresh.modalDismissed, 1);
    if (r.pageSource.isEmpty()) {
      EXPECT_TRUE(fresh.tracked.empty());
    } else {
      ASSERT_EQ(fresh.tracked.size(), 1u);
      EXPECT_EQ(fresh.tracked.front(), (std::pair{QStringLiteral("Initiate Transfer Call"), r.pageSource}));
    }
  }
}

TEST_F(AddToCall, TransferDialogQuestionAndCancel) {
  // A participant made from a bare number has no name, so the question falls back to "Ext:" and
  // the number.
  Json typed = models::Participant::makeCallParticipant(Json{{"number", "600"}});
  dial::TransferCallModalDialog byNumber({kqtest::liveCall("c"), typed, false, true, true}, &rig.ports);
  EXPECT_EQ(byNumber.question()->text(), QStringLiteral("How would you like to transfer this call to Ext: 600"));
  const Json ann = models::Participant::makeCallParticipant(colleague("1", QStringLiteral("Ann"), QStringLiteral("Lee")));
  dial::TransferCallModalDialog named({kqtest::liveCall("c"), ann, false, true, false}, &rig.ports);
  EXPECT_EQ(named.question()->text(), QStringLiteral("How would you like to transfer this call to Ann Lee"));
  // Cancelling closes the dialog and does nothing else: neither kind of transfer starts and no
  // report goes out.
  named.cancel();
  EXPECT_TRUE(rig.blind.empty());
  EXPECT_TRUE(rig.attended.empty());
  EXPECT_TRUE(rig.tracked.empty());
  EXPECT_EQ(rig.modalDismissed, 1);
  named.attended();
  EXPECT_EQ(rig.attended.size(), 1u);
}

// ---- contacts

TEST_F(AddToCall, ContactTabStates) {
  using Sh = dial::ContactsAddOrTransferTab::Shown;
  const contacts::ContactList one = {contact("k1", QStringLiteral("Echo"), QStringLiteral("test"), {QStringLiteral("600")})};
  struct Row {
    const char* name;
    int stream;  // 0 nothing yet, 1 error, 2 the list, 3 an empty list
    bool loading;
    bool filters;
    Sh shown;
  };
  // The loading flag wins over a list that has already arrived, empty or not, and gives the
  // spinner. Filters do not change which view is shown, just whether the empty one offers a reset.
  const std::vector<Row> rows = {
      {"nothing yet", 0, false, false, Sh::Spinner},
      {"error", 1, false, false, Sh::Error},
      {"list while loading", 2, true, false, Sh::Spinner},
      {"list", 2, false, false, Sh::List},
      {"empty while loading", 3, true, false, Sh::Spinner},
      {"empty", 3, false, false, Sh::Empty},
      {"empty with filters", 3, false, true, Sh::Empty},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AddToCallRig fresh;
    fresh.contacts.loading = r.loading;
    fresh.contacts.filters = r.filters;
    auto* tab = show(new dial::ContactsAddOrTransferTab(dial::CallNavEnum::ADD_TO_CALL, nullptr, &fresh.ports));
    if (r.stream == 1) fresh.contacts.fail(QStringLiteral("no network"));
    if (r.stream == 2) fresh.contacts.publish(one);
    if (r.stream == 3) fresh.contacts.publish({});
    EXPECT_EQ(tab->shown(), r.shown);
    if (r.shown == Sh::Error) {
      EXPECT_EQ(tab->errorText()->text(), QStringLiteral("Error: no network"));
    }
    if (r.shown == Sh::Empty) {
      EXPECT_EQ(tab->resetButton()->isVisibleTo(tab), r.filters);
      if (r.filters) {
        tab->resetButton()->click();
        // The record was not cleared before the click, so this also shows that the contact tab
        // sends nothing on creation, unlike the colleague tab. The first load comes from the
        // sheet.
        EXPECT_EQ(fresh.contacts.sent, QStringList{QStringLiteral("LoadEvent")});
      }
    }
    if (r.loading) {
      // No list is published again here; the tab has to keep the earlier one and render it when
      // the flag drops.
      fresh.contacts.setLoading(false);
      EXPECT_NE(tab->shown(), Sh::Spinner);  // the flag's end shows the list held
    }
    delete tab;
  }
}

TEST_F(AddToCall, ContactRowsAndPicks) {
  auto* tab = show(new dial::ContactsAddOrTransferTab(dial::CallNavEnum::ADD_TO_CALL, nullptr, &rig.ports));
  // The stray blanks around the names check the trimming: the row reads "echo test" and its
  // initials are ET. The second contact has no number.
  rig.contacts.publish({contact("k1", QStringLiteral(" echo"), QStringLiteral("test "), {QStringLiteral("+12125550177")}),
                        contact("k2", QStringLiteral("No"), QStringLiteral("Number"), {})});
  auto* m = tab->model();
  EXPECT_EQ(m->data(m->index(0), dial::ContactListModel::InitialsRole).toString(), QStringLiteral("ET"));
  EXPECT_EQ(m->data(m->index(0), dial::ContactListModel::NameRole).toString(), QStringLiteral("echo test"));
  EXPECT_EQ(m->data(m->index(0), Qt::AccessibleTextRole).toString(), QStringLiteral("Contact list item k1"));
  EXPECT_FALSE(m->data(m->index(0), dial::ContactListModel::NumberRole).toString().isEmpty());
  EXPECT_TRUE(m->data(m->index(1), dial::ContactListModel::NumberRole).toString().isEmpty());
  // A contact without a number is refused, so the count below starts from the next pick.
  tab->pick(1);
  EXPECT_TRUE(rig.added.empty());
  tab->pick(0);
  ASSERT_EQ(rig.added.size(), 1u);
  EXPECT_EQ(rig.toKeypad, 1);
  EXPECT_TRUE(rig.tracked.empty());  // no analytics for contacts
  tab->pick(0);
  EXPECT_EQ(rig.added.size(), 2u);  // and no press guard
}

// The rig's last call is left unset. The tab was given a call of its own but does not fall back on
// it: no dialog opens and the panel closes.
TEST_F(AddToCall, ContactTransferWithNoCallLeftClosesTheSheet) {
  auto* tab = show(new dial::ContactsAddOrTransferTab(dial::CallNavEnum::TRANSFER_CALL, kqtest::liveCall("c"), &rig.ports));
  rig.contacts.publish({contact("k1", QStringLiteral("Echo"), QStringLiteral("test"), {QStringLiteral("600")})});
  tab->pick(0);
  EXPECT_TRUE(rig.modals.empty());
  EXPECT_EQ(rig.panelDismissed, 1);
}

}  // namespace

namespace {

TEST_F(AddToCall, ButtonPanelRunsItsOwnersActions) {
  int applied = 0, cancelled = 0;
  auto* panel = show(new ButtonPanel([&] { ++applied; }, [&] { ++cancelled; }));
  panel->applyButton()->click();
  EXPECT_EQ(std::pair(applied, cancelled), std::pair(1, 0));
  panel->cancelButton()->click();
  EXPECT_EQ(std::pair(applied, cancelled), std::pair(1, 1));
  // Centred, 20 apart.
  EXPECT_EQ(panel->cancelButton()->geometry().left() - panel->applyButton()->geometry().right() - 1, 20);
  // The middle between the outer edges of the two buttons is compared with the middle of the
  // panel. The tolerance of 2 absorbs rounding and right(), which in Qt is one less than left plus
  // width.
  EXPECT_NEAR((panel->applyButton()->geometry().left() + panel->cancelButton()->geometry().right()) / 2.0,
              panel->width() / 2.0, 2);
}

}  // namespace
