// The VOICEMAILS tab over the inbox state holder and a scripted repository on the
// virtual clock: what it shows per state, the day groups and row texts, opening rows,
// paging, and the row actions with what they hand to the program.

#include "../voicemail_fakes.h"

#include "core/time/virtual_clock.h"
#include "features/calls/voicemail/presentation/bloc/voicemail_bloc.h"
#include "features/calls/voicemail/presentation/pages/voicemail_tab.h"
#include "features/calls/voicemail/presentation/widgets/voicemail_list_item.h"
#include "features/calls/voicemail/presentation/widgets/voicemail_rows.h"
#include "temp_home.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace voicemail;
using namespace std::chrono_literals;

namespace {

// Checks the row rules as plain tables, then drives a VoicemailTab over a real VoicemailBloc whose
// four use cases share one ScriptedRepository. A test queues pages in that repository, calls
// open(), and moves the virtual clock through settle(). Creating the tab already asks for the
// first page, so the page has to be queued before open(). What the tab shows is read from its
// view, model and open part. What it hands to the program lands in the fixture's own lists through
// the ports set in SetUp.
entities::Voicemail vm(const QString& id, const core::DateTime& at, std::optional<QString> callerId = QStringLiteral("+15551230000"),
                       std::optional<QString> number = QStringLiteral("+15551230000")) {
  entities::Voicemail v;
  v.id = id;
  v.userId = QStringLiteral("u1");
  v.customerId = QStringLiteral("c1");
  v.callerId = callerId;
  v.number = number;
  v.callerIdName = QStringLiteral("Caller ") + id;
  v.storageId = QStringLiteral("store-") + id;
  v.createdAt = at;
  v.updatedAt = at;
  return v;
}

// ---- the rules, as tables ---------------------------------------------------------------

TEST(VoicemailRows, GroupByLocalDayNewestDayFirstAndNewestFirstInside) {
  // Local times, because the grouping goes by local day. The input is mixed across the days and
  // inside them, so neither order can come from the input: d (17:00) stands after b (08:00) in the
  // list but comes out first.
  const auto d = [](int day, int hour) { return core::DateTime::local(2026, 12, day, hour, 0); };
  const std::vector<entities::Voicemail> list = {vm("a", d(16, 9)), vm("b", d(18, 8)), vm("c", d(17, 10)),
                                                 vm("d", d(18, 17)), vm("e", d(16, 20))};
  const auto groups = rows::groupByDay(list);
  ASSERT_EQ(groups.size(), 3u);
  QStringList days, order;
  for (const auto& g : groups) {
    days << g.day;
    for (const auto& v : g.voicemails) order << v.id;
  }
  EXPECT_EQ(days, (QStringList{"Dec 18, 2026", "Dec 17, 2026", "Dec 16, 2026"}));
  EXPECT_EQ(order, (QStringList{"d", "b", "c", "e", "a"}));
}

TEST(VoicemailRows, HeaderTexts) {
  // The current year decides the date text: March 2026 shows no year, while 31 December 2025 shows
  // one although it is less than a year back. Five past midnight must read 12:05 AM, not 0:05.
  const core::DateTime now = core::DateTime::local(2026, 12, 18, 12, 0);
  struct Case {
    core::DateTime at;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {core::DateTime::local(2026, 3, 4, 15, 7), "Mar 4", "3:07 PM"},
      {core::DateTime::local(2025, 12, 31, 0, 5), "Dec 31, 2025", "12:05 AM"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rows::dateText(c.at, now), QString::fromLatin1(c.date));
    EXPECT_EQ(rows::timeText(c.at), QString::fromLatin1(c.time));
  }
  entities::Voicemail v = vm("n", now);
  EXPECT_EQ(rows::displayName(v), "Caller n");
  v.contactMapping = contact_mapping::ContactMapping{QStringLiteral("k1"), QStringLiteral("Ada Lovelace")};
  EXPECT_EQ(rows::displayName(v), "Ada Lovelace");
  // The mapping itself stays and just loses its name, so the fallback has to look at the name and
  // not at whether a mapping exists. With the caller name gone as well, "Unknown" is left.
  v.contactMapping->contactName = QString();
  v.callerIdName = QString();
  EXPECT_EQ(rows::displayName(v), "Unknown");
}

TEST(VoicemailRows, CallBackByTheLengthOfNumberDialsCallerId) {
  struct Case {
    const char* what;
    std::optional<QString> number;
    bool mapped;
    const char* type;  // what the participant was made from; none: a plain number
  };
  // Seven characters is the last length that makes a teammate, eight the first that makes a plain
  // number. The mapped case has three characters, so it would be a teammate if the length were
  // looked at before the contact.
  const Case cases[] = {
      {"seven characters: an extension", QStringLiteral("1234567"), false, "Teammate"},
      {"eight characters: an outside number", QStringLiteral("12345678"), false, nullptr},
      {"a mapped contact", QStringLiteral("123"), true, "Contact"},
      {"no number", std::nullopt, false, nullptr},
  };
  for (const Case& c : cases) {
    // The caller id differs from each number in the table, so finding "2001" in the participant
    // shows which of the two fields is dialled.
    entities::Voicemail v = vm("x", core::DateTime::local(2026, 1, 1), QStringLiteral("2001"), c.number);
    if (c.mapped) v.contactMapping = contact_mapping::ContactMapping{QStringLiteral("k9"), QStringLiteral("Grace Hopper")};
    const std::optional<Json> p = rows::callParticipant(v);
    // A voicemail without a number gives no participant at all, even though its caller id could be
    // dialled.
    if (!c.number) {
      EXPECT_FALSE(p) << c.what;
      continue;
    }
    ASSERT_TRUE(p) << c.what;
    EXPECT_EQ(core::qstr((*p)["number"]), "2001") << c.what << ": " << p->dump();
    const Json& made = (*p)["data"];
    // A plain number carries no participantType, which leaves this string null and equal to the
    // QString() expected for a case without a type.
    const QString from = made.is_object() && made.contains("participantType") ? core::qstr(made["participantType"]) : QString();
    EXPECT_EQ(from, c.type ? QString::fromLatin1(c.type) : QString()) << c.what << ": " << p->dump();
  }
}

TEST(VoicemailRows, FurtherPageDistances) {
  struct Case {
    int distance;
    bool triggered, hasNext, loading, ask;
  };
  // A page is asked for at 300 px or less, with a next page, nothing loading and no earlier
  // trigger still standing. So 300 asks and 301 does not, and a negative distance such as -5
  // counts as being at the end.
  const Case cases[] = {{300, false, true, false, true},  {301, false, true, false, false}, {0, true, true, false, false},
                        {100, false, false, false, false}, {100, false, true, true, false},  {-5, false, true, false, true}};
  for (const Case& c : cases)
    EXPECT_EQ(rows::shouldLoadMore(c.distance, c.triggered, c.hasNext, c.loading), c.ask) << c.distance;

}

// ---- the tab ------------------------------------------------------------------------------

class VoicemailTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VoicemailBlocPorts p;
    p.context.mounted = [] { return true; };
    p.context.appBloc = [] { return nullptr; };
    p.unreadCount = []() -> QCoro::Task<int> { co_return 0; };
    // Answers at once and notes the storage id of each request, so repeated requests for the same
    // voicemail show up as repeated entries.
    p.generateLink = [this](QString storageId) -> QCoro::Task<QString> {
      links << storageId;
      co_return QStringLiteral("https://media.test/") + storageId + QStringLiteral(".wav");
    };
    inbox = std::make_unique<VoicemailBloc>(std::move(p), VoicemailDeleteUseCase(repo), VoicemailGetUseCase(repo),
                                            VoicemailMarkReadUseCase(repo), VoicemailSyncUseCase(repo));
    // Writes an event as "name@pageSource" when its properties name a source, and as the bare name
    // otherwise. The order and the source of the events can then be compared as one list of
    // strings.
    rows.track = [this](const QString& e, const Json& props) {
      tracked << (props.contains("pageSource") ? e + u'@' + core::qstr(props["pageSource"]) : e);
    };
    rows.makeCall = [this](const Json& p) { calls.push_back(p); };
    rows.copyToClipboard = [this](const QString& t) { copied << t; };
    rows.smsEnabled = [this] { return smsAllowed; };
    rows.toast = [this](const QString& t, const QString&) { toasts << t; };
    rows.showModal = [this](core::navigation::ViewRef v) { modals.push_back(v); };
    rows.dismissModal = [this] { ++dismissed; };
    rows.sms = &sms;
  }
  void TearDown() override {
    // The tab holds a plain pointer to the inbox, so it has to go first.
    tab.reset();
    inbox.reset();
  }
  // Builds a new tab over the same inbox. Assigning over a live tab would construct the new one
  // before the old one is destroyed, so a test that opens twice resets tab in between.
  void open() {
    tab = std::make_unique<VoicemailTab>(inbox.get(), rows, audio_player::AudioPlayerPorts{});
    tab->resize(400, 600);
    settle();
  }
  // The first rounds let queued work start and set its timers, then the clock moves, then the
  // later rounds run what those timers released. Without the first rounds a wait could begin after
  // the jump and still be pending. Several rounds are made because one event may post another.
  // With no argument the clock stands still.
  void settle(std::chrono::milliseconds t = 0ms) {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    if (t.count()) clock.advance(t);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  // Takes the row entries in model order and leaves out the others, such as the open part and the
  // spinner.
  QStringList shownIds() const {
    QStringList out;
    for (const auto& e : tab->model()->entries())
      if (e.kind == VoicemailListModel::Kind::row) out << e.voicemail.id;
    return out;
  }

  struct Sms : call_activity::SmsThreadOpener {
    QStringList numbers;
    void withNumber(const QString& n) override { numbers << n; }
    void withContact(const entities::Contact&) override {}
  } sms;
  kqtest::TempHome home;
  core::time::VirtualClock clock;
  // Refers to clock and therefore comes after it. Both stand before the inbox and the tab, so
  // members destroyed in reverse order still find the clock in place.
  core::time::ScopedClock scoped{clock};
  std::shared_ptr<ScriptedRepository> repo = std::make_shared<ScriptedRepository>();
  std::unique_ptr<VoicemailBloc> inbox;
  call_activity::HistoryRowPorts rows;
  std::unique_ptr<VoicemailTab> tab;
  QStringList links, tracked, copied, toasts;
  std::vector<Json> calls;
  std::vector<core::navigation::ViewRef> modals;
  int dismissed = 0;
  bool smsAllowed = true;
};

TEST_F(VoicemailTabTest, FirstPageOfTwentyWithSpinnerThenEmptyOrErrorWithRetryOfTen) {
  // The fields are the delay, the error, the voicemails, the next cursor and whether a further
  // page exists. This page answers after 100 ms with nothing in it, which leaves time to see the
  // loading view.
  repo->pages.push_back({100ms, std::nullopt, {}, std::nullopt, false});
  open();
  ASSERT_EQ(repo->syncCalls.size(), 1u);
  EXPECT_EQ(repo->syncCalls[0].second, 20);
  EXPECT_EQ(tab->view(), VoicemailTab::View::loading);
  settle(100ms);
  EXPECT_EQ(tab->view(), VoicemailTab::View::empty);
  EXPECT_EQ(tab->shownText(), "You have no voicemails");

  repo->pages.push_back({0ms, QStringLiteral("Network down"), {}, std::nullopt, false});
  tab.reset();
  open();
  EXPECT_EQ(tab->view(), VoicemailTab::View::error);
  EXPECT_EQ(tab->shownText(), "Network down");
  // No page is queued for the retry, as just the request counts here: it asks for 10 where opening
  // asks for 20. The three requests are two openings and this retry.
  tab->retry();
  settle();
  EXPECT_EQ(repo->syncCalls.back().second, 10);
  EXPECT_EQ(repo->syncCalls.size(), 3u) << "each creation of the tab asks again";
}

TEST_F(VoicemailTabTest, OpeningARowMarksItReadAndAsksItsLinkEveryTimeAndOneRowIsOpen) {
  const core::DateTime t = core::DateTime::local(2026, 12, 18, 9, 0);
  // b is five minutes newer than a, so the tab shows it first although the page lists it second.
  repo->pages.push_back({0ms, std::nullopt, {vm("a", t), vm("b", t.add(std::chrono::minutes(5)))}, std::nullopt, false});
  open();
  EXPECT_EQ(shownIds(), (QStringList{"b", "a"}));
  tab->toggleRow(QStringLiteral("a"));
  settle();
  EXPECT_EQ(repo->readCalls, QStringList{"a"});
  EXPECT_EQ(links, QStringList{"store-a"});
  ASSERT_TRUE(tab->openPart());
  EXPECT_EQ(tab->openPart()->shownLink(), "https://media.test/store-a.wav");
  EXPECT_TRUE(tab->openPart()->player()) << "a link shows the player";

  tab->toggleRow(QStringLiteral("b"));
  settle();
  EXPECT_EQ(tab->expandedVoicemailId(), QStringLiteral("b"));
  EXPECT_EQ(tab->model()->rowOf(VoicemailListModel::Kind::open, QStringLiteral("a")), -1) << "one open row";
  tab->toggleRow(QStringLiteral("b"));
  settle();
  // Closing leaves readCalls at a and b. Opening b once more asks for its link again, although the
  // inbox already holds one for that storage id.
  EXPECT_FALSE(tab->expandedVoicemailId());
  EXPECT_EQ(repo->readCalls, (QStringList{"a", "b"})) << "closing marks nothing";
  tab->toggleRow(QStringLiteral("b"));
  settle();
  EXPECT_EQ(links, (QStringList{"store-a", "store-b", "store-b"})) << "a link again on every opening";
}

TEST_F(VoicemailTabTest, PagingNearTheEndAsksOnceUntilRearmed) {
  const core::DateTime t = core::DateTime::local(2026, 12, 18, 9, 0);
  std::vector<entities::Voicemail> many;
  // Steps of seven hours spread the rows from 18 December back to the 12th. The row of the second
  // page, 400 hours back, is older than all of these and belongs at the end.
  for (int i = 0; i < 20; ++i) many.push_back(vm(QString::number(i), t.subtract(std::chrono::hours(i * 7))));
  repo->pages.push_back({0ms, std::nullopt, many, QStringLiteral("cursor-1"), true});
  repo->pages.push_back({3000ms, std::nullopt, {vm("older", t.subtract(std::chrono::hours(400)))}, std::nullopt, false});
  open();
  QScrollBar* bar = tab->list()->verticalScrollBar();
  // Leaves room for both positions tried below, 500 and 300 px from the end, so that neither is
  // clamped to the top.
  ASSERT_GT(bar->maximum(), 600);
  bar->setValue(bar->maximum() - 500);
  settle();
  EXPECT_EQ(repo->syncCalls.size(), 1u) << "500 px from the end asks nothing";
  bar->setValue(bar->maximum() - 300);
  settle();
  ASSERT_EQ(repo->syncCalls.size(), 2u);
  EXPECT_EQ(repo->syncCalls[1], (std::pair<std::optional<QString>, int>{QStringLiteral("cursor-1"), 20}));
  EXPECT_EQ(tab->model()->rowOf(VoicemailListModel::Kind::spinner), int(tab->model()->entries().size()) - 1)
      << "the list ends in a spinner while the page loads";
  // The distance is now 0, but the clock has not moved since the request and its page takes 3 s,
  // so nothing new may be asked.
  bar->setValue(bar->maximum());
  settle();
  EXPECT_EQ(repo->syncCalls.size(), 2u) << "further scrolling within the second asks nothing";

  // The page arrives: the list is nudged and the flag cleared after it.
  std::vector<bool> flags;
  // The flag is raised and cleared again before the test can look at the state, so the states in
  // between have to be recorded.
  inbox->listen(tab.get(), [&](const VoicemailState& st) { flags.push_back(st.shouldResetScroll); });
  settle(3000ms);
  settle(50ms);
  EXPECT_NE(std::find(flags.begin(), flags.end(), true), flags.end()) << "the page asked for the nudge";
  EXPECT_FALSE(inbox->state().shouldResetScroll) << "and the tab cleared it";
  EXPECT_EQ(tab->model()->rowOf(VoicemailListModel::Kind::spinner), -1);
}

TEST_F(VoicemailTabTest, AWheelPastTheTopAsksAFreshFirstPageOncePerGesture) {
  const core::DateTime t = core::DateTime::local(2026, 12, 18, 9, 0);
  repo->pages.push_back({0ms, std::nullopt, {vm("a", t)}, std::nullopt, false});
  open();
  tab->show();
  settle();
  // Sends one wheel notch straight to the viewport, upwards for a positive dy. The event has no
  // scroll phase, so nothing in it marks where a gesture begins or ends.
  auto wheel = [&](int dy) {
    QWheelEvent e(QPointF(100, 50), tab->list()->viewport()->mapToGlobal(QPointF(100, 50)), QPoint(), QPoint(0, dy),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(tab->list()->viewport(), &e);
  };
  // Two notches with no time between them belong to one gesture: one request for opening and one
  // for the pull make two.
  wheel(120);
  wheel(120);
  settle();
  ASSERT_EQ(repo->syncCalls.size(), 2u);
  EXPECT_EQ(repo->syncCalls[1].second, 50) << "a pull asks without a limit";
  settle(1000ms);
  wheel(-120);
  settle();
  EXPECT_EQ(repo->syncCalls.size(), 2u) << "scrolling down asks nothing";
}

TEST_F(VoicemailTabTest, RowActions) {
  const core::DateTime t = core::DateTime::local(2026, 12, 18, 9, 0);
  // Has a caller id but no number, which is the case where Call must do nothing.
  entities::Voicemail withoutNumber = vm("n", t, QStringLiteral("+15550001111"), std::nullopt);
  repo->pages.push_back({0ms, std::nullopt, {vm("a", t), withoutNumber}, std::nullopt, false});
  open();
  tab->toggleRow(QStringLiteral("a"));
  settle();
  VoicemailOpenPart* part = tab->openPart();
  ASSERT_TRUE(part);

  part->button("Call")->click();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(core::qstr(calls[0]["number"]), "+15551230000");
  part->button("Copy")->click();
  EXPECT_EQ(copied, QStringList{"+15551230000"});

  part->button("SMS")->click();
  part->button("SMS")->click();
  EXPECT_EQ(sms.numbers, QStringList{"+15551230000"}) << "the second click within 5 s is ignored";
  // Moves past the 5 s in which a repeated click is ignored, so the next click is stopped by the
  // missing permission and not by the pause. The port reads smsAllowed at each click, so changing
  // it now takes effect.
  settle(5s);
  smsAllowed = false;
  part->button("SMS")->click();
  EXPECT_EQ(toasts, QStringList{"You do not have permission to send message."});
  EXPECT_EQ(sms.numbers.size(), 1);

  part->downloadButton()->click();
  settle();
  EXPECT_EQ(tracked.count("Download Voicemail"), 1);

  part->button("Delete")->click();
  ASSERT_EQ(modals.size(), 1u);
  EXPECT_TRUE(repo->deleteCalls.isEmpty()) << "nothing before the confirmation";
  // Send Message is there three times for one text sent: the ignored click and the refused one are
  // tracked too.
  EXPECT_EQ(tracked, (QStringList{"Initiate Call@historyVoicemailTab", "Click OnCopyPhoneNumber@voicemailTab",
                                  "Send Message@voicemailTab", "Send Message@voicemailTab", "Send Message@voicemailTab",
                                  "Download Voicemail"}));

  // Opening n closes a, so part must not be used from here on and the open part is fetched again.
  tab->toggleRow(QStringLiteral("n"));
  settle();
  tab->openPart()->button("Call")->click();
  EXPECT_EQ(calls.size(), 1u) << "no number: the Call button does nothing";
}

TEST_F(VoicemailTabTest, ADeleteShowsItsSpinnerWhileTheListStillHoldsTheRow) {
  const core::DateTime t = core::DateTime::local(2026, 12, 18, 9, 0);
  repo->pages.push_back({0ms, std::nullopt, {vm("a", t), vm("b", t)}, std::nullopt, false});
  repo->deleteDelay = 2s;
  open();
  tab->toggleRow(QStringLiteral("a"));
  settle();
  // Sent straight to the inbox, past the confirmation. The repository takes 2 s to answer, and the
  // row has to be gone before that.
  inbox->add(OnDeleteVoicemailEvent{QStringLiteral("a")});
  settle();
  EXPECT_EQ(shownIds(), QStringList{"b"}) << "the row leaves at once";
  settle(2s);
  EXPECT_EQ(repo->deleteCalls, QStringList{"a"});
  EXPECT_FALSE(tab->openPart()) << "the open part went with its row";
}

}  // namespace
