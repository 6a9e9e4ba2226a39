// Two engines in separate processes on the two ends of a call, negotiating through
// SDP text as the call sessions do, with tones as microphones: what each side hears
// shows what the engine really sends.

#include "peer_process.h"
#include "tone_checks.h"
#include "platform/webrtc/sdp_text.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QCoreApplication>
#include <QProcess>


using kqtest::PeerProcess;
using webrtc::Direction;

namespace {

using kqtest::Heard;

using kqtest::measure;

::testing::AssertionResult hearsTone(PeerProcess& p, int f) {
  return kqtest::waitToHear(
      p.name().toStdString(), [&] { return measure(p); }, [f](const Heard& h) { return kqtest::isTone(h, f); },
      std::to_string(f) + " Hz");
}
// Silence, once it has set in, in every 100 ms window of the next two seconds.
::testing::AssertionResult hearsSilence(PeerProcess& p) {
  return kqtest::hearThroughout(p.name().toStdString(), [&](int ms) { return measure(p, ms); }, kqtest::isSilence,
                                "silence");
}
// What a hold allows for a direction that may not carry audio, over the same span.
::testing::AssertionResult hearsQuietOrNothing(PeerProcess& p) {
  return kqtest::hearThroughout(p.name().toStdString(), [&](int ms) { return measure(p, ms); },
                                kqtest::isQuietOrNothing, "silence or nothing");
}

QStringList peerArgs(const char* device) {
  return {QStringLiteral("--device"), QString::fromLatin1(device), QStringLiteral("--local-address"),
          QStringLiteral("127.0.0.1")};
}

bool connected(const Json& e) {
  return e.value("event", "") == "ice" && (e.value("state", "") == "connected" || e.value("state", "") == "completed");
}

// offerer -> answerer, with the offer's text rewritten on the way as a session's
// hold does after setting it locally. Returns the offer as sent.
QString negotiate(PeerProcess& offerer, PeerProcess& answerer, std::optional<Direction> rewrite = std::nullopt,
                  bool iceRestart = false) {
  Json offer = offerer.request({{"op", "offer"}, {"iceRestart", iceRestart}});
  EXPECT_TRUE(offer.contains("sdp")) << offer.dump() << offerer.stderrText().toStdString();
  QString text = core::qstr(offer.value("sdp", Json("")));
  if (rewrite) text = webrtc::sdp::withAudioDirection(text, *rewrite);
  Json answer = answerer.request({{"op", "answer"}, {"sdp", text.toStdString()}});
  EXPECT_TRUE(answer.contains("sdp")) << answer.dump() << answerer.stderrText().toStdString();
  Json accepted = offerer.request({{"op", "accept"}, {"sdp", answer.value("sdp", Json(""))}});
  EXPECT_TRUE(accepted.value("ok", false)) << accepted.dump();
  return text;
}

class CallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a.started()) << "peer a did not start: " << a.stderrText().toStdString();
    ASSERT_TRUE(b.started()) << "peer b did not start: " << b.stderrText().toStdString();
  }

  void call() {
    negotiate(a, b);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(a.waitForEvent(connected, 10000)) << a.stderrText().toStdString();
    ASSERT_TRUE(b.waitForEvent(connected, 10000)) << b.stderrText().toStdString();
  }

  PeerProcess a{QStringLiteral("a"), peerArgs("tone:440")};
  PeerProcess b{QStringLiteral("b"), peerArgs("tone:660")};
};

TEST_F(CallTest, EachSideHearsTheOthersToneAndTheFirstAudioIsReported) {
  ASSERT_NO_FATAL_FAILURE(call());
  EXPECT_TRUE(a.waitForEvent([](const Json& e) { return e.value("event", "") == "audio"; }, 5000));
  EXPECT_TRUE(hearsTone(a, 660));
  EXPECT_TRUE(hearsTone(b, 440));
  Json state = a.request({{"op", "state"}});
  EXPECT_EQ(state.value("signaling", ""), "stable");
  EXPECT_EQ(state.value("direction", ""), "sendrecv");
}

TEST_F(CallTest, MutingSendsSilenceAndReplacingTheMicrophoneNeedsNoNegotiation) {
  ASSERT_NO_FATAL_FAILURE(call());
  ASSERT_TRUE(hearsTone(b, 440));
  a.request({{"op", "mute"}});
  EXPECT_TRUE(hearsSilence(b));
  EXPECT_TRUE(hearsTone(a, 660)) << "muting one side must leave the other direction alone";
  a.request({{"op", "unmute"}});
  EXPECT_TRUE(hearsTone(b, 440));

  Json replaced = a.request({{"op", "replace"}, {"device", "tone:880"}});
  ASSERT_TRUE(replaced.value("ok", false)) << replaced.dump();
  EXPECT_TRUE(hearsTone(b, 880));
  EXPECT_TRUE(hearsTone(a, 660));

  // A replaced track keeps the mute state it was given, not the old one's.
  a.request({{"op", "mute"}});
  EXPECT_TRUE(hearsSilence(b));
}

TEST_F(CallTest, InputGainAndPlaybackVolumeScaleWhatIsHeard) {
  ASSERT_NO_FATAL_FAILURE(call());
  ASSERT_TRUE(hearsTone(b, 440));
  auto level = [](PeerProcess& p, int f) {
    double sum = 0;
    for (int i = 0; i < 3; ++i) sum += measure(p).amplitudes[f];
    return sum / 3;
  };
  const double full = level(b, 440);
  ASSERT_TRUE(a.request({{"op", "volume"}, {"value", 0.25}}).value("ok", false));
  EXPECT_TRUE(kqtest::waitToHear(
      "b", [&] { return measure(b); },
      [full](const Heard& h) { return h.amplitudes.at(440) > 0.1 * full && h.amplitudes.at(440) < 0.4 * full; },
      "440 Hz at a quarter of " + std::to_string(full)));

  ASSERT_TRUE(hearsTone(a, 660));
  const double played = level(a, 660);
  ASSERT_TRUE(a.request({{"op", "playback-volume"}, {"value", 0.25}}).value("ok", false));
  EXPECT_TRUE(kqtest::waitToHear(
      "a", [&] { return measure(a); },
      [played](const Heard& h) { return h.amplitudes.at(660) > 0.1 * played && h.amplitudes.at(660) < 0.4 * played; },
      "660 Hz at a quarter of " + std::to_string(played)));
}

// The echo canceller sits in the capture path. a's microphone hears a's own tone
// and, at half level, what a plays (b's tone, as from a speaker beside it): with the
// canceller b must get back far less of its own tone than without, and a's tone
// must still get through.
constexpr double kEchoAttenuation = 10.0;  // at least 20 dB; about 35 measured

// The level of b's own tone in what b hears from a, once a's tone is heard and, when
// `below` is given, once the echo fell under it: the canceller adapts over the first
// seconds of echo.
double echoOfB(bool cancel, std::optional<double> below = std::nullopt) {
  QStringList args = peerArgs("tone:440");
  args << QStringLiteral("--echo-path");
  if (cancel) args << QStringLiteral("--echo-cancellation");
  PeerProcess a(QStringLiteral("a"), args);
  PeerProcess b(QStringLiteral("b"), peerArgs("tone:660"));
  EXPECT_TRUE(a.started() && b.started()) << a.stderrText().toStdString() << b.stderrText().toStdString();
  if (!a.started() || !b.started()) return -1;
  negotiate(a, b);
  EXPECT_TRUE(hearsTone(a, 660));
  double echo = -1;
  EXPECT_TRUE(kqtest::waitToHear(
      "b", [&] { return measure(b, 500); },
      [&](const Heard& h) {
        echo = h.amplitudes.at(660);
        return h.full() && h.amplitudes.at(440) > 0.1 && (!below || echo < *below);
      },
      "a's tone" + (below ? ", and its own under " + std::to_string(*below) : std::string()), 10000))
      << a.stderrText().toStdString();
  return echo;
}

// webrtcbin keeps a dead path "connected"; the engine tells from what arrives. While
// audio flows, a far end that vanishes is reported within a few seconds (an engine
// that had lost track of what arrives would take 12 s, the wait for a quiet far end).
TEST(Liveness, AFarEndThatVanishesMidCallIsReportedDisconnectedWithinSeconds) {
  PeerProcess a{QStringLiteral("a"), peerArgs("tone:440")};
  auto b = std::make_unique<PeerProcess>(QStringLiteral("b"), peerArgs("tone:660"));
  ASSERT_TRUE(a.started() && b->started());
  negotiate(a, *b);
  ASSERT_TRUE(a.waitForEvent(connected, 10000)) << a.stderrText().toStdString();
  ASSERT_TRUE(hearsTone(a, 660));
  const auto lost = [](const Json& e) {
    return e.value("event", "") == "ice" && (e.value("state", "") == "disconnected" || e.value("state", "") == "failed");
  };
  ASSERT_FALSE(a.waitForEvent(lost, 0)) << "reported lost while audio flowed";
  const qsizetype since = a.eventCount();
  b.reset();
  EXPECT_TRUE(a.waitForEvent(lost, 6000, since)) << "no disconnection reported 6 s after the far end went";
}

TEST(EchoCancellation, TheFarEndsToneIsCancelledFromTheMicrophoneAndTheNearEndsCrosses) {
  const double without = echoOfB(false);
  ASSERT_FALSE(HasFailure());
  ASSERT_GT(without, 0.05) << "the echo path itself must carry b's tone back";
  const double with = echoOfB(true, without / kEchoAttenuation);
  EXPECT_LT(with * kEchoAttenuation, without) << "echo with the canceller " << with << ", without " << without;
}

struct HoldCase {
  const char* name;
  bool farEndHolds;     // b (the answerer of the first call) puts the call on hold
  bool byTransceiver;   // direction set on the engine instead of rewritten in the offer
  Direction hold;       // what the holder offers
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class HoldTest : public CallTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldTest, OnlyTheAllowedDirectionCarriesAudioAndResumingRestoresBoth) {
  const HoldCase c = GetParam();
  ASSERT_NO_FATAL_FAILURE(call());
  PeerProcess& holder = c.farEndHolds ? b : a;
  PeerProcess& holdee = c.farEndHolds ? a : b;
  const int holderTone = c.farEndHolds ? 660 : 440;
  const int holdeeTone = c.farEndHolds ? 440 : 660;

  std::optional<webrtc::sdp::IceCredentials> holderCredentials;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (c.byTransceiver) holder.request({{"op", "direction"}, {"value", webrtc::toText(c.hold).toStdString()}});
    const QString offer = negotiate(holder, holdee, c.byTransceiver ? std::nullopt : std::optional(c.hold));
    ASSERT_FALSE(HasFailure());
    // A direction change is no ICE restart: the transport stays.
    if (holderCredentials) {
      EXPECT_EQ(webrtc::sdp::iceCredentials(offer), holderCredentials);
    }
    holderCredentials = webrtc::sdp::iceCredentials(offer);
    // The side that may not send sends nothing.
    EXPECT_TRUE(hearsQuietOrNothing(holder));
    if (webrtc::sends(c.hold))
      EXPECT_TRUE(hearsTone(holdee, holderTone));
    else
      EXPECT_TRUE(hearsQuietOrNothing(holdee));

    // Audio stopped by a hold is no lost path.
    for (PeerProcess* p : {&holder, &holdee})
      EXPECT_FALSE(p->waitForEvent([](const Json& e) { return e.value("state", "") == "disconnected"; }, 0))
          << p->name().toStdString();

    if (c.byTransceiver) holder.request({{"op", "direction"}, {"value", "sendrecv"}});
    negotiate(holder, holdee);
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(hearsTone(holder, holdeeTone));
    EXPECT_TRUE(hearsTone(holdee, holderTone));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Directions, HoldTest,
    ::testing::Values(HoldCase{"LocalHoldRewritten", false, false, Direction::SendOnly},
                      HoldCase{"FarEndHoldRewritten", true, false, Direction::SendOnly},
                      HoldCase{"LocalHoldByTransceiver", false, true, Direction::SendOnly},
                      HoldCase{"FarEndInactive", true, false, Direction::Inactive},
                      HoldCase{"LocalInactiveByTransceiver", false, true, Direction::Inactive}),
    [](const auto& info) { return std::string(info.param.name); });

// Two network namespaces joined by a veth pair, made for one test and removed after.
// Only addresses inside the namespaces are touched. The ends are named eth0: libnice
// ignores interfaces whose names begin with "veth".
class NamespacePair {
 public:
  NamespacePair() {
    static int serial = 0;
    const QString tag = QStringLiteral("%1x%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    a_ = QStringLiteral("kqwa") + tag;
    b_ = QStringLiteral("kqwb") + tag;
    ok_ = ip({"netns", "add", a_}) && ip({"netns", "add", b_}) && ipv4Only(a_) && ipv4Only(b_) &&
          ip({"link", "add", "kqva" + tag, "netns", a_, "type", "veth", "peer", "name", "kqvb" + tag, "netns", b_}) &&
          ip({"-n", a_, "link", "set", "kqva" + tag, "name", "eth0"}) &&
          ip({"-n", b_, "link", "set", "kqvb" + tag, "name", "eth0"}) && ip({"-n", a_, "link", "set", "eth0", "up"}) &&
          ip({"-n", b_, "link", "set", "eth0", "up"}) && setAddress(a_, QString(), kAddressA) &&
          setAddress(b_, QString(), kAddressB);
  }
  ~NamespacePair() {
    ip({"netns", "del", a_});
    ip({"netns", "del", b_});
  }
  bool ok() const { return ok_; }
  QStringList launcher(bool first) const { return {"ip", "netns", "exec", first ? a_ : b_}; }
  QString name(bool first) const { return first ? a_ : b_; }

  // Replaces the namespace's address (the network change of a moving laptop).
  bool setAddress(const QString& ns, const QString& from, const QString& to) {
    if (!from.isEmpty() && !ip({"-n", ns, "addr", "del", from, "dev", "eth0"})) return false;
    return ip({"-n", ns, "addr", "add", to, "dev", "eth0"});
  }

  static constexpr const char* kAddressA = "10.213.0.1/24";
  static constexpr const char* kAddressB = "10.213.0.2/24";

 private:
  static bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
  static bool ip(const QStringList& args) { return run(QStringLiteral("ip"), args); }
  // Without IPv6 the link-local addresses cannot offer ICE a second path that
  // survives the change of the IPv4 address.
  static bool ipv4Only(const QString& ns) {
    return run(QStringLiteral("ip"), {"netns", "exec", ns, "sysctl", "-qw", "net.ipv6.conf.all.disable_ipv6=1",
                                      "net.ipv6.conf.default.disable_ipv6=1"});
  }
  QString a_, b_;
  bool ok_ = false;
};

struct RestartCase {
  const char* name;
  bool offererMoves;  // else the answerer's address changes
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class IceRestartTest : public ::testing::TestWithParam<RestartCase> {};

TEST_P(IceRestartTest, AudioResumesOnTheNewPathAfterAReOfferWithNewCredentials) {
  // Made with ip netns, which only root may do (as CI runs); skipped for anyone else.
  if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  NamespacePair net;
  ASSERT_TRUE(net.ok()) << "could not build the network namespaces";
  PeerProcess a(QStringLiteral("a"), {"--device", "tone:440"}, net.launcher(true));
  PeerProcess b(QStringLiteral("b"), {"--device", "tone:660"}, net.launcher(false));
  ASSERT_TRUE(a.started()) << a.stderrText().toStdString();
  ASSERT_TRUE(b.started()) << b.stderrText().toStdString();

  const QString first = negotiate(a, b);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(hearsTone(b, 440));
  ASSERT_TRUE(hearsTone(a, 660));

  const bool offererMoves = GetParam().offererMoves;
  ASSERT_TRUE(offererMoves ? net.setAddress(net.name(true), NamespacePair::kAddressA, "10.213.0.11/24")
                           : net.setAddress(net.name(false), NamespacePair::kAddressB, "10.213.0.12/24"));
  EXPECT_TRUE(hearsQuietOrNothing(offererMoves ? b : a)) << "the old path should be gone";
  // The engine notices the lost path by itself: the call manager restarts ICE on it.
  auto iceIs = [](const char* state) { return [state](const Json& e) { return e.value("event", "") == "ice" && e.value("state", "") == state; }; };
  EXPECT_TRUE(a.waitForEvent(iceIs("disconnected"), 15000)) << "the lost path went unnoticed";
  const qsizetype beforeRestart = a.eventCount();

  const QString restart = negotiate(a, b, std::nullopt, true);
  ASSERT_FALSE(HasFailure());
  EXPECT_NE(webrtc::sdp::iceCredentials(restart), webrtc::sdp::iceCredentials(first));
  // The new transport's DTLS association is announced by a new fingerprint: a relay that
  // keeps its association while the fingerprint stays would never start the handshake.
  static const QRegularExpression fingerprint(QStringLiteral("a=fingerprint:\\S+ ([0-9A-F:]+)"));
  const QString before = fingerprint.match(first).captured(1), after = fingerprint.match(restart).captured(1);
  EXPECT_FALSE(after.isEmpty()) << restart.toStdString();
  EXPECT_NE(after, before);
  EXPECT_TRUE(restart.contains(offererMoves ? "10.213.0.11" : "10.213.0.1 ")) << restart.toStdString();
  // The restart is announced as a new gathering, so a caller waits for its candidates.
  auto gatheringIs = [](const char* state) {
    return [state](const Json& e) { return e.value("event", "") == "gathering" && e.value("state", "") == state; };
  };
  EXPECT_TRUE(a.waitForEvent(gatheringIs("new"), 1000, beforeRestart));
  EXPECT_TRUE(a.waitForEvent(gatheringIs("complete"), 5000, beforeRestart));
  EXPECT_TRUE(kqtest::waitToHear("b", [&] { return measure(b); }, [](const Heard& h) { return kqtest::isTone(h, 440); },
                                 "440 Hz", 5000));
  EXPECT_TRUE(kqtest::waitToHear("a", [&] { return measure(a); }, [](const Heard& h) { return kqtest::isTone(h, 660); },
                                 "660 Hz", 5000));
  EXPECT_TRUE(a.waitForEvent([](const Json& e) { return e.value("event", "") == "ice" && (e.value("state", "") == "connected" || e.value("state", "") == "completed"); }, 5000, beforeRestart));
}

INSTANTIATE_TEST_SUITE_P(NetworkChanges, IceRestartTest,
                         ::testing::Values(RestartCase{"OffererMoves", true}, RestartCase{"AnswererMoves", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
