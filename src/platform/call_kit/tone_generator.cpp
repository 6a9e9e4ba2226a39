/*
 * Builds tone patterns and turns them into samples. The functions in tones return plain data;
 * ToneGenerator walks that data with three counters: the current segment, the position inside it
 * and the total written so far. Each call to generate() resumes where the previous one stopped, so
 * block size does not affect the sound. The object has no locking, so callers on several threads
 * must serialise access.
 */
#include "platform/call_kit/tone_generator.h"

#include <algorithm>
#include <cmath>

namespace call_kit {

bool TonePattern::operator==(const TonePattern& o) const {
  if (loop != o.loop || segments.size() != o.segments.size()) return false;
  for (size_t i = 0; i < segments.size(); ++i)
    if (segments[i].frequencies != o.segments[i].frequencies || segments[i].durationMs != o.segments[i].durationMs)
      return false;
  return true;
}

namespace tones {

std::optional<TonePattern> dtmf(const QString& digit) {
  if (digit.size() != 1) return std::nullopt;
  static const char keys[4][4] = {{'1', '2', '3', 'A'}, {'4', '5', '6', 'B'}, {'7', '8', '9', 'C'}, {'*', '0', '#', 'D'}};
  static const double rows[4] = {697, 770, 852, 941};
  static const double cols[4] = {1209, 1336, 1477, 1633};
  // A character outside Latin-1 becomes 0 here, which matches no key. For '5' the search stops at
  // row 1, column 1 and yields 770 + 1336 Hz.
  const char c = digit.at(0).toUpper().toLatin1();
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k)
      if (keys[r][k] == c) return TonePattern{{{{rows[r], cols[k]}, -1}}, false};
  return std::nullopt;
}

TonePattern ringbackUs() { return {{{{440, 480}, 2000}, {{}, 4000}}, true}; }
TonePattern ringbackUk() { return {{{{400, 450}, 400}, {{}, 200}, {{400, 450}, 400}, {{}, 2000}}, true}; }
TonePattern error() {
  TonePattern p;
  for (int i = 0; i < 3; ++i) {
    p.segments.push_back({{480, 620}, 250});
    p.segments.push_back({{}, 250});
  }
  return p;
}
TonePattern callWaiting() { return {{{{440}, 300}}, false}; }
TonePattern reconnectionPing() { return {{{{880}, 150}, {{}, 1850}}, true}; }

}  // namespace tones

ToneGenerator::ToneGenerator(TonePattern pattern, double amplitude)
    : pattern_(std::move(pattern)), amplitude_(amplitude) {
  // A pattern with no segments, or only zero-length ones, counts as finished from the start;
  // looping over it would otherwise never produce a sample and never leave generate().
  finished_ = std::none_of(pattern_.segments.begin(), pattern_.segments.end(),
                           [](const ToneSegment& s) { return s.durationMs != 0; });
}

int ToneGenerator::generate(int16_t* out, int count) {
  // Edges ramp over 2 ms so that starts and stops do not click.
  constexpr int kRamp = kToneSampleRate / 500;
  int written = 0;
  while (written < count && !finished_) {
    const ToneSegment& seg = pattern_.segments[segment_];
    // A 150 ms segment is 150 * 48000 / 1000 = 7200 samples. A held segment gets the largest
    // 64-bit length, so its end is never reached.
    const int64_t length = seg.durationMs < 0 ? INT64_MAX : int64_t(seg.durationMs) * kToneSampleRate / 1000;
    const int64_t left = length - sampleInSegment_;
    const int n = int(std::min<int64_t>(left, count - written));
    // The amplitude is shared among the partials: two at 0.3 get 0.15 each, so their sum cannot
    // exceed 0.3.
    const double per = seg.frequencies.empty() ? 0.0 : amplitude_ / double(seg.frequencies.size());
    for (int i = 0; i < n; ++i) {
      double v = 0.0;
      if (per > 0.0) {
        // Phase from the running sample count keeps every partial continuous.
        const double t = double(sampleTotal_ + i) / kToneSampleRate;
        for (double f : seg.frequencies) v += std::sin(2.0 * M_PI * f * t);
        v *= per;
        const int64_t pos = sampleInSegment_ + i;
        const int64_t fromEnd = length == INT64_MAX ? INT64_MAX : length - 1 - pos;
        // kRamp is 96 samples, so the gain is 0 at the first sample, 0.5 at the 48th after it and
        // 1 from the 96th until the mirrored fall at the end. A held tone has only the rising
        // edge.
        const double gain = std::min({1.0, double(pos) / kRamp, double(fromEnd) / kRamp});
        v *= std::max(gain, 0.0);
      }
      out[written + i] = int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    }
    written += n;
    sampleInSegment_ += n;
    sampleTotal_ += n;
    // A zero-length segment arrives here with n = 0 and is skipped without output.
    if (sampleInSegment_ >= length) {
      sampleInSegment_ = 0;
      ++segment_;
      if (segment_ >= pattern_.segments.size()) {
        if (pattern_.loop)
          segment_ = 0;
        else
          finished_ = true;
      }
    }
  }
  return written;
}

}  // namespace call_kit
