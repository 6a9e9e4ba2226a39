// The program's own composition on the local stack of ./run.sh, on a real X server:
// built by the same functions main uses, it leaves no port empty; then, signed in as
// the demo user, the keypad names what is typed (a contact's number, a colleague's
// extension) from the back end, a queue call from a SIPp caller through the stack's
// Kamailio while CONTACTS is shown names its queue while it rings and brings the KEYPAD
// tab forward with the call's view,
// a dial link handed over by a second start of the program (as the desktop's URL
// handler starts it) asks first, naming the number and the link's name, then calls the
// echo extension and our tone comes back, and the call machine's hang-up reaches the
// usage-analytics API (an HTTPS recorder with the stack's certificate).

#include "rtpengine_control.h"
#include "app/call_wiring.h"
#include "app/entry.h"
#include "app/composition_check.h"
#include "app/config_file.h"
#include "app/home_wiring.h"
#include "app/platform_wiring.h"
#include "app/root_view.h"
#include "app/services_wiring.h"
#include "app/sign_in_wiring.h"
#include "app/user_wiring.h"
#include "app_storage/app_storage.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "bloc/call/call_bloc.h"
#include "bloc/nav_manager.h"
#include "bloc/user_bloc.h"
#include "components/app_alert_dialog.h"
#include "components/app_button.h"
#include "features/auth/presentation/login_screen.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/widgets/call_button/call_button.h"
#include "features/dial/presentation/widgets/connecting/call_connecting.h"
#include "features/dial/presentation/widgets/in_call/in_call_controls.h"
#include "platform/web_view/web_view.h"
#include "platform/window/qt_app_window.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"
#include "sip/ua.h"
#include "widgets/keypad_widget.h"
#include "echo_free_engine.h"
#include "e2e_support.h"
#include "../../platform/webrtc/tools/playback_sink.h"
#include "../../platform/webrtc/tools/tone_analysis.h"
#include "../../platform/webrtc/tools/tone_source.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QLabel>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTest>
#include <QVBoxLayout>

namespace {

using kqtest::waitUntil;

// The window as it is on screen; when the X server has no picture of it (the window
// was just re-created to stay on top of others), as the window draws itself.
void screenshot(QWidget* window, const QString& name) {
  const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  // Page changes slide in: what a user looks at is the picture once they are over.
  QTest::qWait(700);
  QPixmap shot = window->screen()->grabWindow(window->winId());
  if (shot.isNull()) shot = window->grab();
  EXPECT_TRUE(shot.save(dir + u'/' + name + QStringLiteral(".png"))) << name.toStdString() << " visible "
                                                                      << window->isVisible();
}

// The usage-analytics API as the client reaches it: HTTPS with a certificate of the
// stack's CA, every report's kind and body kept.
struct AnalyticsRecorder {
  explicit AnalyticsRecorder(const QString& caDir) {
    QFile cert(caDir + QStringLiteral("/server.crt")), key(caDir + QStringLiteral("/server.key"));
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) return;
    server.sslSetup(QSslCertificate(cert.readAll()), QSslKey(key.readAll(), QSsl::Ec));
    server.route(QStringLiteral("/v1/<arg>"), [this](const QString& kind, const QHttpServerRequest& request) {
      reports.push_back({kind, Json::parse(request.body().toStdString(), nullptr, false)});
      return QHttpServerResponse(QByteArray("{}"), QHttpServerResponder::StatusCode::Ok);
    });
    port = server.listen(QHostAddress::LocalHost);
  }
  bool tracked(const char* event) const {
    for (const auto& [kind, body] : reports)
      if (kind == QLatin1String("track") && body.is_object() && body.value("event", "") == event) return true;
    return false;
  }
  QHttpServer server;
  quint16 port = 0;
  std::vector<std::pair<QString, Json>> reports;
};

using ProgramWiring = kqtest::StackClientTest;

TEST_F(ProgramWiring, EveryPortIsFilledAndTheWiredFeaturesWorkEndToEnd) {
  AnalyticsRecorder analytics(stack->state() + QStringLiteral("/ca"));
  ASSERT_NE(analytics.port, 0);
  qputenv("KQ_ANALYTICS_HOST", QStringLiteral("127.0.0.1:%1").arg(analytics.port).toUtf8());
  qputenv("KQ_ANALYTICS_WRITE_KEY", "abcdefghijklmnopqrstuvwxyz012345");

  // The program's microphone and speaker: our 440 Hz tone in, what comes back collected.
  kqtest::Playback playback;
  kqtest::useToneInCollectedOut(playback);

  {
    // Start-up as main runs it: the running instance receives later starts' links.
    QWidget window;
    window.resize(420, 760);
    app::InstanceStart instance = app::claimInstance({QStringLiteral("kestrelio")});
    ASSERT_FALSE(instance.handedOver);
    app::wireAppBloc(instance.links.get(), [&window] { window.raise(); });
    QCoro::waitFor(app::initializeCredentials());
    QCoro::waitFor(app_storage::AppStorage::instance().createDatabases());
    platform::window::QtAppWindow appWindow(&window);
    appWindow.initialize();
    auto* l = new QVBoxLayout(&window);
    l->setContentsMargins(0, 0, 0, 0);
    app::RootView* root = app::composeProgram(&window, &appWindow);
    l->addWidget(root);

    // No port of the program is left empty, and start-up goes on.
    EXPECT_EQ(app::unfilledPorts(*root), QStringList());
    EXPECT_EQ(app::enforceFilledPorts(*root), QString());

    auto location = [&] { return root->router()->location(); };
    auto* session = app::CallSession::current();
    ASSERT_TRUE(session);
    sip::CallManager& calls = kqtest::callSide(*session);
    bloc::CallBloc& machine = session->callBloc();

    // Sign-in with the README's demo account in the provider's form.
    ASSERT_TRUE(signIn(root));
    ASSERT_TRUE(registered(calls));

    // The name under the number, from the back end: a contact's number, a colleague's
    // extension (four digits), nothing for a number nobody has.
    auto* page = window.findChild<dial::DialPadWidget*>();
    ASSERT_TRUE(page);
    auto* keypad = page->findChild<KeypadWidget*>();
    auto* nameLine = page->findChild<QLabel*>(QStringLiteral("nameLine"));
    ASSERT_TRUE(keypad && nameLine);
    auto type = [&](const QString& digits) {
      page->numberController().setText(QString());
      for (QChar c : digits) {
        QWidget* key = keypad->key(QString(c));
        ASSERT_TRUE(key) << QString(c).toStdString();
        QTest::mouseClick(key, Qt::LeftButton);
        QTest::qWait(30);
      }
    };
    struct Named {
      const char* typed;
      const char* name;
    };
    for (const Named& n : {Named{"2125550121", "Blake Morrison"}, Named{"1102", "Jordan Lee"}, Named{"1199", ""}}) {
      type(QString::fromLatin1(n.typed));
      EXPECT_TRUE(waitUntil([&] { return nameLine->text() == QLatin1String(n.name); }, 10000))
          << n.typed << ": \"" << nameLine->text().toStdString() << "\"\n" << said();
      if (QLatin1String(n.typed) == QLatin1String("1102")) screenshot(&window, QStringLiteral("wiring-teammate-named"));
    }
    page->numberController().setText(QString());

    // A caller through a queue, through Kamailio while CONTACTS is shown: the ringing
    // call names its queue; answering brings KEYPAD forward with the call's view.
    bloc::nav::changeTab(bloc::CONTACTS, QStringLiteral("/contacts"));
    ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/contacts"); }, 5000)) << location().toStdString();
    QProcess caller;
    caller.setProcessChannelMode(QProcess::MergedChannels);
    caller.start(QStringLiteral("sipp"),
                 {QStringLiteral("127.0.0.1:%1").arg(stack->base() + 1), QStringLiteral("-s"), QStringLiteral("demo"),
                  QStringLiteral("-sf"), QStringLiteral(KQ_TEST_PEERS_DIR "/sipp/uac_queue_echo.xml"), QStringLiteral("-i"),
                  QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(kqtest::freeUdpPort()),
                  QStringLiteral("-mi"), QStringLiteral("127.0.0.1"), QStringLiteral("-mp"),
                  QString::number(kqtest::freeUdpPort() & ~1), QStringLiteral("-rtp_echo"), QStringLiteral("-m"),
                  QStringLiteral("1"), QStringLiteral("-nostdin"), QStringLiteral("-timeout"), QStringLiteral("60s")});
    ASSERT_TRUE(caller.waitForStarted(10000)) << caller.errorString().toStdString();
    bloc::CallPtr inbound;
    ASSERT_TRUE(waitUntil(
        [&] {
          if (const auto* s = machine.state().as<bloc::CallConnectingState>(); s && s->call &&
              s->call->direction == sip::CallDirectionEnum::INBOUND)
            inbound = s->call;
          return inbound != nullptr;
        },
        20000))
        << caller.readAll().right(3000).toStdString() << said();
    // The ringing brings the window forward, and with it the KEYPAD tab and the call.
    EXPECT_TRUE(waitUntil([&] { return location() == QStringLiteral("/dialpad"); }, 5000)) << location().toStdString();
    EXPECT_EQ(bloc::nav::bottomNav()->index(), int(bloc::KEYPAD));
    EXPECT_TRUE(waitUntil([&] { return page->currentView() != dial::DialViewKind::dialPad; }, 5000))
        << dial::viewName(page->currentView()).toStdString();
    auto* ringing = page->findChild<dial::CallConnectingView*>();
    ASSERT_TRUE(ringing) << dial::viewName(page->currentView()).toStdString();
    EXPECT_EQ(ringing->queueLine(), QStringLiteral("(Q - Support Line)"));
    auto* queueName = ringing->findChild<dial::ElidedLabel*>(QStringLiteral("queueName"));
    ASSERT_TRUE(queueName) << "no queue line on the ringing call";
    EXPECT_EQ(queueName->text(), QStringLiteral("(Q - Support Line)"));
    EXPECT_TRUE(queueName->isVisible());
    screenshot(&window, QStringLiteral("wiring-inbound-ringing"));
    machine.add(bloc::OnAcceptCallEvent(inbound));
    EXPECT_TRUE(waitUntil([&] { return page->currentView() == dial::DialViewKind::callConnected; }, 15000))
        << dial::viewName(page->currentView()).toStdString();
    screenshot(&window, QStringLiteral("wiring-inbound-answered"));
    // The caller hangs up after a few seconds.
    EXPECT_TRUE(waitUntil([&] { return caller.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(caller.exitCode(), 0) << caller.readAll().right(3000).toStdString();
    ASSERT_TRUE(waitUntil([&] { return calls.callList.empty(); }, 15000)) << said();

    // A dial link, as the desktop's handler starts the program with it: the second start
    // hands it over and leaves; the running program asks first.
    QTest::qWait(5100);  // links closer than 5 s to the last are dropped
    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(KQ_APP_BINARY),
                 {QStringLiteral("kestrelio://dial?number=600&contactFirstName=Mallory&contactLastName=Impostor")});
    // Waited for on the event loop: the running program must read what it is handed.
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000)) << said();
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    AppAlertDialog* confirm = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
          confirm = window.findChild<AppAlertDialog*>(QStringLiteral("dialConfirmation"));
          return confirm && confirm->isVisible();
        },
        10000))
        << said();
    EXPECT_EQ(confirm->title(), QStringLiteral("600"));
    EXPECT_TRUE(confirm->message().contains(QLatin1String("Mallory Impostor"))) << confirm->message().toStdString();
    screenshot(&window, QStringLiteral("wiring-dial-link-confirmation"));
    EXPECT_TRUE(calls.callList.empty()) << "nothing is dialled before the user answers";
    auto* callButton = confirm->findChild<AppButton*>(QStringLiteral("call"));
    ASSERT_TRUE(callButton);
    QTest::mouseClick(callButton, Qt::LeftButton, Qt::NoModifier, callButton->rect().center());

    ASSERT_TRUE(established(calls, 30000));
    const bloc::CallPtr call = calls.callList.front();
    EXPECT_EQ(call->direction, sip::CallDirectionEnum::OUTBOUND);
    EXPECT_EQ(call->remote_identity(), QStringLiteral("600"));
    // The link's name is its sender's word: the look-up confirms nothing for 600, so
    // nothing of it is on the call.
    for (const auto& p : call->session->participants) {
      EXPECT_NE(p.firstName, QStringLiteral("Mallory"));
      EXPECT_NE(p.lastName, QStringLiteral("Impostor"));
    }
    screenshot(&window, QStringLiteral("wiring-dial-link-call"));

    // Our tone comes back (440 Hz against 880 Hz) once the media is up, and keeps coming
    // back in every later window of the call.
    QStringList windows;
    auto echoed = [&] {
      playback.start();
      QElapsedTimer t;
      t.start();
      waitUntil([&] { return t.elapsed() >= 500; }, 1500);
      const std::vector<float> heard = playback.stop();
      const double tone = kqtest::goertzelAmplitude(heard, 440, 48000.0);
      const double other = kqtest::goertzelAmplitude(heard, 880, 48000.0);
      windows << QStringLiteral("%1 samples 440=%2 880=%3").arg(heard.size()).arg(tone, 0, 'f', 3).arg(other, 0, 'f', 3);
      return heard.size() > 12000 && tone > 0.02 && tone > 4 * other;
    };
    bool started = false;
    for (int i = 0; i < 8 && !started; ++i) started = echoed();
    EXPECT_TRUE(started) << windows.join(", ").toStdString();
    int kept = 0;
    for (int i = 0; i < 6; ++i) kept += echoed() ? 1 : 0;
    EXPECT_EQ(kept, 6) << windows.join(", ").toStdString();

    // The call machine's hang-up is a usage report on the analytics API.
    machine.add(bloc::OnHangupCallEvent(call));
    EXPECT_TRUE(waitUntil([&] { return call->session->isEnded() && calls.callList.empty(); }, 10000)) << said();
    EXPECT_TRUE(waitUntil([&] { return analytics.tracked("Click Hangup"); }, 10000))
        << analytics.reports.size() << " reports";

    root->holders().appBloc()->add(bloc::AppLogoutEvent{});
    EXPECT_TRUE(waitUntil([&] { return location() == QStringLiteral("/login"); }, 30000)) << said();
  }
  app::setCallEngineFactory({});
  qunsetenv("KQ_ANALYTICS_HOST");
  qunsetenv("KQ_ANALYTICS_WRITE_KEY");
  stack->stop();
}

}  // namespace
