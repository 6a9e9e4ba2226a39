// Interop with an independent WebRTC implementation: rtpengine bridges our engine's
// ICE and DTLS-SRTP to plain RTP towards a plain RTP endpoint run here; the tones
// must cross both ways.

#include "peer_process.h"
#include "rtpengine_control.h"
#include "tone_checks.h"
#include "tools/loop_wait.h"

#include "platform/webrtc/gst/gst_support.h"
#include "platform/webrtc/media_types.h"

#include <gio/gio.h>

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

using kqtest::Heard;
using kqtest::PeerProcess;

namespace {

// Sends a 660 Hz tone as Opus over plain RTP and analyses what comes back, from one
// UDP port (symmetric RTP, as rtpengine expects).
class PlainRtpEndpoint {
 public:
  explicit PlainRtpEndpoint(quint16 port) : port_(port) {
    webrtc::gst::ensureInitialised();
    const QString receive = QStringLiteral(
        "udpsrc name=rx port=%1 address=127.0.0.1 "
        "caps=\"application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111\" ! "
        "rtpjitterbuffer latency=60 ! rtpopusdepay ! opusdec ! audioconvert ! audioresample ! "
        "audio/x-raw,format=F32LE,rate=48000,channels=1 ! appsink name=heard sync=false max-buffers=5 drop=true "
        "audiotestsrc is-live=true wave=sine freq=660 volume=0.3 ! audioconvert ! audioresample ! opusenc ! "
        "rtpopuspay pt=111 ! udpsink name=tx sync=false async=false close-socket=false")
                                .arg(port);
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(receive.toUtf8().constData(), &error);
    if (error) g_error_free(error);
    if (!pipeline_) return;
    heard_ = gst_bin_get_by_name(GST_BIN(pipeline_), "heard");
    tx_ = gst_bin_get_by_name(GST_BIN(pipeline_), "tx");
    GstElement* rx = gst_bin_get_by_name(GST_BIN(pipeline_), "rx");
    // The receiver's socket first, so that the sender sends from it.
    gst_element_set_state(rx, GST_STATE_READY);
    GSocket* socket = nullptr;
    g_object_get(rx, "used-socket", &socket, nullptr);
    if (socket) {
      g_object_set(tx_, "socket", socket, nullptr);
      g_object_unref(socket);
    }
    gst_object_unref(rx);
  }
  ~PlainRtpEndpoint() {
    if (!pipeline_) return;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(heard_);
    gst_object_unref(tx_);
    gst_object_unref(pipeline_);
  }

  // Starts sending to the address the far side's description names.
  bool start(const QString& remoteSdp) {
    static const QRegularExpression conn(QStringLiteral("c=IN IP4 (\\S+)"));
    static const QRegularExpression media(QStringLiteral("m=audio (\\d+) "));
    const auto c = conn.match(remoteSdp);
    const auto m = media.match(remoteSdp);
    if (!pipeline_ || !c.hasMatch() || !m.hasMatch()) return false;
    g_object_set(tx_, "host", c.captured(1).toUtf8().constData(), "port", m.captured(1).toInt(), nullptr);
    return gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
  }

  // Whatever direction it answers with, this endpoint keeps sending and plays all
  // it gets: nothing on this side hides what our engine sends or plays.
  QString sdp(webrtc::Direction direction = webrtc::Direction::SendRecv) {
    return QStringLiteral(
               "v=0\r\no=- 1 %3 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
               "m=audio %1 RTP/AVP 111\r\na=rtpmap:111 opus/48000/2\r\na=%2\r\n")
        .arg(port_)
        .arg(webrtc::toText(direction))
        .arg(++version_);
  }

  Heard listen(int ms = 300) {
    return kqtest::analyse(kqtest::pullSamples(heard_, ms), ms);
  }

 private:
  quint16 port_;
  int version_ = 0;
  GstElement* pipeline_ = nullptr;
  GstElement* heard_ = nullptr;
  GstElement* tx_ = nullptr;
};

using kqtest::measure;

// Our engine bridged by rtpengine to the plain endpoint, with the endpoint started on
// the first answer.
class RtpEngineInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rtpengine.started()) << "rtpengine did not start: " << rtpengine.log().toStdString();
    ASSERT_TRUE(ours.started()) << ours.stderrText().toStdString();
  }
  void TearDown() override {
    rtpengine.command({{"command", "delete"}, {"call-id", "kq-interop"}, {"from-tag", "engine"}});
  }

  // Our engine offers with `direction`; the plain endpoint answers with the matching one.
  void negotiate(webrtc::Direction direction = webrtc::Direction::SendRecv) {
    ours.request({{"op", "direction"}, {"value", webrtc::toText(direction).toStdString()}});
    Json offer = ours.request({{"op", "offer"}});
    ASSERT_TRUE(offer.contains("sdp")) << offer.dump();
    auto toPlain = rtpengine.command({{"command", "offer"},
                                      {"call-id", "kq-interop"},
                                      {"from-tag", "engine"},
                                      {"sdp", offer["sdp"]},
                                      {"transport-protocol", "RTP/AVP"},
                                      {"ICE", "remove"},
                                      {"DTLS", "off"},
                                      {"rtcp-mux", Json::array({"demux"})}});
    ASSERT_TRUE(toPlain && toPlain->value("result", "") == "ok") << (toPlain ? toPlain->dump() : "no reply")
                                                                 << rtpengine.log().toStdString();
    if (!plainStarted) {
      ASSERT_TRUE(plain.start(core::qstr((*toPlain)["sdp"])));
      plainStarted = true;
    }
    const webrtc::Direction answer = webrtc::makeDirection(webrtc::receives(direction), webrtc::sends(direction));
    auto toEngine = rtpengine.command({{"command", "answer"},
                                       {"call-id", "kq-interop"},
                                       {"from-tag", "engine"},
                                       {"to-tag", "plain"},
                                       {"sdp", plain.sdp(answer).toStdString()}});
    ASSERT_TRUE(toEngine && toEngine->value("result", "") == "ok") << (toEngine ? toEngine->dump() : "no reply");
    Json accepted = ours.request({{"op", "accept"}, {"sdp", (*toEngine)["sdp"]}});
    ASSERT_TRUE(accepted.value("ok", false)) << accepted.dump() << "\n" << (*toEngine)["sdp"].get<std::string>();
  }

  ::testing::AssertionResult oursHears(const std::function<bool(const Heard&)>& expected, const std::string& what) {
    return kqtest::waitToHear("our engine", [&] { return measure(ours); }, expected, what, 10000);
  }
  ::testing::AssertionResult plainHears(const std::function<bool(const Heard&)>& expected, const std::string& what) {
    return kqtest::waitToHear("the plain endpoint", [&] { return plain.listen(); }, expected, what, 10000);
  }
  static bool tone440(const Heard& h) { return kqtest::isTone(h, 440); }
  static bool tone660(const Heard& h) { return kqtest::isTone(h, 660); }

  kqtest::RtpEngine rtpengine;
  PeerProcess ours{QStringLiteral("engine"), {QStringLiteral("--device"), QStringLiteral("tone:440"),
                                              QStringLiteral("--local-address"), QStringLiteral("127.0.0.1")}};
  PlainRtpEndpoint plain{kqtest::freeUdpPort()};
  bool plainStarted = false;
};

TEST_F(RtpEngineInterop, TonesCrossBetweenOurEngineAndPlainRtpThroughRtpengine) {
  ASSERT_NO_FATAL_FAILURE(negotiate());
  EXPECT_TRUE(oursHears(tone660, "660 Hz")) << rtpengine.log().toStdString();
  EXPECT_TRUE(plainHears(tone440, "440 Hz")) << ours.request({{"op", "state"}}).dump() << rtpengine.log().toStdString();
}

// The plain endpoint neither gates what it plays nor stops sending on hold, so each
// of our two gates shows on its own: what we send where the direction forbids it is
// heard there, and what we play where it forbids playing is heard here.
TEST_F(RtpEngineInterop, AHoldSendsAndPlaysOnlyWhatItsDirectionAllows) {
  using webrtc::Direction;
  ASSERT_NO_FATAL_FAILURE(negotiate());
  ASSERT_TRUE(oursHears(tone660, "660 Hz")) << rtpengine.log().toStdString();
  ASSERT_TRUE(plainHears(tone440, "440 Hz"));
  for (Direction hold : {Direction::SendOnly, Direction::RecvOnly, Direction::Inactive}) {
    SCOPED_TRACE("held " + webrtc::toText(hold).toStdString());
    ASSERT_NO_FATAL_FAILURE(negotiate(hold));
    if (webrtc::sends(hold))
      EXPECT_TRUE(plainHears(tone440, "440 Hz"));
    else
      EXPECT_TRUE(plainHears(kqtest::isQuietOrNothing, "silence or nothing"));
    // The plain endpoint keeps sending: playback must turn it into silence.
    if (webrtc::receives(hold))
      EXPECT_TRUE(oursHears(tone660, "660 Hz"));
    else
      EXPECT_TRUE(oursHears(kqtest::isSilence, "silence"));

    ASSERT_NO_FATAL_FAILURE(negotiate());
    EXPECT_TRUE(oursHears(tone660, "660 Hz"));
    EXPECT_TRUE(plainHears(tone440, "440 Hz"));
  }
}

}  // namespace
