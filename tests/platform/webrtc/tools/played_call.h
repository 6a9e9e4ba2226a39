#pragma once
// A call played as the program plays it, recorded at the speakers: the far end (an
// engine of this process) speaks the marked signal; the near end is the program's own
// engine, its devices the sound server's (PulseAudio streams on whatever server
// PULSE_SERVER names: PulseAudio, or PipeWire's server for PulseAudio clients), its
// microphone a source of its own, its speakers a null sink whose monitor parecord
// records from before the call to its end.

#include "direct_call.h"
#include "loop_wait.h"
#include "marked_signal.h"
#include "tone_source.h"
#include "../pulse_server.h"

#include "platform/webrtc/gst/gst_engine.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <vector>

namespace kqtest {

struct PlayedCall {
  QString error;                // empty when the call was made and recorded
  std::vector<float> recording; // the speakers, mono at marked::kRate
};

// Sets up the speakers and the microphone on the current server, then plays a call of
// `seconds` after the far end's first audio reached the near end.
inline PlayedCall playMarkedCall(int seconds) {
  PlayedCall out;
  if (loadNullSink(QStringLiteral("speakers"), QStringLiteral("Speakers")) < 0 ||
      pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}) != 0 ||
      loadNullSink(QStringLiteral("mic_feed"), QStringLiteral("Microphone (feed)")) < 0 ||
      pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
             QStringLiteral("master=mic_feed.monitor"), QStringLiteral("source_name=mic")}) < 0 ||
      pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")}) != 0) {
    out.error = QStringLiteral("the sound server took no speakers or microphone");
    return out;
  }
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("speakers.raw"));
  QProcess recorder;
  // A recording stream that asks for no shorter latency than the call's own: it leaves
  // the server's quantum to the call.
  recorder.start(QStringLiteral("parecord"),
                 {QStringLiteral("--raw"), QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                  QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=100"),
                  QStringLiteral("--device=speakers.monitor"), file});
  if (!recorder.waitForStarted(5000)) {
    out.error = QStringLiteral("parecord did not start");
    return out;
  }
  {
    webrtc::gst::GstEngineOptions farOptions = toneEngineOptions();
    farOptions.makeSource = [](const QString&) { return marked::makeSource(); };
    webrtc::gst::GstWebRtcEngine farEngine(farOptions);
    // The program's engine: only its addresses are the test's.
    webrtc::gst::GstEngineOptions nearOptions;
    nearOptions.localAddresses = {QStringLiteral("127.0.0.1")};
    nearOptions.monitorDevices = false;
    webrtc::gst::GstWebRtcEngine nearEngine(nearOptions);
    auto far = farEngine.createPeerConnection({});
    auto near = nearEngine.createPeerConnection({});
    bool heard = false;
    QObject::connect(near.get(), &webrtc::PeerConnection::remoteAudioStarted, [&] { heard = true; });
    bool negotiated = false;
    auto body = [&]() -> QCoro::Task<> {
      try {
        auto farStream = co_await farEngine.mediaDevices().getUserMedia(
            webrtc::AudioConstraints{QStringLiteral("marked"), false, false, false});
        far->addTrack(farStream.tracks.first(), {farStream.id});
        // The near end speaks too, through its microphone with the program's processing.
        auto nearStream = co_await nearEngine.mediaDevices().getUserMedia(webrtc::AudioConstraints{});
        near->addTrack(nearStream.tracks.first(), {nearStream.id});
        co_await negotiateDirectly(*far, *near);
        negotiated = true;
      } catch (const webrtc::WebRtcError& e) {
        out.error = e.message();
      }
    };
    core::spawn(body());
    if (!spinUntil([&] { return negotiated || !out.error.isEmpty(); }, 10000) && out.error.isEmpty())
      out.error = QStringLiteral("no answer in 10 s");
    if (out.error.isEmpty() && !spinUntil([&] { return heard; }, 10000))
      out.error = QStringLiteral("the far end's audio never reached the near end");
    if (out.error.isEmpty()) spinUntil([] { return false; }, seconds * 1000);
    far->close();
    near->close();
  }
  recorder.terminate();
  if (!recorder.waitForFinished(3000)) {
    recorder.kill();
    recorder.waitForFinished(1000);
  }
  QFile raw(file);
  if (!raw.open(QIODevice::ReadOnly)) {
    if (out.error.isEmpty()) out.error = QStringLiteral("parecord recorded nothing");
    return out;
  }
  const QByteArray bytes = raw.readAll();
  out.recording.resize(size_t(bytes.size()) / sizeof(float));
  std::memcpy(out.recording.data(), bytes.constData(), out.recording.size() * sizeof(float));
  return out;
}

}  // namespace kqtest
