// The signed-in shell's voicemail inbox in the program: made with the home screen,
// following the voicemail database into the application's count, synchronising a page
// from the GraphQL test server when a new voicemail is pushed, and gone with the shell.

#include "../../services/support/service_fixture.h"
#include "app/app_router.h"
#include "app/home_wiring.h"
#include "app/services_wiring.h"
#include "app/voicemail_wiring.h"
#include "app_storage/app_storage.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "bloc/nav_manager.h"
#include "core/navigation/navigator.h"
#include "core/time/virtual_clock.h"
#include "features/calls/voicemail/presentation/bloc/voicemail_bloc.h"
#include "managers/subscription/subscription_manager.h"
#include "platform/secure_storage/key_store.h"
#include "temp_home.h"

#include <QApplication>
#include <QLabel>

using namespace services::testing;

namespace {

class VoicemailWiring : public ServiceAppSync {
 protected:
  void SetUp() override {
    ServiceAppSync::SetUp();
    storage.setKeyStore(std::make_shared<secure_storage::MemoryKeyStore>());
    await(storage.createDatabases());
    managers::SubscriptionManager::setInstance(&pushes);
    app = std::make_unique<bloc::AppBloc>(bloc::AppBlocPorts{}, &tabs, &feeds, &net);
    bloc::nav::setHolders(app.get(), &tabs);
    QObject::connect(&app->stream(), &bloc::AppEventStream::event, [this](const bloc::AppEventEnvelope& e) {
      if (auto* c = e.as<bloc::AppEventVoicemailUnreadCount>()) posted.push_back(c->count);
    });
    // The keypad's own page needs call control; a plain page stands in for it.
    app::AppRouter::registerPage(QStringLiteral("/dialpad"), [](const app::PageInput&) { return new QLabel(QStringLiteral("keypad")); });
    router = std::make_unique<app::AppRouter>();
    core::navigation::setRouter(router.get());
    app::installHome(nullptr);
  }
  void TearDown() override {
    router.reset();
    settle();
    app::AppRouter::setShellFrame({});
    core::navigation::setRouter(nullptr);
    bloc::nav::setHolders(nullptr, nullptr);
    app.reset();
    managers::SubscriptionManager::setInstance(nullptr);
    ServiceAppSync::TearDown();
  }
  // Lets the page transitions run out on the virtual clock.
  void settle() {
    for (int t = 0; t < 500; t += 20) {
      clock.advance(std::chrono::milliseconds(20));
      QApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }

  core::time::VirtualClock clock;
  core::time::ScopedClock scopedClock{clock};
  kqtest::TempHome home;
  app_storage::AppStorage storage;
  app_storage::AppStorage::ScopedInstance scopedStorage{storage};
  managers::SubscriptionManager pushes{managers::SubscriptionManager::Ports{}};
  bloc::BottomNavCubit tabs{bloc::KEYPAD};
  bloc::AppFeeds feeds;
  bloc::StandInConnectivity net;
  std::unique_ptr<bloc::AppBloc> app;
  std::unique_ptr<app::AppRouter> router;
  std::vector<int> posted;
};

TEST_F(VoicemailWiring, TheShellKeepsAnInboxThatSyncsOnAPushedVoicemail) {
  ASSERT_EQ(app::shellVoicemailBloc(), nullptr) << "no inbox before the shell stands";
  const size_t before = server->calls("voicemails").size();
  router->go(QStringLiteral("/dialpad"));
  settle();
  voicemail::VoicemailBloc* inbox = app::shellVoicemailBloc();
  ASSERT_NE(inbox, nullptr) << "made at once with the home screen";
  EXPECT_EQ(inbox->parent(), router->shellFrame());
  // Its database watch reports the (empty) inbox's count at once; nothing is fetched yet.
  ASSERT_TRUE(waitFor([&] { return !posted.empty(); }));
  EXPECT_EQ(posted.back(), 0);
  EXPECT_EQ(server->calls("voicemails").size(), before) << "the first page waits for the tab or a push";

  // A pushed voicemail synchronises the newest page into the database.
  Q_EMIT managers::SubscriptionManager::instance().voicemailStream(graphql::VoicemailSubscription{});
  ASSERT_TRUE(waitFor([&] { return inbox->state().status == VoicemailStatus::loaded; }))
      << inbox->state().errorMessage.value_or(QString()).toStdString();
  ASSERT_EQ(server->calls("voicemails").size(), before + 1);
  EXPECT_EQ(server->received("voicemails")["limit"], 50);
  const auto stored = storage.listVoicemails();
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(inbox->state().voicemails.size(), stored.size());
  const int unread = unreadCountOf(stored);
  ASSERT_TRUE(waitFor([&] { return posted.back() == unread && app->state().common.voicemailUnreadCount == unread; }));

  // Moving between the shell's pages keeps the same inbox.
  router->go(QStringLiteral("/calls"));
  settle();
  EXPECT_EQ(app::shellVoicemailBloc(), inbox);

  // Leaving the shell (signing out) closes it.
  router->go(QStringLiteral("/login"));
  settle();
  EXPECT_EQ(app::shellVoicemailBloc(), nullptr);
}

TEST_F(VoicemailWiring, TheApplicationsReadyToDialCountAsksTheServer) {
  bloc::AppBlocPorts ports;
  app::fillServicePorts(ports);
  ASSERT_TRUE(ports.voicemailUnreadCount);
  server->setNext("getUnreadVoicemailCount", {{"value", {{"count", 3}}}});
  EXPECT_EQ(await(ports.voicemailUnreadCount()), 3);
  server->setNext("getUnreadVoicemailCount", "error");
  EXPECT_EQ(await(ports.voicemailUnreadCount()), 0) << "a failed count reads as none";
}

}  // namespace
