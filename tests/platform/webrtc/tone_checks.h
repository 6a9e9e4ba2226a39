#pragma once
// What a test heard, and waiting for the expected sound: audio takes a moment to
// start, stop or change after a negotiation, so the check polls a few windows.

#include "tools/tone_analysis.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <functional>
#include <map>
#include <string>

namespace kqtest {

struct Heard {
  double rms = 0;
  std::map<int, double> amplitudes;  // by frequency in Hz
  std::string describe() const {
    std::string s = "rms=" + std::to_string(rms);
    for (auto [f, a] : amplitudes) s += " " + std::to_string(f) + "Hz=" + std::to_string(a);
    return s;
  }
};

inline Heard analyse(const std::vector<float>& samples) {
  Heard h;
  h.rms = rms(samples);
  for (int f : {440, 660, 880, 1000}) h.amplitudes[f] = goertzelAmplitude(samples, f, 48000.0);
  return h;
}

// A tone is there when its frequency clearly stands out from the other candidates.
inline bool isTone(const Heard& h, int frequency) {
  const double mine = h.amplitudes.count(frequency) ? h.amplitudes.at(frequency) : 0.0;
  double others = 0;
  for (auto [f, a] : h.amplitudes)
    if (f != frequency) others = std::max(others, a);
  return mine > 0.03 && mine > 4 * others;
}
inline bool isSilence(const Heard& h) { return h.rms < 0.003; }

inline ::testing::AssertionResult waitToHear(const std::string& who, const std::function<Heard()>& listen,
                                             const std::function<bool(const Heard&)>& expected,
                                             const std::string& what, int timeoutMs = 6000) {
  QElapsedTimer t;
  t.start();
  Heard last;
  while (t.elapsed() < timeoutMs) {
    last = listen();
    if (expected(last)) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << who << " should hear " << what << ", heard " << last.describe();
}

}  // namespace kqtest
