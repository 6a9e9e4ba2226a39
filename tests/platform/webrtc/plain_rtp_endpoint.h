#pragma once
// A plain RTP endpoint for the interop tests and benchmarks: one UDP port on
// 127.0.0.1 (symmetric RTP, as rtpengine expects), a 660 Hz tone sent as Opus, and
// what comes back decoded into an app sink.

#include "platform/webrtc/gst/gst_support.h"
#include "platform/webrtc/media_types.h"

#include <gio/gio.h>
#include <gst/gst.h>

#include <QRegularExpression>
#include <QString>

namespace kqtest {

// Sends a 660 Hz tone as Opus over plain RTP and analyses what comes back, from one
// UDP port (symmetric RTP, as rtpengine expects). Its streaming threads are named
// "plain..." or "rx:src" (the benchmark leaves them out of our engine's CPU).
class PlainRtpEndpoint {
 public:
  explicit PlainRtpEndpoint(quint16 port) : port_(port) {
    webrtc::gst::ensureInitialised();
    const QString receive = QStringLiteral(
        "udpsrc name=rx port=%1 address=127.0.0.1 reuse=false "
        "caps=\"application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111\" ! "
        "rtpjitterbuffer name=plainjitter latency=60 ! rtpopusdepay ! opusdec ! audioconvert ! audioresample ! "
        "audio/x-raw,format=F32LE,rate=48000,channels=1 ! appsink name=heard sync=false max-buffers=5 drop=true "
        "audiotestsrc name=plaintone is-live=true wave=sine freq=660 volume=0.3 ! audioconvert ! audioresample ! "
        "opusenc ! rtpopuspay pt=111 ! udpsink name=tx sync=false async=false close-socket=false")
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

  // The appsink with what the endpoint decodes, F32 mono at 48 kHz.
  GstElement* heard() const { return heard_; }

 private:
  quint16 port_;
  int version_ = 0;
  GstElement* pipeline_ = nullptr;
  GstElement* heard_ = nullptr;
  GstElement* tx_ = nullptr;
};

}  // namespace kqtest
