#pragma once
// Call-progress and keypad tones as sample sequences: a pattern is a list of
// segments, each a set of frequencies (none: silence) held for a time, played once
// or in a loop. The generator writes 16-bit mono samples block by block, so a
// player can pull as much as its output needs.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace call_kit {

inline constexpr int kToneSampleRate = 48000;

struct ToneSegment {
  std::vector<double> frequencies;  // Hz; empty for a pause
  int durationMs = 0;               // < 0: held until stopped
};

struct TonePattern {
  std::vector<ToneSegment> segments;
  bool loop = false;
  bool operator==(const TonePattern& o) const;
};

namespace tones {
// A keypad key ("0"-"9", "*", "#", "A"-"D", either case), held until stopped.
std::optional<TonePattern> dtmf(const QString& digit);
// Ringback: US 440+480 Hz 2 s on, 4 s off; UK 400+450 Hz 0.4 on, 0.2 off, 0.4 on, 2 s off.
TonePattern ringbackUs();
TonePattern ringbackUk();
// Reorder: 480+620 Hz, 250 ms on and off, three times.
TonePattern error();
// One 440 Hz burst of 300 ms.
TonePattern callWaiting();
// 880 Hz for 150 ms every 2 s until stopped.
TonePattern reconnectionPing();
}  // namespace tones

class ToneGenerator {
 public:
  explicit ToneGenerator(TonePattern pattern, double amplitude = 0.3);
  // Fills up to `count` samples; returns how many were written (fewer only at the
  // end of a pattern played once).
  int generate(int16_t* out, int count);
  bool finished() const { return finished_; }

 private:
  TonePattern pattern_;
  double amplitude_;
  size_t segment_ = 0;
  int64_t sampleInSegment_ = 0;
  int64_t sampleTotal_ = 0;
  bool finished_ = false;
};

}  // namespace call_kit
