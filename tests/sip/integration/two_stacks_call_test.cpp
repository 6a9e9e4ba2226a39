// Two of our stacks call each other through Kamailio over wss, each with its own
// WebRTC engine whose microphone is a tone (Alice 440 Hz, Bob 880 Hz) and whose
// playback is analysed: ring, answer, each side hears the other's tone, and either
// side hangs up; a decline reaches the caller as "Busy"; an anonymous call
// arrives as Anonymous with Privacy: id; hold and resume either way, and mute.

#include "../qstring_printer.h"
#include "tone_stack.h"

#include <gtest/gtest.h>

namespace {

using kqtest::expectHears;
using kqtest::Stack;
using kqtest::waitUntil;

class TwoStacks : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    ASSERT_TRUE(peer.start(&error)) << error.toStdString();
    alice = std::make_unique<Stack>(peer, "alice", "alice-secret", 440);
    bob = std::make_unique<Stack>(peer, "bob", "bob-secret", 880);
    ASSERT_TRUE(waitUntil([&] { return alice->ua->isRegistered() && bob->ua->isRegistered(); }, 15000))
        << peer.output().right(3000).toStdString();
  }
  void TearDown() override {
    alice.reset();
    bob.reset();
  }
  std::string log() const { return peer.output().right(4000).toStdString(); }
  // Hold events on both sides; listeners go on before the call exists.
  void watchHolds() {
    for (Stack* s : {alice.get(), bob.get()}) {
      s->events->on<sip::EventCallHold>([s](const sip::EventCallHold& e) { s->seen << "hold " + e.originator; });
      s->events->on<sip::EventCallUnhold>([s](const sip::EventCallUnhold& e) { s->seen << "unhold " + e.originator; });
    }
  }
  void connected() {
    alice->call("bob");
    ASSERT_TRUE(waitUntil([&] { return bob->seen.contains("ringing"); }, 15000)) << log();
    bob->answer();
    ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("confirmed") && bob->seen.contains("confirmed"); }, 15000))
        << log();
    expectHears(*alice, 880, 440, "Alice");
    expectHears(*bob, 440, 880, "Bob");
  }

  kqtest::KamailioPeer peer;
  std::unique_ptr<Stack> alice;
  std::unique_ptr<Stack> bob;
};

TEST_F(TwoStacks, RingAnswerTonesBothWaysAndHangUpFromEitherSide) {
  for (const bool callerHangsUp : {true, false}) {
    alice->seen.clear();
    bob->seen.clear();
    alice->call("bob");
    ASSERT_TRUE(waitUntil([&] { return bob->seen.contains("ringing"); }, 15000)) << log();
    ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("progress"); }, 5000)) << log();
    EXPECT_EQ(alice->session->status(), sip::RTCSession::STATUS_1XX_RECEIVED);
    bob->answer();
    ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("confirmed") && bob->seen.contains("confirmed"); }, 15000))
        << log();
    expectHears(*alice, 880, 440, "Alice");
    expectHears(*bob, 440, 880, "Bob");

    Stack& hangs = callerHangsUp ? *alice : *bob;
    Stack& other = callerHangsUp ? *bob : *alice;
    hangs.session->terminate();
    ASSERT_TRUE(waitUntil([&] { return other.seen.contains("ended remote"); }, 10000)) << log();
    EXPECT_TRUE(hangs.seen.contains("ended local"));
    EXPECT_EQ(alice->ua->sessionCount(), 0);
    EXPECT_EQ(bob->ua->sessionCount(), 0);
    kqtest::pump(20);
  }
}

TEST_F(TwoStacks, DeclineReachesTheCallerAsBusy) {
  alice->call("bob");
  ASSERT_TRUE(waitUntil([&] { return bob->seen.contains("ringing"); }, 15000)) << log();
  sip::TerminateOptions o;
  o.status_code = 486;
  bob->session->terminate(o);
  ASSERT_TRUE(waitUntil([&] { return alice->seen.filter("failed").size() == 1; }, 10000)) << log();
  EXPECT_EQ(alice->seen.filter("failed"), QStringList{"failed remote Busy"});
  EXPECT_TRUE(alice->session->isEnded());
}

TEST_F(TwoStacks, AnonymousCallArrivesAsAnonymous) {
  alice->call("bob", true);
  ASSERT_TRUE(waitUntil([&] { return bob->seen.contains("ringing"); }, 15000)) << log();
  ASSERT_TRUE(bob->invite);
  EXPECT_EQ(bob->session->remoteIdentity->displayName(), QString("Anonymous"));
  EXPECT_EQ(bob->session->remoteIdentity->uri().user, std::optional<QString>("anonymous"));
  EXPECT_EQ(bob->invite->getHeader("privacy"), QString("id"));
  alice->session->terminate();
  ASSERT_TRUE(waitUntil([&] { return bob->seen.filter("failed").size() == 1; }, 10000)) << log();
}

// Whoever holds mutes its microphone and offers sendonly; the held side answers
// recvonly and mutes its own. The held side hears the holder's muted microphone
// as silence; the holder is sent nothing, as recvonly says. Tones come back with
// the resume.
TEST_F(TwoStacks, HoldAndResumeEitherWayTwice) {
  watchHolds();
  ASSERT_NO_FATAL_FAILURE(connected());
  for (int round = 0; round < 2; ++round) {
    for (const bool aliceHolds : {true, false}) {
      SCOPED_TRACE((aliceHolds ? "Alice holds, round " : "Bob holds, round ") + std::to_string(round));
      Stack& holder = aliceHolds ? *alice : *bob;
      Stack& held = aliceHolds ? *bob : *alice;
      holder.seen.clear();
      held.seen.clear();
      ASSERT_TRUE(holder.session->hold());
      ASSERT_TRUE(waitUntil([&] { return held.seen.contains("hold remote") && holder.session->isReadyToReOffer(); },
                            10000))
          << log();
      EXPECT_EQ(holder.session->isOnHold(), (Json{{"local", true}, {"remote", false}}));
      EXPECT_EQ(held.session->isOnHold(), (Json{{"local", false}, {"remote", true}}));
      kqtest::expectSilence(held, "held");
      kqtest::expectQuietOrNothing(holder, "holder");
      ASSERT_TRUE(holder.session->unhold());
      ASSERT_TRUE(waitUntil([&] { return held.seen.contains("unhold remote") && holder.session->isReadyToReOffer(); },
                            10000))
          << log();
      EXPECT_EQ(holder.seen, (QStringList{"hold local", "unhold local"}));
      expectHears(*alice, 880, 440, "Alice (resumed)");
      expectHears(*bob, 440, 880, "Bob (resumed)");
    }
  }
  alice->session->terminate();
  ASSERT_TRUE(waitUntil([&] { return bob->seen.contains("ended remote"); }, 10000)) << log();
}

TEST_F(TwoStacks, MuteIsHeardAsSilenceAtTheFarEnd) {
  ASSERT_NO_FATAL_FAILURE(connected());
  for (int round = 0; round < 2; ++round) {
    alice->session->mute();
    kqtest::expectSilence(*bob, "Bob (Alice muted)");
    expectHears(*alice, 880, 440, "Alice (muted, still hearing)");
    alice->session->unmute();
    expectHears(*bob, 440, 880, "Bob (Alice unmuted)");
  }
  bob->session->terminate();
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("ended remote"); }, 10000)) << log();
}

}  // namespace
