// The SIP server goes away and comes back on the same ports: the call manager,
// kept registered by the registration manager, registers again on its own, and
// a call in progress (SIPp echoing our tone through rtpengine) survives: no BYE
// either way, the media re-INVITE after the reconnection is answered, and our
// tone comes back afterwards.

#include "sip/call_manager.h"
#include "sip/registration_manager.h"

#include "../event_wait.h"
#include "../qstring_printer.h"
#include "core/lifecycle/manual_sleep_state.h"
#include "sip/connectivity_source.h"
#include "sip/log_hook.h"
#include "sip/transports/sip_message_log.h"
#include "sip/transports/sip_ua_web_socket.h"
#include "sipp_far_end.h"

#include <QElapsedTimer>
#include <QTime>

#include <iostream>
#include <QFile>

namespace {

using kqtest::waitUntil;
using sip::RegistrationStateEnum;

class ServerLoss : public ::testing::Test {
 protected:
  class Log final : public sip::CallManagerListener {
   public:
    explicit Log(ServerLoss& t) : t_(t) {}
    void callStateChanged(sip::Call&, const sip::CallManagerState& s) override {
      states << sip::toString(s.state).mid(14);
    }
    void transportStateChanged(const sip::TransportState&) override {}
    void registrationStateChanged(const sip::RegistrationState& s) override {
      if (s.state == RegistrationStateEnum::REGISTERED) registeredAt << t_.clock.elapsed();
    }
    QStringList states;
    QList<qint64> registeredAt;

   private:
    ServerLoss& t_;
  };

  // The managers' and the transport's lines, to read a failure by.
  static QStringList& trace() {
    static QStringList lines;
    return lines;
  }
  void SetUp() override {
    clock.start();
    trace().clear();
    sip::setLogSink([](sip::LogLevel, const QString& m) {
      if (m.startsWith("RegistrationManager") || m.startsWith("CallManager") || m.contains("ocket") || m.contains("ransport") ||
          m.startsWith("Registrator"))
        trace() << QTime::currentTime().toString("HH:mm:ss.zzz ") + m;
    });
    sip::TransportLogSinks sinks;
    sinks.appTrace = [](const QString& m) { trace() << QTime::currentTime().toString("HH:mm:ss.zzz ") + m; };
    sinks.appError = sinks.appTrace;
    transportLog = std::make_unique<sip::ScopedTransportLogSinks>(sinks);
    ASSERT_TRUE(rtpengine.started()) << rtpengine.log().toStdString();
    peer.rtpenginePort = rtpengine.ngPort();
    QString error;
    ASSERT_TRUE(peer.start(&error)) << error.toStdString();
    webrtc::gst::GstEngineOptions options = kqtest::toneEngineOptions();
    options.makeSource = [](const QString&) { return kqtest::makeToneSource(QStringLiteral("tone:440")); };
    kqtest::Playback* p = &playback;
    options.makeSink = [p](const QString&) { return kqtest::collectingSink(p); };
    engine = std::make_unique<webrtc::gst::GstWebRtcEngine>(options);

    cm = std::make_unique<sip::CallManager>();
    sip::CallManager::setInstanceForTests(cm.get());
    cm->setWebRtcEngine(engine.get());
    cm->setConnectivity(&net);
    cm->iceServers = Json::array();
    cm->webSocketDefaults.sslConfiguration = peer.clientSslConfiguration();
    // Every start makes one socket: its time is the time of the start.
    cm->socketFactory = [this](const sip::CallManagerConfig& c) -> std::shared_ptr<sip::SIPUASocketInterface> {
      starts << clock.elapsed();
      sip::WebSocketSettings ws = cm->webSocketDefaults;
      ws.transportSchema = c.transportSchema;
      ws.pingInterval = 20000;
      return std::make_shared<sip::SIPUAWebSocket>(c.endpoint, ws);
    };
    rm = std::make_unique<sip::RegistrationManager>();
    sip::RegistrationManager::setInstanceForTests(rm.get());
    rm->setCallManager(cm.get());
    rm->setConnectivity(&net);
    rm->setSleepSource(&sleep);
    rm->setSignedInFlag(&signedIn);
    rm->endpointSetting = peer.wssUrl();
    sip::CallManagerStartHook hook;
    hook.listenersForStart = [this] { return std::vector<sip::CallManagerListener*>{&log}; };
    rm->installInto(hook);
    cm->setStartHook(std::move(hook));

    bool done = false;
    core::spawn(
        [](sip::CallManager* m, sip::CallManagerConfig c, bool* d) -> QCoro::Task<> {
          co_await m->startWithConfig(c);
          *d = true;
        }(cm.get(),
          sip::CallManagerConfig{peer.wssUrl(), "alice", "alice-secret", "WSS", sip::TransportType::WS, std::nullopt,
                                 std::nullopt, "1.0.0"},
          &done),
        "start");
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
    ASSERT_EQ(cm->registrationState.state, RegistrationStateEnum::REGISTERED) << peer.output().right(3000).toStdString();
    kqtest::pump(20);
  }
  void TearDown() override {
    if (HasFailure())
      for (const auto& l : trace())
        if (!l.contains("hasActiveCalls")) std::cerr << l.toStdString() << "\n";
    sip::setLogSink(nullptr);
    if (farEnd.state() != QProcess::NotRunning) {
      farEnd.kill();
      farEnd.waitForFinished(3000);
    }
    if (cm) {
      cm->terminateCalls();
      waitUntil([&] { return cm->calls().empty(); }, 3000);
      rm->stop();
      kqtest::pump(10);
    }
    sip::RegistrationManager::setInstanceForTests(nullptr);
    sip::CallManager::setInstanceForTests(nullptr);
    cm.reset();
    rm.reset();
  }

  // Kamailio away for `downMs`, then back; returns when it listens again.
  qint64 bounceServer(int downMs) {
    peer.stop();
    waitUntil([] { return false; }, downMs);
    QString error;
    EXPECT_TRUE(peer.restart(&error)) << error.toStdString();
    return clock.elapsed();
  }
  bool registeredSince(qint64 t) const {
    for (qint64 at : log.registeredAt)
      if (at >= t) return true;
    return false;
  }
  qint64 firstRegisteredSince(qint64 t) const {
    for (qint64 at : log.registeredAt)
      if (at >= t) return at;
    return -1;
  }
  // No two starts closer than the registration manager's spacing.
  ::testing::AssertionResult startsApart() const {
    for (int i = 1; i < starts.size(); ++i)
      if (starts[i] - starts[i - 1] < 1000)
        return ::testing::AssertionFailure() << "starts at " << starts[i - 1] << " and " << starts[i] << " ms";
    return ::testing::AssertionSuccess();
  }
  void startSipp(const QString& scenario) {
    QStringList args;
    args << "-sf" << QStringLiteral(KQ_TEST_PEERS_DIR) + "/sipp/" + scenario << "-i" << "127.0.0.1" << "-p"
         << QString::number(peer.sippPort()) << "-m" << "1" << "-nostdin" << "-timeout" << "180s" << "-trace_msg"
         << "-message_file" << peer.runtimeDir() + "/sipp_messages.log" << "-mi" << "127.0.0.1" << "-mp"
         << QString::number(kqtest::freeUdpPort() & ~1) << "-rtp_echo";
    farEnd.setProcessChannelMode(QProcess::MergedChannels);
    farEnd.setWorkingDirectory(peer.runtimeDir());
    farEnd.start("sipp", args);
    ASSERT_TRUE(farEnd.waitForStarted(10000)) << farEnd.errorString().toStdString();
    kqtest::pump(20);
  }
  std::string logs() {
    QFile messages(peer.runtimeDir() + "/sipp_messages.log");
    QByteArray all = messages.open(QIODevice::ReadOnly) ? messages.readAll().right(6000) : QByteArray();
    return (farEnd.readAll().right(2000) + all + peer.output().right(2000).toUtf8()).toStdString();
  }
  double heard440(int ms) {
    {
      std::lock_guard lock(playback.mutex);
      playback.samples.clear();
      playback.collecting = true;
    }
    QElapsedTimer t;
    t.start();
    waitUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
    std::lock_guard lock(playback.mutex);
    playback.collecting = false;
    if (playback.samples.size() < 12000) return 0;
    return kqtest::goertzelAmplitude(playback.samples, 440, 48000.0);
  }
  double heardWithin(int totalMs) {
    double amp = 0;
    for (int i = 0; i < totalMs / 500 && amp < 0.02; ++i) amp = heard440(500);
    return amp;
  }

  // A call to SIPp's echo, the server away for `downMs`: registered again within
  // `limitMs` of it listening, the call kept and recovered, our tone echoed.
  void callSurvives(int downMs, qint64 limitMs) {
    ASSERT_NO_FATAL_FAILURE(startSipp("uas_echo_reinvite.xml"));
    Json participant = Json::object();
    participant["number"] = "2125550100";
    core::spawn(cm->call(participant).then([](bool) {}), "call");
    ASSERT_TRUE(waitUntil([&] { return log.states.contains("CONFIRMED"); }, 15000)) << logs();
    const auto call = cm->activeCall();
    ASSERT_TRUE(call);
    ASSERT_GT(heardWithin(4000), 0.02) << logs();

    const qint64 listening = bounceServer(downMs);
    ASSERT_TRUE(waitUntil([&] { return registeredSince(listening); }, limitMs + 15000)) << logs();
    EXPECT_LE(firstRegisteredSince(listening) - listening, limitMs);
    ASSERT_TRUE(waitUntil([&] { return cm->lastReconnectAt.has_value(); }, 20000)) << logs();
    EXPECT_FALSE(log.states.contains("ENDED")) << log.states.join(",").toStdString();
    EXPECT_FALSE(log.states.contains("FAILED"));
    EXPECT_EQ(cm->calls().size(), 1u);
    EXPECT_GT(heardWithin(8000), 0.02) << "no tone after the server came back\n" << logs();

    // SIPp takes the BYE only after the media re-INVITE of the recovery.
    core::spawn(call->hangup(), "hangup");
    ASSERT_TRUE(waitUntil([&] { return farEnd.state() == QProcess::NotRunning; }, 20000)) << logs();
    EXPECT_EQ(farEnd.exitCode(), 0) << logs();
  }

  QElapsedTimer clock;
  std::unique_ptr<sip::ScopedTransportLogSinks> transportLog;
  kqtest::RtpEngine rtpengine;
  kqtest::KamailioPeer peer;
  kqtest::Playback playback;
  std::unique_ptr<webrtc::gst::GstWebRtcEngine> engine;
  sip::ManualConnectivitySource net;
  core::lifecycle::ManualSleepStateSource sleep;
  core::lifecycle::ManualSignedInFlag signedIn{true};
  std::unique_ptr<sip::CallManager> cm;
  std::unique_ptr<sip::RegistrationManager> rm;
  Log log{*this};
  QList<qint64> starts;
  QProcess farEnd;
};

TEST_F(ServerLoss, IdleShortOutageRegistersAgainWithinFiveSeconds) {
  const qint64 listening = bounceServer(3000);
  ASSERT_TRUE(waitUntil([&] { return registeredSince(listening); }, 20000)) << peer.output().right(3000).toStdString();
  EXPECT_LE(firstRegisteredSince(listening) - listening, 5000);
  EXPECT_TRUE(startsApart());
}

TEST_F(ServerLoss, IdleLongOutageIsBackWithinTheLongestBackOff) {
  const qint64 listening = bounceServer(60000);
  ASSERT_TRUE(waitUntil([&] { return registeredSince(listening); }, 45000)) << peer.output().right(3000).toStdString();
  EXPECT_LE(firstRegisteredSince(listening) - listening, 30000);
  EXPECT_TRUE(startsApart());
}

TEST_F(ServerLoss, ACallSurvivesAShortOutage) { callSurvives(3000, 5000); }

// The transport's longest back-off during a call is half of 30 s.
TEST_F(ServerLoss, ACallSurvivesALongOutage) { callSurvives(60000, 30000); }

}  // namespace
