// The plug-in's accept and decline reaching calls that SIPp places through
// Kamailio and rtpengine, matched by the platform's call id: an accept that comes
// two seconds before the INVITE answers it once it arrives; a decline refuses the
// ringing call with 486.

#include "sip/call_manager.h"
#include "sip/call_native_inbound_manager.h"

#include "../event_wait.h"
#include "../qstring_printer.h"
#include "kestrelio_kit/kestrelio_kit.h"
#include "scripted_call_kit.h"
#include "sipp_far_end.h"

#include <QFile>

namespace {

using kqtest::waitUntil;
using sip::CallStateEnum;

class StateLog final : public sip::CallManagerListener {
 public:
  void callStateChanged(sip::Call&, const sip::CallManagerState& state) override {
    states << sip::toString(state.state).mid(14);
  }
  void transportStateChanged(const sip::TransportState&) override {}
  void registrationStateChanged(const sip::RegistrationState&) override {}
  QStringList states;
};

class SippNativeInbound : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rtpengine.started()) << rtpengine.log().toStdString();
    peer.rtpenginePort = rtpengine.ngPort();
    QString error;
    ASSERT_TRUE(peer.start(&error)) << error.toStdString();
    webrtc::gst::GstEngineOptions options = kqtest::toneEngineOptions();
    options.makeSource = [](const QString&) { return kqtest::makeToneSource(QStringLiteral("tone:440")); };
    engine = std::make_unique<webrtc::gst::GstWebRtcEngine>(options);
    cm = std::make_unique<sip::CallManager>();
    sip::CallManager::setInstanceForTests(cm.get());
    cm->setWebRtcEngine(engine.get());
    cm->iceServers = Json::array();
    cm->webSocketDefaults.sslConfiguration = peer.clientSslConfiguration();
    cm->addListener(&log);
    bool started = false, done = false;
    core::spawn(
        [](sip::CallManager* m, sip::CallManagerConfig c, bool* out, bool* d) -> QCoro::Task<> {
          *out = co_await m->startWithConfig(c);
          *d = true;
        }(cm.get(),
          sip::CallManagerConfig{peer.wssUrl(), "alice", "alice-secret", "WSS", sip::TransportType::WS, std::nullopt,
                                 std::nullopt, "1.0.0"},
          &started, &done),
        "start");
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000)) << peer.output().right(3000).toStdString();
    ASSERT_TRUE(started) << peer.output().right(3000).toStdString();
    kit.answer("verifyMicrophoneAfterWebRTC", true);
    sip::CallNativeInboundManager::Environment env;
    env.callManager = cm.get();
    env.connector = &connector;
    env.isLoggedIn = [] { return true; };
    native = std::make_unique<sip::CallNativeInboundManager>(env);
    native->initialize();
  }
  void TearDown() override {
    if (farEnd.state() != QProcess::NotRunning) {
      farEnd.kill();
      farEnd.waitForFinished(3000);
    }
    native.reset();
    if (cm) {
      cm->terminateCalls();
      kqtest::pump(10);
      waitUntil([&] { return cm->calls().empty(); }, 3000);
      if (cm->ua()) cm->stop();
      kqtest::pump(10);
    }
    sip::CallManager::setInstanceForTests(nullptr);
    cm.reset();
  }
  void startSipp(const QString& scenario, const QString& platformId) {
    QStringList args;
    args << QStringLiteral("127.0.0.1:%1").arg(peer.udpPort()) << "-s" << "alice" << "-sf"
         << QStringLiteral(KQ_TEST_PEERS_DIR) + "/sipp/" + scenario << "-i" << "127.0.0.1" << "-p"
         << QString::number(peer.sippPort()) << "-m" << "1" << "-nostdin" << "-timeout" << "60s" << "-key"
         << "platform_id" << platformId << "-trace_msg" << "-message_file" << messagesPath() << "-mi" << "127.0.0.1"
         << "-mp" << QString::number(kqtest::freeUdpPort() & ~1) << "-rtp_echo";
    farEnd.setProcessChannelMode(QProcess::MergedChannels);
    farEnd.setWorkingDirectory(peer.runtimeDir());
    farEnd.start("sipp", args);
    ASSERT_TRUE(farEnd.waitForStarted(10000)) << farEnd.errorString().toStdString();
  }
  QString messagesPath() const { return peer.runtimeDir() + "/sipp_native_messages.log"; }
  ::testing::AssertionResult farEndDone() {
    if (!waitUntil([&] { return farEnd.state() == QProcess::NotRunning; }, 30000))
      return ::testing::AssertionFailure() << "SIPp still running\n" << logs();
    if (farEnd.exitCode() != 0) return ::testing::AssertionFailure() << "SIPp exit " << farEnd.exitCode() << "\n" << logs();
    return ::testing::AssertionSuccess();
  }
  std::string logs() {
    QFile messages(messagesPath());
    QByteArray all;
    if (messages.open(QIODevice::ReadOnly)) all = messages.readAll().right(5000);
    return (farEnd.readAll().right(2000) + all + peer.output().right(2000).toUtf8()).toStdString();
  }
  void hold(int ms) {
    QElapsedTimer t;
    t.start();
    waitUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
  }

  kqtest::RtpEngine rtpengine;
  kqtest::KamailioPeer peer;
  std::unique_ptr<webrtc::gst::GstWebRtcEngine> engine;
  std::unique_ptr<sip::CallManager> cm;
  StateLog log;
  QProcess farEnd;
  kqtest::ScriptedCallKit kit;
  kit::ScopedChannels use{kit};
  CallConnectorService connector{CallConnectorSettings{}};
  std::unique_ptr<sip::CallNativeInboundManager> native;
};

TEST_F(SippNativeInbound, AcceptBeforeTheInviteAnswersItWhenItComes) {
  const QString platformId = QStringLiteral("native-accept-1");
  const QString uuid = sip::Call::uuidFor(platformId);
  kit.sendAction("ACTION_CALL_ACCEPT", Json{{"uuidv5", uuid.toStdString()}});
  hold(2000);
  startSipp("uac_platform_call.xml", platformId);
  ASSERT_TRUE(waitUntil([&] { return log.states.contains("CALL_INITIATION"); }, 15000)) << logs();
  ASSERT_TRUE(cm->activeCall());
  EXPECT_EQ(cm->activeCall()->uuid, uuid);
  // Answered well before the 10 s wait would have run out.
  ASSERT_TRUE(waitUntil([&] { return log.states.contains("CONFIRMED"); }, 5000)) << logs();
  EXPECT_TRUE(farEndDone());  // it saw 200, sent ACK and later BYE
  EXPECT_TRUE(kit.callsOf("playErrorTone").isEmpty());
  EXPECT_TRUE(kit.callsOf("endCall").isEmpty());
}

TEST_F(SippNativeInbound, DeclineRefusesTheRingingCallBusy) {
  const QString platformId = QStringLiteral("native-decline-1");
  startSipp("uac_platform_call_busy.xml", platformId);
  ASSERT_TRUE(waitUntil([&] { return log.states.contains("CALL_INITIATION"); }, 15000)) << logs();
  kit.sendAction("ACTION_CALL_DECLINE", Json{{"uuidv5", sip::Call::uuidFor(platformId).toStdString()}});
  EXPECT_TRUE(farEndDone());  // it received 486
  ASSERT_TRUE(waitUntil([&] { return log.states.contains("FAILED"); }, 5000));
}

}  // namespace
