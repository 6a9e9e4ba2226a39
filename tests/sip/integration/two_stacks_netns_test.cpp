// A network change in a call: Alice (a kq_sip_peer process, 440 Hz) lives in a
// network namespace joined to ours by a veth pair; Kamailio and Bob (a stack in
// this process, 880 Hz) stay outside. Alice's address is removed and another
// added; her transport reconnects, renegotiate with ICE restart sends new
// credentials and candidates, and the tones cross both ways again, also after an
// audio refresh; a call Alice muted before stays silent at Bob's end while she
// still hears him. The time
// from renegotiate to audio back at both ends is printed.

#include "namespace_link.h"
#include "peer_process.h"
#include "../qstring_printer.h"
#include "tone_stack.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

using kqtest::NamespaceLink;
using kqtest::PeerProcess;
using kqtest::Stack;
using kqtest::waitUntil;

std::function<bool(const Json&)> is(const std::string& event) {
  return [event](const Json& e) { return e.value("event", std::string()) == event; };
}

class NetworkChange : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made with ip netns, which only root may do (as CI runs); skipped for anyone else.
    if (::geteuid() != 0) GTEST_SKIP() << "a network namespace needs root";
    ASSERT_TRUE(link.ok()) << "could not build the network namespace";
    peer.extraAddress = link.outside();
    QString error;
    ASSERT_TRUE(peer.start(&error)) << error.toStdString();
    bob = std::make_unique<Stack>(peer, "bob", "bob-secret", 880, QStringList{link.outside()});
    alice = PeerProcess::launch(
        "alice", "ip",
        {"netns", "exec", link.name(), QStringLiteral(KQ_SIP_PEER), "--wss",
         QStringLiteral("wss://%1:%2/ws").arg(link.outside()).arg(peer.wssPort()), "--ca",
         peer.certificateAuthority().caCertificatePath(), "--domain", peer.domain(), "--user", "alice", "--password",
         "alice-secret", "--tone", "440", "--any-address"});
    ASSERT_TRUE(alice->started()) << alice->stderrText().toStdString();
    EXPECT_EQ(alice->request(Json{{"cmd", "register"}}).value("ok", false), true);
    ASSERT_TRUE(aliceSaw(is("registered"), 15000)) << failure();
    ASSERT_TRUE(waitUntil([&] { return bob->ua->isRegistered(); }, 15000)) << failure();
  }
  void TearDown() override {
    alice.reset();
    bob.reset();
  }
  std::string failure() const {
    std::string events;
    for (const Json& e : alice->events()) events += e.dump() + " ";
    return "alice: " + events + alice->stderrText().right(3000).toStdString() + "\nbob: " +
           bob->seen.join(", ").toStdString() + "\nkamailio: " +
           peer.output().right(3000).toStdString();
  }
  // Alice's events, waited for while this process's loop (Bob) keeps running:
  // the process's own wait would hold it.
  bool aliceSaw(const std::function<bool(const Json&)>& match, int timeoutMs, qsizetype since = 0) {
    return waitUntil([&] { return alice->waitForEvent(match, 5, since); }, timeoutMs);
  }
  // Alice's measure of the far end's tone.
  bool aliceHears(int tone, int other, int windowMs = 500) {
    const Json heard = alice->request(Json{{"cmd", "measure"}, {"ms", windowMs}});
    const auto a = [&](int f) { return heard["amplitudes"].value(std::to_string(f), 0.0); };
    return heard.value("samples", 0) > 48 * windowMs / 4 && a(tone) > 0.02 && a(tone) > 4 * a(other);
  }
  static bool bobHears(Stack& s, int tone, int other, int windowMs = 500) {
    auto heard = s.listen(windowMs);
    return heard[0] > 48 * windowMs / 4 && heard[tone] > 0.02 && heard[tone] > 4 * heard[other];
  }
  bool eventually(const std::function<bool()>& check, int tries = 8) {
    for (int i = 0; i < tries; ++i)
      if (check()) return true;
    return false;
  }
  void connectedCall() {
    EXPECT_EQ(alice->request(Json{{"cmd", "call"}, {"target", "bob"}}).value("ok", false), true);
    ASSERT_TRUE(waitUntil([&] { return bob->seen.contains("ringing"); }, 15000)) << failure();
    bob->answer();
    ASSERT_TRUE(aliceSaw(is("confirmed"), 15000)) << failure();
    ASSERT_TRUE(eventually([&] { return bobHears(*bob, 440, 880); })) << "Bob does not hear Alice";
    ASSERT_TRUE(eventually([&] { return aliceHears(880, 440); })) << "Alice does not hear Bob";
  }
  // The address in use goes, another comes, the transport reconnects.
  void moveAlice(int from, int to) {
    const qsizetype before = alice->eventCount();
    ASSERT_TRUE(link.move(from, to));
    EXPECT_EQ(alice->request(Json{{"cmd", "reconnect"}}).value("ok", false), true);
    ASSERT_TRUE(aliceSaw(is("registered"), 15000, before)) << failure();
  }

  NamespaceLink link;
  kqtest::KamailioPeer peer;
  std::unique_ptr<Stack> bob;
  std::unique_ptr<PeerProcess> alice;
};

TEST_F(NetworkChange, IceRestartAfterTheAddressChangedBringsTheTonesBack) {
  ASSERT_NO_FATAL_FAILURE(connectedCall());
  ASSERT_NO_FATAL_FAILURE(moveAlice(2, 12));
  kqtest::expectQuietOrNothing(*bob, "Bob (the old path is gone)");
  const QString before = bob->session->connection()->remoteDescription()->sdp;
  const qsizetype mark = alice->eventCount();
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(alice->request(Json{{"cmd", "renegotiate"}, {"iceRestart", true}}).value("ok", false), true);
  ASSERT_TRUE(aliceSaw(is("renegotiated"), 10000, mark)) << failure();
  const qint64 answered = t.elapsed();
  const QString after = bob->session->connection()->remoteDescription()->sdp;
  const auto ufrag = [](const QString& sdp) { return QRegularExpression("a=ice-ufrag:(\\S+)").match(sdp).captured(1); };
  EXPECT_NE(ufrag(after), ufrag(before));
  EXPECT_TRUE(after.contains(link.inside(12))) << after.toStdString();
  qint64 bobBack = -1;
  qint64 aliceBack = -1;
  while (t.elapsed() < 10000 && (bobBack < 0 || aliceBack < 0)) {
    if (bobBack < 0 && bobHears(*bob, 440, 880, 100)) bobBack = t.elapsed();
    if (aliceBack < 0 && aliceHears(880, 440, 100)) aliceBack = t.elapsed();
  }
  EXPECT_GE(bobBack, 0) << "Bob did not hear Alice again";
  EXPECT_GE(aliceBack, 0) << "Alice did not hear Bob again";
  std::printf("[ measure ] network change, renegotiate with ICE restart: 200 after %lld ms, Bob hears Alice after "
              "%lld ms, Alice hears Bob after %lld ms\n",
              static_cast<long long>(answered), static_cast<long long>(bobBack), static_cast<long long>(aliceBack));

  // The refresh keeps them crossing.
  const qsizetype refreshMark = alice->eventCount();
  EXPECT_EQ(alice->request(Json{{"cmd", "refresh"}}).value("ok", false), true);
  ASSERT_TRUE(aliceSaw(is("refreshed"), 5000, refreshMark));
  EXPECT_TRUE(eventually([&] { return bobHears(*bob, 440, 880); })) << "Bob, after the refresh";
  EXPECT_TRUE(eventually([&] { return aliceHears(880, 440); })) << "Alice, after the refresh";
  bob->session->terminate();
  EXPECT_TRUE(aliceSaw(is("ended"), 10000)) << failure();
}

TEST_F(NetworkChange, AMutedCallStaysSilentThroughTheChange) {
  ASSERT_NO_FATAL_FAILURE(connectedCall());
  EXPECT_EQ(alice->request(Json{{"cmd", "mute"}}).value("ok", false), true);
  kqtest::expectSilence(*bob, "Bob (Alice muted)");
  ASSERT_NO_FATAL_FAILURE(moveAlice(2, 13));
  const qsizetype mark = alice->eventCount();
  EXPECT_EQ(alice->request(Json{{"cmd", "renegotiate"}, {"iceRestart", true}}).value("ok", false), true);
  ASSERT_TRUE(aliceSaw(is("renegotiated"), 10000, mark)) << failure();
  QElapsedTimer back;
  back.start();
  // Muted is not deaf: the new path carries Bob to her while she sends silence.
  // (A request to Alice blocks this thread, where Bob lives: between them his loop turns.)
  qint64 aliceBack = -1;
  if (waitUntil([&] { return aliceHears(880, 440, 100); }, 10000)) aliceBack = back.elapsed();
  EXPECT_GE(aliceBack, 0) << "Alice, muted, does not hear Bob after the change";
  std::printf("[ measure ] muted, renegotiate with ICE restart: Alice hears Bob after %lld ms\n",
              static_cast<long long>(aliceBack));
  kqtest::expectSilence(*bob, "Bob (Alice muted, after the change)");
  const qsizetype refreshMark = alice->eventCount();
  EXPECT_EQ(alice->request(Json{{"cmd", "refresh"}}).value("ok", false), true);
  ASSERT_TRUE(aliceSaw(is("refreshed"), 5000, refreshMark));
  kqtest::expectSilence(*bob, "Bob (Alice muted, after the refresh)");
  EXPECT_TRUE(eventually([&] { return aliceHears(880, 440); })) << "Alice, muted, after the refresh";
  // Unmuted, both tones cross on the new path.
  EXPECT_EQ(alice->request(Json{{"cmd", "unmute"}}).value("ok", false), true);
  QElapsedTimer t;
  t.start();
  EXPECT_TRUE(eventually([&] { return bobHears(*bob, 440, 880); }, 20)) << "Bob, Alice unmuted";
  const qint64 bobMs = t.elapsed();
  EXPECT_TRUE(eventually([&] { return aliceHears(880, 440); }, 20)) << "Alice, unmuted";
  std::printf("[ measure ] muted through the change, then unmuted: Bob hears Alice after %lld ms, Alice hears Bob "
              "after %lld ms\n", static_cast<long long>(bobMs), static_cast<long long>(t.elapsed()));
  bob->session->terminate();
}

}  // namespace
