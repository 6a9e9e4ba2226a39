// The client on the local stack of ./run.sh, end to end, on a real X server: the stack
// started through its script, the settings it wrote read by the client's own loader, the
// sign-in page showing the provider's form in the embedded web view and the demo account
// typed into it, the user fetched from the GraphQL simulator and stored, the seed's
// contacts, call history and queue calls synchronised into the local database by the
// signed-in shell (voicemail follows when its tab opens or one is pushed), a registration
// with Kamailio and a call to the echo extension whose audio carries our tone back,
// hang-up, sign-out back to "/login" leaving no sealed SIP password nor its key but the
// records, the same account signed in again and registered, and nothing of the stack
// left after. The call goes through the call manager here; keypad_echo_e2e places it
// from the keypad through the call state holder.

#include "app/config_file.h"
#include "app/home_wiring.h"
#include "app/platform_wiring.h"
#include "app/root_view.h"
#include "app/services_wiring.h"
#include "app/sign_in_wiring.h"
#include "app/user_wiring.h"
#include "app_storage/app_storage.h"
#include "bloc/app_bloc.h"
#include "bloc/nav_manager.h"
#include "features/calls/call_activity/presentation/pages/calls_page.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/history_list_model.h"
#include "bloc/user_bloc.h"
#include "features/auth/presentation/login_screen.h"
#include "loggers/log_output.h"
#include "platform/secure_storage/key_store.h"
#include "platform/web_view/web_view.h"
#include "platform/webrtc/gst/gst_engine.h"
#include "platform/window/qt_app_window.h"
#include "secret_service_peer.h"
#include "sip/call_manager.h"
#include "sip/endpoint_setting.h"
#include "sip/rtc_session.h"
#include "temp_home.h"
#include "../stack_run.h"
#include "e2e_support.h"
#include "echo_free_engine.h"
#include "../../platform/webrtc/tools/playback_sink.h"
#include "../../platform/webrtc/tools/tone_analysis.h"
#include "../../platform/webrtc/tools/tone_source.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {

using kqtest::waitUntil;

using kqtest::kDemoLogin;
using kqtest::kDemoPassword;
using kqtest::runScript;
using kqtest::screenshot;

using LocalStackEndToEnd = kqtest::StackClientTest;

TEST_F(LocalStackEndToEnd, SignInRegisterCallTheEchoExtensionAndSignOut) {
  const QString state = stack->state();

  {
    // Start-up as the program runs it (no launch link).
    app::wireAppBloc(nullptr, [] {});
    app::installTokenPort();
    app::installServices(app::serviceSettingsFromEnvironment());
    app::wireUserSession();
    QCoro::waitFor(app::initializeCredentials());
    QCoro::waitFor(app_storage::AppStorage::instance().createDatabases());
    QWidget window;
    platform::window::QtAppWindow appWindow(&window);
    appWindow.initialize();
    app::installSignedInShell(&appWindow);
    auto* l = new QVBoxLayout(&window);
    l->setContentsMargins(0, 0, 0, 0);
    auto* root = new app::RootView(&window);
    l->addWidget(root);
    app::wireTokenManager(root->holders().appBloc(), &appWindow);
    int loggedIn = 0;
    int loggedOut = 0;
    QObject::connect(&root->holders().appBloc()->stream(), &bloc::AppEventStream::event, &window,
                     [&](const bloc::AppEventEnvelope& e) {
                       if (e.as<bloc::AppLoggedInEvent>()) ++loggedIn;
                       if (e.as<bloc::AppLoggedOutCompleteEvent>()) ++loggedOut;
                     });
    auto location = [&] { return root->router()->location(); };
    auto loginPage = [&] { return qobject_cast<auth::LoginScreen*>(root->router()->topPage()); };

    // No token: the sign-in page, with the provider's form in its web view.
    web_view::WebView* view = kqtest::providerForm(root->router());
    ASSERT_TRUE(view) << location().toStdString() << "\n" << said();
    EXPECT_EQ(location(), QStringLiteral("/login"));
    EXPECT_TRUE(runScript(view, QStringLiteral("location.href")).startsWith(QStringLiteral("http://localhost:")));
    waitUntil([] { return false; }, 1000);  // the page settles
    screenshot(&window, QStringLiteral("sign-in-page"));

    // The demo account of the README, put into the form and sent; again whenever the form
    // is back (the page may still load once more when it was first filled).
    const QString fill = QStringLiteral(
                             "(function() {"
                             "  var login = document.querySelector('input[name=login]');"
                             "  if (!login) return '';"
                             "  login.value = '%1';"
                             "  document.querySelector('input[name=password]').value = '%2';"
                             "  document.querySelector('form').submit();"
                             "  return 'sent';"
                             "})()")
                             .arg(kDemoLogin, kDemoPassword);
    // How often the form went until the sign-in took.
    auto sendForm = [&](web_view::WebView* form) {
      const int before = loggedIn;
      int sent = 0;
      QElapsedTimer signingIn;
      signingIn.start();
      while (loggedIn == before && signingIn.elapsed() < 30000) {
        auto* page = loginPage();
        if (page && page->flow()->webView() == form && page->flow()->loginPage() && runScript(form, fill) == "sent") ++sent;
        waitUntil([&] { return loggedIn > before; }, 1000);
      }
      return sent;
    };
    const int sent = sendForm(view);
    ASSERT_EQ(loggedIn, 1) << "form sent " << sent << " time(s)\n" << said();
    EXPECT_GE(sent, 1);

    // The seed user, fetched with the token (the simulator checks it) and stored.
    bloc::UserBloc* users = bloc::UserBloc::instance();
    ASSERT_TRUE(users);
    ASSERT_TRUE(waitUntil([&] { return users->state().isFetched() && users->state().credentials; }, 30000)) << said();
    const auth::User user = *users->state().user;
    const QString firstSipUser = users->state().credentials->username.value_or(QString());
    EXPECT_EQ(user.id, QStringLiteral("demo-user"));
    const std::optional<app_storage::RUser> stored = app_storage::AppStorage::instance().getUser();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->toEntity().id, QStringLiteral("demo-user"));
    ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/dialpad"); }, 15000)) << location().toStdString();
    waitUntil([] { return false; }, 1000);
    screenshot(&window, QStringLiteral("signed-in-home"));

    // The seed's records, synchronised by the signed-in shell into the local database
    // with no screen of theirs open: the contacts once the home screen opened, the call
    // history and queue calls once the shell was built.
    auto& storage = app_storage::AppStorage::instance();
    ASSERT_TRUE(waitUntil([&] { return storage.getContacts().count() >= 30; }, 20000)) << said();
    EXPECT_EQ(storage.getContacts().where(object_db::Filter::equals(QStringLiteral("id"), QStringLiteral("contact-echo"))).count(), 1);
    EXPECT_TRUE(waitUntil([&] { return storage.getCalls().count() > 0; }, 20000)) << "no call history stored";
    EXPECT_TRUE(waitUntil([&] { return storage.getQueueCalls().count() > 0; }, 20000)) << "no queue calls stored";
    bool missedStored = false;
    for (const auto& c : storage.getCalls().list()) missedStored = missedStored || c.status() == u"MISSED";
    EXPECT_TRUE(missedStored) << "the seed's missed calls";

    // The CALLS tab: the demo user is an admin, so three tabs; the seeded calls with the
    // echo test among them, under day headers; the unread voicemails' dot.
    bloc::nav::navigateToCalls();
    call_activity::CallsPage* calls = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (calls = window.findChild<call_activity::CallsPage*>()) != nullptr; }, 10000))
        << location().toStdString();
    EXPECT_EQ(calls->tabBar()->count(), 3);
    EXPECT_EQ(calls->tabBar()->currentIndex(), 1);
    call_activity::HistoryListModel* rowsShown = calls->callActivityTab()->callsView()->model();
    ASSERT_TRUE(waitUntil([&] { return rowsShown->itemCount() >= 30; }, 20000)) << rowsShown->itemCount();
    EXPECT_EQ(rowsShown->kindAt(0), call_activity::HistoryListModel::Kind::header);
    int echoRows = 0;
    for (int i = 0; i < rowsShown->rowCount(); ++i)
      if (rowsShown->kindAt(i) == call_activity::HistoryListModel::Kind::call &&
          rowsShown->callAt(i).calleePhoneNumber.value_or(QString()).endsWith(u"600"))
        ++echoRows;
    EXPECT_GE(echoRows, 4) << "the echo calls of the seed";
    waitUntil([&] { return calls->tabBar()->hasDot(2); }, 10000);
    EXPECT_TRUE(calls->tabBar()->hasDot(2)) << "unread voicemails";
    waitUntil([] { return false; }, 500);
    screenshot(&window, QStringLiteral("signed-in-calls"));

    // Registration with Kamailio and a call to the echo extension, with the user's own
    // SIP credentials, at the endpoint the stack's settings name.
    kqtest::Playback playback;
    webrtc::gst::GstEngineOptions options = kqtest::toneEngineOptions();
    options.makeSource = [](const QString&) { return kqtest::makeToneSource(QStringLiteral("tone:440")); };
    options.makeSink = [&playback](const QString&) { return kqtest::collectingSink(&playback); };
    kqtest::EchoFreeEngine engine(options);
    {
      sip::CallManager calls;
      sip::CallManager::setInstanceForTests(&calls);
      calls.setWebRtcEngine(&engine);
      calls.iceServers = Json::array();
      const auth::Credentials sipUser = *users->state().credentials;
      const QString endpoint = sip::sipWebSocketEndpointSetting();
      EXPECT_EQ(endpoint, qEnvironmentVariable("KQ_SIP_WEBSOCKET_URL"));
      core::spawn([](sip::CallManager& cm, sip::CallManagerConfig c) -> QCoro::Task<> {
        co_await cm.startWithConfig(std::move(c));
      }(calls, sip::CallManagerConfig{endpoint, sipUser.username.value_or(QString()), sipUser.password.value_or(QString()),
                                      QStringLiteral("wss"), sip::TransportType::WS, std::nullopt, std::nullopt, QString()}));
      ASSERT_TRUE(waitUntil([&] { return calls.registrationState.state == sip::RegistrationStateEnum::REGISTERED; }, 20000))
          << said();

      core::spawn([](sip::CallManager& cm) -> QCoro::Task<> {
        Json echoExtension{{"number", "600"}};
        co_await cm.call(std::move(echoExtension));
      }(calls));
      ASSERT_TRUE(established(calls));
      std::shared_ptr<sip::RTCSession> session = calls.callList.front()->session;

      // Our tone comes back (Goertzel at 440 Hz against 880 Hz), not silence.
      double tone = 0, other = 0, samples = 0;
      for (int i = 0; i < 8; ++i) {
        playback.start();
        QElapsedTimer t;
        t.start();
        waitUntil([&] { return t.elapsed() >= 500; }, 1500);
        const std::vector<float> heard = playback.stop();
        samples = double(heard.size());
        tone = kqtest::goertzelAmplitude(heard, 440, 48000.0);
        other = kqtest::goertzelAmplitude(heard, 880, 48000.0);
        if (samples > 12000 && tone > 0.02 && tone > 4 * other) break;
      }
      EXPECT_GT(samples, 12000) << "too little audio came back";
      EXPECT_GT(tone, 0.02) << "440 Hz=" << tone;
      EXPECT_GT(tone, 4 * other) << "880 Hz=" << other;

      // Hang-up.
      session->terminate();
      EXPECT_TRUE(waitUntil([&] { return session->isEnded(); }, 10000));
      calls.stop();
      waitUntil([] { return false; }, 500);
      sip::CallManager::setInstanceForTests(nullptr);
    }

    // Sign-out ends at the provider and comes back to "/login".
    secure_storage::KeychainKeyStore keychain(QStringLiteral("Kestrelio"));
    const secure_storage::KeyRead keyBefore = QCoro::waitFor(keychain.read(QStringLiteral("kq_user.realm")));
    ASSERT_EQ(keyBefore.status, secure_storage::KeyRead::Status::Found) << keyBefore.error.toStdString();
    const qint64 contactsBefore = storage.getContacts().count();
    const qint64 callsBefore = storage.getCalls().count();
    root->holders().appBloc()->add(bloc::AppLogoutEvent{});
    ASSERT_TRUE(waitUntil([&] { return loggedOut >= 1; }, 30000)) << said();
    EXPECT_TRUE(waitUntil([&] { return location() == QStringLiteral("/login"); }, 30000)) << location().toStdString();

    // The sealed SIP password and its key are gone; the user, contacts and history stay.
    const QString userFile = storage.userRealm().config().path;
    EXPECT_FALSE(object_db::Database::holdsSealedValues(userFile, storage.userRealm().config().classes));
    ASSERT_TRUE(storage.getUser());
    EXPECT_FALSE(storage.getUser()->sipCredentials());
    EXPECT_TRUE(storage.getUser()->credentials().empty());
    const secure_storage::KeyRead keyAfter = QCoro::waitFor(keychain.read(QStringLiteral("kq_user.realm")));
    EXPECT_NE(keyAfter.value, keyBefore.value) << "the key the password was sealed under is still in the keyring";
    EXPECT_EQ(storage.getContacts().count(), contactsBefore);
    EXPECT_EQ(storage.getCalls().count(), callsBefore);

    // The same account signs in again: its credentials are fetched again and register.
    web_view::WebView* again = kqtest::providerForm(root->router());
    ASSERT_TRUE(again) << location().toStdString() << "\n" << said();
    const int sentAgain = sendForm(again);
    ASSERT_EQ(loggedIn, 2) << "form sent " << sentAgain << " time(s)\n" << said();
    // Stored again (sealed under the new key): the fetch brought them back.
    ASSERT_TRUE(waitUntil([&] {
      const auto u = storage.getUser();
      return u && (u->sipCredentials() || !u->credentials().empty());
    }, 30000)) << said();
    ASSERT_TRUE(waitUntil([&] { return users->state().isFetched() && users->state().credentials &&
                                       users->state().credentials->password; }, 30000))
        << said();
    EXPECT_EQ(users->state().credentials->username.value_or(QString()), firstSipUser);
    {
      sip::CallManager calls;
      sip::CallManager::setInstanceForTests(&calls);
      calls.setWebRtcEngine(&engine);
      calls.iceServers = Json::array();
      const auth::Credentials sipUser = *users->state().credentials;
      core::spawn([](sip::CallManager& cm, sip::CallManagerConfig c) -> QCoro::Task<> {
        co_await cm.startWithConfig(std::move(c));
      }(calls, sip::CallManagerConfig{sip::sipWebSocketEndpointSetting(), sipUser.username.value_or(QString()),
                                      sipUser.password.value_or(QString()), QStringLiteral("wss"), sip::TransportType::WS,
                                      std::nullopt, std::nullopt, QString()}));
      EXPECT_TRUE(waitUntil([&] { return calls.registrationState.state == sip::RegistrationStateEnum::REGISTERED; }, 20000))
          << said();
      calls.stop();
      waitUntil([] { return false; }, 500);
      sip::CallManager::setInstanceForTests(nullptr);
    }
  }

  // Nothing secret reached the console.
  const QString all = console.join(u'\n');
  EXPECT_FALSE(all.contains(kDemoPassword));

  stack->stop();
  EXPECT_FALSE(stack->running());
  EXPECT_EQ(kqtest::processesNaming(state), QStringList());
}

}  // namespace
