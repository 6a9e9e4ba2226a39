// The SMS threads controller against the GraphQL test server: pages and the offset,
// the debounced search (one request per burst, no paging of a result), the newest
// list request winning, routing into conversations, and pushed SMS arriving over the
// real smsCreated subscription.

#include "../../services/support/service_fixture.h"
#include "controller_features/controller_registry.h"
#include "controller_features/messages/sms_messages/sms_messages_controller.h"
#include "controller_features/messages/sms_threads/sms_threads_controller.h"
#include "controller_features/sms_ui_sink.h"
#include "core/time/virtual_clock.h"
#include "managers/subscription/service_openers.h"
#include "managers/subscription/subscription_manager.h"
#include "platform/media_player/media_player.h"

namespace messages {
namespace {

using services::testing::await;
using services::testing::ServiceAppSync;
using services::testing::waitFor;

struct RecordingSink : controller_features::SmsUiSink {
  QStringList toasts;
  int navigations = 0;
  int pops = 0;
  void showToast(const QString& t, const QString&) override { toasts << t; }
  void navigateToMessageDetails() override { ++navigations; }
  void popRoot() override { ++pops; }
  void copyToClipboard(const QString&) override {}
};

void waitReal(int ms) { waitFor([] { return false; }, ms); }

class SmsThreadsAppSync : public ServiceAppSync {
 protected:
  void SetUp() override {
    ServiceAppSync::SetUp();
    controller_features::setSmsUiSink(&sink);
    SmsThreadsController::programPorts().track = [this](const QString& e) { tracked << e; };
  }
  void TearDown() override {
    registry.reset();
    SmsThreadsController::programPorts().track = {};
    controller_features::setSmsUiSink(nullptr);
    ServiceAppSync::TearDown();
  }
  SmsThreadsController& controller() { return *SmsThreadsController::to(); }
  size_t calls(const char* field) { return server->calls(field).size(); }

  std::unique_ptr<controller_features::ScopedControllerRegistry> registry =
      std::make_unique<controller_features::ScopedControllerRegistry>();
  RecordingSink sink;
  QStringList tracked;
};

TEST_F(SmsThreadsAppSync, PagesAppendAndTheOffsetMovesByWhatTheServiceSent) {
  SmsThreadsController& c = controller();
  c.setLoading(true);
  await(c.initThreads());
  EXPECT_FALSE(c.isLoading());
  ASSERT_EQ(c.threads().size(), 99u);  // 100 sent, "12345" left out
  EXPECT_EQ(c.threadOffset, 100);
  await(c.getThreads(c.threadOffset));
  EXPECT_EQ(c.threads().size(), 199u);
  EXPECT_EQ(c.threadOffset, 200);
  EXPECT_EQ(server->received("listThreads")["offset"], 100);
  await(c.getThreads(c.threadOffset));
  EXPECT_EQ(c.threads().size(), 249u);
  EXPECT_EQ(c.threadOffset, 250);
  await(c.getThreads(c.threadOffset));  // nothing more: nothing changes
  EXPECT_EQ(c.threads().size(), 249u);
  EXPECT_EQ(c.threadOffset, 250);
  // The first page again replaces the list; a failed one leaves it.
  await(c.getThreads(0));
  EXPECT_EQ(c.threads().size(), 99u);
  EXPECT_EQ(c.threadOffset, 100);
  server->setNext("listThreads", "error");
  await(c.getThreads(0));
  EXPECT_EQ(c.threads().size(), 99u);
  EXPECT_EQ(c.threadOffset, 100);
}

TEST_F(SmsThreadsAppSync, SearchSendsOneRequestPerBurstAndAResultDoesNotPage) {
  SmsThreadsController& c = controller();
  await(c.initThreads());
  const size_t before = calls("channelSearch");
  {
    // The pause on the virtual clock: each key 599 ms after the last asks nothing; the
    // request goes 600 ms after the last key. The service's answers are real.
    core::time::VirtualClock clock{QDateTime::currentMSecsSinceEpoch() * 1000};
    core::time::ScopedClock scoped{clock};
    for (const char* typed : {"A", "Av", "Ave", "Aver", "Avery"}) {
      c.setSearchKeyword(QString::fromLatin1(typed));
      EXPECT_TRUE(c.isLoading());
      clock.flush();
      clock.advance(std::chrono::milliseconds(599));
      waitReal(20);
      EXPECT_EQ(calls("channelSearch"), before) << "asked within the pause after " << typed;
    }
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitFor([&] { return !c.isLoading(); }));
  }
  EXPECT_EQ(calls("channelSearch") - before, 1u);
  EXPECT_EQ(server->received("channelSearch")["input"]["searchText"], "Avery");
  EXPECT_EQ(tracked, QStringList{QStringLiteral("Search Messages")});
  ASSERT_FALSE(c.threads().empty());
  for (const auto& t : c.threads()) EXPECT_FALSE(t.updatedAt);
  const qint64 offset = c.threadOffset;
  const size_t pages = calls("listThreads");
  await(c.getThreads(c.threadOffset));
  EXPECT_EQ(calls("listThreads"), pages);  // a search result is not paged
  EXPECT_EQ(c.threadOffset, offset);

  c.setSearchKeyword(QStringLiteral("no such conversation"));
  ASSERT_TRUE(waitFor([&] { return !c.isLoading(); }));
  EXPECT_TRUE(c.threads().empty());

  // Typed and cleared within the pause: the first page, no search, not loading.
  const size_t searches = calls("channelSearch");
  c.setSearchKeyword(QStringLiteral("zz"));
  waitReal(100);
  c.setSearchKeyword(QString());
  waitReal(900);
  EXPECT_FALSE(c.isLoading());
  EXPECT_TRUE(c.searchKeyword.isEmpty());
  EXPECT_EQ(calls("channelSearch"), searches);
  ASSERT_EQ(c.threads().size(), 99u);
  EXPECT_EQ(c.threads()[0].id, QStringLiteral("sms-thread-long"));
}

TEST_F(SmsThreadsAppSync, TheNewestListRequestWins) {
  SmsThreadsController& c = controller();
  // The first page is slow; a search issued after it answers first and stays.
  server->setNextAnswers("listThreads", Json::array({Json{{"delay", 1500}}}));
  core::spawn(c.getThreads(0));
  waitReal(100);
  c.setSearchKeyword(QStringLiteral("ACME"));
  ASSERT_TRUE(waitFor([&] { return !c.isLoading(); }));
  waitReal(2000);
  ASSERT_EQ(c.threads().size(), 1u);
  EXPECT_EQ(c.threads()[0].name, QStringLiteral("ACME"));
  // And the reverse: a search overtaken by a later first page is dropped.
  server->setNextAnswers("channelSearch", Json::array({Json{{"delay", 1500}}}));
  c.setSearchKeyword(QStringLiteral("Avery"));
  waitReal(800);  // the search has gone out
  c.setSearchKeyword(QString());
  ASSERT_TRUE(waitFor([&] { return c.threads().size() == 99u; }));
  waitReal(1500);
  EXPECT_EQ(c.threads().size(), 99u);
  EXPECT_FALSE(c.isLoading());  // the overtaken search does not leave the spinner
}

TEST_F(SmsThreadsAppSync, RoutingOpensTheNumbersThreadOrANewMessage) {
  SmsThreadsController& c = controller();
  auto& reg = controller_features::ControllerRegistry::instance();

  await(c.routeToSmsScreenWithNumber(QStringLiteral("+1 (415) 555-2000")));
  EXPECT_EQ(server->received("findthreadDetailsByNumber")["phoneNumber"], "+14155552000");
  ASSERT_TRUE(c.selectedThread);
  EXPECT_EQ(c.selectedThread->id, QStringLiteral("sms-thread-long"));
  auto* conversation = reg.find<SmsMessagesController>();
  ASSERT_TRUE(conversation);
  ASSERT_TRUE(conversation->thread);
  EXPECT_EQ(conversation->thread->id, QStringLiteral("sms-thread-long"));
  EXPECT_EQ(sink.navigations, 1);
  EXPECT_TRUE(reg.remove<SmsMessagesController>(conversation));

  await(c.routeToSmsScreenWithNumber(QStringLiteral("+1 415-555-9999")));
  EXPECT_FALSE(c.selectedThread);
  conversation = reg.find<SmsMessagesController>();
  ASSERT_TRUE(conversation);
  EXPECT_TRUE(conversation->isNewMessage);
  EXPECT_EQ(conversation->recipientText, QStringLiteral("+14155559999"));
  EXPECT_TRUE(conversation->recipientFocus);
  reg.remove<SmsMessagesController>(conversation);

  const size_t lookups = calls("findthreadDetailsByNumber");
  await(c.routeToSmsScreenWithNumber(QString()));
  EXPECT_EQ(calls("findthreadDetailsByNumber"), lookups);
  conversation = reg.find<SmsMessagesController>();
  ASSERT_TRUE(conversation);
  EXPECT_TRUE(conversation->isNewMessage);
  EXPECT_TRUE(conversation->recipientText.isEmpty());
  reg.remove<SmsMessagesController>(conversation);

  // Nothing selected, no new message: going back pops nothing.
  c.selectedThread.reset();
  c.goBackIfOnThread();
  EXPECT_EQ(sink.pops, 0);
  reg.remove<SmsMessagesController>();

  // A link with the contact looks the number up twice; without it, once.
  const size_t before = calls("findthreadDetailsByNumber");
  await(c.routeToSmsScreenFromDeeplinkContact(QString(), QStringLiteral(" Avery "), QStringLiteral("sms-contact-1"),
                                              QStringLiteral("Hughes"), QStringLiteral("+14155552000")));
  EXPECT_EQ(calls("findthreadDetailsByNumber") - before, 2u);
  ASSERT_TRUE(c.selectedThread);
  EXPECT_EQ(c.selectedThread->id, QStringLiteral("sms-thread-long"));
  reg.remove<SmsMessagesController>();
  await(c.routeToSmsScreenFromDeeplinkContact(QString(), QString(), QString(), QString(), QStringLiteral("+14155552000")));
  EXPECT_EQ(calls("findthreadDetailsByNumber") - before, 3u);
  EXPECT_GE(sink.pops, 1);  // the open conversation was left first

  c.onTapOnNewMessage();
  EXPECT_TRUE(tracked.contains(QStringLiteral("Click OnComposeMessage")));
}

TEST_F(SmsThreadsAppSync, PushedSmsRaiseTheirThreadsOverTheRealSubscription) {
  services::ServiceClient& program = *client;
  managers::SubscriptionManager::Ports ports;
  ports.openers = managers::serviceOpeners();
  ports.isLoggedIn = [] { return services::ServiceClient::isLoggedIn(); };
  ports.userId = [&program] { return program.userId(); };
  ports.createPlayer = [] { return std::unique_ptr<media::MediaPlayer>(); };
  managers::SubscriptionManager manager(std::move(ports));
  managers::SubscriptionManager::setInstance(&manager);
  int pushed = 0;
  QObject::connect(&manager, &managers::SubscriptionManager::messageStream, [&](const auto&) { ++pushed; });
  await(manager.initializeSubscriptions());

  SmsThreadsController& c = controller();
  await(c.initThreads());
  const auto third = c.threads()[2];
  const auto sixth = c.threads()[5];
  auto sms = [](const QString& id, const QString& conversation, const char* direction, const char* text) {
    return Json{{"userId", "u1"}, {"messageId", id.toStdString()}, {"conversationId", conversation.toStdString()},
                {"direction", direction}, {"message", text}, {"messageFrom", "+14155550123"},
                {"contactId", nullptr}, {"contactName", nullptr}, {"date", core::DateTime::nowUtc().toIso8601String().left(10).toStdString()},
                {"time", "10:11:12.000Z"}};
  };
  // The feed is up once a probe (for no loaded thread) comes through.
  int probes = 0;
  ASSERT_TRUE(waitFor([&] {
    server->publish("smsCreated", sms(QStringLiteral("probe%1").arg(++probes), QStringLiteral("nowhere"), "INBOUND", "p"));
    return waitFor([&] { return pushed > 0; }, 500);
  }, 30000));
  EXPECT_EQ(c.threads()[2].id, third.id);  // an SMS of no loaded thread changes nothing

  server->publish("smsCreated", sms(QStringLiteral("o1"), third.id, "OUTBOUND", "mine"));
  server->publish("smsCreated", sms(QStringLiteral("s1"), third.id, "INBOUND", "first"));
  waitReal(50);
  server->publish("smsCreated", sms(QStringLiteral("s2"), sixth.id, "INBOUND", "second"));
  ASSERT_TRUE(waitFor([&] { return c.threads()[0].id == sixth.id && c.threads()[1].id == third.id; }));
  EXPECT_EQ(c.threads()[0].lastMessage, QStringLiteral("second"));
  EXPECT_EQ(c.threads()[0].unreadCount, sixth.unreadCount + 1);
  EXPECT_EQ(c.threads()[1].lastMessage, QStringLiteral("first"));  // the outbound one is not counted
  EXPECT_EQ(c.threads()[1].unreadCount, third.unreadCount + 1);
  ASSERT_TRUE(c.threads()[1].updatedAt);
  EXPECT_EQ(c.threads()[1].updatedAt->toUtc().hour(), 10);
  EXPECT_EQ(c.threads().size(), 99u);

  registry.reset();  // the controller goes before the manager it listens to
  await(manager.dispose());
  managers::SubscriptionManager::setInstance(nullptr);
}

}  // namespace
}  // namespace messages
