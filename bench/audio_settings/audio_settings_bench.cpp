// What the audio settings wait for on each load: a microphone enumeration through the
// WebRTC engine and an output-list read from the media player, each filtered, with ten
// sinks and ten sources on a private PulseAudio server.

#include "extensions/device_filters_utils.h"
#include "platform/media_player/kq_media_player.h"
#include "platform/webrtc/gst/gst_engine.h"
#include "pulse_server.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>

namespace {

// Measures listing microphones through the WebRTC engine and reading outputs from the media
// player, both against one private PulseAudio server. The fixture adds the devices before it
// creates the engine and the player, and both benchmarks share it, so its set-up is paid once and
// stays outside the timed loops. Each loop converts what it gets into the settings' own device
// type and runs the filter on that.
struct Fixture {
  kqtest::PulseServer pulse;
  std::unique_ptr<webrtc::gst::GstWebRtcEngine> engine;
  std::unique_ptr<media::MediaPlayer> player;
  Fixture() {
    for (int i = 0; i < 10; ++i) {
      pulse.addNullSink(QStringLiteral("sink%1").arg(i), QStringLiteral("Speakers %1 (USB Audio)").arg(i));
      pulse.addSineSource(QStringLiteral("source%1").arg(i), QStringLiteral("Microphone %1 (USB Audio)").arg(i), 440,
                          QStringLiteral("mic feed %1").arg(i));
    }
    engine = std::make_unique<webrtc::gst::GstWebRtcEngine>();
    media::MediaPlayerOptions options;
    options.audioOutput = QStringLiteral("pulse");
    player = KqMediaPlayer::createMediaPlayer(options);
    // The player's list fills while events are processed, so this polls for at most 200 rounds of
    // 10 ms, about two seconds. A null player ends the wait at once.
    for (int i = 0; i < 200 && player && player->audioDevices().size() < 10; ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(10);
    }
  }
};

// Built on the first call, inside a benchmark, so the application object must exist by then.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_MicrophoneEnumeration(benchmark::State& state) {
  auto& f = fixture();
  if (!f.pulse.started()) {
    state.SkipWithError("PulseAudio did not start");
    return;
  }
  for (auto _ : state) {
    QList<AudioInputDevice> inputs;
    for (const auto& d : f.engine->mediaDevices().enumerateDevices())
      if (d.kind == QStringLiteral("audioinput")) inputs << AudioInputDevice{d.deviceId, d.label};
    auto filtered = filterInputDevices(inputs);
    benchmark::DoNotOptimize(filtered);
    // Counts the list before filtering, so the check is about the engine and not about what the
    // filter drops.
    if (inputs.size() < 10) state.SkipWithError("the engine lists fewer than 10 microphones");
  }
}
BENCHMARK(BM_MicrophoneEnumeration)->Unit(benchmark::kMillisecond);

void BM_OutputListRead(benchmark::State& state) {
  auto& f = fixture();
  // Creating the player can yield null, so this is checked before the loop dereferences it.
  if (!f.player) {
    state.SkipWithError("the media player did not start");
    return;
  }
  for (auto _ : state) {
    QList<AudioOutputDevice> outputs;
    for (const auto& d : media::soundServerDevices(f.player->audioDevices())) outputs << AudioOutputDevice{d.name, d.description};
    auto filtered = filterOutputDevices(outputs);
    benchmark::DoNotOptimize(filtered);
    if (outputs.size() < 10) state.SkipWithError("the player lists fewer than 10 outputs");
  }
}
BENCHMARK(BM_OutputListRead)->Unit(benchmark::kMillisecond);

}  // namespace
