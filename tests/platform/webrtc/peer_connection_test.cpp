// Failures and the end of a connection, in this process: every operation that cannot
// work reports a WebRtcError to its awaiting coroutine, including one that was
// waiting when the connection went away.

#include "peer_process.h"
#include "platform/webrtc/gst/gst_engine.h"
#include "tone_checks.h"
#include "tools/tone_source.h"

#include "core/coro/lifetime.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace webrtc;

namespace {


// Runs the operation to its end and returns its error text (empty on success).
QString outcome(const std::function<QCoro::Task<>()>& operation) {
  bool done = false;
  QString error;
  auto body = [&]() -> QCoro::Task<> {
    try {
      co_await operation();
    } catch (const WebRtcError& e) {
      error = e.message();
    }
    done = true;
  };
  core::spawn(body());
  QElapsedTimer t;
  t.start();
  while (!done && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(done) << "the operation never finished";
  return done ? error : QStringLiteral("unfinished");
}

// An offer made and set as the local description: gathering starts.
QString setLocalOffer(PeerConnection& pc) {
  return outcome([&]() -> QCoro::Task<> {
    const OfferOptions none;
    const auto offer = co_await pc.createOffer(none);
    co_await pc.setLocalDescription(offer);
  });
}

// The 440 Hz microphone of `engine`, empty when it cannot be had.
std::optional<MediaStream> toneMicrophone(gst::GstWebRtcEngine& engine) {
  std::optional<MediaStream> mic;
  EXPECT_TRUE(outcome([&]() -> QCoro::Task<> {
                const AudioConstraints a{QStringLiteral("tone:440"), false, false, false};
                mic = co_await engine.mediaDevices().getUserMedia(a);
              }).isEmpty());
  return mic;
}

// The far end process's arguments: a 660 Hz microphone, on loopback only.
QStringList farEndTone660() {
  return {QStringLiteral("--device"), QStringLiteral("tone:660"), QStringLiteral("--local-address"),
          QStringLiteral("127.0.0.1")};
}

// Our offer, with all its candidates, answered by the far end process and applied.
void negotiateWith(PeerConnection& pc, kqtest::PeerProcess& far) {
  bool gathered = false;
  const QObject scope;  // the watch ends with this call
  QObject::connect(&pc, &PeerConnection::iceGatheringStateChanged, &scope,
                   [&](IceGatheringState s) { gathered = gathered || s == IceGatheringState::Complete; });
  EXPECT_TRUE(outcome([&]() -> QCoro::Task<> {
                const OfferOptions none;
                const auto offer = co_await pc.createOffer(none);
                co_await pc.setLocalDescription(offer);
              }).isEmpty());
  QElapsedTimer t;
  t.start();
  while (!gathered && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(gathered);
  const Json answer = far.request({{"op", "answer"}, {"sdp", pc.localDescription()->sdp.toStdString()}});
  ASSERT_TRUE(answer.contains("sdp")) << answer.dump();
  EXPECT_TRUE(outcome([&]() -> QCoro::Task<> {
                const SessionDescription remote{SdpType::Answer, core::qstr(answer["sdp"])};
                co_await pc.setRemoteDescription(remote);
              }).isEmpty());
}

class PeerConnectionTest : public ::testing::Test {
 protected:
  gst::GstWebRtcEngine engine{kqtest::toneEngineOptions()};
  std::unique_ptr<PeerConnection> pc = engine.createPeerConnection({});
};

TEST_F(PeerConnectionTest, OperationsThatCannotWorkFailWithAReason) {
  struct Case {
    const char* name;
    std::function<QCoro::Task<>()> operation;
  };
  const Case cases[] = {
      {"answer without a remote offer", [&]() -> QCoro::Task<> { co_await pc->createAnswer(); }},
      {"remote description that is not SDP",
       [&]() -> QCoro::Task<> {
         const SessionDescription garbage{SdpType::Offer, QStringLiteral("hello")};
         co_await pc->setRemoteDescription(garbage);
       }},
      {"answer applied in the stable state",
       [&]() -> QCoro::Task<> {
         const OfferOptions none;
         auto offer = co_await pc->createOffer(none);
         offer.type = SdpType::Answer;
         co_await pc->setRemoteDescription(offer);
       }},
  };
  for (const auto& c : cases) EXPECT_FALSE(outcome(c.operation).isEmpty()) << c.name;
  EXPECT_EQ(pc->signalingState(), SignalingState::Stable);
}

TEST_F(PeerConnectionTest, ACapturedStreamIsSentAndAfterCloseEverythingFails) {
  std::optional<MediaStream> stream;
  EXPECT_TRUE(outcome([&]() -> QCoro::Task<> {
                const AudioConstraints tone{QStringLiteral("tone:440"), false, false, false};
                stream = co_await engine.mediaDevices().getUserMedia(tone);
              }).isEmpty());
  ASSERT_TRUE(stream);
  const auto sender = pc->addTrack(stream->tracks.first(), {stream->id});
  ASSERT_EQ(pc->senders().size(), 1);
  EXPECT_EQ(sender->track(), stream->tracks.first());
  EXPECT_THROW(pc->addTrack(stream->tracks.first(), {}), WebRtcError) << "one audio sender per connection";

  EXPECT_TRUE(outcome([&]() -> QCoro::Task<> {
                const OfferOptions none;
                const auto offer = co_await pc->createOffer(none);
                co_await pc->setLocalDescription(offer);
              }).isEmpty());
  EXPECT_EQ(pc->signalingState(), SignalingState::HaveLocalOffer);
  EXPECT_TRUE(pc->localDescription()->sdp.contains(QLatin1String("a=sendrecv")));

  pc->close();
  EXPECT_EQ(pc->signalingState(), SignalingState::Closed);
  EXPECT_EQ(pc->iceConnectionState(), IceConnectionState::Closed);
  EXPECT_FALSE(outcome([&]() -> QCoro::Task<> {
                 const OfferOptions none;
                 co_await pc->createOffer(none);
               }).isEmpty());
  EXPECT_THROW(sender->replaceTrack(nullptr), WebRtcError);
}

// A session sends its description once gathering is complete, without trickling:
// at that signal the description must already hold the candidates.
TEST_F(PeerConnectionTest, WhenGatheringIsCompleteTheDescriptionHoldsItsCandidates) {
  std::optional<QString> atComplete;
  QObject::connect(pc.get(), &PeerConnection::iceGatheringStateChanged, [&](IceGatheringState s) {
    if (s == IceGatheringState::Complete && !atComplete) atComplete = pc->localDescription()->sdp;
  });
  EXPECT_TRUE(setLocalOffer(*pc).isEmpty());
  QElapsedTimer t;
  t.start();
  while (!atComplete && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(atComplete) << "gathering never completed";
  EXPECT_TRUE(atComplete->contains(QLatin1String("a=candidate:"))) << atComplete->toStdString();
  EXPECT_TRUE(atComplete->contains(QLatin1String("a=end-of-candidates"))) << atComplete->toStdString();
  // The m-line and its c= name one of those candidates, not the 0.0.0.0 and port 9
  // of a description made before gathering.
  const auto m = QRegularExpression(QStringLiteral("\nm=audio (\\d+) [^\r\n]*\r?\nc=IN IP4 (\\S+)")).match(*atComplete);
  ASSERT_TRUE(m.hasMatch()) << atComplete->toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("a=candidate:\\S+ 1 UDP \\d+ %1 %2 typ host")
                                     .arg(QRegularExpression::escape(m.captured(2)), m.captured(1)),
                                 QRegularExpression::CaseInsensitiveOption)
                  .match(*atComplete)
                  .hasMatch())
      << atComplete->toStdString();
}

// A STUN server that never answers (a bound socket that reads nothing) holds gathering
// for its retransmissions, seconds; after a name that does not resolve webrtcbin never
// ends it at all. Neither holds the host candidates: they are all announced, and
// hostCandidatesGathered says so, while gathering still goes on; nothing announced after
// it is a host candidate.
TEST(PeerConnectionStun, HostCandidatesAreAllAnnouncedBeforeAnyStunServerAnswers) {
  const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const QString silentServer = QStringLiteral("stun:127.0.0.1:%1").arg(ntohs(address.sin_port));
  gst::GstWebRtcEngine engine{kqtest::toneEngineOptions()};
  for (const QString& stun : {silentServer, QStringLiteral("stun:stun.invalid:3478")}) {
    SCOPED_TRACE(stun.toStdString());
    RtcConfiguration configuration;
    configuration.iceServers << IceServer{{stun}, {}, {}};
    const auto pc = engine.createPeerConnection(configuration);
    QStringList before;
    QStringList after;
    std::optional<IceGatheringState> gatheringAtSignal;
    QObject::connect(pc.get(), &PeerConnection::iceCandidate, [&](const IceCandidate& c) {
      (gatheringAtSignal ? after : before) << c.candidate;
    });
    QObject::connect(pc.get(), &PeerConnection::hostCandidatesGathered, [&] { gatheringAtSignal = pc->iceGatheringState(); });
    EXPECT_TRUE(setLocalOffer(*pc).isEmpty());
    QElapsedTimer t;
    t.start();
    while (!gatheringAtSignal && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(gatheringAtSignal) << "no word of the host candidates";
    EXPECT_FALSE(before.filter(QStringLiteral("127.0.0.1")).filter(QStringLiteral(" typ host")).isEmpty())
        << before.join(QLatin1Char('\n')).toStdString();
    if (stun == silentServer) {
      EXPECT_NE(*gatheringAtSignal, IceGatheringState::Complete);
    }
    // The silent server's retransmissions end; webrtcbin never ends gathering after a
    // name that does not resolve, so a while after the signal is all there is to watch.
    const qint64 until = stun == silentServer ? 10000 : t.elapsed() + 500;
    while (pc->iceGatheringState() != IceGatheringState::Complete && t.elapsed() < until)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (stun == silentServer) {
      EXPECT_EQ(pc->iceGatheringState(), IceGatheringState::Complete);
    }
    EXPECT_TRUE(after.filter(QStringLiteral(" typ host")).isEmpty()) << after.join(QLatin1Char('\n')).toStdString();
  }
  ::close(silent);
}

// The coroutine waiting on the engine must be ended, not resumed into a dead object
// nor left hanging, when its connection is destroyed meanwhile.
TEST_F(PeerConnectionTest, DestroyingAConnectionEndsTheOperationWaitingOnIt) {
  bool done = false;
  QString error;
  auto body = [&]() -> QCoro::Task<> {
    try {
      const OfferOptions none;
      co_await pc->createOffer(none);
    } catch (const WebRtcError& e) {
      error = e.message();
    }
    done = true;
  };
  core::spawn(body());
  pc.reset();
  QElapsedTimer t;
  t.start();
  while (!done && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(done);
  EXPECT_FALSE(error.isEmpty());
}

// The microphone feeds the encoder from its own thread. Until DTLS is done webrtcbin
// would hold that thread inside its send chain, and stopping the microphone (a swap,
// the end of the call) would then wait for ever. Here the far end's answer names a
// port where nobody listens: signalling is over and the direction sends, but the
// transport never comes up.
TEST_F(PeerConnectionTest, WhileTheTransportIsNotUpTheMicrophoneCanBeSwappedAndTheCallClosed) {
  std::optional<MediaStream> first, second;
  EXPECT_TRUE(outcome([&]() -> QCoro::Task<> {
                const AudioConstraints a{QStringLiteral("tone:440"), false, false, false};
                const AudioConstraints b{QStringLiteral("tone:660"), false, false, false};
                first = co_await engine.mediaDevices().getUserMedia(a);
                second = co_await engine.mediaDevices().getUserMedia(b);
              }).isEmpty());
  ASSERT_TRUE(first && second);
  const auto sender = pc->addTrack(first->tracks.first(), {first->id});
  EXPECT_TRUE(outcome([&]() -> QCoro::Task<> {
                const OfferOptions none;
                const auto offer = co_await pc->createOffer(none);
                co_await pc->setLocalDescription(offer);
                // The answer of a far end at 127.0.0.1:9 (discard): new credentials,
                // the active DTLS role, no candidate but that one.
                QString text = offer.sdp;
                text.replace(QRegularExpression(QStringLiteral("a=ice-ufrag:\\S+")), QStringLiteral("a=ice-ufrag:deaf"));
                text.replace(QRegularExpression(QStringLiteral("a=ice-pwd:\\S+")),
                             QStringLiteral("a=ice-pwd:nobodylistensherenobodylistens"));
                text.replace(QStringLiteral("a=setup:actpass"), QStringLiteral("a=setup:active"));
                text.remove(QRegularExpression(QStringLiteral("a=candidate:[^\\r\\n]*\\r?\\n")));
                text.replace(QStringLiteral("a=mid:"), QStringLiteral("a=candidate:1 1 UDP 2122252543 127.0.0.1 9 typ host\r\na=mid:"));
                const SessionDescription answer{SdpType::Answer, text};
                co_await pc->setRemoteDescription(answer);
              }).isEmpty());
  ASSERT_EQ(pc->signalingState(), SignalingState::Stable);
  ASSERT_EQ(pc->currentDirection(), Direction::SendRecv);

  // Let the microphone run a while: frames reach the send chain's door.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_NE(pc->connectionState(), PeerConnectionState::Connected);

  t.restart();
  sender->replaceTrack(second->tracks.first());
  while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  pc->close();
  pc.reset();
  EXPECT_LT(t.elapsed(), 2000) << "stopping the microphone waited on the send chain";
}

// Our frames go out once DTLS is done whether or not the Qt thread is free to hear of
// it: here it is held by requests to the far end (a busy window would do the same),
// and the far end must hear our tone meanwhile.
TEST_F(PeerConnectionTest, OurAudioGoesOutWhileTheQtThreadIsBusy) {
  kqtest::PeerProcess far{QStringLiteral("far"), farEndTone660()};
  ASSERT_TRUE(far.started()) << far.stderrText().toStdString();
  const std::optional<MediaStream> mic = toneMicrophone(engine);
  ASSERT_TRUE(mic);
  pc->addTrack(mic->tracks.first(), {mic->id});
  negotiateWith(*pc, far);
  if (HasFatalFailure()) return;
  // From here on this thread runs no events until the far end has heard us.
  QElapsedTimer t;
  t.start();
  bool heard = false;
  while (!heard && t.elapsed() < 5000) heard = kqtest::isTone(kqtest::measure(far), 440);
  EXPECT_TRUE(heard) << "the far end heard nothing of ours while the Qt thread was busy";
}

// A microphone whose start waits until the test lets it go (or 3 s have passed), as a
// sound server's source waits for the server, only longer: the thread that starts it is
// held meanwhile.
struct MicrophoneGate {
  std::mutex lock;
  std::condition_variable changed;
  bool reached = false;
  bool open = false;
  bool gaveUp = false;
  std::thread::id startedOn;

  void pass() {
    std::unique_lock l(lock);
    reached = true;
    startedOn = std::this_thread::get_id();
    changed.notify_all();
    gaveUp = !changed.wait_for(l, std::chrono::seconds(3), [this] { return open; });
  }
  void letGo() {
    std::lock_guard l(lock);
    open = true;
    changed.notify_all();
  }
  bool waitReached() {
    std::unique_lock l(lock);
    return changed.wait_for(l, std::chrono::seconds(5), [this] { return reached; });
  }
};

MicrophoneGate* microphoneGate = nullptr;

struct HeldMicrophone {
  GstBin parent;
};
struct HeldMicrophoneClass {
  GstBinClass parent_class;
};
G_DEFINE_TYPE(HeldMicrophone, held_microphone, GST_TYPE_BIN)

GstStateChangeReturn heldMicrophoneChangeState(GstElement* element, GstStateChange transition) {
  if (transition == GST_STATE_CHANGE_NULL_TO_READY && microphoneGate) microphoneGate->pass();
  return GST_ELEMENT_CLASS(held_microphone_parent_class)->change_state(element, transition);
}
void held_microphone_class_init(HeldMicrophoneClass* c) {
  GST_ELEMENT_CLASS(c)->change_state = heldMicrophoneChangeState;
}
void held_microphone_init(HeldMicrophone*) {}

GstElement* makeHeldMicrophone(const QString& deviceId) {
  GstElement* tone = kqtest::makeToneSource(deviceId);
  if (!tone) return nullptr;
  auto* bin = GST_ELEMENT(g_object_new(held_microphone_get_type(), nullptr));
  gst_bin_add(GST_BIN(bin), tone);
  GstPad* out = gst_element_get_static_pad(tone, "src");
  gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
  gst_object_unref(out);
  return bin;
}

// Answering a call starts its microphone, and a sound server takes its time over that:
// the Qt thread must go on with the call meanwhile (the offer, the answer, the window),
// and the audio goes out once the microphone runs.
TEST(MicrophoneStart, TheCallIsNegotiatedWhileItsMicrophoneIsStillStartingAndItsAudioGoesOutOnceItRuns) {
  MicrophoneGate gate;
  microphoneGate = &gate;
  struct Reset {
    ~Reset() { microphoneGate = nullptr; }
  } reset;
  gst::GstEngineOptions options = kqtest::toneEngineOptions();
  options.makeSource = makeHeldMicrophone;
  gst::GstWebRtcEngine engine{options};
  std::unique_ptr<PeerConnection> pc = engine.createPeerConnection({});
  kqtest::PeerProcess far{QStringLiteral("far"), farEndTone660()};
  ASSERT_TRUE(far.started()) << far.stderrText().toStdString();
  const std::optional<MediaStream> mic = toneMicrophone(engine);
  ASSERT_TRUE(mic);

  pc->addTrack(mic->tracks.first(), {mic->id});
  bool beat = false;
  QTimer::singleShot(0, [&] { beat = true; });
  negotiateWith(*pc, far);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(beat);
  ASSERT_TRUE(gate.waitReached()) << "the microphone was never started";
  {
    std::lock_guard l(gate.lock);
    EXPECT_FALSE(gate.gaveUp) << "the microphone's start held the thread that added it until the gate gave up";
    EXPECT_NE(gate.startedOn, std::this_thread::get_id()) << "the microphone was started on the Qt thread";
  }

  gate.letGo();
  QElapsedTimer t;
  t.start();
  bool heard = false;
  while (!heard && t.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    heard = kqtest::isTone(kqtest::measure(far), 440);
  }
  EXPECT_TRUE(heard) << "the far end never heard the microphone once it ran";
  pc->close();
}

}  // namespace
