// Interop with an independent WebRTC implementation: rtpengine bridges our engine's
// ICE and DTLS-SRTP to plain RTP towards a plain RTP endpoint run here; the tones
// must cross both ways.

#include "peer_process.h"
#include "rtpengine_control.h"
#include "tone_checks.h"
#include "tools/loop_wait.h"

#include "platform/webrtc/gst/gst_support.h"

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
        "audio/x-raw,format=F32LE,rate=48000,channels=1 ! appsink name=heard sync=false "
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

  QString sdp() const {
    return QStringLiteral(
               "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
               "m=audio %1 RTP/AVP 111\r\na=rtpmap:111 opus/48000/2\r\na=sendrecv\r\n")
        .arg(port_);
  }

  Heard listen(int ms = 300) {
    return kqtest::analyse(kqtest::pullSamples(heard_, ms));
  }

 private:
  quint16 port_;
  GstElement* pipeline_ = nullptr;
  GstElement* heard_ = nullptr;
  GstElement* tx_ = nullptr;
};

Heard measure(PeerProcess& p) {
  Json r = p.request({{"op", "measure"}, {"ms", 300}});
  Heard h;
  h.rms = r.value("rms", 0.0);
  if (r.contains("amplitudes"))
    for (auto& [k, v] : r["amplitudes"].items()) h.amplitudes[std::stoi(k)] = v.get<double>();
  return h;
}

TEST(RtpEngineInterop, TonesCrossBetweenOurEngineAndPlainRtpThroughRtpengine) {
  kqtest::RtpEngine rtpengine;
  ASSERT_TRUE(rtpengine.started()) << "rtpengine did not start: " << rtpengine.log().toStdString();
  PeerProcess ours(QStringLiteral("engine"), {QStringLiteral("--device"), QStringLiteral("tone:440"),
                                              QStringLiteral("--local-address"), QStringLiteral("127.0.0.1")});
  ASSERT_TRUE(ours.started()) << ours.stderrText().toStdString();
  PlainRtpEndpoint plain(kqtest::freeUdpPort());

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
  ASSERT_TRUE(plain.start(core::qstr((*toPlain)["sdp"])));

  auto toEngine = rtpengine.command({{"command", "answer"},
                                     {"call-id", "kq-interop"},
                                     {"from-tag", "engine"},
                                     {"to-tag", "plain"},
                                     {"sdp", plain.sdp().toStdString()}});
  ASSERT_TRUE(toEngine && toEngine->value("result", "") == "ok") << (toEngine ? toEngine->dump() : "no reply");
  Json accepted = ours.request({{"op", "accept"}, {"sdp", (*toEngine)["sdp"]}});
  ASSERT_TRUE(accepted.value("ok", false)) << accepted.dump() << "\n" << (*toEngine)["sdp"].get<std::string>();

  EXPECT_TRUE(kqtest::waitToHear(
      "our engine", [&] { return measure(ours); }, [](const Heard& h) { return kqtest::isTone(h, 660); }, "660 Hz",
      10000))
      << rtpengine.log().toStdString();
  EXPECT_TRUE(kqtest::waitToHear(
      "the plain endpoint", [&] { return plain.listen(); }, [](const Heard& h) { return kqtest::isTone(h, 440); },
      "440 Hz", 10000))
      << ours.request({{"op", "state"}}).dump() << rtpengine.log().toStdString();
  rtpengine.command({{"command", "delete"}, {"call-id", "kq-interop"}, {"from-tag", "engine"}});
}

}  // namespace
