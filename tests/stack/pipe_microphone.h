#pragma once
// A microphone that no echo canceller can take for an echo of what it played.

#include "pulse_server.h"

#include "../platform/webrtc/tools/tone_analysis.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kqtest {

// A tone that hops every 80 ms to another of `kHops`, never to one of the last
// `kApart` it played: what comes back of it 80 ms to 80 * kApart ms later (the echo
// extension's round trip is about 200 ms) is always at another frequency than what
// the microphone says at that moment. An echo canceller given a microphone that
// sounds like its own playback is right to take it for echo and suppress it; this one
// it cannot.
class HoppingTone {
 public:
  static inline const std::vector<int> kHops{350, 470, 590, 710, 830, 950};
  static constexpr size_t kApart = 4;
  HoppingTone(int rate, double level) : rate_(rate), level_(level) {}
  int16_t next() {
    if (n_++ % (rate_ * 80 / 1000) == 0) {
      lcg_ = lcg_ * 1664525u + 1013904223u;
      std::vector<int> free;
      for (int f : kHops)
        if (std::find(recent_.begin(), recent_.end(), f) == recent_.end()) free.push_back(f);
      frequency_ = free[(lcg_ >> 16) % free.size()];
      recent_.push_back(frequency_);
      if (recent_.size() > kApart) recent_.erase(recent_.begin());
    }
    phase_ = std::fmod(phase_ + 2 * M_PI * frequency_ / rate_, 2 * M_PI);
    return int16_t(level_ * 32767 * std::sin(phase_));
  }

 private:
  int rate_;
  double level_;
  double phase_ = 0;
  uint32_t lcg_ = 12345;
  int frequency_ = kHops[0];
  std::vector<int> recent_;
  long n_ = 0;
};

// A microphone of PulseAudio's pipe source, which the server serves with a fixed latency
// of one pipe buffer (4096 bytes): at 10240 samples a second of 16 bits, 200 ms, so a
// capture asking for 20 ms fragments is granted 19200 bytes. A thread of the test writes
// the hopping tone into it in real time.
class PipeMicrophone {
 public:
  static constexpr int kMicRate = 10240;

  PipeMicrophone(PulseServer& pulse, const QString& name, const QString& fifo) {
    module_ = pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                           QStringLiteral("source_name=") + name, QStringLiteral("file=") + fifo,
                           QStringLiteral("format=s16le"), QStringLiteral("rate=%1").arg(kMicRate),
                           QStringLiteral("channels=1")});
    if (module_ < 0) return;
    fd_ = ::open(fifo.toUtf8().constData(), O_WRONLY | O_NONBLOCK);
    if (fd_ < 0) return;
    writer_ = std::thread([this] { write(); });
  }
  ~PipeMicrophone() {
    stop_ = true;
    if (writer_.joinable()) writer_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return module_ >= 0 && fd_ >= 0; }

 private:
  void write() {
    using namespace std::chrono_literals;
    constexpr int kChunk = 256;  // 25 ms
    std::vector<int16_t> chunk(kChunk);
    HoppingTone tone(kMicRate, 0.3);
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      for (auto& s : chunk) s = tone.next();
      // The server reads as it needs; what it cannot take yet waits in the pipe.
      (void)!::write(fd_, chunk.data(), chunk.size() * sizeof(int16_t));
      next += 25ms;
      std::this_thread::sleep_until(next);
    }
  }

  int module_ = -1;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

// The level of the hopping tone in a window: its strongest hop.
inline double hopLevel(const std::vector<float>& w, double rate = 48000.0) {
  double most = 0;
  for (int f : HoppingTone::kHops) most = std::max(most, goertzelAmplitude(w, f, rate));
  return most;
}

}  // namespace kqtest
