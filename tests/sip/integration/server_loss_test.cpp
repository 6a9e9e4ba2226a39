// The SIP server goes away and comes back on the same ports: the call manager,
// kept registered by the registration manager, registers again on its own, and
// a call in progress (SIPp echoing our tone through rtpengine) survives: no BYE
// either way, the media re-INVITE after the reconnection is answered, and our
// tone comes back afterwards.

#include "sip/registration_manager.h"

#include "call_manager_on_kamailio.h"
#include "core/lifecycle/manual_sleep_state.h"
#include "sip/connectivity_source.h"
#include "sip/log_hook.h"
#include "sip/transports/sip_message_log.h"
#include "sip/transports/sip_ua_web_socket.h"

#include <QElapsedTimer>
#include <QTime>

#include <iostream>

namespace {

using kqtest::waitUntil;
using sip::RegistrationStateEnum;

class ServerLoss : public kqtest::CallManagerOnKamailio {
 protected:
  // A far end echoing our call waits through the longest outage and the recovery.
  ServerLoss() { sippTimeout = QStringLiteral("180s"); }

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
    CallManagerOnKamailio::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(cm->registrationState.state, RegistrationStateEnum::REGISTERED) << peer.output().right(3000).toStdString();
    kqtest::pump(20);
  }
  // The manager is kept registered by the registration manager, on a connectivity the
  // test holds.
  void beforeStart() override {
    cm->setConnectivity(&net);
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
  }
  void stopManager() override {
    if (rm) rm->stop();
  }
  void TearDown() override {
    if (HasFailure())
      for (const auto& l : trace())
        if (!l.contains("hasActiveCalls")) std::cerr << l.toStdString() << "\n";
    sip::setLogSink(nullptr);
    CallManagerOnKamailio::TearDown();
    sip::RegistrationManager::setInstanceForTests(nullptr);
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
  double heardWithin(int totalMs) {
    double amp = 0;
    for (int i = 0; i < totalMs / 500 && amp < 0.02; ++i) amp = heard440(500);
    return amp;
  }

  // A call to SIPp's echo, the server away for `downMs`: registered again within
  // `limitMs` of it listening, the call kept and recovered, our tone echoed.
  void callSurvives(int downMs, qint64 limitMs) {
    ASSERT_NO_FATAL_FAILURE(startSipp("uas_echo_reinvite.xml", false, true));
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
  sip::ManualConnectivitySource net;
  core::lifecycle::ManualSleepStateSource sleep;
  core::lifecycle::ManualSignedInFlag signedIn{true};
  std::unique_ptr<sip::RegistrationManager> rm;
  Log log{*this};
  QList<qint64> starts;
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
