// The MESSAGES tab of ./run.sh's demo seed end to end, on a real X server: the demo
// account signed in through the provider's form opens MESSAGES and sees the seed's
// conversations with their unread badges (the echo test's first), finds one by
// searching, and an SMS pushed over the real smsCreated subscription raises its
// conversation to the top with a new badge.

#include "app/root_view.h"
#include "components/dialog_layer.h"
#include "components/root_host.h"
#include "controller_features/messages/sms_messages/widgets/message_options_overlay.h"
#include "controller_features/messages/sms_messages/widgets/message_selection_widget.h"
#include "controller_features/messages/sms_messages/widgets/sms_chat_list_model.h"
#include "controller_features/messages/sms_messages/widgets/sms_messages.h"
#include "components/icon_tap.h"
#include "controller_features/messages/sms_threads/sms_threads_controller.h"
#include "controller_features/messages/sms_threads/widgets/sms_threads.h"
#include "controller_features/messages/sms_threads/widgets/thread_list_model.h"
#include "components/search_box.h"
#include "core/navigation/navigator.h"
#include "bloc/bottom_nav_cubit.h"
#include "features/home/presentation/pages/home_screen.h"
#include "features/home/presentation/widgets/home_tab_bar.h"
#include "platform/window/qt_app_window.h"
#include "e2e_support.h"

#include <QFile>
#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using kqtest::screenshot;
using kqtest::waitUntil;

using SmsEndToEnd = kqtest::StackClientTest;

// One stack a process: each case runs alone in its program (its CTest entry picks it).
TEST_F(SmsEndToEnd, TheDemoUserSeesSearchesAndReceivesMessages) {
  QWidget window;
  window.resize(400, 700);
  platform::window::QtAppWindow appWindow(&window);
  app::RootView* root = kqtest::startProgram(window, appWindow);
  window.show();
  auto location = [&] { return root->router()->location(); };
  ASSERT_TRUE(signIn(root));

  // The MESSAGES tab, as a user opens it.
  HomeScreen* homeScreen = window.findChild<HomeScreen*>();
  ASSERT_TRUE(homeScreen);
  HomeTabBar* bar = homeScreen->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(bloc::MESSAGES).center());
  ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/messages"); }, 10000));
  messages::SmsThreads* page = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    page = window.findChild<messages::SmsThreads*>();
    return page && page->area() == messages::SmsThreads::Area::list;
  }, 30000)) << said();
  // Thirteen seeded, the five-digit short code left out; the echo test's leads, unread.
  ASSERT_EQ(page->model()->rowCount(), 12);
  EXPECT_EQ(page->model()->at(0).id, QStringLiteral("sms-echo"));
  EXPECT_EQ(page->model()->at(0).unreadCount, 2);
  int unread = 0;
  for (int i = 0; i < page->model()->rowCount(); ++i) unread += page->model()->at(i).unreadCount > 0 ? 1 : 0;
  EXPECT_GE(unread, 3);
  waitUntil([] { return false; }, 300);
  screenshot(&window, QStringLiteral("sms_threads"));

  page->searchBox()->field()->setText(QStringLiteral("Avery"));
  ASSERT_TRUE(waitUntil([&] {
    return page->area() == messages::SmsThreads::Area::list && page->model()->rowCount() == 1 &&
           page->model()->at(0).contactMapping.contactName == QStringLiteral("Avery Hughes");
  }, 15000)) << said();
  waitUntil([] { return false; }, 300);
  screenshot(&window, QStringLiteral("sms_search"));
  page->searchBox()->field()->setText(QString());
  ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == 12; }, 15000)) << said();

  const QString control = stack->state();
  ASSERT_GT(kqtest::graphqlControlPort(control), 0);
  const int row = 8;  // a plain number, read, far down the list
  const auto target = page->model()->at(row);
  ASSERT_EQ(target.unreadCount, 0);
  const QString today = core::DateTime::nowUtc().toIso8601String().left(10);
  const QString now = core::DateTime::nowUtc().toIso8601String().mid(11, 12) + u'Z';
  // The subscription may still be coming up after sign-in: push until one arrives.
  int n = 0;
  ASSERT_TRUE(waitUntil([&] {
    if (page->model()->at(0).id == target.id) return true;
    EXPECT_TRUE(kqtest::publishOnSimulator(control, "smsCreated", {{"userId", "demo-user"}, {"conversationId", target.id.toStdString()},
                                  {"direction", "INBOUND"}, {"message", "Pushed from the stack"},
                                  {"messageId", "push-" + std::to_string(++n)}, {"messageFrom", target.name.toStdString()},
                                  {"contactId", nullptr}, {"contactName", nullptr},
                                  {"date", today.toStdString()}, {"time", now.toStdString()}}));
    return waitUntil([&] { return page->model()->at(0).id == target.id; }, 2000);
  }, 40000)) << said();
  EXPECT_EQ(page->model()->at(0).lastMessage, QStringLiteral("Pushed from the stack"));
  EXPECT_GE(page->model()->at(0).unreadCount, 1);
  EXPECT_EQ(page->model()->rowCount(), 12);
  waitUntil([] { return false; }, 300);
  screenshot(&window, QStringLiteral("sms_pushed"));
}

// A new user opens the echo test's conversation from its row, reads it (its badge
// clears and the service is told), sends a message and sees it delivered, reacts to a
// message and deletes one, as the service receives each.
TEST_F(SmsEndToEnd, TheDemoUserReadsSendsReactsAndDeletesInTheEchoTest) {
  QWidget window;
  window.resize(400, 700);
  platform::window::QtAppWindow appWindow(&window);
  app::RootView* root = kqtest::startProgram(window, appWindow);
  window.show();
  auto location = [&] { return root->router()->location(); };
  ASSERT_TRUE(signIn(root));
  HomeScreen* homeScreen = window.findChild<HomeScreen*>();
  ASSERT_TRUE(homeScreen);
  HomeTabBar* bar = homeScreen->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(bloc::MESSAGES).center());
  messages::SmsThreads* threads = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    threads = window.findChild<messages::SmsThreads*>();
    return threads && threads->area() == messages::SmsThreads::Area::list && threads->model()->rowCount() > 0;
  }, 30000)) << said();
  ASSERT_EQ(threads->model()->at(0).id, QStringLiteral("sms-echo"));
  ASSERT_EQ(threads->model()->at(0).unreadCount, 2);
  QListView* rows = threads->list();
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(threads->model()->index(0)).center());

  messages::SmsMessages* page = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    page = window.findChild<messages::SmsMessages*>();
    return page && page->isVisible() && page->area() == messages::SmsMessages::Area::list &&
           page->model()->rowCount() > 0;
  }, 20000)) << location().toStdString() << said();
  EXPECT_EQ(location(), QStringLiteral("/messages/message-details"));
  EXPECT_EQ(page->appBarTitle(), QStringLiteral("Echo test"));
  const QString control = stack->state();
  ASSERT_GT(kqtest::graphqlControlPort(control), 0);
  // Read: about 2 s after the unread list, the service is told and the badge goes.
  ASSERT_TRUE(waitUntil([&] { return page->controller() && page->controller()->unreadChats.size() == 2u; }, 10000));
  ASSERT_TRUE(page->badge());
  screenshot(&window, QStringLiteral("sms_conversation_unread"));
  ASSERT_TRUE(waitUntil([&] { return !page->badge() && page->controller()->unreadChats.empty(); }, 10000)) << said();
  EXPECT_EQ(kqtest::receivedByServer(control, "updateUnreadCount")["input"]["channelId"], "sms-echo");

  // Send, and see it delivered (no failed bubble, the service has the text).
  page->input()->setPlainText(QStringLiteral("Hello from the conversation screen"));
  ASSERT_TRUE(waitUntil([&] { return page->isSendEnabled(); }, 5000));
  page->input()->setFocus();
  QTest::keyClick(page->input(), Qt::Key_Return);
  auto newest = [&]() -> const messages::SmsDisplayItem* {
    return page->model()->itemAt(page->model()->rowCount() - 1);
  };
  ASSERT_TRUE(waitUntil([&] {
    const auto* i = newest();
    return i && i->isBubble() && i->chat.message == QStringLiteral("Hello from the conversation screen") && !i->isFailed &&
           !i->chat.messageId.isEmpty();
  }, 15000)) << said();
  EXPECT_EQ(kqtest::receivedByServer(control, "sendChannelMessage")["input"]["text"], "Hello from the conversation screen");
  EXPECT_EQ(kqtest::receivedByServer(control, "sendChannelMessage")["input"]["channelId"], "sms-echo");
  const QString sentId = newest()->chat.messageId;
  waitUntil([] { return false; }, 300);
  screenshot(&window, QStringLiteral("sms_conversation_sent"));

  // React to the newest received message with the eyes.
  int receivedRow = -1;
  for (int r = page->model()->rowCount() - 1; r >= 0 && receivedRow < 0; --r) {
    const auto* i = page->model()->itemAt(r);
    if (i->isBubble() && !i->isMine && !i->isFailed) receivedRow = r;
  }
  ASSERT_GE(receivedRow, 0);
  const QString target = page->model()->itemAt(receivedRow)->chat.message;
  QListView* list = page->list();
  list->scrollTo(page->model()->index(receivedRow));
  QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->visualRect(page->model()->index(receivedRow)).center());
  ASSERT_TRUE(waitUntil([&] { return page->overlay() != nullptr; }, 5000));
  ASSERT_TRUE(page->overlay()->click(QStringLiteral("Eyes")));
  ASSERT_TRUE(waitUntil([&] {
    const auto* i = newest();
    return i && i->isBubble() && i->chat.message.endsWith(QStringLiteral(" to \"") + target + u'"');
  }, 15000)) << said();
  EXPECT_EQ(core::qstr(kqtest::receivedByServer(control, "sendChannelMessage")["input"]["text"]),
            QString::fromUtf8("Robin sent 👀 to \"") + target + u'"');

  // Delete the message sent above: Delete, select it, the bar's action, "Yes".
  int sentRow = -1;
  for (int r = 0; r < page->model()->rowCount(); ++r) {
    const auto* i = page->model()->itemAt(r);
    if (i->isBubble() && i->chat.messageId == sentId) sentRow = r;
  }
  ASSERT_GE(sentRow, 0);
  list->scrollTo(page->model()->index(sentRow));
  QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->visualRect(page->model()->index(sentRow)).center());
  ASSERT_TRUE(waitUntil([&] { return page->overlay() != nullptr; }, 5000));
  ASSERT_TRUE(page->overlay()->click(QStringLiteral("Delete")));
  ASSERT_TRUE(waitUntil([&] { return page->controller()->isDeleteMode; }, 5000));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(page->model()->index(sentRow)).center());
  ASSERT_TRUE(waitUntil([&] { return page->selectionBar()->isVisible(); }, 5000));
  page->selectionBar()->action()->click();
  QAbstractButton* yes = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    yes = window.findChild<QAbstractButton*>(QStringLiteral("ok"));
    return yes && yes->isVisible();
  }, 5000)) << said();
  screenshot(&window, QStringLiteral("sms_conversation_delete"));
  yes->click();
  ASSERT_TRUE(waitUntil([&] {
    for (int r = 0; r < page->model()->rowCount(); ++r) {
      if (page->model()->itemAt(r)->chat.messageId == sentId) return false;
    }
    return true;
  }, 15000)) << said();
  EXPECT_EQ(kqtest::receivedByServer(control, "deleteMessages")["input"]["messageIds"], Json::array({sentId.toStdString()}));
  EXPECT_FALSE(page->controller()->isDeleteMode);

  // Back to the list: the echo test's row is read.
  page->back();
  ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/messages"); }, 10000));
  ASSERT_TRUE(waitUntil([&] {
    for (int i = 0; i < threads->model()->rowCount(); ++i) {
      if (threads->model()->at(i).id == QStringLiteral("sms-echo")) return threads->model()->at(i).unreadCount == 0;
    }
    return false;
  }, 15000)) << said();
}


}  // namespace
