// A supervisor's monitoring leg against real peers. The GraphQL test server answers
// initiateMWB as the platform does: it rings our call manager (registered on Kamailio
// with rtpengine) with a SIPp leg whose INVITE carries "X-Mwb-Destcallid" and
// "X-Mwb-Mode", and once the leg is answered it pushes the monitored call with us as its
// monitor/whisper/barge party on callCreated, which the real call state machine follows.
// The KEYPAD tab then shows the amber banner and the MWB grid; WHISPER goes out as
// modifyMWB, the end button as stopMWB beside our BYE, which ends the leg at once
// whatever the platform does (when the back end refuses, its words are shown).

#include "../../../../services/support/service_fixture.h"
#include "dial_on_kamailio.h"
#include "features/dial/presentation/blocs/mwb/mwb_bloc.h"
#include "features/dial/presentation/widgets/in_call/call_connected.h"
#include "features/dial/presentation/widgets/in_call/in_call_views.h"
#include "features/dial/presentation/widgets/in_call/mwb_views.h"
#include "services/campaign_service.h"
#include "services/live_feed_service.h"
#include "sipp_message_log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

namespace {

using kqtest::waitUntil;
using dial::DialViewKind;
using services::ServiceClient;
using services::ServiceSettings;
using services::testing::await;

class MwbLegSipp : public kqtest::DialOnKamailio {
 protected:
  static constexpr const char* kMonitored = "live-in";
  static constexpr int kToneHz = 660;

  void SetUp() override {
    DialOnKamailio::SetUp();
    if (HasFatalFailure()) return;
    // The leg plays a tone of its own (not our microphone's 440 Hz).
    const QString tone = peer.runtimeDir() + QStringLiteral("/mwb_tone.pcmu");
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral(KQ_SOURCE_DIR "/scripts/local_stack/make_tone_pcmu.py"), tone,
                                 QStringLiteral("10"), QString::number(kToneHz)}),
              0);
    QStringList serverArgs{QStringLiteral("--fixtures=" KQ_TEST_PEERS_DIR "/appsync/live_feed.json"),
                           QStringLiteral("--mwb-leg-to=127.0.0.1:%1").arg(peer.udpPort()), QStringLiteral("--mwb-leg-user=alice"),
                           QStringLiteral("--mwb-leg-log-dir=") + peer.runtimeDir(), QStringLiteral("--mwb-leg-tone=") + tone};
    if (legDies) serverArgs << QStringLiteral("--mwb-leg-dies");
    server = std::make_unique<graphql::testing::AppSyncTestServer>(serverArgs);
    ASSERT_TRUE(server->ok());
    tokens.token = services::testing::makeJwt({{"userId", "u1"}, {"customerId", "c1"}, {"idp", "google"}});
    ServiceClient::setLoggedIn(true);
    ServiceSettings s;
    s.graphqlEndpoint = server->graphqlUrl();
    s.realtimeEndpoint = server->realtimeUrl();
    s.apiKey = QString::fromLatin1(graphql::testing::AppSyncTestServer::kApiKey);
    client = std::make_unique<ServiceClient>(s, &tokens);
    client->install();

    // The back end's call pushes reach the machine as the subscription manager hands them on.
    sub = await(services::LiveFeedService().subscribeToLiveFeed());
    ASSERT_TRUE(sub);
    QObject::connect(sub.get(), &graphql::ClientSubscription::eventReceived, &context, [this](const graphql::Answer& a) {
      if (!a.data || !a.data->contains("callCreated")) return;
      const Json& c = (*a.data)["callCreated"];
      ++pushes;
      if (c.contains("monitorWhisperBarge") && c["monitorWhisperBarge"].is_object()) {
        const Json& m = c["monitorWhisperBarge"];
        if (m.contains("action") && m["action"].is_string() && m.contains("destCallId") && m["destCallId"] == kMonitored)
          mwbActions << QString::fromStdString(m["action"].get<std::string>());
      }
      Q_EMIT feeds.externalCall(graphql::ExternalCallSubscription::fromJson(c));
    });
    // The subscription is up once a push arrives.
    ASSERT_TRUE(waitUntil(
        [&] {
          server->publish("callCreated", {{"customerId", "c1"}, {"callId", "warm-up"}, {"id", "warm-up"}, {"status", "COMPLETED"}});
          return waitUntil([&] { return pushes > 0; }, 1000);
        },
        20000));

    mwb::MWBPorts mp;
    bloc::CallBloc* holder = callBloc.get();
    mp.hangUpLeg = [holder](std::shared_ptr<sip::Call> call) { holder->add(bloc::OnHangupCallEvent(call)); };
    mp.showHangUpFailure = [this](const QString& message) { toasts << message; };
    mwbBloc = std::make_unique<mwb::MWBBloc>(std::move(mp));
    mwb::MWBBloc* m = mwbBloc.get();
    ports.followCallBloc([holder] { return holder; });
    ports.queueNameByCallId = [this](const QString& id) { return cm->queueNameByCallId(id); };
    ports.isConnected = [] { return true; };
    ports.mwbHangUp = [m](const bloc::CallPtr& call, const sip::MwbParticipant& participant) {
      m->add(mwb::MWBHangUpEvent{participant, call});
    };
    ports.mwbBanner = [m](const bloc::CallPtr& call, QWidget* parent) -> QWidget* {
      return new dial::MwbBanner(m, call, parent);
    };
    ports.mwbGrid = [this, m](const bloc::CallPtr& call, QWidget* parent) -> QWidget* {
      return new dial::MwbGrid(m, ports, call, [this](const QString& message) { toasts << message; }, parent);
    };
    dial::registerInCallViews(&ports);
    makePage();
  }
  void TearDown() override {
    dial::unregisterInCallViews();
    mwbBloc.reset();
    sub.reset();
    DialOnKamailio::TearDown();
    client.reset();
    ServiceClient::forgetLastUserId();
    ServiceClient::setLoggedIn(false);
    server.reset();
  }
  bloc::CallFeeds* callFeeds() override { return &feeds; }
  bloc::CallBlocPorts callBlocPorts() override {
    bloc::CallBlocPorts callPorts;
    callPorts.user.storedUser = [] {
      auth::User u;
      u.id = QStringLiteral("u1");
      u.extension = QStringLiteral("1001");
      return std::optional<auth::User>(u);
    };
    return callPorts;
  }

  // What the live feed's Monitor button sends.
  bool initiate(const char* mode) {
    const auto [ok, error] = await(services::CampaignService().initiateMWB(
        QString::fromLatin1(kMonitored), QStringLiteral("Ada Supervisor"), QStringLiteral("+442071234567"),
        QString::fromLatin1(mode)));
    return ok && !error;
  }
  // Rung by the leg, answered, and showing the leg's views.
  void answerTheLeg() {
    ASSERT_TRUE(waitUntil([&] { return page->currentView() == DialViewKind::callConnecting; }, 20000)) << logs();
    ASSERT_FALSE(cm->callList.empty());
    leg = cm->callList.front();
    EXPECT_TRUE(leg->isMwb());
    EXPECT_EQ(leg->getMWBMode(), QStringLiteral("MONITOR"));
    ASSERT_TRUE(click(QStringLiteral("Answer call button")));
    ASSERT_TRUE(waitUntil([&] { return page->currentView() == DialViewKind::callConnected && banner(); }, 15000))
        << logs();
  }

  QWidget* view() const { return page->currentViewWidget(); }
  QWidget* control(const QString& name) const {
    QWidget* v = view();
    if (!v) return nullptr;
    for (QWidget* w : v->findChildren<QWidget*>())
      if (w->accessibleName() == name && w->isVisibleTo(v)) return w;
    return nullptr;
  }
  bool click(QWidget* w) {
    if (!w) return false;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
    return true;
  }
  bool click(const QString& name) { return click(control(name)); }
  dial::MwbBanner* banner() const { return view() ? view()->findChild<dial::MwbBanner*>() : nullptr; }
  dial::MwbGrid* grid() const { return view() ? view()->findChild<dial::MwbGrid*>() : nullptr; }
  QString bannerText() const { return banner() ? banner()->text() : QString(); }
  bool isCurrent(const char* label) const {
    auto* tile = grid() ? dynamic_cast<dial::MwbTile*>(grid()->button(QString::fromLatin1(label))) : nullptr;
    return tile && tile->isCurrent();
  }
  // The mode of the last request of that field for the monitored call; none when there was none.
  std::optional<QString> receivedMode(const char* field) {
    const Json r = server->received(field);
    if (!r.is_object() || !r.contains("input") || !r["input"].is_object()) return std::nullopt;
    const Json& in = r["input"];
    if (!in.contains("destCallId") || in["destCallId"] != kMonitored) return std::nullopt;
    return in.contains("mode") && in["mode"].is_string() ? QString::fromStdString(in["mode"].get<std::string>()) : QString();
  }
  // The leg's messages, for a failure's report.
  std::string legReport() const {
    std::string out;
    for (const auto& m : legMessages()) out += (m.sent ? "SIPp sent: " : "SIPp got: ") + m.firstLine.toStdString() + "\n";
    QFile f(legLog());
    if (f.open(QIODevice::ReadOnly)) out += f.readAll().right(6000).toStdString();
    return out;
  }
  QString legLog() const {
    return peer.runtimeDir() + QStringLiteral("/mwb_leg_") + QString::fromLatin1(kMonitored) + QStringLiteral(".log");
  }
  std::vector<kqtest::SippLogged> legMessages() const { return kqtest::sippLoggedMessages(legLog()); }
  // Amplitude of the leg's tone in what we play back over a while.
  double heardTone(int ms) {
    playback.start();
    QElapsedTimer t;
    t.start();
    waitUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
    const std::vector<float> samples = playback.stop();
    return samples.size() < 12000 ? 0 : kqtest::goertzelAmplitude(samples, kToneHz, 48000.0);
  }
  void screenshot(const QString& name) {
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    page->grab().save(dir + QStringLiteral("/sipp_") + name + QStringLiteral(".png"));
  }

  std::unique_ptr<graphql::testing::AppSyncTestServer> server;
  services::testing::TestTokenSource tokens;
  std::unique_ptr<ServiceClient> client;
  std::unique_ptr<graphql::ClientSubscription> sub;
  bloc::CallFeeds feeds;
  std::unique_ptr<mwb::MWBBloc> mwbBloc;
  dial::InCallPorts ports;
  std::shared_ptr<sip::Call> leg;
  QStringList toasts;
  QStringList mwbActions;
  int pushes = 0;
  bool legDies = false;  // the platform's leg dies right after it is answered
};

// The platform's leg dies right after its ACK: the platform can no longer end it.
class MwbDeadLegSipp : public MwbLegSipp {
 protected:
  MwbDeadLegSipp() { legDies = true; }
};

TEST_F(MwbLegSipp, AMonitorLegShowsItsBannerAndGridWhispersAndIsEndedByThePlatform) {
  ASSERT_TRUE(initiate("Monitor"));
  answerTheLeg();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return bannerText() == QStringLiteral("You are monitoring this call"); }, 15000))
      << bannerText().toStdString() << logs();
  EXPECT_TRUE(mwbActions.contains(QStringLiteral("INIT")));
  // The leg's tone reaches us through rtpengine.
  double amp = 0;
  for (int i = 0; i < 8 && amp < 0.02; ++i) amp = heardTone(500);
  EXPECT_GE(amp, 0.02);
  ASSERT_TRUE(leg->isMWBParticipantAdded());
  EXPECT_EQ(leg->mwbParticipants.front().managerId, QStringLiteral("u1"));
  EXPECT_EQ(leg->mwbParticipants.front().destCallId, QString::fromLatin1(kMonitored));
  ASSERT_NE(grid(), nullptr);
  EXPECT_EQ(grid()->buttons().size(), 6);
  EXPECT_TRUE(isCurrent("MONITOR"));
  // The leg's party, named by the platform, with the supervisor beside it.
  auto* name = view()->findChild<dial::ElidedLabel*>(QStringLiteral("name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), QStringLiteral("You & Monitored Call"));  // names are shown in title case
  // The leg's grid takes the place of the standard controls.
  for (const char* name : {"Transfer button", "Add call button", "Record button"})
    EXPECT_EQ(control(QString::fromLatin1(name)), nullptr) << name;
  screenshot(QStringLiteral("mwb_leg_monitor"));

  ASSERT_TRUE(click(grid()->button(QStringLiteral("WHISPER"))));
  ASSERT_TRUE(waitUntil([&] { return receivedMode("modifyMWB") == QStringLiteral("WHISPER"); }, 10000))
      << server->received("modifyMWB").dump();
  ASSERT_TRUE(waitUntil([&] { return bannerText() == QStringLiteral("You are speaking to the agent"); }, 10000))
      << bannerText().toStdString();
  EXPECT_TRUE(waitUntil([&] { return isCurrent("WHISPER") && !isCurrent("MONITOR"); }, 5000));
  screenshot(QStringLiteral("mwb_leg_whisper"));

  ASSERT_TRUE(click(QStringLiteral("End call button")));
  ASSERT_TRUE(waitUntil([&] { return receivedMode("stopMWB").has_value(); }, 10000)) << server->received("stopMWB").dump();
  // The leg leaves here at once, without waiting for the platform; our BYE and the
  // platform's end of the leg cross, and one BYE exchange completes either way.
  ASSERT_TRUE(waitUntil([&] { return page->currentView() == DialViewKind::dialPad && cm->calls().empty(); }, 3000))
      << legReport();
  ASSERT_TRUE(waitUntil([&] { return kqtest::sippByeExchanged(legLog(), true) || kqtest::sippByeExchanged(legLog(), false); },
                        10000))
      << legReport();
  EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
}

TEST_F(MwbLegSipp, WhenTheBackEndKeepsTheSessionTheLegIsHungUpHereAndTheMessageShown) {
  ASSERT_TRUE(initiate("Monitor"));
  answerTheLeg();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return bannerText() == QStringLiteral("You are monitoring this call"); }, 15000));
  server->setNext("stopMWB", {{"value",
                               {{"success", false},
                                {"errors", Json::array({{{"code", "BAD_REQUEST"}, {"message", "The session is busy"}, {"details", nullptr}}})},
                                {"value", nullptr}}}});
  ASSERT_TRUE(click(QStringLiteral("End call button")));
  ASSERT_TRUE(waitUntil([&] { return toasts.contains(QStringLiteral("The session is busy")); }, 10000))
      << toasts.join(u'|').toStdString();
  ASSERT_TRUE(waitUntil([&] { return page->currentView() == DialViewKind::dialPad && cm->calls().empty(); }, 15000))
      << logs();
  // Our BYE reached SIPp, which answered it; it sent none of its own.
  ASSERT_TRUE(waitUntil([&] { return kqtest::sippByeExchanged(legLog(), false); }, 10000)) << legReport();
  EXPECT_EQ(kqtest::findSippMessage(legMessages(), true, QStringLiteral("BYE sip:")), -1);
  EXPECT_FALSE(mwbActions.contains(QStringLiteral("HANGUP")));
}

// The end button ends a leg the platform can no longer end (no BYE will ever come from
// it, whatever stopMWB answers): our BYE goes out and the keypad comes back at once,
// while the BYE's transaction runs out in the background.
TEST_F(MwbDeadLegSipp, TheEndButtonEndsALegWhoseFarEndDiedAtOnce) {
  ASSERT_TRUE(initiate("Monitor"));
  answerTheLeg();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return bannerText() == QStringLiteral("You are monitoring this call"); }, 15000));
  ASSERT_TRUE(leg->isMWBParticipantAdded());
  waitUntil([] { return false; }, 1000);  // the leg is gone by now
  QElapsedTimer pressed;
  pressed.start();
  ASSERT_TRUE(click(QStringLiteral("End call button")));
  ASSERT_TRUE(waitUntil([&] { return page->currentView() == DialViewKind::dialPad && cm->calls().empty(); }, 3000))
      << legReport() << logs();
  EXPECT_LT(pressed.elapsed(), 1500);
  EXPECT_EQ(leg->session->status(), sip::RTCSession::STATUS_TERMINATED);
  ASSERT_TRUE(waitUntil([&] { return receivedMode("stopMWB").has_value(); }, 10000)) << server->received("stopMWB").dump();
  // Nothing brings it back.
  waitUntil([] { return false; }, 1000);
  EXPECT_EQ(page->currentView(), DialViewKind::dialPad);
  EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
}

}  // namespace
