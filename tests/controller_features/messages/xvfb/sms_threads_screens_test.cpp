// Screenshots of the MESSAGES tab on a real X server, 400 by 700: loading, the list
// (badges of 5, 12 and 99+, today's times and earlier dates, mapped names, numbers and
// a long title), no conversations, and a search without results.

#include "controller_features/messages/sms_threads/widgets/sms_threads.h"
#include "controller_features/sms_ui_sink.h"
#include "components/app_fonts.h"
#include "components/search_box.h"
#include "scripted_sms_client.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace messages::testing {
namespace {

// Counted from the moment of the run: 60 * 30 minutes is 30 hours, which falls on an earlier day
// whatever the hour, so that row shows a date.
QString minutesAgo(int m) {
  return QDateTime::currentDateTime().addSecs(-60 * m).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Works in real time, so the tests poll for a state with a limit and then settle once more, to let
// the page finish painting before the shot.
class SmsThreadsScreens : public ::testing::Test {
 protected:
  void SetUp() override { AppFonts::load(); }
  // The page is closed while its controllers are still registered.
  void TearDown() override {
    page.reset();
    registry.reset();
  }
  // Opening sends the first request, so the client is scripted before it. The wait makes sure the
  // window is on the screen before anything is grabbed.
  void open() {
    page = std::make_unique<SmsThreads>();
    page->resize(400, 700);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  void settle(int ms = 200) { QTest::qWait(ms); }
  // The prefix keeps these files apart from the conversation's shots, which go to the same folder.
  void save(const QString& name) {
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots/sms"));
    QDir().mkpath(dir);
    ASSERT_TRUE(page->grab().save(dir + QStringLiteral("/threads_") + name + QStringLiteral(".png")));
  }

  std::unique_ptr<controller_features::ScopedControllerRegistry> registry =
      std::make_unique<controller_features::ScopedControllerRegistry>();
  ScriptedSmsClient client;
  std::unique_ptr<SmsThreads> page;
};

TEST_F(SmsThreadsScreens, LoadingListEmptyAndNoResults) {
  // The counts cover one digit, two digits and the cap, where 120 shows as 99+, besides rows
  // without a badge. Two rows have a mapped name, one of them too long for its line.
  client.threads = Json::array({
      threadJson("t1", "+14155552000", 5, minutesAgo(3), "See you at the depot", "Avery Hughes"),
      threadJson("t2", "+12125553007", 12, minutesAgo(40), "Can you call me back?"),
      threadJson("t3", "+442079460000", 120, minutesAgo(60 * 30), "The parcel arrived this morning. Thanks for the quick turnaround!",
                 "Carmen Ortiz"),
      threadJson("t4", "123456", 0, minutesAgo(60 * 50), "Your code is 4242"),
      threadJson("t5", "ACME", 0, minutesAgo(60 * 80), "Delivery window: 9–11"),
      threadJson("t6", "+12125553010", 1, minutesAgo(60 * 100), "Got it 👍",
                 "Maximilian Alexander Featherstonehaugh-Montgomery"),
  });
  // Set before the page opens, so that the loading state stays up until the shot is taken.
  client.hold = true;
  open();
  settle();
  save(QStringLiteral("loading"));
  client.release();
  // At most 100 times 20 ms, about two seconds; the check after the loop tells a timeout from
  // success.
  for (int i = 0; i < 100 && page->area() != SmsThreads::Area::list; ++i) settle(20);
  ASSERT_EQ(page->area(), SmsThreads::Area::list);
  settle();
  save(QStringLiteral("list"));

  client.searchHits = Json::array();
  page->searchBox()->field()->setText(QStringLiteral("Zebra"));
  // Up to about four seconds, which has to cover the pause after typing as well as the answer.
  for (int i = 0; i < 200 && page->area() != SmsThreads::Area::empty; ++i) settle(20);
  ASSERT_EQ(page->area(), SmsThreads::Area::empty);
  settle();
  save(QStringLiteral("no_results"));
}

TEST_F(SmsThreadsScreens, NoConversations) {
  // No threads are scripted, so the first answer already leads to the empty state.
  open();
  for (int i = 0; i < 100 && page->area() != SmsThreads::Area::empty; ++i) settle(20);
  ASSERT_EQ(page->area(), SmsThreads::Area::empty);
  settle();
  save(QStringLiteral("empty"));
}

}  // namespace
}  // namespace messages::testing
