// The program's call side against a real registrar: the fetched user's SIP
// credentials register with Kamailio, states that carry no fetched user start
// nothing, sign-out through the application holder stops the call manager, and the
// next sign-in (another user) registers again.

#include "app/call_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "bloc/user_bloc.h"
#include "components/app_message.h"
#include "components/root_host.h"
#include "core/coro/lifetime.h"
#include "features/dial/presentation/pages/dial_call_state.h"
#include "integration/kamailio_fixture.h"
#include "platform/webrtc/gst/gst_engine.h"
#include "sip/call_manager.h"
#include "sip/connectivity_source.h"
#include "sip/desktop_inbound_call_manager.h"
#include "sip/registration_manager.h"
#include "sip/ua.h"
#include "tools/loop_wait.h"
#include "tools/tone_source.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QWidget>

namespace {

using kqtest::spinUntil;

// The user session as the call side sees it: a holder of user states.
class Users final : public core::bloc::StateHolder<bloc::UserState> {
 public:
  Users() : StateHolder(bloc::UserState::initial()) {}
  void show(bloc::UserState s) { emit(std::move(s)); }
  // A fetch of the user ended, as the user holder says after each successful fetch.
  void fetchEnded() { Q_EMIT fetches.changed(bloc::UserFetchStatusEnum::fetched); }
  bloc::UserFetchStatusStream fetches;
};

bloc::UserState fetched(const QString& id, std::optional<QString> sipUser, std::optional<QString> sipPassword) {
  auth::User user;
  user.id = id;
  auth::Credentials c;
  c.username = std::move(sipUser);
  c.password = std::move(sipPassword);
  c.deviceType = QStringLiteral("windows");
  return bloc::UserState::fetched(user, bloc::UserPresenceStatusEnum::AVAILABLE, c);
}

class CallWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    ASSERT_TRUE(kamailio.start(&error)) << error.toStdString();
    // The endpoint setting the call side reads, as ./run.sh's settings give it.
    qputenv("KQ_SIP_WEBSOCKET_URL", kamailio.wssUrl().toUtf8());
    // As the stack's settings give it (a port where no STUN server answers here: the
    // calls must not wait for it); the malformed entry is skipped.
    qputenv("KQ_ICE_SERVERS", "stun:127.0.0.1:9, turn://x");
    manager.webSocketDefaults.sslConfiguration = kamailio.clientSslConfiguration();
    sip::CallManager::setInstanceForTests(&manager);
    sip::RegistrationManager::setInstanceForTests(&registrations);
    online.setOnline(true);

    bloc::AppBlocPorts ports;
    app::fillCallPorts(ports);
    appBloc = std::make_unique<bloc::AppBloc>(std::move(ports), &nav);

    app::CallSessionSources sources;
    sources.users = &users;
    sources.userFetches = &users.fetches;
    sources.connectivity = &online;
    sources.isLoggedIn = [this] { return signedIn; };
    sources.engine = std::make_unique<webrtc::gst::GstWebRtcEngine>(kqtest::toneEngineOptions());
    sources.callManager = &manager;
    sources.registrationManager = &registrations;
    sources.app = appBloc.get();
    session = std::make_unique<app::CallSession>(std::move(sources));
  }
  void TearDown() override {
    session.reset();
    spinUntil([] { return false; }, 300);
    appBloc.reset();
    sip::RegistrationManager::setInstanceForTests(nullptr);
    sip::CallManager::setInstanceForTests(nullptr);
    qunsetenv("KQ_SIP_WEBSOCKET_URL");
    qunsetenv("KQ_ICE_SERVERS");
  }
  bool registered() const { return manager.ua() && manager.ua()->isRegistered(); }
  QString said() const { return kamailio.output().right(3000); }

  kqtest::KamailioPeer kamailio;
  sip::CallManager manager;
  sip::RegistrationManager registrations;
  sip::ManualConnectivitySource online;
  bloc::BottomNavCubit nav{bloc::KEYPAD};
  std::unique_ptr<bloc::AppBloc> appBloc;
  Users users;
  bool signedIn = true;
  std::unique_ptr<app::CallSession> session;
};

TEST_F(CallWiring, TheKeypadDialsThroughTheSessionsMachine) {
  EXPECT_EQ(dial::programCallBloc(), &session->callBloc());
  // Every call's ICE servers are the setting's.
  EXPECT_EQ(manager.iceServers, (Json::array({Json{{"url", "stun:127.0.0.1:9"}}})));
  session.reset();
  EXPECT_EQ(dial::programCallBloc(), nullptr);
}

TEST_F(CallWiring, TheDesktopRingingFollowsTheApplicationsStateWhileTheSessionLives) {
  auto& inbound = sip::DesktopInboundCallManager::instance();
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  ASSERT_TRUE(gui);
  Q_EMIT gui->applicationStateChanged(Qt::ApplicationHidden);
  EXPECT_EQ(inbound.appLifecycleState, sip::AppLifecycleState::hidden);
  Q_EMIT gui->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(inbound.appLifecycleState, sip::AppLifecycleState::resumed);
  session.reset();
  Q_EMIT gui->applicationStateChanged(Qt::ApplicationHidden);
  EXPECT_EQ(inbound.appLifecycleState, sip::AppLifecycleState::resumed) << "a gone session's source still followed";
}

TEST_F(CallWiring, StatesWithoutAFetchedUserStartNothing) {
  users.show(bloc::UserState::loading());
  auth::User alice;
  alice.id = QStringLiteral("alice-user");
  users.show(bloc::UserState::update(alice, bloc::UserPresenceStatusEnum::AVAILABLE));
  spinUntil([] { return false; }, 2500);
  EXPECT_FALSE(session->callBloc().hasStarted());
  EXPECT_EQ(manager.ua(), nullptr);
  EXPECT_FALSE(manager.config.has_value());
}

TEST_F(CallWiring, TheFetchedUsersCredentialsRegisterAndSignOutStopsUntilTheNextSignIn) {
  users.show(bloc::UserState::loading());
  users.show(fetched(QStringLiteral("alice-user"), QStringLiteral("alice"), QStringLiteral("alice-secret")));
  ASSERT_TRUE(spinUntil([&] { return registered(); }, 20000)) << said().toStdString();
  EXPECT_TRUE(session->callBloc().hasStarted());
  ASSERT_TRUE(manager.config);
  EXPECT_EQ(manager.config->authUser, QStringLiteral("alice"));
  EXPECT_EQ(manager.config->endpoint, kamailio.wssUrl());

  // Sign-out, as the application holder runs it.
  appBloc->add(bloc::AppLogoutEvent{});
  ASSERT_TRUE(spinUntil([&] { return !registered(); }, 10000));
  EXPECT_FALSE(session->callBloc().hasStarted());
  signedIn = false;
  // Nothing registers again by itself while signed out.
  spinUntil([] { return false; }, 3000);
  EXPECT_FALSE(registered());

  // The next sign-in, another user: registered with that user's credentials.
  signedIn = true;
  users.show(bloc::UserState::loading());
  users.show(fetched(QStringLiteral("bob-user"), QStringLiteral("bob"), QStringLiteral("bob-secret")));
  ASSERT_TRUE(spinUntil([&] { return registered(); }, 20000)) << said().toStdString();
  EXPECT_EQ(manager.config->authUser, QStringLiteral("bob"));
}

// The same user signs out and in again: the user holder still holds the fetched state
// from before, so the fetch brings an equal state that is not announced again; the end
// of the fetch starts the call manager all the same.
TEST_F(CallWiring, TheSameUserSigningInAgainRegistersAgain) {
  const bloc::UserState alice = fetched(QStringLiteral("alice-user"), QStringLiteral("alice"), QStringLiteral("alice-secret"));
  users.show(alice);
  users.fetchEnded();
  ASSERT_TRUE(spinUntil([&] { return registered(); }, 20000)) << said().toStdString();

  appBloc->add(bloc::AppLogoutEvent{});
  ASSERT_TRUE(spinUntil([&] { return !registered(); }, 10000));
  signedIn = false;
  spinUntil([] { return false; }, 2000);

  signedIn = true;
  users.show(alice);  // equal to what the holder has: no state goes out
  users.fetchEnded();
  ASSERT_TRUE(spinUntil([&] { return registered(); }, 20000)) << "the second sign-in never registered\n"
                                                              << said().toStdString();
  EXPECT_TRUE(session->callBloc().hasStarted());
  EXPECT_EQ(manager.config->authUser, QStringLiteral("alice"));
  // A later fetch end while started starts nothing twice.
  const auto* uaBefore = manager.ua();
  users.fetchEnded();
  spinUntil([] { return false; }, 2500);
  EXPECT_EQ(manager.ua(), uaBefore);
}

}  // namespace

namespace {

// A call that could not be placed says so on the window: the program's
// application holder shows the failure as a toast.
TEST(CallFailureToast, TheProgramsApplicationHolderShowsTheFailureOnTheWindow) {
  QWidget window;
  window.resize(400, 700);
  window.show();
  RootHost* host = RootHost::install(&window);
  bloc::BottomNavCubit nav{bloc::KEYPAD};
  bloc::AppBlocPorts ports;
  app::fillCallPorts(ports);
  bloc::AppBloc appBloc(std::move(ports), &nav);
  appBloc.add(bloc::AppShowCallFailedEvent{QStringLiteral("Unable to initiate call. Please try again."), {}});
  auto* queue = host->service<ToastQueue>();
  ASSERT_TRUE(spinUntil([&] { return queue->current() != nullptr; }, 2000)) << "no toast";
  auto* text = queue->current()->findChild<QLabel*>(QStringLiteral("ToastText"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), QStringLiteral("Unable to initiate call. Please try again."));
  queue->clear();
}

TEST(MediaLocalAddresses, TheSettingNamesIpAddressesOnly) {
  struct Case {
    const char* setting;  // nullptr: unset
    QStringList expected;
  };
  const Case cases[] = {
      {nullptr, {}},
      {"", {}},
      {"127.0.0.1", {"127.0.0.1"}},
      {" 127.0.0.1 , ::1 ", {"127.0.0.1", "::1"}},
      {"localhost,10.0.0.5", {"10.0.0.5"}},
      {"127.0.0.1;rm -rf /", {}},
      {",,", {}},
  };
  for (const Case& c : cases) {
    if (c.setting) qputenv("KQ_MEDIA_LOCAL_ADDRESSES", c.setting);
    else qunsetenv("KQ_MEDIA_LOCAL_ADDRESSES");
    EXPECT_EQ(app::mediaLocalAddresses(), c.expected) << (c.setting ? c.setting : "(unset)");
  }
  qunsetenv("KQ_MEDIA_LOCAL_ADDRESSES");
}

}  // namespace
