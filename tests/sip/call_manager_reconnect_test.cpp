// Recovery of live calls after a transport reconnection, on the virtual clock:
// the debounce, the ICE-restart choice, the waits and the second restart, the
// public address from Via, and the audio-device operations on live calls.

#include "call_manager_fixture.h"
#include "sip/socket_transport.h"

namespace {

using namespace std::chrono_literals;
using webrtc::IceConnectionState;

// Adds to the fixture an established call to recover, access to its scripted peer connection, and
// a teardown that lets pending waits finish.
class CallManagerReconnectTest : public kqtest::CallManagerFixture {
 protected:
  void TearDown() override {
    // The recoveries and registration waits run out: a coroutine still suspended
    // when the manager goes is never freed.
    cm->terminateCalls();
    // The base teardown comes after this, so what the ending calls log is still collected and can
    // be printed for a failed test.
    clock.advance(31s);
    CallManagerFixture::TearDown();
  }
  // Registered with one established incoming call.
  std::shared_ptr<sip::Call> withCall() {
    // Uses EXPECT because gtest's ASSERT macros work only in functions returning void; a null call
    // is returned to the test.
    startRegistered();
    auto call = incoming("call-1");
    EXPECT_TRUE(call);
    if (call) establish(call, "call-1");
    return call;
  }
  // Null if the call has no peer connection or one of another type. The pointer is not owned and
  // is valid only as long as the call keeps its connection.
  kqtest::ScriptedPeerConnection* pcOf(const std::shared_ptr<sip::Call>& call) {
    return dynamic_cast<kqtest::ScriptedPeerConnection*>(call->peerConnection());
  }
  // The re-INVITEs sent since the last look.
  QStringList reinvites() {
    // Reading drains the socket, so a second call right away gives an empty list, and other
    // messages sent meanwhile are lost.
    QStringList out;
    for (const auto& m : take())
      if (m.startsWith("INVITE ")) out << m;
    return out;
  }
  // Only the Via varies. The response is parsed and handed straight to the code under test, never
  // through the socket, so it needs no matching request.
  std::shared_ptr<sip::IncomingResponse> response(const QString& via) {
    const QString text = "SIP/2.0 200 OK\r\nVia: " + via +
                         "\r\nTo: <sip:a@x>;tag=1\r\nFrom: <sip:b@x>;tag=2\r\nCall-ID: c1\r\nCSeq: 2 INVITE\r\n"
                         "Content-Length: 0\r\n\r\n";
    return std::dynamic_pointer_cast<sip::IncomingResponse>(sip::parser::parseMessage(text, nullptr));
  }
};

TEST_F(CallManagerReconnectTest, ReconnectionsLessThanTwoSecondsApartAreOne) {
  const auto call = withCall();
  pcOf(call)->setIceState(IceConnectionState::Connected);
  cm->handleReconnectToCall();
  // Advancing by zero runs what is already due without moving the time, so the debounce window
  // still starts at this instant.
  clock.advance(0ms);
  ASSERT_EQ(reinvites().size(), 1);
  clock.advance(1999ms);
  cm->handleReconnectToCall();
  clock.advance(0ms);
  EXPECT_EQ(reinvites().size(), 0);
  EXPECT_EQ(logCount("handleReconnectToCall - Debouncing"), 1);
  // Counted from the last handled one, not from the ignored one.
  clock.advance(1ms);
  // Now 2000 ms after the handled reconnection but only 1 ms after the ignored one. Were the
  // ignored one to restart the window, this would be debounced and the count below would stay at
  // 1. The log is checked instead of a re-INVITE because the first re-INVITE is still unanswered.
  cm->handleReconnectToCall();
  clock.advance(0ms);
  EXPECT_EQ(logCount("handleReconnectToCall - Handling reconnection for active calls"), 2);
}

TEST_F(CallManagerReconnectTest, WithoutCallsAReconnectionOnlyRecordsItsTime) {
  startRegistered();
  take();
  clock.advance(5s);
  cm->handleReconnectToCall();
  ASSERT_TRUE(cm->lastReconnectAt);
  EXPECT_EQ(*cm->lastReconnectAt, clock.monotonicMillis());
  // Ten seconds give any delayed recovery time to show itself; none may send an INVITE when there
  // is no call.
  clock.advance(10s);
  EXPECT_TRUE(reinvites().isEmpty());
}

TEST_F(CallManagerReconnectTest, IceRestartIsAskedExactlyWhenTheConnectionIsGone) {
  const std::vector<std::pair<IceConnectionState, bool>> table{
      {IceConnectionState::Failed, true},     {IceConnectionState::Disconnected, true},
      {IceConnectionState::Closed, true},     {IceConnectionState::Connected, false},
      {IceConnectionState::Completed, false}, {IceConnectionState::Checking, false},
      {IceConnectionState::New, false},
  };
  const auto call = withCall();
  for (const auto& [state, restart] : table) {
    SCOPED_TRACE(webrtc::toText(state).toStdString());
    auto* pc = pcOf(call);
    ASSERT_TRUE(pc);
    pc->setIceState(state);
    // All seven rounds share one call and one connection, so offers pile up and each round is
    // measured against its own starting count.
    const auto offersBefore = pc->offers.size();
    // Keeps every round outside the two-second debounce, and take() removes leftovers so that the
    // INVITE found below belongs to this round.
    clock.advance(2s);
    take();
    cm->handleReconnectToCall();
    clock.advance(0ms);
    const QString reinvite = sentStartingWith("INVITE ");
    ASSERT_FALSE(reinvite.isEmpty());
    ASSERT_EQ(pc->offers.size(), offersBefore + 1);
    EXPECT_EQ(pc->offers.back().iceRestart, restart);
    // An unanswered re-INVITE would still be pending in the next round, and a dialog allows only
    // one INVITE of ours at a time.
    answerReinvite(reinvite);
    // Let the recovery of this round run out before the next.
    pc->setIceState(IceConnectionState::Connected);
    clock.advance(15s);
    take();
  }
}

// The engine may report the old pair connected for a long time after the address
// it used went away; a reconnection that follows a network loss restarts ICE.
TEST_F(CallManagerReconnectTest, AReconnectionAfterANetworkLossRestartsIceEvenWhenItLooksConnected) {
  const auto call = withCall();
  auto* pc = pcOf(call);
  pc->setIceState(IceConnectionState::Connected);
  // The ICE state is Connected in both rounds and only the network loss differs. The round without
  // a loss comes first, so its result cannot come from an earlier loss.
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost);
    clock.advance(15s);
    take();
    if (lost) {
      // Going offline and straight back is enough: the loss must be remembered until the
      // reconnection is handled, though the network is up again by then.
      net.setOnline(false);
      net.setOnline(true);
    }
    cm->handleReconnectToCall();
    clock.advance(0ms);
    const QString reinvite = sentStartingWith("INVITE ");
    ASSERT_FALSE(reinvite.isEmpty());
    EXPECT_EQ(pc->offers.back().iceRestart, lost);
    answerReinvite(reinvite);
  }
}

// Counted from the answer to the first re-INVITE: nothing at 9999 ms, the second restart at 10000,
// its state logged at 13000 and the audio refresh at 13500.
TEST_F(CallManagerReconnectTest, IceStillCheckingAfterTenSecondsGetsASecondRestart) {
  const auto call = withCall();
  auto* pc = pcOf(call);
  pc->setIceState(IceConnectionState::Failed);
  cm->handleReconnectToCall();
  clock.advance(0ms);
  const QString first = sentStartingWith("INVITE ");
  ASSERT_FALSE(first.isEmpty());
  ASSERT_EQ(pc->restarts, 1);
  // The restart is under way but never completes: the state stays Checking from here to the end of
  // the test.
  pc->setIceState(IceConnectionState::Checking);
  answerReinvite(first);
  clock.advance(9999ms);
  EXPECT_TRUE(reinvites().isEmpty());
  EXPECT_EQ(pc->restarts, 1);
  clock.advance(1ms);
  const auto second = reinvites();
  ASSERT_EQ(second.size(), 1);
  EXPECT_EQ(pc->restarts, 2);
  EXPECT_TRUE(pc->offers.back().iceRestart);
  // The audio refresh follows the restart's 3 s, and the remote tracks 500 ms later.
  answerReinvite(second.front());
  clock.advance(2999ms);
  EXPECT_EQ(logCount("_attemptIceRestart - Post-restart ICE state: "), 0);
  clock.advance(1ms);
  EXPECT_EQ(logCount("_attemptIceRestart - Post-restart ICE state: checking"), 1);
  EXPECT_EQ(logCount("Re-applying speaker settings"), 0);
  clock.advance(500ms);
  EXPECT_EQ(logCount("Re-applying speaker settings"), 1);
  // ICE is still checking, yet no third restart follows in the next 30 s; recovery stops after the
  // second.
  clock.advance(30s);
  EXPECT_TRUE(reinvites().isEmpty());
}

// Counted from the answer: the settle ends at 500 ms, Completed is set at 700 and noticed by the
// poll at 800, and the refresh comes 500 ms later, at 1300 and not at 1299.
TEST_F(CallManagerReconnectTest, AfterAnIceRestartAudioWaitsForTheDtlsSettle) {
  const auto call = withCall();
  auto* pc = pcOf(call);
  auto remote = std::make_shared<webrtc::MediaStreamTrack>(webrtc::MediaStreamTrack::Origin::Remote, "far");
  // Disabled beforehand, so that the refresh has a track to switch on and the log line and the
  // final state can show it did.
  remote->setEnabled(false);
  pc->remoteTrackList = {remote};
  pc->setIceState(IceConnectionState::Failed);
  cm->handleReconnectToCall();
  clock.advance(0ms);
  const QString reinvite = sentStartingWith("INVITE ");
  pc->setIceState(IceConnectionState::Connected);
  answerReinvite(reinvite);
  // 500 ms DTLS settle, then polls every 100 ms for "completed" (at most five).
  clock.advance(500ms);
  clock.advance(200ms);
  pc->setIceState(IceConnectionState::Completed);
  clock.advance(100ms);
  EXPECT_EQ(logCount("Re-applying speaker settings"), 0);
  clock.advance(499ms);
  EXPECT_EQ(logCount("Re-applying speaker settings"), 0);
  clock.advance(1ms);
  EXPECT_EQ(logCount("Re-applying speaker settings"), 1);
  EXPECT_EQ(logCount("Enabling disabled track " + remote->id()), 1);
  EXPECT_TRUE(remote->enabled());
}

TEST_F(CallManagerReconnectTest, AMutedCallStaysMutedThroughTheRefresh) {
  const auto call = withCall();
  auto* pc = pcOf(call);
  call->mute();
  ASSERT_TRUE(call->isMuted());
  pc->setIceState(IceConnectionState::Connected);
  cm->handleReconnectToCall();
  clock.advance(0ms);
  answerReinvite(sentStartingWith("INVITE "));
  clock.advance(2s);
  EXPECT_EQ(logCount("Re-applying speaker settings"), 1);
  EXPECT_TRUE(call->isMuted());
  // Guards the loop: with no sender holding a track, its checks would pass without testing
  // anything.
  bool anyAudio = false;
  for (const auto& sender : pc->senders())
    if (sender->track()) {
      anyAudio = true;
      EXPECT_FALSE(sender->track()->enabled()) << "a muted call sends again";
    }
  EXPECT_TRUE(anyAudio);
}

TEST_F(CallManagerReconnectTest, AHeldCallIsHeldAgainAfterTheRenegotiation) {
  const auto call = withCall();
  call->hold();
  clock.advance(0ms);
  // The far end accepts the hold; only then is the call on hold, and the renegotiation starts from
  // a settled dialog.
  answerReinvite(sentStartingWith("INVITE "));
  clock.advance(0ms);
  ASSERT_TRUE(call->isOnHold());
  clock.advance(3s);
  take();
  bool called = false;
  // Called directly rather than through a reconnection, so neither the debounce nor the recovery
  // waits play a part. The callback must have run once the new offer is answered.
  cm->renegotiate(call, [&](const auto&) { called = true; }, false);
  clock.advance(0ms);
  const QString fresh = sentStartingWith("INVITE ");
  ASSERT_FALSE(fresh.isEmpty());
  answerReinvite(fresh);
  clock.advance(0ms);
  EXPECT_TRUE(called);
  // Held either by the fresh offer itself or by a hold offer right after it.
  const QString holdAgain = sentStartingWith("INVITE ");
  EXPECT_TRUE(fresh.contains("a=sendonly") || holdAgain.contains("a=sendonly")) << fresh.toStdString();
  EXPECT_TRUE(call->isOnHold());
}

// The rows run in order on one manager, so each starts from the address the row before left, and
// the log counts are running totals. No received leaves both values alone; received without rport
// keeps the address but clears the port. The first address learned is not a change, so only the
// last row logs one.
TEST_F(CallManagerReconnectTest, PublicAddressFromVia) {
  startRegistered();
  struct Case {
    QString via;
    std::optional<QString> ip, port;
    int changeLogs;
  };
  const std::vector<Case> table{
      {"SIP/2.0/WSS h.invalid;branch=z9hG4bK1;rport", std::nullopt, std::nullopt, 0},
      {"SIP/2.0/WSS h.invalid;branch=z9hG4bK1;received=203.0.113.7;rport=40123", "203.0.113.7", "40123", 0},
      {"SIP/2.0/WSS h.invalid;branch=z9hG4bK1;rport", "203.0.113.7", "40123", 0},
      {"SIP/2.0/WSS h.invalid;branch=z9hG4bK1;received=203.0.113.7", "203.0.113.7", std::nullopt, 0},
      {"SIP/2.0/WSS h.invalid;branch=z9hG4bK1;rport=5000;received=198.51.100.9", "198.51.100.9", "5000", 1},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.via.toStdString());
    const auto r = response(c.via);
    ASSERT_TRUE(r);
    cm->_checkForIpChangeInResponse(*r);
    EXPECT_EQ(cm->lastPublicIp, c.ip);
    EXPECT_EQ(cm->lastPublicPort, c.port);
    EXPECT_EQ(logCount("CallManager: Old IP: "), c.changeLogs);
  }
  EXPECT_EQ(logCount("CallManager: Old IP: 203.0.113.7 → New IP: 198.51.100.9:5000"), 1);
  EXPECT_TRUE(cm->hasPublicIpChanged("192.0.2.1"));
  EXPECT_FALSE(cm->hasPublicIpChanged("198.51.100.9"));
}

TEST_F(CallManagerReconnectTest, InputSwitchWithoutCallsFailsCleanly) {
  startRegistered();
  const auto r = kqtest::runTask(cm->switchInputDevice("mic-2"));
  clock.advance(0ms);
  ASSERT_TRUE(r->has_value());
  // The outer optional says that the switch finished, the inner value that it failed: the missing
  // call is reported as false, not as an exception.
  EXPECT_FALSE(**r);
  EXPECT_EQ(logCount("Error switching input device: No active RTCPeerConnection found"), 1);
  EXPECT_TRUE(engine.devices.selectedInputs.isEmpty());
}

TEST_F(CallManagerReconnectTest, InputSwitchSelectsAListedDeviceAndFallsBackToTheDefaultOtherwise) {
  engine.devices.deviceList = {{"mic-2", "audioinput", "USB headset"}, {"spk-1", "audiooutput", "Speakers"}};
  const auto call = withCall();
  auto* pc = pcOf(call);
  webrtc::SenderPtr sender;
  // Takes the sender that carries a track, as the switch is judged by which track this sender
  // holds afterwards.
  for (const auto& s : pc->senders())
    if (s->track()) sender = s;
  ASSERT_TRUE(sender);
  const auto original = sender->track();

  const auto listed = kqtest::runTask(cm->switchInputDevice("mic-2"));
  clock.advance(0ms);
  ASSERT_TRUE(listed->has_value());
  EXPECT_TRUE(**listed);
  EXPECT_EQ(engine.devices.selectedInputs, QStringList{"mic-2"});
  // Choosing a listed input changes the device beneath the track; the sender keeps the same track
  // object and needs no replacement.
  EXPECT_EQ(sender->track(), original);
  EXPECT_TRUE(original->enabled());

  // Unknown, and an output is no input: the default microphone replaces the track.
  for (const QString id : {"mic-gone", "spk-1"}) {
    SCOPED_TRACE(id.toStdString());
    // Muted before the switch, because a fresh microphone track starts enabled unless the mute is
    // carried over to it.
    call->mute();
    const auto before = sender->track();
    // Emptied so that the count of one below covers this round's request alone.
    engine.devices.constraintsAsked.clear();
    const auto r = kqtest::runTask(cm->switchInputDevice(id));
    clock.advance(0ms);
    ASSERT_TRUE(r->has_value());
    EXPECT_TRUE(**r);
    ASSERT_EQ(engine.devices.constraintsAsked.size(), 1);
    EXPECT_EQ(engine.devices.constraintsAsked.front().deviceId, "default");
    EXPECT_NE(sender->track(), before);
    // The replaced track has to be ended, or the old microphone would stay open beside the new
    // one.
    EXPECT_TRUE(before->ended());
    EXPECT_FALSE(sender->track()->ended());
    EXPECT_FALSE(sender->track()->enabled()) << "the muted call went live on the new microphone";
    call->unmute();
  }
  // Still only the first choice: the fallback asks for the default microphone by constraint and
  // selects neither the unknown id nor the output.
  EXPECT_EQ(engine.devices.selectedInputs, QStringList{"mic-2"});
}

TEST_F(CallManagerReconnectTest, OutputVolumeReachesEveryRemoteTrack) {
  const auto call = withCall();
  auto a = std::make_shared<webrtc::MediaStreamTrack>(webrtc::MediaStreamTrack::Origin::Remote, "a");
  auto b = std::make_shared<webrtc::MediaStreamTrack>(webrtc::MediaStreamTrack::Origin::Remote, "b");
  // Two tracks, so that a volume set on just the first one would be noticed.
  pcOf(call)->remoteTrackList = {a, b};
  const auto r = kqtest::runTask(cm->setOutputVolume(0.8));
  clock.advance(0ms);
  ASSERT_TRUE(r->has_value());
  EXPECT_TRUE(**r);
  EXPECT_DOUBLE_EQ(a->volume(), 0.8);
  EXPECT_DOUBLE_EQ(b->volume(), 0.8);
}

// A call's forced reconnection goes to the realm's host on the service port: the
// port of the configured endpoint, 19306 when it names none.
TEST_F(CallManagerReconnectTest, ThePreferredEndpointTakesTheConfiguredPort) {
  struct Case {
    QString endpoint;
    QString preferred;
  };
  for (const Case& c : {Case{"wss://sip.example.com/ws", "wss://sip.example.com:19306/ws"},
                        Case{"wss://sip.example.com:5443/ws", "wss://sip.example.com:5443/ws"}}) {
    SCOPED_TRACE(c.endpoint.toStdString());
    clock.advance(2s);
    auto conf = config();
    conf.endpoint = c.endpoint;
    // The result is not read, since no socket is opened here and the start stays pending; the user
    // agent and its transport already exist by then.
    const auto r = kqtest::runTask(cm->startWithConfig(conf));
    ASSERT_TRUE(cm->ua() && cm->ua()->transport());
    // Takes a bare host; scheme, port and path are filled in. With 5443 in the configured endpoint
    // the result has 5443, and without a port it has 19306.
    cm->ua()->transport()->setPreferredEndpoint("sip.example.com");
    ASSERT_TRUE(cm->ua()->transport()->preferredSocket());
    EXPECT_EQ(cm->ua()->transport()->preferredSocket()->url(), c.preferred);
  }
}

}  // namespace
