// Media recovery on the virtual clock with a scripted engine: the wait for ICE,
// the audio refresh, the re-INVITE with a fresh microphone (ICE restart, sender
// track replaced, extra senders removed, mute kept) and a capture that fails
// while a live call recovers.

#include "loggers/my_log_printer.h"
#include "session_fixture.h"

#include <QFile>

namespace {

using webrtc::IceConnectionState;

// Tests for an established call begin with established(), which fills session, toTag and pc;
// before it the two pointers are null. Time passes only when a test advances the clock, so time
// limits can be checked to the millisecond.
class RecoveryTest : public SessionTest {
 protected:
  // Takes an incoming call through ringing, answer and ACK, then throws away the messages and
  // events of the set-up so that a test sees only what it causes itself. It returns void because
  // the ASSERT macros need that, and a failed one leaves this helper but not the calling test.
  void established() {
    make();
    toTag = ring();
    answer();
    socket->fireData(inDialog("ACK", 1, toTag));
    take();
    takeEvents();
    session = incoming;
    ASSERT_EQ(session->status(), sip::RTCSession::STATUS_CONFIRMED);
    pc = engine.last();
    ASSERT_TRUE(pc);
  }
  // Provisional 100 replies are dropped so that tests can compare the whole list of sent messages.
  QStringList take() {
    QStringList out = SessionTest::take();
    out.removeIf([](const QString& m) { return m.startsWith("SIP/2.0 100 "); });
    return out;
  }
  // Empties the list of sent messages while searching it, so the ones that don't match are lost to
  // later checks. The space after the method makes it match a request line only, and the result is
  // null if nothing fits.
  QString sentWith(const QString& method) {
    for (const QString& m : take())
      if (m.startsWith(method + " ")) return m;
    return {};
  }
  // Starts a wait; its result lands in the returned slot.
  std::shared_ptr<std::optional<bool>> startWait() {
    // The slot has three states: empty while the wait is pending, then true or false. It is shared
    // because the coroutine may fill it long after this method has returned.
    auto result = std::make_shared<std::optional<bool>>();
    // The lambda captures nothing and takes the session and the slot as parameters, because a
    // coroutine keeps copies of its parameters in its frame. Captures would live in the temporary
    // lambda object and be gone after the first suspension.
    core::spawn([](std::shared_ptr<sip::RTCSession> s, std::shared_ptr<std::optional<bool>> r) -> QCoro::Task<void> {
      *r = co_await s->waitForIceConnected();
    }(session, result), "wait");
    return result;
  }
  QString appLog() {
    auto& printer = loggers::MyLogPrinter::instance(QStringLiteral("APP"), QStringLiteral("APP_LOG"));
    // Flushed first, so that lines already logged are in the file when it is read.
    printer.flush();
    QFile f(printer.filePath());
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
  }
  QString directionOf(const QString& body, int index) {
    const Json record = sip::sdp::parse(body);
    const Json& m = record["media"][index];
    return m.contains("direction") ? core::qstr(m["direction"]) : QString();
  }

  std::shared_ptr<sip::RTCSession> session;
  kqtest::ScriptedPeerConnection* pc = nullptr;
  QString toTag;
  int cseq = 1;
};

// ---------------------------------------------------------------------------
// The wait for ICE

TEST_F(RecoveryTest, IceWaitTrueAtOnceWhenConnectedWithoutATimer) {
  established();
  for (const auto state : {IceConnectionState::Connected, IceConnectionState::Completed}) {
    pc->setIceState(state);
    // Counted after the state change, so only a timer started by the wait itself could make the
    // two counts differ.
    const int timers = clock.pendingTimers();
    const auto result = startWait();
    ASSERT_TRUE(result->has_value());
    EXPECT_TRUE(**result);
    EXPECT_EQ(clock.pendingTimers(), timers);
  }
}

TEST_F(RecoveryTest, IceWaitEndsByConnectionFailureOrItsFiveSeconds) {
  established();
  pc->setIceState(IceConnectionState::Checking);
  // Its 5 seconds.
  auto result = startWait();
  // 4999 ms must leave the wait open and one more must end it, which pins the limit at exactly
  // 5000 ms.
  clock.advance(std::chrono::milliseconds(4999));
  EXPECT_FALSE(result->has_value());
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(result->has_value());
  EXPECT_FALSE(**result);
  // Through disconnected until connected.
  result = startWait();
  // Neither Disconnected nor Checking ends a wait. Only 2 of its 5 seconds are used here, so the
  // result below comes from Connected and not from the time limit.
  pc->setIceState(IceConnectionState::Disconnected);
  clock.advance(std::chrono::seconds(2));
  pc->setIceState(IceConnectionState::Checking);
  EXPECT_FALSE(result->has_value());
  pc->setIceState(IceConnectionState::Connected);
  ASSERT_TRUE(result->has_value());
  EXPECT_TRUE(**result);
  // Failed.
  pc->setIceState(IceConnectionState::Disconnected);
  result = startWait();
  pc->setIceState(IceConnectionState::Failed);
  ASSERT_TRUE(result->has_value());
  EXPECT_FALSE(**result);
  // No timer is left behind by any of them.
  const int timers = clock.pendingTimers();
  clock.advance(std::chrono::seconds(10));
  // Less-or-equal leaves room for other timers that run out during these 10 seconds; what must not
  // happen is that the count grows.
  EXPECT_LE(clock.pendingTimers(), timers);
}

TEST_F(RecoveryTest, ANewerIceWaitSupersedesThePendingOne) {
  established();
  pc->setIceState(IceConnectionState::Checking);
  const auto first = startWait();
  clock.advance(std::chrono::seconds(3));
  // The second wait starts at 3 s and ends the first at once with false. Its own limit is then 3 +
  // 5 = 8 s, so it must be open at 7 s and over at 8 s.
  const auto second = startWait();
  ASSERT_TRUE(first->has_value());
  EXPECT_FALSE(**first);
  // The second has its own 5 seconds, not what was left of the first's.
  clock.advance(std::chrono::seconds(4));
  EXPECT_FALSE(second->has_value());
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(second->has_value());
  EXPECT_FALSE(**second);
  // And one superseded by a wait that connects.
  const auto third = startWait();
  const auto fourth = startWait();
  pc->setIceState(IceConnectionState::Connected);
  // The connection comes while only the fourth wait is pending. The third already has its false
  // and must keep it.
  EXPECT_EQ(*third, std::optional<bool>(false));
  EXPECT_EQ(*fourth, std::optional<bool>(true));
}

TEST_F(RecoveryTest, IceWaitOfASessionEndedMeanwhileIsFalse) {
  established();
  pc->setIceState(IceConnectionState::Checking);
  const auto result = startWait();
  // Ending the session has to release the wait by itself: the clock is not advanced before the
  // result is checked.
  session->terminate();
  ASSERT_TRUE(result->has_value());
  EXPECT_FALSE(**result);
}

// ---------------------------------------------------------------------------
// The audio refresh

TEST_F(RecoveryTest, RefreshWithoutAStreamReportsNoTracks) {
  // The call only rings and is never answered, so there is no local stream to refresh. That counts
  // as success with 0 tracks, not as a failure.
  make();
  ring();
  ASSERT_TRUE(incoming);
  bool result = false;
  // The coroutine writes through a pointer to a local variable, so it has to finish before the
  // test returns. The check right after expects it to be done already.
  core::spawn([](std::shared_ptr<sip::RTCSession> s, bool* r) -> QCoro::Task<void> {
    *r = co_await s->refreshAudioTracks();
  }(incoming, &result), "refresh");
  EXPECT_TRUE(result);
  EXPECT_TRUE(appLog().contains("RTCSession: ✅ refreshAudioTracks() - Toggled 0 audio tracks"));
}

TEST_F(RecoveryTest, RefreshTogglesTheTracksButAMutedCallStaysSilent) {
  established();
  const auto mic = engine.devices.captured.last();
  int toggles = 0;
  QObject::connect(mic.get(), &webrtc::MediaStreamTrack::enabledChanged, [&](bool) { ++toggles; });
  bool result = false;
  core::spawn([](std::shared_ptr<sip::RTCSession> s, bool* r) -> QCoro::Task<void> {
    *r = co_await s->refreshAudioTracks();
  }(session, &result), "refresh");
  EXPECT_TRUE(result);
  // Switching the track off and on again gives two signals, and the track must end up enabled.
  EXPECT_GE(toggles, 2);
  EXPECT_TRUE(mic->enabled());
  EXPECT_TRUE(appLog().contains("Toggled 1 audio tracks"));

  session->mute();
  EXPECT_FALSE(mic->enabled());
  // A refresh that simply ended with the track enabled would open the microphone of a muted call,
  // so both the track and the session's mute state are checked afterwards.
  core::spawn([](std::shared_ptr<sip::RTCSession> s) -> QCoro::Task<void> { co_await s->refreshAudioTracks(); }(session),
              "refresh");
  EXPECT_FALSE(mic->enabled());
  EXPECT_EQ(session->isMuted()["audio"], true);
}

// ---------------------------------------------------------------------------
// The re-INVITE with fresh media

TEST_F(RecoveryTest, RenegotiateRestartsIceOnTheSameSenderWithAFreshMicrophone) {
  established();
  const auto oldMic = engine.devices.captured.last();
  // A second audio sender that must go.
  pc->addTrack(std::make_shared<webrtc::MediaStreamTrack>(webrtc::MediaStreamTrack::Origin::Local, "extra"), {});
  ASSERT_EQ(pc->senderList.size(), 2);
  // This very sender is remembered, to prove later that the fresh track was put on it and not on a
  // new sender.
  const auto first = std::dynamic_pointer_cast<kqtest::ScriptedSender>(pc->senderList.first());
  session->mute();
  std::shared_ptr<sip::IncomingResponse> answered;
  // The call is muted beforehand so that the new track has to take the mute over. The true passed
  // here must show up as iceRestart in the offer.
  ASSERT_TRUE(session->renegotiate([&](const auto& r) { answered = r; }, true));
  EXPECT_FALSE(session->renegotiate({}, true));  // an offer is in flight

  const QString invite = sentWith("INVITE");
  ASSERT_FALSE(invite.isEmpty());
  // Still one offer: the second renegotiate was turned down before it could ask the engine for
  // another.
  ASSERT_EQ(pc->offers.size(), 1);
  EXPECT_TRUE(pc->offers.last().iceRestart);
  EXPECT_TRUE(bodyOf(invite).contains("a=candidate:")) << invite.toStdString();
  EXPECT_EQ(directionOf(bodyOf(invite), 0), "sendrecv");
  // One capture was made when the call was answered and one now, so the microphone really is
  // opened again and the old track is ended.
  EXPECT_EQ(engine.devices.captures, 2);
  EXPECT_TRUE(oldMic->ended());
  const auto newMic = engine.devices.captured.last();
  EXPECT_EQ(first->track(), newMic);
  EXPECT_EQ(pc->senderList.size(), 1);
  EXPECT_TRUE(pc->calls.contains("removeTrack"));
  // Muted before, silent on the new track too.
  EXPECT_FALSE(newMic->enabled());
  EXPECT_EQ(session->isMuted()["audio"], true);

  socket->fireData(response(invite, 200, toTag, farSdp()));
  ASSERT_TRUE(answered);
  EXPECT_EQ(lines(take()), QStringList{"ACK sip:bob@192.0.2.1;transport=ws SIP/2.0"});
  EXPECT_EQ(session->status(), sip::RTCSession::STATUS_CONFIRMED);
}

TEST_F(RecoveryTest, RenegotiateRefusedOutsideAnEstablishedCall) {
  make();
  ring();
  // A ringing call gets false back and nothing is sent, neither an INVITE nor an error.
  EXPECT_FALSE(incoming->renegotiate({}, true));
  EXPECT_TRUE(take().isEmpty());
}

TEST_F(RecoveryTest, RenegotiateRefusedByTheFarEndEndsTheCall) {
  established();
  ASSERT_TRUE(session->renegotiate({}, false));
  // A refused re-INVITE does not fall back to the old media: the session sends a BYE with cause
  // 500 and is terminated.
  socket->fireData(response(sentWith("INVITE"), 488, toTag));
  const QString bye = sentWith("BYE");
  EXPECT_FALSE(bye.isEmpty());
  EXPECT_TRUE(headerOf(bye, "Reason").contains("cause=500"));
  EXPECT_EQ(session->status(), sip::RTCSession::STATUS_TERMINATED);
}

TEST_F(RecoveryTest, CaptureFailureWhileRecoveringSendsByeWithReason480ThenFails) {
  established();
  // Set only after the call is up, because answering needs a working capture.
  engine.devices.fail = true;
  // Still returns true although the capture fails: the failure is reported by the failed event and
  // the BYE, not by the return value. No INVITE goes out, so the BYE is the only message.
  ASSERT_TRUE(session->renegotiate({}, true));
  const QStringList sent = take();
  ASSERT_EQ(lines(sent).size(), 1) << lines(sent).join(" | ").toStdString();
  EXPECT_TRUE(firstLine(sent.value(0)).startsWith("BYE "));
  EXPECT_TRUE(headerOf(sent.value(0), "Reason").startsWith("SIP ;cause=480"));
  EXPECT_EQ(takeEvents(),
            QStringList{"failed local Code: [480], Cause: User Denied Media Access, Reason: User Denied Media Access"});
  EXPECT_EQ(session->status(), sip::RTCSession::STATUS_TERMINATED);
}

TEST_F(RecoveryTest, SendRecvForReconnectionTouchesOnlyTheFirstAudioLine) {
  established();
  // Two audio lines and one video line, each with a direction other than sendrecv, so a change to
  // more than the first audio line would show.
  const QString offer = farSdp("m=audio 1 RTP/AVP 0\r\na=recvonly\r\nm=audio 2 RTP/AVP 0\r\na=inactive\r\n"
                               "m=video 3 RTP/AVP 96\r\na=recvonly\r\n");
  const QString out = session->_ensureSendRecvForReconnection(offer);
  EXPECT_EQ(directionOf(out, 0), "sendrecv");
  EXPECT_EQ(directionOf(out, 1), "inactive");
  EXPECT_EQ(directionOf(out, 2), "recvonly");
  // Port 0 and no direction stay as they are.
  const QString closed = session->_ensureSendRecvForReconnection(farSdp("m=audio 0 RTP/AVP 0\r\na=recvonly\r\n"));
  EXPECT_EQ(directionOf(closed, 0), "recvonly");
  const QString none = session->_ensureSendRecvForReconnection(farSdp("m=audio 5 RTP/AVP 0\r\n"));
  EXPECT_EQ(directionOf(none, 0), "");
  EXPECT_EQ(session->_ensureSendRecvForReconnection(QString()), QString());
  // On hold, the hold rules.
  session->hold();
  take();
  // The call is now on hold from our side, so the sendrecv passed in becomes sendonly instead of
  // being kept.
  EXPECT_EQ(directionOf(session->_ensureSendRecvForReconnection(farSdp("m=audio 5 RTP/AVP 0\r\na=sendrecv\r\n")), 0),
            "sendonly");
}

TEST_F(RecoveryTest, ConferenceUnholdKeepsTheOldTrackFlowingAndStopsBothStreamsAtTheEnd) {
  established();
  const auto oldMic = engine.devices.captured.last();
  ASSERT_TRUE(session->hold());
  socket->fireData(response(sentWith("INVITE"), 200, toTag, farSdp("m=audio 30000 RTP/AVP 0\r\na=recvonly\r\n")));
  take();
  sip::HoldOptions options;
  // This option separates the new capture from what is sent: localStream gets the new microphone
  // while the sender keeps the old track, which must therefore go on living.
  options.forConference = true;
  bool resumed = false;
  ASSERT_TRUE(session->unhold(options, [&] { resumed = true; }));
  const QString invite = sentWith("INVITE");
  ASSERT_FALSE(invite.isEmpty());
  EXPECT_EQ(engine.devices.captures, 2);
  const auto newMic = engine.devices.captured.last();
  EXPECT_EQ(pc->senderList.first()->track(), oldMic);
  EXPECT_FALSE(oldMic->ended());
  EXPECT_EQ(session->localStream()->tracks.first(), newMic);
  socket->fireData(response(invite, 200, toTag, farSdp()));
  EXPECT_TRUE(resumed);

  // Once more: the stream kept last time was never sent and goes; the sent one stays.
  ASSERT_TRUE(session->hold());
  socket->fireData(response(sentWith("INVITE"), 200, toTag, farSdp("m=audio 30000 RTP/AVP 0\r\na=recvonly\r\n")));
  take();
  ASSERT_TRUE(session->unhold(options));
  socket->fireData(response(sentWith("INVITE"), 200, toTag, farSdp()));
  // Three captures exist by now: oldMic on the sender, newMic from the first resume and this one.
  // newMic was replaced without ever being on the sender, so it alone is ended.
  const auto newest = engine.devices.captured.last();
  EXPECT_TRUE(newMic->ended());
  EXPECT_FALSE(oldMic->ended());
  EXPECT_EQ(pc->senderList.first()->track(), oldMic);

  // A renegotiation puts a fresh track on the sender: everything before it stops.
  ASSERT_TRUE(session->renegotiate());
  socket->fireData(response(sentWith("INVITE"), 200, toTag, farSdp()));
  EXPECT_TRUE(oldMic->ended());
  EXPECT_TRUE(newest->ended());
  const auto fresh = engine.devices.captured.last();
  EXPECT_EQ(pc->senderList.first()->track(), fresh);
  session->terminate();
  EXPECT_TRUE(fresh->ended());
}

}  // namespace
