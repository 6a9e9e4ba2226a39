// A network change during a call placed by the call manager: the manager runs in
// a process of its own (kq_call_manager_peer) inside a network namespace; Kamailio,
// rtpengine and SIPp (echoing our 440 Hz tone) stay outside. The test moves the
// process's address and turns its connectivity source off and on, as the monitor
// would: the transport reconnects, the call is renegotiated with new ICE
// credentials and our tone comes back; a muted call stays muted through it and hears
// the far end again.

#include "namespace_link.h"
#include "peer_process.h"
#include "plain_rtp_endpoint.h"
#include "tone_checks.h"
#include "tools/loop_wait.h"
#include "rtpengine_control.h"
#include "kamailio_fixture.h"
#include "../event_wait.h"
#include "../qstring_printer.h"

#include <QElapsedTimer>
#include <QFile>

#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

using kqtest::NamespaceLink;
using kqtest::PeerProcess;
using kqtest::waitUntil;

std::function<bool(const Json&)> is(const std::string& event, const std::string& state = {}) {
  return [event, state](const Json& e) {
    return e.value("event", std::string()) == event && (state.empty() || e.value("state", std::string()) == state);
  };
}

class CallManagerNetworkChange : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made with ip netns, which only root may do (as CI runs); skipped for anyone else.
    if (::geteuid() != 0) GTEST_SKIP() << "a network namespace needs root";
    ASSERT_TRUE(link.ok()) << "could not build the network namespace";
    ASSERT_TRUE(rtpengine.started()) << rtpengine.log().toStdString();
    peer.rtpenginePort = rtpengine.ngPort();
    peer.extraAddress = link.outside();
    QString error;
    ASSERT_TRUE(peer.start(&error)) << error.toStdString();
    client = PeerProcess::launch(
        "client", "ip",
        {"netns", "exec", link.name(), QStringLiteral(KQ_CALL_MANAGER_PEER), "--wss",
         QStringLiteral("wss://%1:%2/ws").arg(link.outside()).arg(peer.wssPort()), "--ca",
         peer.certificateAuthority().caCertificatePath(), "--user", "alice", "--password", "alice-secret", "--tone",
         "440", "--any-address", "--trace"});
    ASSERT_TRUE(client->started()) << client->stderrText().toStdString();
    EXPECT_EQ(client->request(Json{{"cmd", "start"}}).value("ok", false), true);
    ASSERT_TRUE(saw(is("registered"), 20000)) << failure();
  }
  void TearDown() override {
    client.reset();
    if (farEnd.state() != QProcess::NotRunning) {
      farEnd.kill();
      farEnd.waitForFinished(3000);
    }
  }
  bool saw(const std::function<bool(const Json&)>& match, int timeoutMs, qsizetype since = 0) {
    return waitUntil([&] { return client->waitForEvent(match, 5, since); }, timeoutMs);
  }
  std::string failure() {
    std::string events;
    for (const Json& e : client->events()) events += e.dump() + " ";
    QFile messages(peer.runtimeDir() + "/sipp_messages.log");
    const QByteArray sipp = messages.open(QIODevice::ReadOnly) ? messages.readAll().right(4000) : QByteArray();
    return "client: " + events + "\n" + client->stderrText().right(3000).toStdString() + "\nsipp: " +
           (farEnd.readAll().right(1500) + sipp).toStdString() + "\nkamailio: " + peer.output().right(2000).toStdString() + "\nrtpengine: " + rtpengine.log().right(6000).toStdString();
  }
  // The far end: by default it plays our own audio back; `media` names a scenario whose
  // media go to a test endpoint on that port instead.
  void startSipp(const QString& scenario = QStringLiteral("uas_echo_reinvite.xml"), quint16 media = 0) {
    QStringList args{"-sf", QStringLiteral(KQ_TEST_PEERS_DIR) + "/sipp/" + scenario, "-i", "127.0.0.1",
                     "-p", QString::number(peer.sippPort()), "-m", "1", "-nostdin", "-timeout", "180s",
                     "-trace_msg", "-message_file", peer.runtimeDir() + "/sipp_messages.log", "-mi",
                     "127.0.0.1", "-mp", QString::number(kqtest::freeUdpPort() & ~1)};
    if (media) args << "-set" << "rtp" << QString::number(media);
    else args << "-rtp_echo";
    farEnd.setProcessChannelMode(QProcess::MergedChannels);
    farEnd.setWorkingDirectory(peer.runtimeDir());
    farEnd.start("sipp", args);
    ASSERT_TRUE(farEnd.waitForStarted(10000)) << farEnd.errorString().toStdString();
  }
  // What the client played back over a while: our tone's amplitude and the samples.
  std::pair<double, qint64> heard(int ms) {
    const Json m = client->request(Json{{"cmd", "measure"}, {"ms", ms}});
    return {m["amplitudes"].value("440", 0.0), m.value("samples", qint64(0))};
  }
  bool hearsTone(int ms = 500) {
    const auto [amp, samples] = heard(ms);
    return samples > 48 * ms / 4 && amp > 0.02;
  }
  bool eventually(const std::function<bool()>& check, int tries = 8) {
    for (int i = 0; i < tries; ++i)
      if (check()) return true;
    return false;
  }
  Json state() { return client->request(Json{{"cmd", "state"}}); }
  void connectedCall() {
    ASSERT_NO_FATAL_FAILURE(startSipp());
    EXPECT_EQ(client->request(Json{{"cmd", "call"}, {"target", "2125550100"}}).value("ok", false), true);
    ASSERT_TRUE(saw(is("call", "CONFIRMED"), 15000)) << failure();
    ASSERT_TRUE(eventually([&] { return hearsTone(); })) << "our tone never came back from the echo\n" << failure();
  }
  // The address goes, another comes; the monitor reports the loss and the return.
  qint64 changeNetwork(int from, int to) {
    EXPECT_TRUE(link.move(from, to));
    EXPECT_EQ(client->request(Json{{"cmd", "online"}, {"value", false}}).value("ok", false), true);
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(client->request(Json{{"cmd", "online"}, {"value", true}}).value("ok", false), true);
    return 0;
  }
  ::testing::AssertionResult sippDone() {
    if (!waitUntil([&] { return farEnd.state() == QProcess::NotRunning; }, 20000))
      return ::testing::AssertionFailure() << "SIPp still running\n" << failure();
    if (farEnd.exitCode() != 0) return ::testing::AssertionFailure() << "SIPp exit " << farEnd.exitCode() << "\n" << failure();
    return ::testing::AssertionSuccess();
  }

  NamespaceLink link;
  kqtest::RtpEngine rtpengine{link.outside()};
  kqtest::KamailioPeer peer;
  std::unique_ptr<PeerProcess> client;
  QProcess farEnd;
};

TEST_F(CallManagerNetworkChange, TheCallIsRenegotiatedWithNewIceCredentials) {
  ASSERT_NO_FATAL_FAILURE(connectedCall());
  const Json before = state();
  const std::string ufragBefore = before.value("ufrag", std::string());
  ASSERT_FALSE(ufragBefore.empty());
  const qsizetype mark = client->eventCount();
  changeNetwork(2, 12);
  ASSERT_TRUE(saw(is("reconnect"), 15000, mark)) << failure();
  ASSERT_TRUE(saw(is("audio-refreshed"), 20000, mark)) << failure();
  const Json after = state();
  EXPECT_NE(after.value("ufrag", std::string()), ufragBefore) << "the re-INVITE kept the ICE credentials";
  EXPECT_EQ(after.value("calls", 0), 1);
  EXPECT_EQ(client->request(Json{{"cmd", "hangup"}}).value("ok", false), true);
  EXPECT_TRUE(sippDone());  // the re-INVITE came (and was answered) before the BYE
}

// Through rtpengine: it keeps its DTLS association while the fingerprint stays, so
// these hear anything only because the new transport announces a new one.
TEST_F(CallManagerNetworkChange, TheToneIsBackWithinFiveSeconds) {
  ASSERT_NO_FATAL_FAILURE(connectedCall());
  const qsizetype mark = client->eventCount();
  QElapsedTimer t;
  t.start();
  changeNetwork(2, 12);
  ASSERT_TRUE(saw(is("reconnect"), 15000, mark)) << failure();
  qint64 back = -1;
  while (t.elapsed() < 15000 && back < 0)
    if (hearsTone(100)) back = t.elapsed();
  std::printf("[ measure ] call manager, network change: tone back %lld ms after the connectivity returned\n",
              static_cast<long long>(back));
  EXPECT_GE(back, 0) << "our tone did not come back\n" << failure();
  EXPECT_LE(back, 5000);
  EXPECT_EQ(client->request(Json{{"cmd", "hangup"}}).value("ok", false), true);
  EXPECT_TRUE(sippDone());
}

// The far end plays a tone of its own (660 Hz, from the test's RTP endpoint) while we
// are muted. After the change the re-INVITE carries a muted microphone, and the far
// end must be heard again as after any restart; our side stays muted (the endpoint
// gets audio, and it is quiet) until we unmute.
TEST_F(CallManagerNetworkChange, AMutedCallHearsTheFarEndAgainAfterTheChange) {
  const quint16 earPort = kqtest::freeUdpPort();
  kqtest::PlainRtpEndpoint ear{earPort};
  ASSERT_NO_FATAL_FAILURE(startSipp(QStringLiteral("uas_reinvite_heard.xml"), earPort));
  EXPECT_EQ(client->request(Json{{"cmd", "call"}, {"target", "2125550100"}}).value("ok", false), true);
  ASSERT_TRUE(saw(is("call", "CONFIRMED"), 15000)) << failure();
  {
    QFile messages(peer.runtimeDir() + "/sipp_messages.log");
    ASSERT_TRUE(messages.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(messages.readAll());
    ASSERT_TRUE(ear.start(text.mid(text.indexOf(QStringLiteral("\nINVITE sip"))))) << "no offer in the SIPp log";
  }
  const auto weHear = [&] {
    const Json m = client->request(Json{{"cmd", "measure"}, {"ms", 500}});
    kqtest::Heard h;
    h.samples = m.value("samples", 0L);
    h.expected = 500 * 48;
    h.rms = m.value("rms", 0.0);
    for (auto& [k, v] : m["amplitudes"].items()) h.amplitudes[std::stoi(k)] = v.get<double>();
    return h;
  };
  const auto farEndHears = [&] { return kqtest::analyse(kqtest::pullSamples(ear.heard(), 500), 500); };
  const auto farTone = [](const kqtest::Heard& h) { return kqtest::isTone(h, 660); };
  const auto ourTone = [](const kqtest::Heard& h) { return kqtest::isTone(h, 440); };
  const auto silence = [](const kqtest::Heard& h) { return kqtest::isSilence(h); };
  ASSERT_TRUE(kqtest::waitToHear("we", weHear, farTone, "the far end's tone")) << failure();
  ASSERT_TRUE(kqtest::waitToHear("the far end", farEndHears, ourTone, "our tone")) << failure();
  EXPECT_EQ(client->request(Json{{"cmd", "mute"}}).value("ok", false), true);
  EXPECT_TRUE(kqtest::waitToHear("the far end (we are muted)", farEndHears, silence, "silence"));
  EXPECT_TRUE(kqtest::waitToHear("we (muted)", weHear, farTone, "the far end's tone"));

  const qsizetype mark = client->eventCount();
  QElapsedTimer t;
  t.start();
  changeNetwork(2, 14);
  ASSERT_TRUE(saw(is("reconnect"), 15000, mark)) << failure();
  EXPECT_TRUE(kqtest::waitToHear("we (muted, after the change)", weHear, farTone, "the far end's tone",
                                 5000 - int(t.elapsed())))
      << failure();
  std::printf("[ measure ] muted call, network change: far end heard again %lld ms after the connectivity returned\n",
              static_cast<long long>(t.elapsed()));
  EXPECT_EQ(state().value("muted", false), true);
  EXPECT_TRUE(kqtest::waitToHear("the far end (we are still muted)", farEndHears, silence, "silence"));
  // The whole call long, not its first seconds: the far end stays heard, we stay quiet.
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(farTone(weHear())) << "the far end's tone went away again";
    EXPECT_TRUE(silence(farEndHears())) << "the muted side was heard";
  }
  EXPECT_EQ(client->request(Json{{"cmd", "unmute"}}).value("ok", false), true);
  EXPECT_TRUE(kqtest::waitToHear("the far end (unmuted)", farEndHears, ourTone, "our tone")) << failure();
  EXPECT_EQ(client->request(Json{{"cmd", "hangup"}}).value("ok", false), true);
  EXPECT_TRUE(sippDone());
}

TEST_F(CallManagerNetworkChange, AMutedCallStaysMuted) {
  ASSERT_NO_FATAL_FAILURE(connectedCall());
  EXPECT_EQ(client->request(Json{{"cmd", "mute"}}).value("ok", false), true);
  // Silence is audio received and quiet: the echo of our muted microphone.
  EXPECT_TRUE(eventually([&] {
    const auto [amp, samples] = heard(500);
    return samples > 48 * 500 / 4 && amp < 0.005;
  })) << "no quiet echo while muted";
  const qsizetype mark = client->eventCount();
  changeNetwork(2, 13);
  ASSERT_TRUE(saw(is("audio-refreshed"), 20000, mark)) << failure();
  EXPECT_EQ(state().value("muted", false), true);
  bool quiet = false;
  qint64 samples = 0;
  for (int i = 0; i < 10 && !quiet; ++i) {
    const auto [amp, n] = heard(500);
    samples = n;
    quiet = n > 48 * 500 / 4 && amp < 0.005;
    EXPECT_LT(amp, 0.005) << "the muted call sends our tone again";
  }
  EXPECT_TRUE(quiet) << "no audio received while muted after the change (" << samples << " samples)";
  EXPECT_EQ(client->request(Json{{"cmd", "unmute"}}).value("ok", false), true);
  EXPECT_TRUE(eventually([&] { return hearsTone(); }, 10)) << "unmuted, our tone did not come back\n" << failure();
  EXPECT_EQ(client->request(Json{{"cmd", "hangup"}}).value("ok", false), true);
  EXPECT_TRUE(sippDone());
}

}  // namespace
