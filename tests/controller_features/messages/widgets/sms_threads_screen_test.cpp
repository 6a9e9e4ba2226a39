// The MESSAGES tab offscreen: its states (loading, list, empty, no results), the row
// texts (badge, date, title), one search request per burst of typing (600 ms after the
// last key), one further page per burst of scrolling near the end (400 ms after the last
// scroll), and a tap opening the conversation. Time is the virtual clock's: the pauses are
// checked just before and at their length.

#include "controller_features/messages/sms_threads/widgets/sms_threads.h"
#include "controller_features/messages/sms_threads/widgets/thread_list_model.h"
#include "controller_features/messages/sms_threads/widgets/thread_row_delegate.h"
#include "controller_features/sms_ui_sink.h"
#include "components/app_fonts.h"
#include "components/search_box.h"
#include "virtual_time.h"
#include "scripted_sms_client.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace messages::testing {
namespace {

// Takes the place of the app's own sink so a click's effect can be read as a number: each request
// to open the message page adds one to navigations, and the other calls do nothing.
struct Sink : controller_features::SmsUiSink {
  int navigations = 0;
  void showToast(const QString&, const QString&) override {}
  void navigateToMessageDetails() override { ++navigations; }
  void popRoot() override {}
  void copyToClipboard(const QString&) override {}
};

// Local time as text, without a zone. It reads the system's clock, which the virtual clock does
// not move, so advancing the virtual time leaves the threads' dates alone.
QString minutesAgo(int m) {
  return QDateTime::currentDateTime().addSecs(-60 * m).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Each test scripts the client, opens the page and then moves time by hand. The page sits behind a
// pointer so that it can be closed before the registry and, within one test, opened again.
class SmsThreadsScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    AppFonts::load();
    controller_features::setSmsUiSink(&sink);
  }
  // The order matters: the page goes while the controllers it works with are still registered,
  // then the registry. The sink is a member of this fixture, so its address is withdrawn before
  // the fixture dies.
  void TearDown() override {
    page.reset();
    registry.reset();
    controller_features::setSmsUiSink(nullptr);
  }
  // The first list request goes out on opening, so threads and hold must be scripted before this
  // call.
  void open() {
    page = std::make_unique<SmsThreads>();
    page->resize(400, 700);
    page->show();
    settle();
  }
  void settle() { time.settle(); }
  void after(std::chrono::milliseconds d) { time.after(d); }
  // The scripted answers come on the event loop: waits for them without moving the
  // virtual clock.
  bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    // A real timer sets the limit, because the virtual clock stands still in this loop and would
    // never run out.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
      settle();
      QTest::qWait(5);
    }
    // Asked once more after the loop, so a condition that came true during the last pass still
    // counts.
    return done();
  }
  // Counts by part of the text: "listThreads" matches both "listThreads:0" and "listThreads:100",
  // while a full entry such as "channelSearch:Ann" also shows what was asked for.
  int asked(const char* what) const { return int(client.asked.filter(QString::fromLatin1(what)).size()); }
  // Appends to the threads already scripted. fill(3) gives t0, t1 and t2 with 0, 1 and 2 unread
  // messages, dated now, 10 and 20 minutes ago, so the newest stands first.
  void fill(int n) {
    for (int i = 0; i < n; ++i)
      client.threads.push_back(threadJson(QStringLiteral("t%1").arg(i), QStringLiteral("+1212555%1").arg(1000 + i),
                                          i % 3, minutesAgo(i * 10), QStringLiteral("message %1").arg(i)));
  }

  // Declared first, so the virtual clock is in place before the registry, the client and the page
  // are built, and outlives them.
  kqtest::VirtualTime time;
  std::unique_ptr<controller_features::ScopedControllerRegistry> registry =
      std::make_unique<controller_features::ScopedControllerRegistry>();
  ScriptedSmsClient client;
  Sink sink;
  std::unique_ptr<SmsThreads> page;
};

TEST_F(SmsThreadsScreen, LoadingThenTheListThenTheEmptyStates) {
  fill(30);
  // Keeps the answer back, so that the loading state lasts long enough to be checked; release()
  // lets it through.
  client.hold = true;
  open();
  EXPECT_EQ(page->area(), SmsThreads::Area::loading);
  client.release();
  ASSERT_TRUE(waitFor([&] { return page->area() == SmsThreads::Area::list; }));
  EXPECT_EQ(page->model()->rowCount(), 30);
  EXPECT_EQ(client.asked.first(), QStringLiteral("listThreads:0"));

  // The 30 threads stay scripted and just the search finds nothing, so the empty state below can
  // come from the search alone.
  client.searchHits = Json::array();
  page->searchBox()->field()->setText(QStringLiteral("nobody"));
  // Pending events run before the clock moves, so the typing pause is counted from this text.
  settle();
  after(std::chrono::milliseconds(600));
  ASSERT_TRUE(waitFor([&] { return page->area() == SmsThreads::Area::empty; }, 3000));
  // The same empty area serves two cases. After a search it has its own text and hides the button,
  // while without any conversations the button is offered.
  EXPECT_EQ(page->emptyText()->text(), QStringLiteral("No results found"));
  EXPECT_FALSE(page->emptyButton()->isVisible());
}

TEST_F(SmsThreadsScreen, NoConversationsOffersANewMessage) {
  open();
  ASSERT_TRUE(waitFor([&] { return page->area() == SmsThreads::Area::empty; }));
  EXPECT_EQ(page->emptyText()->text(), QStringLiteral("You haven't started any conversation yet"));
  EXPECT_TRUE(page->emptyButton()->isVisible());
  QTest::mouseClick(page->emptyButton(), Qt::LeftButton);
  EXPECT_EQ(sink.navigations, 1);
  auto* fab = page->newMessageButton()->findChild<QWidget*>(QStringLiteral("btnNewMessage"));
  ASSERT_TRUE(fab);
  // The button is 56 square and stands 20 from the right and bottom edges of the 400 by 700 page,
  // so its corner is at 324, 624.
  EXPECT_EQ(page->newMessageButton()->geometry(), QRect(400 - 20 - 56, 700 - 20 - 56, 56, 56));
}

TEST_F(SmsThreadsScreen, OneSearchRequestPerBurstOfTyping) {
  fill(5);
  open();
  ASSERT_TRUE(waitFor([&] { return page->area() == SmsThreads::Area::list; }));
  // The hit holds an id, a name and a number and nothing else, so the row checks at the end show
  // what the absent fields become.
  client.searchHits = Json::parse(R"([{"channelId":"t1","name":"Ann Lee","phoneNumber":"+1"}])");
  // Each text comes 599 ms after the one before. By the end 1797 ms have passed without a request,
  // which holds only if every change starts the pause anew.
  for (const char* typed : {"A", "An", "Ann"}) {
    page->searchBox()->field()->setText(QString::fromLatin1(typed));
    settle();
    after(std::chrono::milliseconds(599));
    EXPECT_EQ(asked("channelSearch"), 0) << "a key within 600 ms of the last one waits on: " << typed;
  }
  // Completes the 600 ms after "Ann", the last text typed.
  after(std::chrono::milliseconds(1));
  ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 1; }, 3000));
  // The whole list is compared, so a request for "A" or "An", or a second one for "Ann", would
  // fail here.
  EXPECT_EQ(client.asked.filter(QStringLiteral("channelSearch")), QStringList{QStringLiteral("channelSearch:Ann")});
  // A search row: no time, no badge, no last message.
  const auto& row = page->model()->at(0);
  EXPECT_EQ(ThreadRowDelegate::dateText(row, core::DateTime::now()), QString());
  EXPECT_EQ(row.unreadCount, 0);
  EXPECT_TRUE(row.lastMessage.isEmpty());
}

TEST_F(SmsThreadsScreen, ScrollingNearTheEndAsksForOneFurtherPagePerBurst) {
  // More than one page: the first request brings 100 rows and the one from offset 100 brings the
  // other 50.
  fill(150);
  open();
  ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 100; }));
  QScrollBar* bar = page->list()->verticalScrollBar();
  // Makes sure the list is long enough for the steps below: half of a range above 1000 is over 500
  // from the end, while the burst starts 250 from it.
  ASSERT_GT(bar->maximum(), 1000);
  bar->setValue(bar->maximum() / 2);  // far from the end: nothing
  after(std::chrono::seconds(1));
  EXPECT_EQ(asked("listThreads"), 1);
  // Five scrolls at 250, 200, 150, 100 and 50 from the end, 399 ms apart. Together they take 1995
  // ms, far beyond one pause, yet no request may go out between them.
  for (int step = 5; step >= 1; --step) {
    bar->setValue(bar->maximum() - step * 50);
    settle();
    after(std::chrono::milliseconds(399));
    EXPECT_EQ(asked("listThreads"), 1) << "a scroll within 400 ms of the last one waits on";
  }
  after(std::chrono::milliseconds(1));
  ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == 150; }, 3000));
  // A further second with all 150 rows loaded shows that the burst leaves no late second request
  // behind.
  after(std::chrono::seconds(1));
  EXPECT_EQ(client.asked.filter(QStringLiteral("listThreads")),
            (QStringList{QStringLiteral("listThreads:0"), QStringLiteral("listThreads:100")}));
  EXPECT_GT(bar->value(), 0);  // the appended page kept the place
}

// Scrolled to the end, the last conversation (its unread badge at the right) stands
// clear of the floating new-message button.
TEST_F(SmsThreadsScreen, TheLastRowScrollsClearOfTheNewMessageButton) {
  // One short list and one longer one, as the place of the last row must hold for both.
  for (int n : {6, 30}) {
    SCOPED_TRACE(n);
    client.threads = Json::array();
    fill(n);
    open();
    ASSERT_TRUE(waitFor([&] { return page->model()->rowCount() == n; }));
    QScrollBar* bar = page->list()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTest::qWait(20);
    const QRect last = page->list()->visualRect(page->model()->index(n - 1));
    // visualRect answers in the viewport's coordinates and the button's geometry is in the page's,
    // so the row is mapped to the page before the two are compared.
    const QRect onPage(page->list()->viewport()->mapTo(page.get(), last.topLeft()), last.size());
    EXPECT_LE(onPage.bottom(), page->newMessageButton()->geometry().top())
        << "row " << onPage.top() << ".." << onPage.bottom() << ", button from " << page->newMessageButton()->geometry().top();
    page.reset();
    // The old registry is gone before the next is built. Assigning the new one directly would
    // build it while the old one still lived, and the next pass needs fresh controllers.
    registry.reset();
    registry = std::make_unique<controller_features::ScopedControllerRegistry>();
  }
}

TEST_F(SmsThreadsScreen, TappingARowOpensItsConversation) {
  fill(3);
  open();
  ASSERT_TRUE(waitFor([&] { return page->area() == SmsThreads::Area::list; }));
  const QRect second = page->list()->visualRect(page->model()->index(1));
  // The click goes to the viewport, which is the widget that takes a list view's mouse events and
  // whose coordinates visualRect uses.
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(sink.navigations, 1);
  // The row must also leave its thread with the controller, where the message page can find it.
  // The check comes first because the next line reads through the value.
  ASSERT_TRUE(SmsThreadsController::to()->selectedThread);
  EXPECT_EQ(SmsThreadsController::to()->selectedThread->id, QStringLiteral("t1"));
}

TEST(SmsThreadRowTexts, BadgesDatesAndTitles) {
  struct Badge {
    qint64 count;
    const char* text;
    int padding;
  };
  // The edges are what count: 99 is the last number written out and 100 the first to become "99+".
  // A single digit gets 10 at each side, longer texts 8.
  for (const Badge& b : {Badge{5, "5", 10}, Badge{12, "12", 8}, Badge{99, "99", 8}, Badge{100, "99+", 8}, Badge{250, "99+", 8}}) {
    SCOPED_TRACE(b.count);
    EXPECT_EQ(ThreadRowDelegate::badgeText(b.count), QString::fromLatin1(b.text));
    EXPECT_EQ(ThreadRowDelegate::badgeSidePadding(b.count), b.padding);
  }
  // A fixed "now" keeps the expected texts the same on whatever day the test runs.
  const core::DateTime now = core::DateTime::local(2024, 3, 6, 9, 30);
  legacy_models::QlThread t;
  t.updatedAt = core::DateTime::local(2024, 3, 6, 8, 5);
  const QString clock = ThreadRowDelegate::dateText(t, now);
  // Both clock styles pass, so the result does not hang on which one is in effect.
  EXPECT_TRUE(clock == u"08:05" || clock == u"8:05 AM") << clock.toStdString();
  // This is less than ten hours before "now" but on the day before, so the calendar day decides
  // between time and date, not the hours passed.
  t.updatedAt = core::DateTime::local(2024, 3, 5, 23, 59);
  EXPECT_EQ(ThreadRowDelegate::dateText(t, now), QStringLiteral("Mar 05"));
  t.updatedAt.reset();
  EXPECT_EQ(ThreadRowDelegate::dateText(t, now), QString());

  legacy_models::QlThread mapped;
  mapped.name = QStringLiteral("4155550101");
  // The contact's name wins over the thread's own, and its tags must come back as plain
  // characters, neither removed nor escaped.
  mapped.contactMapping.contactName = QStringLiteral("<b>Ann</b>");
  EXPECT_EQ(ThreadRowDelegate::title(mapped), QStringLiteral("<b>Ann</b>"));
  // With the contact name empty, the title falls back to the thread's formatted name.
  mapped.contactMapping.contactName.clear();
  EXPECT_EQ(ThreadRowDelegate::title(mapped), mapped.nameFormatted());
}

}  // namespace
}  // namespace messages::testing
