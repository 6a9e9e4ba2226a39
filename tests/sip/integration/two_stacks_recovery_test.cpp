// Media recovery between two of our stacks through Kamailio: a renegotiation
// with ICE restart (new credentials and candidates, a fresh microphone on the
// same sender) after which the tones cross both ways again, a muted call that
// stays silent through it and through the audio refresh, and a capture that
// fails while the call recovers (the far end gets BYE with Reason 480).

#include "../qstring_printer.h"
#include "tone_stack.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstdio>

namespace {

using kqtest::expectHears;
using kqtest::Stack;
using kqtest::waitUntil;

// Every test gets its own Kamailio and two stacks registered with it. Alice is built with tone 440
// and Bob with 880, and each side is checked for the other's tone, so a stack that heard only
// itself would fail.
class TwoStacksRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    ASSERT_TRUE(peer.start(&error)) << error.toStdString();
    alice = std::make_unique<Stack>(peer, "alice", "alice-secret", 440);
    bob = std::make_unique<Stack>(peer, "bob", "bob-secret", 880);
    ASSERT_TRUE(waitUntil([&] { return alice->ua->isRegistered() && bob->ua->isRegistered(); }, 15000))
        << peer.output().right(3000).toStdString();
    // byeReason stays empty when the call ends without a request or the request has no Reason
    // header, and the prefix check on it then fails.
    bob->events->on<sip::EventCallEnded>([this](const sip::EventCallEnded& e) {
      if (e.request) byeReason = e.request->getHeader("reason").value_or(QString());
    });
  }
  // The stacks go here rather than with the members: byeReason is declared after bob and would be
  // destroyed first, while Bob's handler still refers to it. GoogleTest also runs this after a
  // failed SetUp, when the pointers may be null, which reset() accepts.
  void TearDown() override {
    alice.reset();
    bob.reset();
  }
  std::string log() const { return peer.output().right(4000).toStdString(); }
  // A failed ASSERT leaves this helper but not the test that called it, hence the
  // ASSERT_NO_FATAL_FAILURE around its calls. Hearing both tones here means that a later silence
  // comes from what the test did.
  void connected() {
    alice->call("bob");
    ASSERT_TRUE(waitUntil([&] { return bob->seen.contains("ringing"); }, 15000)) << log();
    bob->answer();
    ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("confirmed") && bob->seen.contains("confirmed"); }, 15000))
        << log();
    expectHears(*alice, 880, 440, "Alice");
    expectHears(*bob, 440, 880, "Bob");
  }
  sip::FreshMediaOptions fresh(const QString& device) {
    sip::FreshMediaOptions o;
    o.mediaConstraints = Json{{"audio", Json{{"deviceId", device.toStdString()}}}};
    o.eventHandlers = std::make_shared<sip::EventManager>();
    return o;
  }
  // Milliseconds from `since` until the stack hears `tone` dominate in a short window, or -1.
  static qint64 untilHears(Stack& s, int tone, int other, const QElapsedTimer& since, int limitMs = 8000) {
    // The time runs from `since`, not from this call, and is checked between listens, so the last
    // listen may end past the limit.
    while (since.elapsed() < limitMs) {
      auto heard = s.listen(100);
      // The tone must be more than four times the other: 0.05 against 0.01 can pass, 0.05 against
      // 0.02 cannot, as 4 * 0.02 is 0.08.
      if (heard[0] > 2000 && heard[tone] > 0.02 && heard[tone] > 4 * heard[other]) return since.elapsed();
    }
    return -1;
  }

  kqtest::KamailioPeer peer;
  std::unique_ptr<Stack> alice;
  std::unique_ptr<Stack> bob;
  QString byeReason;
};

TEST_F(TwoStacksRecovery, IceRestartBringsTheTonesBackBothWays) {
  ASSERT_NO_FATAL_FAILURE(connected());
  // The second round restarts a call that was already restarted. `before` is read again, so the
  // new credentials are compared with those the first round left.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The offer as Bob received it.
    const QString before = bob->session->connection()->remoteDescription()->sdp;
    std::shared_ptr<sip::IncomingResponse> answered;
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(alice->session->renegotiate([&](const auto& r) { answered = r; }, true, fresh(alice->tone)));
    ASSERT_TRUE(waitUntil([&] { return answered != nullptr; }, 10000)) << log();
    const qint64 answeredMs = t.elapsed();
    const QString after = bob->session->connection()->remoteDescription()->sdp;
    const auto ufrag = [](const QString& sdp) {
      return QRegularExpression("a=ice-ufrag:(\\S+)").match(sdp).captured(1);
    };
    EXPECT_NE(ufrag(after), ufrag(before));
    EXPECT_TRUE(after.contains("a=candidate:")) << after.toStdString();
    const qint64 bobBack = untilHears(*bob, 440, 880, t);
    // This wait follows Bob's on the same clock, so its figure includes the time spent on his. If
    // his used up the 8000 ms, this one returns -1 without listening.
    const qint64 aliceBack = untilHears(*alice, 880, 440, t);
    EXPECT_GE(bobBack, 0) << "Bob did not hear Alice again";
    EXPECT_GE(aliceBack, 0) << "Alice did not hear Bob again";
    std::printf("[ measure ] renegotiate with ICE restart: 200 after %lld ms, Bob hears Alice after %lld ms, "
                "Alice hears Bob after %lld ms\n",
                static_cast<long long>(answeredMs), static_cast<long long>(bobBack), static_cast<long long>(aliceBack));
    RecordProperty("answer_ms_" + std::to_string(round), static_cast<int>(answeredMs));
    RecordProperty("bob_back_ms_" + std::to_string(round), static_cast<int>(bobBack));
    RecordProperty("alice_back_ms_" + std::to_string(round), static_cast<int>(aliceBack));
    EXPECT_EQ(alice->session->status(), sip::RTCSession::STATUS_CONFIRMED);
  }
  alice->session->terminate();
  ASSERT_TRUE(waitUntil([&] { return bob->seen.contains("ended remote"); }, 10000)) << log();
}

TEST_F(TwoStacksRecovery, AMutedCallStaysSilentThroughRenegotiationAndRefresh) {
  ASSERT_NO_FATAL_FAILURE(connected());
  alice->session->mute();
  kqtest::expectSilence(*bob, "Bob (Alice muted)");
  std::shared_ptr<sip::IncomingResponse> answered;
  // The new capture starts while Alice is muted. If the mute did not carry over to it, Bob would
  // hear 440 again.
  ASSERT_TRUE(alice->session->renegotiate([&](const auto& r) { answered = r; }, true, fresh(alice->tone)));
  ASSERT_TRUE(waitUntil([&] { return answered != nullptr; }, 10000)) << log();
  // Alice hearing Bob comes first: it shows that media flows after the restart, so the silence
  // checked next is not just a connection that is still down.
  expectHears(*alice, 880, 440, "Alice (muted, after the restart)");
  kqtest::expectSilence(*bob, "Bob (Alice muted, after the restart)");

  bool refreshed = false;
  // The session and the flag are parameters, not captures: parameters are copied into the
  // coroutine's frame, while the lambda object is gone once this statement ends.
  core::spawn([](std::shared_ptr<sip::RTCSession> s, bool* r) -> QCoro::Task<void> {
    *r = co_await s->refreshAudioTracks();
  }(alice->session, &refreshed), "refresh");
  // The flag holds the result of the refresh, so one that returns false runs into the time limit
  // just like one that never finishes.
  ASSERT_TRUE(waitUntil([&] { return refreshed; }, 2000));
  kqtest::expectSilence(*bob, "Bob (Alice muted, after the refresh)");
  // Hearing 440 again shows that the silence came from the mute and not from a sender lost on the
  // way.
  alice->session->unmute();
  expectHears(*bob, 440, 880, "Bob (Alice unmuted)");

  // The refresh alone, on a call that is not muted, keeps the tones crossing.
  refreshed = false;
  core::spawn([](std::shared_ptr<sip::RTCSession> s, bool* r) -> QCoro::Task<void> {
    *r = co_await s->refreshAudioTracks();
  }(bob->session, &refreshed), "refresh");
  ASSERT_TRUE(waitUntil([&] { return refreshed; }, 2000));
  expectHears(*alice, 880, 440, "Alice (after Bob's refresh)");
  expectHears(*bob, 440, 880, "Bob (after his refresh)");
  alice->session->terminate();
  ASSERT_TRUE(waitUntil([&] { return bob->seen.contains("ended remote"); }, 10000)) << log();
}

TEST_F(TwoStacksRecovery, ACaptureThatFailsWhileRecoveringEndsTheCallWithReason480) {
  ASSERT_NO_FATAL_FAILURE(connected());
  std::optional<int> failedCode;
  alice->session->on<sip::EventCallFailed>([&](const sip::EventCallFailed& e) { failedCode = e.cause.status_code; });
  // The tone device is gone.
  ASSERT_TRUE(alice->session->renegotiate({}, true, fresh("tone-withdrawn")));
  // renegotiate() has already returned true by now; the failed capture shows only later, through
  // the end of the call.
  ASSERT_TRUE(waitUntil([&] { return bob->seen.contains("ended remote"); }, 10000)) << log();
  EXPECT_TRUE(byeReason.startsWith("SIP ;cause=480")) << byeReason.toStdString();
  EXPECT_EQ(failedCode, std::optional<int>(480));
  EXPECT_EQ(alice->session->status(), sip::RTCSession::STATUS_TERMINATED);
}

}  // namespace
