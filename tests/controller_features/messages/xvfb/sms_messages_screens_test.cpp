// Screenshots of the conversation on a real X server, 400 by 700: the list with its
// day separators, unread tints and a failed bubble; the message overlay; a search with
// its count; the copy bar; the unread view; the 160-character warning.

#include "components/app_fonts.h"
#include "components/root_host.h"
#include "controller_features/messages/sms_messages/widgets/message_options_overlay.h"
#include "controller_features/messages/sms_messages/widgets/sms_chat_list_model.h"
#include "controller_features/messages/sms_messages/widgets/sms_messages.h"
#include "controller_features/sms_ui_sink.h"
#include "core/coro/lifetime.h"
#include "scripted_chat_client.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace messages::testing {
namespace {

// Runs a real conversation page against a scripted client in real time. The controller lives in
// the registry, and the page and the tests use it through a plain pointer.
class SmsConversationScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    AppFonts::load();
    user.id = QStringLiteral("u1");
    user.firstName = QStringLiteral("Jane");
    // Reads the member at each call, so the controller gets the user as it stands at that moment.
    ports.user = [this] { return std::optional<auth::User>(user); };
  }
  // The page holds a pointer to the controller that the registry owns, so it must go first.
  void TearDown() override {
    page.reset();
    registry.reset();
  }
  void open() {
    // Days are counted from today, so the list has three day groups whenever it runs: two days
    // ago, yesterday and today.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime d2 = now.addDays(-2);
    const QDateTime d1 = now.addDays(-1);
    // Keeps the day and replaces the time, so the messages of one day stand in a fixed order.
    auto at = [](const QDateTime& day, int h, int m) { return QDateTime(day.date(), QTime(h, m)); };
    client.items = Json::array({
        chatJson("m1", "Hi, is the quote for the new office chairs still valid?", at(d2, 9, 12), false),
        chatJson("m2", "Yes, until Friday. I can send the PDF again if you need it.", at(d2, 9, 20), true),
        chatJson("m3", "<b>Please</b> do, thanks!", at(d2, 9, 21), false),
        chatJson("m4", "Sent. Let me know about the delivery window.", at(d1, 14, 5), true),
        chatJson("m5", "The parcel arrived this morning 👍", at(now, 0, 30), false, false),
        chatJson("m6", "Can you call me back about the invoice?", at(now, 0, 31), false, false),
    });
    // The registry takes ownership, so c stays valid until the registry is reset.
    c = controller_features::ControllerRegistry::instance().put(std::make_unique<SmsMessagesController>(ports));
    legacy_models::QlThread t;
    t.id = QStringLiteral("t1");
    t.name = QStringLiteral("+14155552000");
    t.contactMapping.contactName = QStringLiteral("Avery Hughes");
    c->autoMarkRead = false;  // nothing is marked read while the screenshots are taken
    // Started and not waited for: the load goes on in the event loop while the page is built, and
    // the settle after the page is shown gives it time to finish.
    core::spawn(c->initMessages(t));
    page = std::make_unique<SmsMessages>(c);
    page->resize(400, 700);
    RootHost::install(page.get());
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    settle();
    // Failing is switched on for this one message, which gives the failed bubble. The settle has
    // to come before the switch back, or the send could still be under way when the client starts
    // to succeed again.
    client.failSends = true;
    core::spawn(c->sendMessageInChannel(QStringLiteral("I'll call you at 3")));
    settle();
    client.failSends = false;
    c->notify();
    settle();
  }
  void settle(int ms = 150) { QTest::qWait(ms); }
  void save(const QString& name) {
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots/sms"));
    QDir().mkpath(dir);
    ASSERT_TRUE(page->grab().save(dir + QStringLiteral("/conversation_") + name + QStringLiteral(".png")));
  }
  // Finds the first bubble with exactly this text, or -1. Rows that are not bubbles, such as the
  // day separators, are passed over, which is why a message's place in threadChats is not its row.
  int rowWith(const QString& text) {
    for (int r = 0; r < page->model()->rowCount(); ++r) {
      if (page->model()->itemAt(r)->isBubble() && page->model()->itemAt(r)->chat.message == text) return r;
    }
    return -1;
  }
  // In the viewport's coordinates, which is where the tests send their clicks.
  QPoint centreOf(int row) { return page->list()->visualRect(page->model()->index(row)).center(); }

  std::unique_ptr<controller_features::ScopedControllerRegistry> registry =
      std::make_unique<controller_features::ScopedControllerRegistry>();
  ScriptedChatClient client;
  auth::User user;
  SmsMessagesController::Ports ports;
  SmsMessagesController* c = nullptr;
  std::unique_ptr<SmsMessages> page;
};

TEST_F(SmsConversationScreens, ListOverlaySearchCopyUnreadAndWarning) {
  open();
  ASSERT_EQ(page->area(), SmsMessages::Area::list);
  save(QStringLiteral("list"));

  const int row = rowWith(QStringLiteral("Can you call me back about the invoice?"));
  // rowWith gives -1 for a text it does not find, and a click aimed at that would hit no message.
  ASSERT_GE(row, 0);
  // A right click on the bubble opens the overlay for that message.
  QTest::mouseClick(page->list()->viewport(), Qt::RightButton, {}, centreOf(row));
  settle();
  ASSERT_TRUE(page->overlay());
  save(QStringLiteral("overlay"));
  // A point near the page's left edge, sent to the page and not to the list: a click there closes
  // the overlay.
  QTest::mouseClick(page.get(), Qt::LeftButton, {}, QPoint(5, 75));
  settle();
  ASSERT_FALSE(page->overlay());

  page->openSearch();
  QTest::keyClicks(page->searchField(), QStringLiteral("call"));
  // Waits for the results for at most 200 times 20 ms, about four seconds. An empty list counts as
  // not ready, since "call" is known to occur in the messages.
  for (int i = 0; i < 200 && (c->isLoading || c->threadChats.empty()); ++i) settle(20);
  settle();
  save(QStringLiteral("search"));
  page->back();
  // Leaving the search loads the conversation again; the wait ends when at least the six scripted
  // messages are back, as the steps below pick messages by index.
  for (int i = 0; i < 200 && (c->isLoading || c->threadChats.size() < 6); ++i) settle(20);
  settle();

  // Runs the copy option through the controller, without the overlay, to bring up the copy bar.
  core::spawn(c->handleMessageOptionClick(MessageSelectionOption::copy, c->threadChats[1]));
  settle();
  // The bubbles are looked up by text because the separators shift the rows against threadChats.
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, centreOf(rowWith(c->threadChats[1].message)));
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, centreOf(rowWith(c->threadChats[3].message)));
  settle();
  save(QStringLiteral("copy_bar"));
  // Ends the selection first, so that the copy bar is gone from the unread view's shot.
  c->cancelSelection();
  settle();

  // There is something to show because autoMarkRead was switched off before the load.
  page->showUnreadMessages();
  settle();
  ASSERT_EQ(page->area(), SmsMessages::Area::unread);
  save(QStringLiteral("unread_view"));
  page->back();
  settle();

  // Exactly 160 characters are enough to bring up the warning.
  page->input()->setPlainText(QString(160, u'a'));
  settle();
  ASSERT_TRUE(page->warning());
  save(QStringLiteral("warning"));
}

}  // namespace
}  // namespace messages::testing
