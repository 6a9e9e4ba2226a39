// The CALLS page and its history tab, offscreen over the history state holder on
// in-memory repositories and the virtual clock: the tabs a role gets and the first
// one, tab analytics and dots, the row texts, day headers, the debounced search and
// paging, the waiting, error and empty views, call-backs and the row menus.

#include "../history_fakes.h"

#include "bloc/app_bloc.h"
#include "core/time/virtual_clock.h"
#include "features/calls/call_activity/presentation/blocs/call_activity/call_activity_bloc.h"
#include "features/calls/call_activity/presentation/blocs/call_filter/call_filter_bloc.h"
#include "features/calls/call_activity/presentation/blocs/call_type/call_type_bloc.h"
#include "features/calls/call_activity/presentation/blocs/popup_menu/popup_menu_bloc.h"
#include "features/calls/call_activity/presentation/blocs/queue_call_filter/queue_call_filter_bloc.h"
#include "features/calls/call_activity/presentation/pages/calls_page.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/call_activity_tab.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/call_row_texts.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/history_list_model.h"
#include "features/dial/presentation/widgets/dial_ports.h"
#include "loggers/log_output.h"
#include "widgets/labels.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QToolTip>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <cmath>
#include <gtest/gtest.h>

using namespace call_activity;
using namespace call_activity::testing;

namespace {

// Builds the page over a real history state holder fed by in-memory worlds, then drives it through
// tab changes, typed searches, scrolls, row buttons and menus. What the page sends out lands in
// ports that just record, so the tests compare lists of strings and JSON. Time is the fixture's
// virtual clock: settle() runs pending work at the current moment, and advance() moves the clock
// first, which lets debounces and repeat guards be checked to the millisecond. Data meant for the
// first load goes into the world before page() is called, because page() also lets that load
// finish.
entities::Call callAt(const QString& id, const core::DateTime& at, const QString& status = QStringLiteral("COMPLETED"),
                      const QString& direction = QStringLiteral("INBOUND")) {
  entities::Call c = call(id, status, direction, QStringLiteral("Ada Lovelace"), QStringLiteral("+15550100001"));
  c.createdAt = at;
  return c;
}

// Both requests write into one list, so a test sees which was made and in what order. A single
// showMyCalls() leaves two entries, which is why the expected list for "my calls" has two names.
struct RecordingLiveFeed final : LiveFeedTabSource {
  bool deskPhone = false;
  QStringList sent;
  bool isDeskPhoneCallOngoing() const override { return deskPhone; }
  void fetchLiveFeed() override { sent << "FetchLiveFeed"; }
  void showMyCalls() override { sent << "OnMyCallsLiveFeedFilterEvent" << "MyCallsFilterLiveFeed"; }
  int pagesMade = 0;
  QWidget* page(QWidget* parent) override {
    ++pagesMade;
    // The parent passed in owns the widget, and the object name is what the lazy-page test finds
    // it by.
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("liveFeedPage"));
    return w;
  }
};

// The prefix tells which of the two ways the thread was opened. A contact without numbers records
// an empty text after its id, because value(0) does not fail on an empty list.
struct RecordingSms final : SmsThreadOpener {
  QStringList opened;
  void withNumber(const QString& n) override { opened << "number:" + n; }
  void withContact(const entities::Contact& c) override { opened << "contact:" + c.id + ":" + c.phoneNumbers.value(0); }
};

struct RecordingContactForm final : dial::ContactFormOpener {
  QStringList opened;
  // Never suspends and hands back a contact that is present but default, so a caller awaiting the
  // form goes on at once. The number is taken by value, so the coroutine holds its own copy.
  QCoro::Task<std::optional<entities::Contact>> open(QString number) override {
    opened << number;
    co_return entities::Contact{};
  }
};

// Members are built top down and destroyed bottom up, and the order matters: the clock outlives
// its scoped installation, the log lines outlive the sink that writes to them, and the history
// goes before the filter and the worlds it was built on.
class CallsPageTest : public ::testing::Test {
 protected:
  // It is 14:00 local time on 5 March 2025 for the whole fixture, so calls of that date come under
  // "Today".
  core::time::VirtualClock clock{core::DateTime::local(2025, 3, 5, 14).microsecondsSinceEpoch()};
  core::time::ScopedClock scoped{clock};
  std::shared_ptr<CallWorld> world = std::make_shared<CallWorld>();
  std::shared_ptr<QueueWorld> queues = std::make_shared<QueueWorld>();
  CallFilterBloc filter{[](const QString&) {}};
  std::unique_ptr<CallActivityBloc> history;
  QStringList lines;
  // Console log lines are collected here; the search tests read them to learn which query was sent
  // on and when.
  loggers::ScopedConsoleSink sink{[this](const QString& l) { lines << l; }};
  RecordingLiveFeed liveFeed;
  RecordingSms sms;
  RecordingContactForm form;
  std::vector<Json> calls;
  QStringList tracked, screens, copied, keypad, details, modals;
  bool admin = false;
  // Three cases: no value means no call, false a call that is still ringing, true a confirmed one.
  std::optional<bool> confirmed;
  bool activeCalls = false;

  // Kept apart from page() so that a test can have the state holder before any page exists. It
  // takes the filter by pointer, the same one the page is given.
  void makeHistory() { history = historyOver(world, queues, &filter); }
  // The callbacks capture the fixture and read admin, confirmed and activeCalls when they are
  // called, so a test can change a flag and build the next page without new ports. They must not
  // be called after the fixture is gone.
  CallsPagePorts ports() {
    CallsPagePorts p;
    p.rows.makeCall = [this](const Json& j) { calls.push_back(j); };
    p.rows.navigateToKeypad = [this] { keypad << "keypad"; };
    p.rows.openCallDetails = [this](const Json& j) { details << QString::fromStdString(j.dump()); };
    p.rows.copyToClipboard = [this](const QString& t) { copied << t; };
    p.rows.track = [this](const QString& e, const Json& props) {
      // An event with a page source is recorded as "event|source", and one without as the bare
      // event name.
      tracked << (props.contains("pageSource") ? e + "|" + core::qstr(props["pageSource"]) : e);
    };
    p.rows.smsEnabled = [] { return true; };
    p.rows.allowNewEntityForUnknownNumber = [] { return true; };
    // Goes into the same list as the opened call details, with a "default:" prefix to tell them
    // apart.
    p.rows.selectDefaultContact = [this](const QString& n, const QString& id) { details << "default:" + n + ":" + id; };
    p.rows.showModal = [this](core::navigation::ViewRef) { modals << "show"; };
    p.rows.dismissModal = [this] { modals << "dismiss"; };
    // A new holder is made for each request, but all of them work on the shared world, so lookups
    // still add up in its counter.
    p.rows.popupMenuBloc = [this] { return std::make_shared<PopupMenuBloc>(std::make_shared<FakeCallRepository>(world)); };
    p.rows.sms = &sms;
    p.rows.contactForm = &form;
    p.isAdminOrSupervisor = [this] { return admin; };
    p.currentCallConfirmed = [this] { return confirmed; };
    p.hasActiveCalls = [this] { return activeCalls; };
    p.screen = [this](const QString& s) { screens << s; };
    p.liveFeed = &liveFeed;
    return p;
  }
  // The history is made on the first call and then kept, so two pages in one test share it and the
  // world's request counts carry on from page to page. The page holds raw pointers to the history
  // and the filter and therefore has to go before the fixture does, as a local unique_ptr does.
  std::unique_ptr<CallsPage> page(int selectedTab = 0) {
    if (!history) makeHistory();
    auto p = std::make_unique<CallsPage>(selectedTab, CallsPage::Holders{history.get(), &filter, nullptr}, ports());
    p->resize(400, 650);
    settle();
    return p;
  }
  void settle() {
    // An event can queue work on the clock and the clock's work can post events, so the two are
    // run in turn. The fixed number of rounds ends the loop even if something keeps posting again.
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents();
      clock.flush();
    }
  }
  // Moving the clock alone is not enough: what became due may still have to pass through the event
  // loop, so the page is settled before the test looks.
  void advance(std::chrono::milliseconds d) {
    clock.advance(d);
    settle();
  }
};

TEST_F(CallsPageTest, TabsAndTheFirstTabFollowTheRoleAndTheCallGoingOn) {
  struct Row {
    const char* name;
    bool admin;
    std::optional<bool> sipConfirmed;
    bool deskPhone;
    // This is the index asked for, while "first" below is the one the page must really open on.
    int selectedTab;
    int tabs;
    int first;
    QStringList liveFeed;
  };
  const QStringList fetch{"FetchLiveFeed"};
  const QStringList mine{"OnMyCallsLiveFeedFilterEvent", "MyCallsFilterLiveFeed"};
  // An index means different tabs for different roles: an agent has history at 0 and voicemails at
  // 1, an admin has the live feed at 0, history at 1 and voicemails at 2. An admin asking for 0
  // without a call still lands on 1, and one on a confirmed call lands on 0 even when asking for
  // 2. A call that is just ringing does not count, even with a desk-phone call beside it.
  const Row rows[] = {
      {"agent", false, std::nullopt, false, 0, 2, 0, {}},
      {"agent asks VOICEMAILS", false, std::nullopt, false, 1, 2, 1, {}},
      {"agent with an out-of-range tab", false, std::nullopt, false, 2, 2, 0, {}},
      {"agent with a negative tab", false, std::nullopt, false, -1, 2, 0, {}},
      {"admin", true, std::nullopt, false, 0, 3, 1, fetch},
      {"admin asks VOICEMAILS", true, std::nullopt, false, 2, 3, 2, fetch},
      {"admin on a confirmed call", true, true, false, 2, 3, 0, mine},
      {"admin with a ringing call and a desk-phone call", true, false, true, 0, 3, 1, fetch},
      {"admin on a desk-phone call", true, std::nullopt, true, 0, 3, 0, mine},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The flags are set and the records cleared before the page is built, because the first tab
    // and the live feed request are decided while it opens.
    admin = r.admin;
    confirmed = r.sipConfirmed;
    liveFeed.deskPhone = r.deskPhone;
    liveFeed.sent.clear();
    screens.clear();
    auto p = page(r.selectedTab);
    EXPECT_EQ(p->tabBar()->count(), r.tabs);
    EXPECT_EQ(p->tabBar()->currentIndex(), r.first);
    EXPECT_EQ(liveFeed.sent, r.liveFeed);
    EXPECT_TRUE(screens.isEmpty()) << "the first tab is not a change";
  }
  // Parsing turns text that is no number, or a negative one, into 0, but does not check the upper
  // end. "2" comes back as 2, and the page itself falls back to 0 when it has just two tabs, as in
  // the out-of-range row above.
  EXPECT_EQ(CallsPage::parseSelectedTab(QString()), 0);
  EXPECT_EQ(CallsPage::parseSelectedTab(QStringLiteral("abc")), 0);
  EXPECT_EQ(CallsPage::parseSelectedTab(QStringLiteral("2")), 2);
  EXPECT_EQ(CallsPage::parseSelectedTab(QStringLiteral("-1")), 0);
}

TEST_F(CallsPageTest, EachTabChangeReportsItsScreen) {
  struct Row {
    int tabs;
    int index;
    const char* screen;
  };
  // The name depends on the tab count as well as the index: 1 is "HistoryAllTab" with three tabs
  // but "Voicemail" with two. An index outside the tabs, such as 5 or -1, gives "Live Feed".
  for (const Row& r : {Row{3, 0, "Live Feed"}, Row{3, 1, "HistoryAllTab"}, Row{3, 2, "Voicemail"}, Row{2, 0, "HistoryAllTab"},
                       Row{2, 1, "Voicemail"}, Row{2, 5, "Live Feed"}, Row{3, -1, "Live Feed"}})
    EXPECT_EQ(CallsPage::tabScreenName(r.tabs, r.index), r.screen) << r.tabs << " " << r.index;
  admin = true;
  // An admin without a call opens on index 1, so both moves below are real changes. Opening itself
  // adds no screen, which is why exactly two are expected.
  auto p = page();
  p->tabBar()->setCurrentIndex(0);
  p->tabBar()->setCurrentIndex(2);
  EXPECT_EQ(screens, (QStringList{"Live Feed", "Voicemail"}));
}

TEST_F(CallsPageTest, TheLiveFeedPageIsMadeOnceWhenItsTabIsFirstShown) {
  admin = true;
  // This admin has no call going on, so the page opens on index 1 and the live feed page is not
  // needed yet.
  auto opened = page();
  EXPECT_EQ(liveFeed.pagesMade, 0) << "opened on CALL ACTIVITY";
  opened->tabBar()->setCurrentIndex(0);
  ASSERT_EQ(liveFeed.pagesMade, 1);
  auto* live = opened->findChild<QWidget*>(QStringLiteral("liveFeedPage"));
  ASSERT_TRUE(live);
  opened->show();
  settle();
  EXPECT_TRUE(live->isVisible());
  // Going away and back must show the widget already made, so the count stays at 1 and the same
  // pointer becomes visible again.
  opened->tabBar()->setCurrentIndex(1);
  opened->tabBar()->setCurrentIndex(0);
  EXPECT_EQ(liveFeed.pagesMade, 1);
  EXPECT_TRUE(live->isVisible());
  // Opened on it (a call going on), it is there at once.
  confirmed = true;
  auto onCall = page();
  // The second page needs a live feed page of its own, so the total rises from 1 to 2 while the
  // first page is still alive.
  EXPECT_EQ(liveFeed.pagesMade, 2);
  EXPECT_EQ(onCall->tabBar()->currentIndex(), 0);
}

TEST_F(CallsPageTest, TheActivityViewAsksForTheHistoryUnlessACallIsGoingOn) {
  auto p = page();
  EXPECT_EQ(world->windowPagesAsked, 1);
  // Leaving and coming back makes the view again: an empty search, and a new load.
  p->callActivityTab()->searchField()->setText("ada");
  // The tab is left before the 400 ms search delay has passed, so "ada" is still waiting at this
  // moment. The full second passed further down would be long enough for it to go out if it had
  // survived.
  p->tabBar()->setCurrentIndex(1);
  p->tabBar()->setCurrentIndex(0);
  settle();
  EXPECT_EQ(world->windowPagesAsked, 2);
  EXPECT_TRUE(p->callActivityTab()->searchField()->text().isEmpty());
  advance(std::chrono::seconds(1));
  EXPECT_FALSE(lines.contains("CallActivityBloc: Calls Search query: ada")) << "a search typed before leaving is dropped";

  confirmed = false;
  activeCalls = true;
  // This page shares the history that was loaded above, so there are calls to show without asking
  // again and the count stays at 2.
  auto during = page();
  EXPECT_EQ(world->windowPagesAsked, 2) << "during a call the tab shows what is held";
}

// Each keystroke restarts the delay. " Ad" at 0 ms would go out at 400, but the text set at 200 ms
// moves that to 600, so nothing may be logged at 599 and the trimmed "Ada" follows at 600.
TEST_F(CallsPageTest, SearchesSettleAfter400MsTrimmedAndReported) {
  auto p = page();
  QLineEdit* field = p->callActivityTab()->searchField();
  field->setText(" Ad");
  advance(std::chrono::milliseconds(200));
  field->setText("  Ada  ");
  advance(std::chrono::milliseconds(399));
  EXPECT_FALSE(lines.contains("CallActivityBloc: Calls Search query: Ada"));
  advance(std::chrono::milliseconds(1));
  EXPECT_EQ(lines.count("CallActivityBloc: Calls Search query: Ada"), 1);
  // Counts every calls query so far, which shows that the earlier " Ad" was dropped and not just
  // delayed.
  EXPECT_EQ(lines.filter("Calls Search query:").size(), 1);
  EXPECT_EQ(tracked, QStringList{"Search Call|callActivityTab"});
  // An empty field is a query too: it waits the same 400 ms and then goes out with empty text,
  // which ends the search.
  field->clear();
  advance(std::chrono::milliseconds(400));
  EXPECT_TRUE(lines.contains("CallActivityBloc: Calls Search query: "));

  // Characters that mean something elsewhere are taken literally.
  const QString odd = QStringLiteral("50% 'o\"k' .*[a-z]+ \U0001F600") + QString(1000, u'x');
  // The log line is compared whole, so escaping, placeholder replacement or cutting the long tail
  // of x's would make the check fail.
  field->setText(odd);
  advance(std::chrono::milliseconds(400));
  EXPECT_TRUE(lines.contains("CallActivityBloc: Calls Search query: " + odd.trimmed()));

  tracked.clear();
  p->callActivityTab()->queueToggle()->setProperty("x", 1);
  p->callTypeBloc()->add(OnQueueCallSelectedEvent{});
  settle();
  // The queue list has its own field, query and event name, but it shares the delay, the trimming
  // and the page source with the calls search.
  p->callActivityTab()->queueSearchField()->setText(" Sales ");
  advance(std::chrono::milliseconds(400));
  EXPECT_TRUE(lines.contains("CallActivityBloc: QueueCalls Search query: Sales"));
  EXPECT_EQ(tracked, QStringList{"Search Queue Call|callActivityTab"});
}

TEST_F(CallsPageTest, ListsShowWaitingErrorEmptyAndDayHeaders) {
  makeHistory();
  // Nothing pushed yet: the lists wait.
  {
    CallTypeBloc type;
    // The tab is built without a page so that it can be looked at before any event has run; page()
    // would already have settled it. The type holder is declared first because the tab points to
    // it and must be destroyed before it.
    CallActivityTab tab({history.get(), &filter, &type, nullptr}, ports());
    EXPECT_EQ(tab.callsView()->view(), HistoryListPane::View::waiting);
    tab.callsView()->showError("offline");
    EXPECT_EQ(tab.callsView()->shownText(), "Error: offline");
    settle();
    // Once the empty world has answered, the list that arrives replaces the error, so an error
    // does not stay on screen after a successful load.
    EXPECT_EQ(tab.callsView()->view(), HistoryListPane::View::empty);
    EXPECT_EQ(tab.callsView()->shownText(), QStringLiteral("You don\u2019t have any calls"));
    EXPECT_EQ(tab.queueCallsView()->shownText(), QStringLiteral("You don\u2019t have any\r\n queue calls"));
  }
  // 23:50 and 00:10 fall under two headers; today's calls under "Today"; no time: last, no header.
  entities::Call undated = call("undated");
  // The calls are stored out of order on purpose, so the order of the rows has to come from their
  // times. Within a day and between days the newest comes first.
  world->stored = {callAt("late", core::DateTime::local(2025, 3, 3, 23, 50)), undated,
                   callAt("today1", core::DateTime::local(2025, 3, 5, 9)),
                   callAt("early", core::DateTime::local(2025, 3, 4, 0, 10)),
                   callAt("today2", core::DateTime::local(2025, 3, 5, 13))};
  // The first stored call is "late". It gets a duration that is not a number and an unknown
  // direction, to be checked on its row below.
  world->stored[0].duration = entities::Number(std::nan(""));
  world->stored[0].direction = QStringLiteral("SIDEWAYS");
  auto p = page();
  HistoryListModel* m = p->callActivityTab()->callsView()->model();
  QStringList rowsShown;
  ASSERT_TRUE(history->latestCalls()) << lines.join("\n").toStdString();
  // Checks the calls before the rows: five calls with three day headers make the eight rows
  // expected next.
  EXPECT_EQ(history->latestCalls()->size(), 5u);
  for (int i = 0; i < m->rowCount(); ++i)
    rowsShown << (m->kindAt(i) == HistoryListModel::Kind::header ? "#" + m->headerAt(i) : m->callAt(i).callId);
  EXPECT_EQ(rowsShown, (QStringList{"#Today", "today2", "today1", "#March 04", "early", "#March 03", "late", "undated"}));
  // Row 6 is "late", after three headers and the three newer calls. A duration that is not a
  // number reads as zero, and a direction other than INBOUND gets the outgoing icon.
  EXPECT_EQ(rows::durationText(m->callAt(6)), "Duration 00:00");
  EXPECT_EQ(rows::directionIcon(m->callAt(6)).accessibleName, "icOutgoingCall");
}

TEST_F(CallsPageTest, MorePagesAreAppendedAndOneLoadMoreFollowsAFling) {
  // The calls are one minute apart from 13:00 down to 12:31, so all 30 share the "Today" header
  // and fill more than the height of the window.
  for (int i = 0; i < 30; ++i)
    world->stored.push_back(callAt(QStringLiteral("s%1").arg(i), core::DateTime::local(2025, 3, 5, 13).subtract(std::chrono::minutes(i))));
  world->pages[2] = {callAt("older", core::DateTime::local(2025, 2, 1, 10))};
  auto p = page();
  // The list must be shown and laid out before its scroll bar has a range; hidden, there would be
  // nothing to scroll.
  p->show();
  settle();
  HistoryListPane* pane = p->callActivityTab()->callsView();
  // Counts are taken after the first load, because that load may itself reset the model and ask
  // for pages.
  const int resets = pane->model()->resets();
  QScrollBar* bar = pane->list()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  const auto asked = world->pagesAsked.size();
  // Three positions near the end, 100 ms apart, stand for one fling. The request waits for the
  // scrolling to pause: 300 ms after the first move nothing has been asked, and 400 ms later there
  // is exactly one request, for page 2.
  for (int v : {int(bar->maximum() * 0.72), int(bar->maximum() * 0.8), bar->maximum()}) {
    bar->setValue(v);
    advance(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(world->pagesAsked.size(), asked);
  advance(std::chrono::milliseconds(400));
  ASSERT_EQ(world->pagesAsked.size(), asked + 1);
  EXPECT_EQ(world->pagesAsked.back(), 2);
  // A reset would make the view lay out all its rows again under the user's hand, so an older page
  // has to arrive as inserted rows.
  EXPECT_EQ(pane->model()->resets(), resets) << "an older page is appended";
  EXPECT_GE(pane->model()->appends(), 1);
  EXPECT_EQ(pane->model()->callAt(pane->model()->rowCount() - 1).callId, "older");
}

// The state holder publishes growing prefixes of one list: the rows must come out as a
// model fed the whole list at once would make them, whatever order the new calls have.
TEST_F(CallsPageTest, AGrowingListIsAppendedInOrderAndTheSameListAgainChangesNothing) {
  // Flattens the model into one list, with "#" before a day header so that it cannot be taken for
  // a call id.
  auto rowsOf = [](const HistoryListModel& m) {
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
      out << (m.kindAt(i) == HistoryListModel::Kind::header ? "#" + m.headerAt(i) : m.callAt(i).callId);
    return out;
  };
  // The reference to compare with: a new model given all the calls at once. However the tested
  // model got there, by appending or by a reset, its rows must equal these.
  auto rebuilt = [&rowsOf](const std::vector<entities::Call>& all) {
    HistoryListModel fresh;
    fresh.setCalls(ListSnapshot<entities::Call>(all));
    return rowsOf(fresh);
  };
  auto buffer = std::make_shared<std::vector<entities::Call>>();
  // A snapshot is the shared buffer plus the number of calls that count, so the buffer can grow
  // between two setCalls() and the new snapshot is a longer prefix of the same list.
  auto shown = [&buffer] { return ListSnapshot<entities::Call>(buffer, buffer->size()); };
  HistoryListModel m;
  int inserted = 0, reset = 0;
  QObject::connect(&m, &QAbstractItemModel::rowsInserted, [&inserted] { ++inserted; });
  QObject::connect(&m, &QAbstractItemModel::modelReset, [&reset] { ++reset; });

  *buffer = {callAt("a", core::DateTime::local(2025, 3, 5, 13)), callAt("b", core::DateTime::local(2025, 3, 5, 9))};
  m.setCalls(shown());
  EXPECT_EQ(rowsOf(m), (QStringList{"#Today", "a", "b"}));

  struct Step {
    const char* what;
    std::vector<entities::Call> added;
    int inserts;  // rows inserted at the end, not the whole list laid out again
    int resets;
  };
  // The counts are signals, not rows: "c" and "d" bring three rows with the header "March 04", yet
  // arrive in one insertion. "e" at 14:00 belongs above "a" at 13:00, so the end is the wrong
  // place and the model resets. "f" is the oldest dated call, but it must still come before
  // "undated", which again rules out appending.
  const std::vector<Step> steps{
      {"older calls, one on the same day, one on the day before", {callAt("c", core::DateTime::local(2025, 3, 5, 8)),
                                                                   callAt("d", core::DateTime::local(2025, 3, 4, 23))}, 1, 0},
      {"the same list again", {}, 0, 0},
      {"a call without a time", {call("undated")}, 1, 0},
      {"a call newer than those shown", {callAt("e", core::DateTime::local(2025, 3, 5, 14))}, 0, 1},
      {"the same list again, its calls moved in the rows", {}, 0, 0},
      {"an older one after it", {callAt("f", core::DateTime::local(2025, 3, 3, 10))}, 0, 1},
  };
  for (const Step& step : steps) {
    // Cleared for every step, so each count belongs to a single setCalls().
    inserted = reset = 0;
    buffer->insert(buffer->end(), step.added.begin(), step.added.end());
    m.setCalls(shown());
    EXPECT_EQ(rowsOf(m), rebuilt(*buffer)) << step.what;
    EXPECT_EQ(inserted, step.inserts) << step.what;
    EXPECT_EQ(reset, step.resets) << step.what;
  }
  EXPECT_EQ(rowsOf(m), (QStringList{"#Today", "e", "a", "b", "c", "#March 04", "d", "#March 03", "f", "undated"}));

  // Another list of the same calls (a filter's copy) shows them without a change.
  inserted = reset = 0;
  // The copy lives in another buffer, so the model has to recognise the calls themselves and not
  // just the buffer they came from.
  m.setCalls(ListSnapshot<entities::Call>(*buffer));
  EXPECT_EQ(inserted + reset, 0);
  // A shorter list of a buffer shown in its own order is laid out again.
  m.setCalls(ListSnapshot<entities::Call>(buffer, 5));
  // The buffer keeps the order of arrival, a, b, c, d, undated, e, f, whatever the rows look like.
  // Its first five therefore leave out "e" and "f", and its first two leave just "a" and "b".
  EXPECT_EQ(rowsOf(m), (QStringList{"#Today", "a", "b", "c", "#March 04", "d", "undated"}));
  m.setCalls(ListSnapshot<entities::Call>(buffer, 2));
  EXPECT_EQ(rowsOf(m), (QStringList{"#Today", "a", "b"}));
}

TEST_F(CallsPageTest, RowTexts) {
  struct Name {
    const char* in;
    const char* caller;
    const char* callee;
  };
  // Initials come from the first two words, so a third name is ignored. Two spaces between words
  // give just the first initial. Caller and callee differ for a single space: the caller becomes
  // "U", the callee stays empty.
  for (const Name& n : {Name{"", "U", "U"}, Name{"ada", "A", "A"}, Name{"ada lovelace", "AL", "AL"},
                        Name{"Ada King Lovelace", "AK", "AK"}, Name{" ada", "A", "A"}, Name{" ", "U", ""}, Name{"ada  king", "A", "A"}}) {
    EXPECT_EQ(rows::formatCallerShortName(n.in), n.caller) << n.in;
    EXPECT_EQ(rows::formatCalleeShortName(n.in), n.callee) << n.in;
  }
  struct Icon {
    const char* status;
    const char* direction;
    const char* label;
  };
  // A missed call gets its own icon although its direction is INBOUND, so the status is decided
  // before the direction. An empty direction counts as outgoing.
  for (const Icon& i : {Icon{"MISSED", "INBOUND", "icMissedCall"}, Icon{"COMPLETED", "INBOUND", "icIncomingCall"},
                        Icon{"COMPLETED", "OUTBOUND", "icOutgoingCall"}, Icon{"COMPLETED", "", "icOutgoingCall"}})
    EXPECT_EQ(rows::directionIcon(call("x", i.status, i.direction)).accessibleName, i.label) << i.status << i.direction;
  EXPECT_EQ(rows::durationText(59.0), "Duration 00:59");
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The hours part appears here but not for 59
  // seconds, and no value, not-a-number and infinity all read as zero.
  EXPECT_EQ(rows::durationText(3725.0), "Duration 01:02:05");
  EXPECT_EQ(rows::durationText(std::nullopt), "Duration 00:00");
  EXPECT_EQ(rows::durationText(std::nan("")), "Duration 00:00");
  EXPECT_EQ(rows::durationText(INFINITY), "Duration 00:00");
  entities::QueueCall q = queueCall("k", "Sales", true);
  q.waitTime = entities::Number(75);
  // 75 seconds waited are 1 minute and 15 seconds, written like a duration but in brackets.
  EXPECT_EQ(rows::waitingText(q), "(Waiting 01:15)");
  EXPECT_EQ(rows::timeText(core::DateTime::local(2025, 3, 5, 15, 5)), "3:05 pm");
  EXPECT_EQ(rows::timeText(std::nullopt), "");
}

TEST_F(CallsPageTest, CallBacksDialTheOtherPartyWithTheRightParticipant) {
  auto p = page();
  CallActivityTab* tab = p->callActivityTab();
  // The number, type and names are what the call request must carry, not what the row shows.
  struct Row {
    const char* name;
    entities::Call call;
    const char* number;
    const char* type;
    const char* firstName;
    const char* lastName;
  };
  entities::Call inbound = call("in", "COMPLETED", "INBOUND", "", "+15550100001");
  entities::Call outbound = call("out", "COMPLETED", "OUTBOUND", "", "+15550100002");
  // The brackets around the extension must be gone when it is dialled, and the full name is split
  // into first and last name.
  entities::Call internal = call("int", "COMPLETED", "OUTBOUND", "Grace Hopper", "(600)");
  internal.typeName = QStringLiteral("InternalCall");
  entities::Call mapped = call("map", "COMPLETED", "INBOUND", "", "+15550100003");
  // The call itself has no name, so "Ada" and "Lovelace" in the request can come from nowhere but
  // the mapping.
  mapped.contactMapping = queue_call::ContactMapping{QStringLiteral("c7"), QStringLiteral("Ada Lovelace")};
  const Row rows[] = {
      {"inbound without mapping", inbound, "+15550100001", "Contact", "Unknown", "Caller"},
      {"outbound without mapping", outbound, "+15550100002", "Contact", "Unknown", ""},
      {"internal", internal, "600", "Teammate", "Grace", "Hopper"},
      {"with mapping", mapped, "+15550100003", "Contact", "Ada", "Lovelace"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    calls.clear();
    tracked.clear();
    keypad.clear();
    advance(std::chrono::seconds(5));  // past the repeat guard of the last row's tap
    tab->onCallButton(r.call);
    ASSERT_EQ(calls.size(), 1u);
    const Json& j = calls[0];
    EXPECT_EQ(core::qstr(j["number"]), r.number);
    EXPECT_EQ(core::qstr(j["data"]["participantType"]), r.type) << j.dump();
    EXPECT_EQ(core::qstr(j["firstName"]), r.firstName) << j.dump();
    // A last name that is absent and one that is null both read as empty, so the outbound row
    // accepts either form.
    EXPECT_EQ(j.contains("lastName") && !j["lastName"].is_null() ? core::qstr(j["lastName"]) : QString(), r.lastName);
    EXPECT_EQ(tracked, QStringList{"Initiate Call|historyAllTab"});
    EXPECT_EQ(keypad, QStringList{"keypad"});
  }
  // Messages: internal opens nothing but is reported; no number opens nothing.
  tracked.clear();
  // Each of the four taps is reported, but two threads open: the internal call and the one without
  // a number open none. An unmapped caller is opened by number, and a mapped one as a contact with
  // the id of the mapping and the number of the call.
  for (const entities::Call& c : {internal, inbound, call("none"), mapped}) {
    advance(std::chrono::seconds(5));
    tab->onMessageButton(c);
  }
  EXPECT_EQ(sms.opened, (QStringList{"number:+15550100001", "contact:c7:+15550100003"}));
  EXPECT_EQ(tracked.size(), 4);

  // Queue rows.
  calls.clear();
  tracked.clear();
  entities::QueueCall q = queueCall("k", "Sales");
  // A queue row dials the contact's number, not the queue's name, and is reported under another
  // event and source than a call row.
  q.contactNumber = QStringLiteral("+15550100009");
  advance(std::chrono::seconds(5));
  tab->onQueueCallButton(q);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(core::qstr(calls[0]["number"]), "+15550100009");
  EXPECT_EQ(core::qstr(calls[0]["firstName"]), "Unknown");
  EXPECT_EQ(tracked, QStringList{"callInitiated|allHistory"});
}

TEST_F(CallsPageTest, ASecondCallOrMessageWithinFiveSecondsIsIgnored) {
  auto p = page();
  CallActivityTab* tab = p->callActivityTab();
  const entities::Call first = call("a", "COMPLETED", "INBOUND", "", "+15550100001");
  const entities::Call second = call("b", "COMPLETED", "INBOUND", "", "+15550100002");
  entities::QueueCall q = queueCall("k", "Sales");
  q.contactNumber = QStringLiteral("+15550100009");
  // Reads the numbers from the recorded requests at the moment it is called, so it can be used
  // again after every tap.
  auto dialled = [&] {
    QStringList out;
    for (const Json& j : calls) out << core::qstr(j["number"]);
    return out;
  };
  // Call buttons: the same row, another row and a queue row all count as the repeat.
  tab->onCallButton(first);
  // One millisecond short of the five seconds, so all three taps below still fall inside the
  // window that the first one opened.
  advance(std::chrono::milliseconds(4999));
  tab->onCallButton(first);
  tab->onCallButton(second);
  tab->onQueueCallButton(q);
  EXPECT_EQ(dialled(), QStringList{"+15550100001"});
  // An ignored tap leaves no trace: no second request, no report and no move to the keypad.
  EXPECT_EQ(tracked, QStringList{"Initiate Call|historyAllTab"});
  EXPECT_EQ(keypad.size(), 1);
  advance(std::chrono::milliseconds(1));
  tab->onCallButton(second);
  EXPECT_EQ(dialled(), (QStringList{"+15550100001", "+15550100002"}));
  // The window starts again from the tap taken, not from the ignored ones.
  advance(std::chrono::seconds(3));
  // The last tap taken was at 5 s, so this one at 8 s is ignored. The next, at 10 s, is exactly
  // five seconds after it and goes through; had the ignored tap restarted the window, it would be
  // held back too.
  tab->onQueueCallButton(q);
  advance(std::chrono::seconds(2));
  tab->onQueueCallButton(q);
  EXPECT_EQ(dialled(), (QStringList{"+15550100001", "+15550100002", "+15550100009"}));

  // Message buttons have their own guard: a call just placed does not hold one back.
  tracked.clear();
  // This comes at the same moment as the queue call above, inside the call guard, and must still
  // open a thread.
  tab->onMessageButton(first);
  advance(std::chrono::seconds(1));
  tab->onMessageButton(second);
  // Call rows and queue rows share the message guard, so this tap on another kind of row is
  // ignored as well, one second after the first message.
  tab->onQueueMessageButton(q);
  EXPECT_EQ(sms.opened, QStringList{"number:+15550100001"});
  EXPECT_EQ(tracked, QStringList{"Send Message|historyAllTab"});
  advance(std::chrono::seconds(4));
  // Five seconds have now passed since the message that was taken, so the same queue row opens its
  // thread.
  tab->onQueueMessageButton(q);
  EXPECT_EQ(sms.opened, (QStringList{"number:+15550100001", "number:+15550100009"}));
}

TEST_F(CallsPageTest, PaintedRowsTellAssistiveTechnologyTheirPartsAndShowTooltips) {
  // The time and the duration of 59 seconds set here come back in the spoken name of the row as
  // "1:05 pm" and "Duration 00:59".
  entities::Call missed = callAt("m", core::DateTime::local(2025, 3, 5, 13, 5), QStringLiteral("MISSED"));
  missed.duration = entities::Number(59);
  world->stored = {missed, callAt("out", core::DateTime::local(2025, 3, 5, 9), QStringLiteral("COMPLETED"),
                                  QStringLiteral("OUTBOUND"))};
  entities::QueueCall abandoned = queueCall("q", "Sales", true);
  abandoned.contactNumber = QStringLiteral("+15550100009");
  abandoned.waitTime = entities::Number(75);
  abandoned.createdAt = core::DateTime::local(2025, 3, 5, 12);
  queues->stored = {abandoned};
  auto p = page();
  // The rectangles and hit tests below need a list that is shown and laid out.
  p->show();
  settle();
  QListView* list = p->callActivityTab()->callsView()->list();
  // The rows are painted, not made of widgets, so the list has to supply interfaces for them
  // itself. The checks compare pointers, so asking again for the same row or part must return the
  // same object.
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::List);
  ASSERT_EQ(a->childCount(), 3);  // "Today", then the two calls
  EXPECT_EQ(a->child(0)->role(), QAccessible::StaticText);
  EXPECT_EQ(a->child(0)->text(QAccessible::Name), "Today");
  EXPECT_EQ(a->child(0)->childCount(), 0);
  QAccessibleInterface* row = a->child(1);
  // Headers are plain text without children, while calls are list items with parts; a screen
  // reader can tell them apart by role.
  EXPECT_EQ(row->role(), QAccessible::ListItem);
  EXPECT_EQ(row->text(QAccessible::Name), "Ada Lovelace, +15550100001, 1:05 pm, Duration 00:59");
  EXPECT_EQ(row->parent(), a);
  EXPECT_EQ(a->indexOfChild(row), 1);
  struct Part {
    const char* name;
    const char* description;
    QAccessible::Role role;
  };
  // The order is part of the check: the direction icon comes first, then the three buttons. The
  // buttons have a description in words, the icon has none.
  const Part parts[] = {{"icMissedCall", "", QAccessible::Graphic},
                        {"icbtnMakeCall", "Make Call", QAccessible::Button},
                        {"icbtnGoToMessages", "Send Message", QAccessible::Button},
                        {"icbtnCallActivityKebabMenu", "Show menu", QAccessible::Button}};
  ASSERT_EQ(row->childCount(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(parts[i].name);
    QAccessibleInterface* c = row->child(i);
    EXPECT_EQ(c->text(QAccessible::Name), parts[i].name);
    EXPECT_EQ(c->text(QAccessible::Description), parts[i].description);
    EXPECT_EQ(c->role(), parts[i].role);
    EXPECT_EQ(c->parent(), row);
    EXPECT_EQ(row->indexOfChild(c), i);
    EXPECT_TRUE(row->rect().contains(c->rect())) << "inside its card";
    // Goes from the part to a point on the screen and back, so the reported rectangle and the hit
    // test must agree.
    EXPECT_EQ(row->childAt(c->rect().center().x(), c->rect().center().y()), c);
    // Just the buttons can be pressed; the icon must offer no action.
    EXPECT_EQ(c->actionInterface() != nullptr, parts[i].role == QAccessible::Button);
  }
  EXPECT_EQ(a->child(2)->child(0)->text(QAccessible::Name), "icOutgoingCall");

  // Pressing the call button through assistive technology calls back that row.
  row->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(core::qstr(calls[0]["number"]), "+15550100001");
  EXPECT_EQ(keypad, QStringList{"keypad"});

  // Tooltips over the painted buttons, none elsewhere on the card.
  auto tipAt = [&](QPoint at) {
    // A tip shown goes after a short while of the real clock.
    QToolTip::hideText();
    // Tooltips hide on Qt's own timer, which the virtual clock does not move, so real time has to
    // pass here. The two-second limit keeps the loop from running forever if a tip stays up.
    QElapsedTimer hiding;
    hiding.start();
    while (QToolTip::isVisible() && hiding.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The event carries the position twice, in the viewport for finding the button and on the
    // screen for placing the tip.
    QHelpEvent e(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &e);
    settle();
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  // Row 0 is the "Today" header, so the first call is row 1.
  const QRect rowRect = list->visualRect(list->model()->index(1, 0));
  const QRect card = CallRowDelegate::cardRect(rowRect);
  // The test asks the delegate for the button rectangles instead of repeating pixel values, so a
  // changed layout does not break it.
  EXPECT_EQ(tipAt(CallRowDelegate::buttonRect(card, CallRowDelegate::Button::call).center()), "Make Call");
  EXPECT_EQ(tipAt(CallRowDelegate::buttonRect(card, CallRowDelegate::Button::message).center()), "Send Message");
  EXPECT_EQ(tipAt(CallRowDelegate::buttonRect(card, CallRowDelegate::Button::menu).center()), "Show menu");
  EXPECT_EQ(tipAt(card.topLeft() + QPoint(20, 20)), "");
  QToolTip::hideText();

  // A queue row: the same buttons, its own icon and texts.
  p->callTypeBloc()->add(OnQueueCallSelectedEvent{});
  settle();
  QAccessibleInterface* queue = QAccessible::queryAccessibleInterface(p->callActivityTab()->queueCallsView()->list());
  // One day header and one abandoned queue call.
  ASSERT_EQ(queue->childCount(), 2);
  QAccessibleInterface* queueRow = queue->child(1);
  // The queue's name comes first, then "Unknown" for a contact without a name, the number, and the
  // waiting time of 75 seconds. An abandoned call shares the icon of a missed one.
  EXPECT_EQ(queueRow->text(QAccessible::Name), "Sales, Unknown, +15550100009, Abandoned (Waiting 01:15)");
  QStringList names;
  for (int i = 0; i < queueRow->childCount(); ++i) names << queueRow->child(i)->text(QAccessible::Name);
  EXPECT_EQ(names, (QStringList{"icMissedCall", "icbtnMakeCall", "icbtnGoToMessages", "icbtnCallActivityKebabMenu"}));
}

TEST_F(CallsPageTest, MenuEntriesFollowTheContactAndTheCompany) {
  // Reduces the menu to its entry values, so the table below can state both the choice and the
  // order of entries in numbers.
  auto ids = [](const std::vector<rows::MenuEntry>& e) {
    std::vector<int> out;
    for (const auto& x : e) out.push_back(x.value);
    return out;
  };
  entities::Call none = call("n");
  entities::Call crm = call("c");
  crm.contactMapping = queue_call::ContactMapping{QStringLiteral("c1"), QStringLiteral("Ada")};
  entities::Call unnamed = call("u");
  unnamed.contactMapping = queue_call::ContactMapping{QStringLiteral("c2"), QString()};
  entities::Call noId = call("noid");
  // This mapping has a name but no id, and the table expects it to be treated like a call with no
  // mapping at all.
  noId.contactMapping = queue_call::ContactMapping{std::nullopt, QStringLiteral("Ada")};
  entities::Call internal = call("i");
  internal.typeName = QStringLiteral("InternalCall");
  struct Row {
    const char* name;
    entities::Call call;
    const char* type;
    bool allow;
    std::vector<int> entries;
  };
  // Entries 0 and 1 are in every row. Entry 2 needs a mapped contact whose looked-up type is
  // "CRM". Entry 3 appears when there is no mapping or its name is empty, and 4 joins it when the
  // company allows that. So an unnamed CRM contact gets all five, a named one gets 0, 1 and 2, and
  // an internal call stays at 0 and 1 whatever the type says.
  const Row rows[] = {
      {"no mapping, CRM allowed", none, "", true, {0, 1, 3, 4}},
      {"no mapping", none, "", false, {0, 1, 3}},
      {"CRM contact", crm, "CRM", true, {0, 1, 2}},
      {"CRM lookup failed", crm, "", true, {0, 1}},
      {"named Private contact", crm, "Private", true, {0, 1}},
      {"mapping with an empty name", unnamed, "CRM", true, {0, 1, 2, 3, 4}},
      {"internal", internal, "CRM", true, {0, 1}},
      {"mapping without an id, as without a mapping", noId, "", true, {0, 1, 3, 4}},
  };
  for (const Row& r : rows) EXPECT_EQ(ids(rows::getPopupMenuItems(r.call, r.type, r.allow)), r.entries) << r.name;
  EXPECT_EQ(ids(rows::queueMenuItems()), (std::vector<int>{0, 1, 2}));
  // This case has all five entries, so a position in the list equals the entry's value.
  const auto all = rows::getPopupMenuItems(unnamed, QStringLiteral("CRM"), true);
  EXPECT_EQ(all[3].text, "Add contact in Kestrelio");
  EXPECT_EQ(all[4].accessibleName, "Kebab menu Add contact in CRM button");

  // Choosing entries.
  auto p = page();
  CallActivityTab* tab = p->callActivityTab();
  entities::Call c = call("x", "COMPLETED", "INBOUND", "", "+15550100001");
  c.contactId = QStringLiteral("cid");
  tab->chooseCallMenuEntry(c, 1, {});
  EXPECT_EQ(copied, QStringList{"+15550100001"});
  tab->chooseCallMenuEntry(c, 2, {});
  // A call without a number or contact is still reported, but no default contact is selected:
  // three reports against one entry in the details.
  tab->chooseCallMenuEntry(call("empty"), 2, {});
  EXPECT_EQ(details, QStringList{"default:+15550100001:cid"});
  EXPECT_EQ(tracked, (QStringList{"Click OnCopyPhoneNumber|callActivityTab", "Click OnSelectContactForCRMSync|callActivityTab",
                                  "Click OnSelectContactForCRMSync|callActivityTab"}));
  // Default contacts and opened details share this list, so it is emptied before the next check
  // counts a single entry.
  details.clear();
  tab->chooseCallMenuEntry(c, 0, QStringLiteral("CRM"));
  ASSERT_EQ(details.size(), 1);
  // The details travel as JSON text. They carry the id of the call log, the contact type passed to
  // the menu, and a flag that tells call rows from queue rows.
  const Json args = Json::parse(details[0].toStdString());
  EXPECT_EQ(args["id"], "log-x");
  EXPECT_EQ(args["isQueueCall"], false);
  EXPECT_EQ(args["contactType"], "CRM");
  tab->chooseCallMenuEntry(c, 3, {});
  EXPECT_EQ(modals, QStringList{"show"});
  entities::QueueCall q = queueCall("k", "Sales");
  // Entry 0 does the same for a queue row, but with the queue flag set and an id of another form.
  tab->chooseQueueMenuEntry(q, 0);
  EXPECT_EQ(Json::parse(details.last().toStdString())["isQueueCall"], true);
  EXPECT_EQ(Json::parse(details.last().toStdString())["id"], "i-k");
}

TEST_F(CallsPageTest, TheOwnMenuWaitsForTheContactTypeThenShowsItsEntries) {
  world->contactType = QStringLiteral("CRM");
  auto p = page();
  CallActivityTab* tab = p->callActivityTab();
  entities::Call crm = call("c", "COMPLETED", "INBOUND", "Ada", "+1555");
  crm.contactMapping = queue_call::ContactMapping{QStringLiteral("c1"), QStringLiteral("Ada")};
  // Opening the menu starts the contact type lookup and returns without waiting for a choice, so
  // the test can settle the answer and then read the open menu.
  tab->openCallMenu(crm, QPoint(10, 10));
  settle();
  auto* menu = tab->findChild<QMenu*>(QStringLiteral("historyRowMenu"));
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* a : menu->actions()) texts << a->text();
  // A named CRM contact gets entries 0, 1 and 2. The port allows new contacts, but the name in the
  // mapping keeps the "add" entries out.
  EXPECT_EQ(texts, (QStringList{"View Call Details", "Copy phone number", "Select contact for CRM sync"}));
  EXPECT_EQ(world->contactTypeRequests, 1);
  menu->close();
}

}  // namespace
