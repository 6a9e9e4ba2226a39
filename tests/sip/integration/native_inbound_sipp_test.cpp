// The plug-in's accept and decline reaching calls that SIPp places through
// Kamailio and rtpengine, matched by the platform's call id: an accept that comes
// two seconds before the INVITE answers it once it arrives; a decline refuses the
// ringing call with 486.

#include "sip/call_native_inbound_manager.h"

#include "call_manager_on_kamailio.h"
#include "kestrelio_kit/kestrelio_kit.h"
#include "scripted_call_kit.h"

namespace {

using kqtest::waitUntil;

class StateLog final : public sip::CallManagerListener {
 public:
  void callStateChanged(sip::Call&, const sip::CallManagerState& state) override {
    states << sip::toString(state.state).mid(14);
  }
  void transportStateChanged(const sip::TransportState&) override {}
  void registrationStateChanged(const sip::RegistrationState&) override {}
  QStringList states;
};

class SippNativeInbound : public kqtest::CallManagerOnKamailio {
 protected:
  SippNativeInbound() { listener = &log; }
  void SetUp() override {
    CallManagerOnKamailio::SetUp();
    if (HasFatalFailure()) return;
    kit.answer("verifyMicrophoneAfterWebRTC", true);
    sip::CallNativeInboundManager::Environment env;
    env.callManager = cm.get();
    env.connector = &connector;
    env.isLoggedIn = [] { return true; };
    native = std::make_unique<sip::CallNativeInboundManager>(env);
    native->initialize();
  }
  void TearDown() override {
    native.reset();
    CallManagerOnKamailio::TearDown();
  }
  // A far end calling us with the platform's id of the call, echoing our media.
  void startSipp(const QString& scenario, const QString& platformId) {
    startSippOn(farEnd, peer.sippPort(), scenario, true, true, {"-key", "platform_id", platformId});
  }
  void hold(int ms) {
    QElapsedTimer t;
    t.start();
    waitUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
  }

  StateLog log;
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
