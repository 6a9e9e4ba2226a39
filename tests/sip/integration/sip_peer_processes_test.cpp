// Two of our stacks, each a kq_sip_peer process of its own (Alice's microphone a
// 440 Hz tone, Bob's 880 Hz), register on the test Kamailio over wss and call each
// other: ring, answer, each hears the other's tone, one hangs up and both see the
// call end; a decline reaches the caller as "Busy"; keypad tones cross by INFO in
// order, a hold by UPDATE silences the call until the resume, and a mute is heard
// as silence at the far end.

#include "kamailio_fixture.h"
#include "peer_process.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using kqtest::PeerProcess;

class SipPeerProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    ASSERT_TRUE(kamailio.start(&error)) << error.toStdString();
    alice = launch("alice", "alice-secret", 440);
    bob = launch("bob", "bob-secret", 880);
    ASSERT_TRUE(alice->started()) << alice->stderrText().toStdString();
    ASSERT_TRUE(bob->started()) << bob->stderrText().toStdString();
    for (PeerProcess* p : {alice.get(), bob.get()}) {
      EXPECT_EQ(p->request(Json{{"cmd", "register"}}).value("ok", false), true);
      ASSERT_TRUE(p->waitForEvent(is("registered"), 15000)) << failure(*p);
    }
  }

  std::unique_ptr<PeerProcess> launch(const QString& user, const QString& password, int tone) {
    return PeerProcess::launch(user, QStringLiteral(KQ_SIP_PEER),
                               {"--wss", kamailio.wssUrl(), "--ca", kamailio.certificateAuthority().caCertificatePath(),
                                "--domain", kamailio.domain(), "--user", user, "--password", password, "--tone",
                                QString::number(tone)});
  }

  static std::function<bool(const Json&)> is(const std::string& event) {
    return [event](const Json& e) { return e.value("event", std::string()) == event; };
  }
  static std::function<bool(const Json&)> ended(const std::string& originator) {
    return [originator](const Json& e) {
      return e.value("event", std::string()) == "ended" && e.value("originator", std::string()) == originator &&
             e.value("cause", std::string()) == "Terminated";
    };
  }
  std::string failure(const PeerProcess& p) const {
    return p.name().toStdString() + ": " + p.stderrText().right(2000).toStdString() + "\nkamailio: " +
           kamailio.output().right(2000).toStdString();
  }

  // Listens a few times, since audio starts a moment after ICE and DTLS.
  void expectHears(PeerProcess& p, int tone, int other) {
    Json heard;
    auto amplitude = [&](int f) { return heard["amplitudes"].value(std::to_string(f), 0.0); };
    for (int i = 0; i < 6; ++i) {
      heard = p.request(Json{{"cmd", "measure"}, {"ms", 500}});
      if (amplitude(tone) > 0.02 && amplitude(tone) > 4 * amplitude(other)) break;
    }
    const std::string who = p.name().toStdString();
    EXPECT_GT(heard.value("samples", 0), 12000) << who << " received too little audio";
    EXPECT_GT(amplitude(tone), 0.02) << who << " " << tone << "Hz=" << amplitude(tone);
    EXPECT_GT(amplitude(tone), 4 * amplitude(other)) << who << " " << other << "Hz=" << amplitude(other);
  }

  // What a process hears over a few windows, until `done` says it is what was expected.
  Json listen(PeerProcess& p, const std::function<bool(const Json&)>& done) {
    Json heard;
    for (int i = 0; i < 8; ++i) {
      heard = p.request(Json{{"cmd", "measure"}, {"ms", 500}});
      if (done(heard)) break;
    }
    return heard;
  }
  // Silence: audio that arrived (most of the window) and is quiet.
  void expectSilence(PeerProcess& p) {
    const Json heard = listen(p, [](const Json& h) { return h.value("samples", 0) > 12000 && h.value("rms", 1.0) < 0.003; });
    EXPECT_GT(heard.value("samples", 0), 12000) << p.name().toStdString() << " received too little audio";
    EXPECT_LT(heard.value("rms", 1.0), 0.003) << p.name().toStdString() << " " << heard.dump();
  }
  // Where the directions forbid the far end to send, nothing is right too.
  void expectQuietOrNothing(PeerProcess& p) {
    auto quiet = [](const Json& h) { return h.contains("samples") && (h.value("samples", 0) == 0 || h.value("rms", 1.0) < 0.003); };
    const Json heard = listen(p, quiet);
    EXPECT_TRUE(quiet(heard)) << p.name().toStdString() << " " << heard.dump();
  }
  void connect() {
    EXPECT_EQ(alice->request(Json{{"cmd", "call"}, {"target", "bob"}}).value("ok", false), true);
    ASSERT_TRUE(bob->waitForEvent(is("incoming"), 15000)) << failure(*bob);
    EXPECT_EQ(bob->request(Json{{"cmd", "answer"}}).value("ok", false), true);
    ASSERT_TRUE(alice->waitForEvent(is("confirmed"), 15000)) << failure(*alice);
    ASSERT_TRUE(bob->waitForEvent(is("confirmed"), 15000)) << failure(*bob);
    expectHears(*alice, 880, 440);
    expectHears(*bob, 440, 880);
  }
  static std::function<bool(const Json&)> is(const std::string& event, const std::string& key, const std::string& value) {
    return [=](const Json& e) { return e.value("event", std::string()) == event && e.value(key, std::string()) == value; };
  }

  kqtest::KamailioPeer kamailio;
  std::unique_ptr<PeerProcess> alice;
  std::unique_ptr<PeerProcess> bob;
};

TEST_F(SipPeerProcesses, CallAnswerTonesBothWaysAndHangUp) {
  EXPECT_EQ(alice->request(Json{{"cmd", "call"}, {"target", "bob"}}).value("ok", false), true);
  ASSERT_TRUE(bob->waitForEvent(is("incoming"), 15000)) << failure(*bob);
  ASSERT_TRUE(alice->waitForEvent(
      [](const Json& e) { return e.value("event", std::string()) == "progress" && e.value("code", 0) == 180; }, 5000))
      << failure(*alice);
  EXPECT_EQ(bob->request(Json{{"cmd", "answer"}}).value("ok", false), true);
  ASSERT_TRUE(alice->waitForEvent(is("confirmed"), 15000)) << failure(*alice);
  ASSERT_TRUE(bob->waitForEvent(is("confirmed"), 15000)) << failure(*bob);

  expectHears(*alice, 880, 440);
  expectHears(*bob, 440, 880);

  EXPECT_EQ(bob->request(Json{{"cmd", "hangup"}}).value("ok", false), true);
  ASSERT_TRUE(bob->waitForEvent(ended("local"), 10000)) << failure(*bob);
  ASSERT_TRUE(alice->waitForEvent(ended("remote"), 10000)) << failure(*alice);
  EXPECT_EQ(alice->request(Json{{"cmd", "state"}}).value("sessions", -1), 0);
  EXPECT_EQ(bob->request(Json{{"cmd", "state"}}).value("sessions", -1), 0);
  // Nothing left to hang up: refused, not silently taken.
  EXPECT_EQ(alice->request(Json{{"cmd", "hangup"}}).value("ok", true), false);
}

TEST_F(SipPeerProcesses, DeclineReachesTheCallerAsBusy) {
  EXPECT_EQ(alice->request(Json{{"cmd", "call"}, {"target", "bob"}}).value("ok", false), true);
  ASSERT_TRUE(bob->waitForEvent(is("incoming"), 15000)) << failure(*bob);
  EXPECT_EQ(bob->request(Json{{"cmd", "hangup"}, {"status", 486}}).value("ok", false), true);
  ASSERT_TRUE(alice->waitForEvent(
      [](const Json& e) {
        return e.value("event", std::string()) == "failed" && e.value("originator", std::string()) == "remote" &&
               e.value("cause", std::string()) == "Busy" && e.value("code", 0) == 486;
      },
      10000))
      << failure(*alice);
  EXPECT_FALSE(alice->waitForEvent(is("confirmed"), 0));
}

TEST_F(SipPeerProcesses, TonesHoldByUpdateAndMuteBetweenTwoProcesses) {
  ASSERT_NO_FATAL_FAILURE(connect());
  EXPECT_EQ(alice->request(Json{{"cmd", "dtmf"}, {"tones", "1#9"}}).value("ok", false), true);
  for (const char* tone : {"1", "#", "9"})
    ASSERT_TRUE(bob->waitForEvent(is("dtmf", "tone", tone), 5000)) << tone << failure(*bob);
  EXPECT_EQ(alice->request(Json{{"cmd", "dtmf"}, {"tones", ""}}).value("ok", true), false);

  // Bob holds by UPDATE: Alice hears his muted microphone as silence, Bob is sent nothing.
  EXPECT_EQ(bob->request(Json{{"cmd", "hold"}, {"update", true}}).value("ok", false), true);
  ASSERT_TRUE(alice->waitForEvent(is("hold", "originator", "remote"), 10000)) << failure(*alice);
  expectSilence(*alice);
  expectQuietOrNothing(*bob);
  EXPECT_EQ(bob->request(Json{{"cmd", "unhold"}, {"update", true}}).value("ok", false), true);
  ASSERT_TRUE(bob->waitForEvent(is("resumed"), 10000)) << failure(*bob);
  ASSERT_TRUE(alice->waitForEvent(is("unhold", "originator", "remote"), 10000)) << failure(*alice);
  expectHears(*alice, 880, 440);
  expectHears(*bob, 440, 880);

  EXPECT_EQ(bob->request(Json{{"cmd", "mute"}}).value("ok", false), true);
  ASSERT_TRUE(bob->waitForEvent(is("muted"), 5000));
  expectSilence(*alice);
  EXPECT_EQ(bob->request(Json{{"cmd", "unmute"}}).value("ok", false), true);
  expectHears(*alice, 880, 440);

  EXPECT_EQ(alice->request(Json{{"cmd", "hangup"}}).value("ok", false), true);
  ASSERT_TRUE(bob->waitForEvent(ended("remote"), 10000)) << failure(*bob);
}

}  // namespace
