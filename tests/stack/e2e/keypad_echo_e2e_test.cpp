// A new user of ./run.sh, end to end on a real X server: the local stack started
// through its script, the demo account signed in through the provider's form, and
// then nothing but the program: the fetched user's SIP credentials register the call
// side by themselves, the echo extension is typed on the KEYPAD tab's keys, the call
// button is pressed, our tone comes back, the call is hung up, and sign-out stops the
// call manager.

#include "app/call_wiring.h"
#include "app/config_file.h"
#include "app/home_wiring.h"
#include "app/platform_wiring.h"
#include "app/root_view.h"
#include "app/services_wiring.h"
#include "app/sign_in_wiring.h"
#include "app/user_wiring.h"
#include "app_storage/app_storage.h"
#include "bloc/app_bloc.h"
#include "bloc/call/call_bloc.h"
#include "bloc/user_bloc.h"
#include "features/auth/presentation/login_screen.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/widgets/call_button/call_button.h"
#include "loggers/log_output.h"
#include "platform/web_view/web_view.h"
#include "platform/window/qt_app_window.h"
#include "secret_service_peer.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"
#include "sip/ua.h"
#include "temp_home.h"
#include "widgets/keypad_widget.h"
#include "echo_free_engine.h"
#ifdef KQ_E2E_SOUND_SERVER
#include "monitor_recorder.h"
#include "pulse_server.h"
#endif
#include "../stack_run.h"
#include "e2e_support.h"
#include "../../platform/webrtc/tools/playback_sink.h"
#include "../../platform/webrtc/tools/tone_analysis.h"
#include "../../platform/webrtc/tools/tone_source.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

namespace {

using kqtest::waitUntil;

using kqtest::kDemoLogin;
using kqtest::kDemoPassword;
using kqtest::runScript;
using kqtest::screenshot;
const QString kEchoExtension = QStringLiteral("600");

using KeypadEchoEndToEnd = kqtest::StackClientTest;

TEST_F(KeypadEchoEndToEnd, ASignedInUserTypesTheEchoExtensionCallsAndHearsTheToneBack) {
  const QString state = stack->state();

#ifdef KQ_E2E_SOUND_SERVER
  // The program's own engine, echo canceller and all, on a private sound server whose
  // default microphone hears a 440 Hz tone and whose default output is a null sink.
  kqtest::PulseServer pulse;
  ASSERT_TRUE(pulse.started()) << pulse.log().toStdString();
  ASSERT_GE(pulse.addNullSink(QStringLiteral("speaker"), QStringLiteral("Speaker")), 0);
  ASSERT_GE(pulse.addSineSource(QStringLiteral("microphone"), QStringLiteral("Microphone"), 440), 0);
  ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speaker")}), 0);
  ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")}), 0);
  kqtest::MonitorRecorder speaker(QStringLiteral("speaker"));
  ASSERT_TRUE(speaker.ok() && speaker.waitRunning());
  auto heard = [&](std::vector<float>& out) {
    const size_t from = speaker.size();
    QElapsedTimer t;
    t.start();
    waitUntil([&] { return t.elapsed() >= 500; }, 1500);
    out = speaker.samples(from);
  };
#else
  // The program's microphone and speaker: our 440 Hz tone in, what comes back collected.
  kqtest::Playback playback;
  app::setCallEngineFactory([&playback]() -> std::unique_ptr<webrtc::WebRtcEngine> {
    webrtc::gst::GstEngineOptions options = kqtest::toneEngineOptions();
    options.makeSource = [](const QString&) { return kqtest::makeToneSource(QStringLiteral("tone:440")); };
    options.makeSink = [&playback](const QString&) { return kqtest::collectingSink(&playback); };
    return std::make_unique<kqtest::EchoFreeEngine>(options);
  });
  auto heard = [&](std::vector<float>& out) {
    playback.start();
    QElapsedTimer t;
    t.start();
    waitUntil([&] { return t.elapsed() >= 500; }, 1500);
    out = playback.stop();
  };
#endif

  {
    // Start-up as the program runs it.
    QWidget window;
    window.resize(420, 760);
    platform::window::QtAppWindow appWindow(&window);
    app::RootView* root = kqtest::startProgram(window, appWindow);
    auto location = [&] { return root->router()->location(); };
    auto* session = app::CallSession::current();
    ASSERT_TRUE(session);
    sip::CallManager& calls = session->callManager();
    calls.iceServers = Json::array();  // no internet here
    int loggedOut = 0;
    int outbound = 0;
    QObject::connect(&root->holders().appBloc()->stream(), &bloc::AppEventStream::event, &window,
                     [&](const bloc::AppEventEnvelope& e) {
                       if (e.as<bloc::AppLoggedOutCompleteEvent>()) ++loggedOut;
                       if (e.as<bloc::AppOutboundCallEvent>()) ++outbound;
                     });

    // Sign-in with the README's demo account in the provider's form.
    web_view::WebView* view = kqtest::signInForm(root);
    ASSERT_TRUE(view) << location().toStdString() << "\n" << said();
    EXPECT_FALSE(calls.ua()) << "nothing registers before sign-in";
    kqtest::submitSignIn(view, kDemoLogin, kDemoPassword);
    ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/dialpad"); }, 45000)) << said();

    // The fetched user starts the call side with its own SIP credentials.
    ASSERT_TRUE(waitUntil([&] { return calls.ua() && calls.ua()->isRegistered(); }, 30000)) << said();
    bloc::UserBloc* users = bloc::UserBloc::instance();
    ASSERT_TRUE(users && users->state().credentials);
    ASSERT_TRUE(calls.config);
    EXPECT_EQ(calls.config->authUser, users->state().credentials->username.value_or(QString()));

    // The KEYPAD tab: 6, 0, 0 on its keys, then the call button.
    auto* page = window.findChild<dial::DialPadWidget*>();
    ASSERT_TRUE(page);
    auto* keypad = page->findChild<KeypadWidget*>();
    ASSERT_TRUE(keypad);
    for (QChar c : kEchoExtension) {
      QWidget* key = keypad->key(QString(c));
      ASSERT_TRUE(key) << QString(c).toStdString();
      QTest::mousePress(key, Qt::LeftButton);
      QTest::qWait(80);
      QTest::mouseRelease(key, Qt::LeftButton);
      QTest::qWait(80);
    }
    EXPECT_EQ(page->numberController().text(), kEchoExtension);
    auto* button = page->findChild<dial::CallButton*>();
    ASSERT_TRUE(button);
    ASSERT_TRUE(waitUntil([&] { return button->bloc().state() == dial::CallButtonState::CallButtonEnabled; }, 10000));
    screenshot(&window, QStringLiteral("keypad-echo-typed"));
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());

    ASSERT_TRUE(waitUntil([&] { return !calls.callList.empty() && calls.callList.front()->session &&
                                       calls.callList.front()->session->isEstablished(); }, 20000))
        << said();
    const bloc::CallPtr call = calls.callList.front();
    EXPECT_EQ(session->callBloc().dialledNumber(), kEchoExtension);
    // The application holder follows the call (the home screen's badges read it).
    EXPECT_GE(outbound, 1);
    ASSERT_TRUE(waitUntil([&] { return session->callBloc().state().is<bloc::CallConfirmedState>() ||
                                       session->callBloc().state().is<bloc::CallConnectedState>(); }, 10000));
    screenshot(&window, QStringLiteral("keypad-echo-in-call"));

    // Our tone comes back (440 Hz against 880 Hz), not silence.
    double tone = 0, other = 0, samples = 0;
    for (int i = 0; i < 8; ++i) {
      std::vector<float> window;
      heard(window);
      samples = double(window.size());
      tone = kqtest::goertzelAmplitude(window, 440, 48000.0);
      other = kqtest::goertzelAmplitude(window, 880, 48000.0);
      if (samples > 12000 && tone > 0.02 && tone > 4 * other) break;
    }
    EXPECT_GT(samples, 12000) << "too little audio came back";
    EXPECT_GT(tone, 0.02) << "440 Hz=" << tone;
    EXPECT_GT(tone, 4 * other) << "880 Hz=" << other;

    // Hang-up through the call state machine.
    session->callBloc().add(bloc::OnHangupCallEvent(call));
    EXPECT_TRUE(waitUntil([&] { return call->session->isEnded() && calls.callList.empty(); }, 10000)) << said();

    // Sign-out stops the call side and comes back to "/login".
    root->holders().appBloc()->add(bloc::AppLogoutEvent{});
    EXPECT_TRUE(waitUntil([&] { return !calls.ua() || !calls.ua()->isRegistered(); }, 15000)) << said();
    EXPECT_FALSE(session->callBloc().hasStarted());
    ASSERT_TRUE(waitUntil([&] { return loggedOut >= 1; }, 30000)) << said();
    EXPECT_TRUE(waitUntil([&] { return location() == QStringLiteral("/login"); }, 30000)) << location().toStdString() << "\n" << said();
  }
  app::setCallEngineFactory({});

  EXPECT_FALSE(console.join(u'\n').contains(kDemoPassword));
  stack->stop();
  EXPECT_FALSE(stack->running());
}

}  // namespace
