// The MESSAGES tab of ./run.sh's demo seed end to end, on a real X server: the demo
// account signed in through the provider's form opens MESSAGES and sees the seed's
// conversations with their unread badges (the echo test's first), finds one by
// searching, and an SMS pushed over the real smsCreated subscription raises its
// conversation to the top with a new badge.

#include "app/root_view.h"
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
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using kqtest::screenshot;
using kqtest::waitUntil;

using SmsEndToEnd = kqtest::StackClientTest;

// The simulator's control port, from the first line of its log.
int controlPort(const kqtest::StackRun& stack) {
  QFile log(stack.state() + QStringLiteral("/logs/graphql.log"));
  if (!log.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : log.readAll().split('\n')) {
    const QList<QByteArray> parts = line.trimmed().split(' ');
    if (parts.size() == 4 && parts[0] == "graphql" && parts[2] == "control") return parts[3].toInt();
  }
  return 0;
}

bool publish(int port, const Json& set) {
  QNetworkAccessManager nam;
  QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1/publish").arg(port)));
  req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  std::unique_ptr<QNetworkReply> reply(
      nam.post(req, QByteArray::fromStdString(Json{{"field", "smsCreated"}, {"set", set}}.dump())));
  waitUntil([&] { return reply->isFinished(); }, 10000);
  return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 204;
}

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

  const int control = controlPort(*stack);
  ASSERT_GT(control, 0);
  const int row = 8;  // a plain number, read, far down the list
  const auto target = page->model()->at(row);
  ASSERT_EQ(target.unreadCount, 0);
  const QString today = core::DateTime::nowUtc().toIso8601String().left(10);
  const QString now = core::DateTime::nowUtc().toIso8601String().mid(11, 12) + u'Z';
  // The subscription may still be coming up after sign-in: push until one arrives.
  int n = 0;
  ASSERT_TRUE(waitUntil([&] {
    if (page->model()->at(0).id == target.id) return true;
    EXPECT_TRUE(publish(control, {{"userId", "demo-user"}, {"conversationId", target.id.toStdString()},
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

}  // namespace
