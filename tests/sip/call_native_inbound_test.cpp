// The plug-in's own call actions carried to the live calls, on the virtual
// clock against the scripted plug-in: echoes, accept and decline before and
// after the INVITE, the 10 s wait, ending with a second call, mute and speaker,
// the connector polls the plug-in asks for, and the end reasons.

#include "call_manager_fixture.h"
#include "kestrelio_kit/kestrelio_kit.h"
#include "platform/webrtc/media_stream.h"
#include "scripted_call_kit.h"
#include "sip/call_native_inbound_manager.h"

#include <QCoreApplication>

namespace {

using namespace std::chrono_literals;
using sip::CallEndReason;
using sip::CallStateEnum;

class NativeInboundTest : public kqtest::CallManagerFixture {
 protected:
  void SetUp() override {
    CallManagerFixture::SetUp();
    sip::CallNativeInboundManager::Environment env;
    env.callManager = cm.get();
    env.connector = &connector;
    env.isLoggedIn = [] { return true; };
    env.registration.resetHandleAndroidNotfication = [this] { regLog << "resetHandleAndroidNotfication"; };
    env.registration.resumeUnregisrationsAfterCallEnds = [this] { regLog << "resume"; };
    env.registration.unregisterBeforeGoingInactive = [this] { regLog << "unregisterBeforeGoingInactive"; };
    env.registration.registerForMobileBeforeCallNotfication = [this] { regLog << "registerForMobile"; };
    env.registration.pauseRegistrationAttempts = [this](bool p) { regLog << QStringLiteral("pause %1").arg(p); };
    native = std::make_unique<sip::CallNativeInboundManager>(env);
    native->initialize();
    startRegistered();
  }
  void TearDown() override {
    native.reset();
    CallManagerFixture::TearDown();
  }
  void pump() {
    for (int i = 0; i < 4; ++i) {
      QCoreApplication::processEvents();
      clock.flush();
    }
  }
  void action(const char* name, Json body) {
    kit.sendAction(name, body);
    pump();
  }
  static Json withUuid(const QString& uuid, Json extra = Json::object()) {
    extra["uuidv5"] = uuid.toStdString();
    return extra;
  }
  QStringList sentStartingWith(const QString& prefix) { return socket().sent.filter(QRegularExpression("^" + prefix)); }
  // Moves the clock in steps so work queued between timers runs too.
  void advance(std::chrono::milliseconds total) {
    for (auto left = total; left.count() > 0; left -= 50ms) {
      clock.advance(std::min(left, std::chrono::milliseconds(50)));
      pump();
    }
  }

  kqtest::ScriptedCallKit kit;
  kit::ScopedChannels use{kit};
  CallConnectorService connector{CallConnectorSettings{}};
  QStringList regLog;
  std::unique_ptr<sip::CallNativeInboundManager> native;
};

TEST_F(NativeInboundTest, EchoesOfOurOwnRequestsAndEventsWithoutUuidChangeNothing) {
  const auto call = incoming("echo-1");
  const QString u = call->uuid;
  socket().sent.clear();
  struct Case {
    const char* action;
    Json body;
  };
  const std::vector<Case> cases = {
      {"ACTION_CALL_ACCEPT", withUuid(u, {{"answeredFromApp", true}})},
      {"ACTION_CALL_DECLINE", withUuid(u, {{"endedFromApp", true}})},
      {"ACTION_CALL_ENDED", withUuid(u, {{"endedFromApp", true}})},
      {"ACTION_CALL_ACCEPT", Json::object()},
      {"ACTION_CALL_ACCEPT", Json{{"uuidv5", ""}}},
      {"ACTION_CALL_DECLINE", Json{{"uuidv5", 42}}},
      {"ACTION_CALL_ENDED", Json{{"id", u.toStdString()}}},
      {"ACTION_CALL_END", withUuid(u)},  // not handled
      {"ACTION_CALL_TOGGLE_HOLD", withUuid(u)},
      {"ACTION_CALL_TOGGLE_DMTF", withUuid(u)},
  };
  for (const auto& c : cases) action(c.action, c.body);
  kit.sendPayload(Json("not a map"));
  advance(12000ms);
  EXPECT_TRUE(socket().sent.isEmpty()) << socket().sent.join("|").toStdString();
  EXPECT_TRUE(native->acceptClicked.isEmpty());
  EXPECT_TRUE(native->declineClicked.isEmpty());
  EXPECT_TRUE(kit.callsOf("endCall").isEmpty());
  EXPECT_TRUE(kit.callsOf("playErrorTone").isEmpty());
  EXPECT_FALSE(call->isEnded);
}

TEST_F(NativeInboundTest, AcceptOfAKnownCallAnswersItAfterTheAudioSession) {
  const auto call = incoming("acc-1");
  socket().sent.clear();
  action("ACTION_CALL_ACCEPT", withUuid(call->uuid));
  EXPECT_EQ(kit.callsOf("prepareAudioSession").size(), 1);
  EXPECT_EQ(regLog.value(0), "resetHandleAndroidNotfication");
  advance(450ms);
  EXPECT_TRUE(sentStartingWith("SIP/2.0 200").isEmpty());
  advance(600ms);
  EXPECT_EQ(sentStartingWith("SIP/2.0 200").size(), 1);
  // The plug-in had asked for a microphone check: the manager was made just now.
  EXPECT_EQ(kit.callsOf("verifyMicrophoneAfterWebRTC").size(), 1);
}

TEST_F(NativeInboundTest, AcceptBeforeTheInviteAnswersItWhenItComes) {
  const QString callId = QStringLiteral("early-accept-1");
  const QString u = sip::Call::uuidFor(callId);
  action("ACTION_CALL_ACCEPT", withUuid(u));
  advance(2000ms);
  const auto call = incoming(callId);
  ASSERT_TRUE(call);
  ASSERT_EQ(call->uuid, u);
  socket().sent.clear();
  advance(1000ms);
  EXPECT_FALSE(sentStartingWith("SIP/2.0 200").isEmpty()) << "not answered within 1 s of the INVITE";
  advance(12000ms);
  EXPECT_TRUE(kit.callsOf("playErrorTone").isEmpty());
  EXPECT_TRUE(kit.callsOf("endCall").isEmpty());
}

TEST_F(NativeInboundTest, AcceptWithoutAnInviteEndsAfterTenSeconds) {
  const QString u = sip::Call::uuidFor("never-comes");
  action("ACTION_CALL_ACCEPT", withUuid(u));
  advance(9950ms);
  EXPECT_TRUE(kit.callsOf("playErrorTone").isEmpty());
  advance(100ms);
  EXPECT_EQ(kit.callsOf("playErrorTone").size(), 1);
  EXPECT_TRUE(regLog.contains("pause 0"));
  EXPECT_TRUE(kit.callsOf("endCall").isEmpty());
  advance(1000ms);
  ASSERT_EQ(kit.callsOf("endCall").size(), 1);
  EXPECT_EQ(kit.callsOf("endCall")[0].arguments,
            (Json{{"id", u.toStdString()}, {"endFromApp", true}, {"endedFromApp", true}}));
}

TEST_F(NativeInboundTest, DeclineSendsBusyBeforeOrAfterTheInvite) {
  const auto known = incoming("dec-1");
  socket().sent.clear();
  action("ACTION_CALL_DECLINE", withUuid(known->uuid));
  advance(1000ms);
  EXPECT_EQ(sentStartingWith("SIP/2.0 486").size(), 1);
  EXPECT_TRUE(native->declineClicked.contains(known->uuid));

  // Before its INVITE: declined once it comes, not after a time-out.
  const QString callId = QStringLiteral("dec-2");
  action("ACTION_CALL_DECLINE", withUuid(sip::Call::uuidFor(callId)));
  advance(3000ms);
  incoming(callId);
  socket().sent.clear();
  advance(1000ms);
  EXPECT_EQ(sentStartingWith("SIP/2.0 486").size(), 1);
  advance(10000ms);
  EXPECT_TRUE(kit.callsOf("playErrorTone").isEmpty());
}

TEST_F(NativeInboundTest, EndWithASecondCallTakesItOffHoldThenEnds) {
  const auto first = incoming("end-1");
  establish(first, "end-1");
  const auto second = incoming("end-2");
  establish(second, "end-2");
  // callList is newest first: the second call is the secondary of the first.
  kit.clearCalls();
  socket().sent.clear();
  action("ACTION_CALL_ENDED", withUuid(first->uuid));
  advance(150ms);
  EXPECT_TRUE(kit.callsOf("holdCall").isEmpty());
  advance(100ms);
  ASSERT_EQ(kit.callsOf("holdCall").size(), 1);
  EXPECT_EQ(kit.callsOf("holdCall")[0].arguments,
            (Json{{"id", second->uuid.toStdString()}, {"isOnHold", false}, {"holdFromApp", true}}));
  EXPECT_EQ(sentStartingWith("BYE ").size(), 1) << "the first call was not hung up";
  advance(900ms);
  EXPECT_TRUE(kit.callsOf("endCall").isEmpty());
  advance(100ms);
  ASSERT_EQ(kit.callsOf("endCall").size(), 1);
  EXPECT_EQ(kit.callsOf("endCall")[0].arguments["id"], first->uuid.toStdString());
  EXPECT_FALSE(second->isEnded);
}

TEST_F(NativeInboundTest, MuteFollowsThePluginAndSpeakerKeepsEachTracksOwnState) {
  const auto call = outgoing();
  ASSERT_TRUE(call);
  struct Step {
    Json body;
    bool mutedAfter;
  };
  const std::vector<Step> steps = {
      {{{"isMuted", false}}, false},  // not muted, not wanted: nothing
      {{{"isMuted", true}}, true},
      {{{"isMuted", true}}, true},    // already muted
      {{{"isMuted", false}}, false},
  };
  for (const auto& s : steps) {
    action("ACTION_CALL_TOGGLE_MUTE", withUuid(call->uuid, s.body));
    EXPECT_EQ(call->isMuted(), s.mutedAfter) << s.body.dump();
  }

  // Speaker: refused until confirmed and ready.
  action("ACTION_CALL_TOGGLE_SPEAKER", withUuid(call->uuid, {{"isEnabled", true}}));
  advance(1500ms);
  EXPECT_TRUE(kit.callsOf("setSpeaker").isEmpty());
  call->isConfirmed = true;
  call->isSpeakerReady = true;
  auto* pc = call->session->connection();
  ASSERT_NE(pc, nullptr);
  ASSERT_FALSE(pc->senders().isEmpty());
  const auto track = pc->senders().front()->track();
  ASSERT_TRUE(track);
  track->setEnabled(false);  // muted by the user
  action("ACTION_CALL_TOGGLE_SPEAKER", withUuid(call->uuid, {{"isEnabled", true}, {"speakerFromApp", true}}));
  advance(1500ms);
  EXPECT_TRUE(kit.callsOf("setSpeaker").isEmpty()) << "our own echo acted on";
  action("ACTION_CALL_TOGGLE_SPEAKER", withUuid(call->uuid, {{"isEnabled", true}}));
  advance(550ms);
  EXPECT_TRUE(kit.callsOf("setSpeaker").isEmpty());
  advance(100ms);
  ASSERT_EQ(kit.callsOf("setSpeaker").size(), 1);
  EXPECT_EQ(kit.callsOf("setSpeaker")[0].arguments,
            (Json{{"id", call->uuid.toStdString()}, {"isEnabled", true}, {"speakerFromApp", true}}));
  EXPECT_TRUE(call->isSpeakerEnabled);
  advance(700ms);
  EXPECT_FALSE(track->enabled()) << "a muted track was turned on by the speaker toggle";
  // An enabled track is enabled again afterwards.
  track->setEnabled(true);
  action("ACTION_CALL_TOGGLE_SPEAKER", withUuid(call->uuid, {{"isEnabled", false}}));
  advance(300ms);
  EXPECT_FALSE(track->enabled());
  advance(1000ms);
  EXPECT_TRUE(track->enabled());
}

TEST_F(NativeInboundTest, PollsOnlyForCallsTheUserHasNotActedOnAndKeepsTheCallbackAfterClearing) {
  const auto call = incoming("poll-1");
  action("ACTION_CALL_ACCEPT", withUuid(call->uuid));
  ASSERT_TRUE(kit.requestPolling(call->uuid, "platform-1", std::nullopt));
  EXPECT_FALSE(connector.isPolling("platform-1"));
  ASSERT_TRUE(kit.requestPolling("OTHER-UUID", "platform-2", QStringLiteral("int-2")));
  EXPECT_TRUE(connector.isPolling("platform-2"));
  EXPECT_TRUE(native->pollingSubscriptions.contains("OTHER-UUID"));
  native->clearMaps();
  EXPECT_TRUE(native->pollingSubscriptions.isEmpty());
  // Later calls still have their answered-elsewhere check.
  ASSERT_TRUE(kit.requestPolling("LATER-UUID", "platform-3", std::nullopt));
  EXPECT_TRUE(connector.isPolling("platform-3"));
  advance(2000ms);  // the accept's answer runs to its end
}

TEST(NativeInboundEndReasons, StatusCodesMapToTheirReasons) {
  struct Case {
    int code;
    CallEndReason reason;
  };
  const std::vector<Case> cases = {
      {403, CallEndReason::declined},          {486, CallEndReason::declined},
      {600, CallEndReason::declined},          {603, CallEndReason::declined},
      {404, CallEndReason::failed},            {488, CallEndReason::failed},
      {500, CallEndReason::failed},            {503, CallEndReason::failed},
      {599, CallEndReason::failed},            {604, CallEndReason::failed},
      {606, CallEndReason::failed},            {400, CallEndReason::failed},
      {699, CallEndReason::failed},            {408, CallEndReason::unanswered},
      {480, CallEndReason::unanswered},        {-2, CallEndReason::unanswered},
      {-4, CallEndReason::declinedElsewhere},  {-3, CallEndReason::answeredElsewhere},
      {487, CallEndReason::remoteEnded},       {-1, CallEndReason::remoteEnded},
      {200, CallEndReason::remoteEnded},       {1, CallEndReason::remoteEnded},
      {399, CallEndReason::remoteEnded},       {-5, CallEndReason::remoteEnded},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sip::CallNativeInboundManager::endReasonFor(c.code), c.reason) << c.code;
}

}  // namespace
