#pragma once
// What a test heard, and waiting for the expected sound: audio takes a moment to
// start, stop or change after a negotiation, so the check polls a few windows.

#include "peer_process.h"
#include "tools/tone_analysis.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <functional>
#include <map>
#include <string>

namespace kqtest {

struct Heard {
  // -1: no answer at all (a dead peer, a time-out); else the samples analysed.
  long samples = -1;
  long expected = 0;  // the samples the window should have held
  double rms = 0;
  std::map<int, double> amplitudes;  // by frequency in Hz
  bool answered() const { return samples >= 0; }
  // Most of the window was audio: a quiet result then means quiet, not absent.
  bool full() const { return samples > 0 && samples * 2 >= expected; }
  std::string describe() const {
    if (!answered()) return "no answer";
    std::string s = std::to_string(samples) + "/" + std::to_string(expected) + " samples, rms=" + std::to_string(rms);
    for (auto [f, a] : amplitudes) s += " " + std::to_string(f) + "Hz=" + std::to_string(a);
    return s;
  }
};

inline Heard analyse(const std::vector<float>& samples, int windowMs) {
  Heard h;
  h.samples = long(samples.size());
  h.expected = long(windowMs) * 48;
  h.rms = rms(samples);
  for (int f : {440, 660, 880, 1000}) h.amplitudes[f] = goertzelAmplitude(samples, f, 48000.0);
  return h;
}

// A tone is there when its frequency clearly stands out from the other candidates.
inline bool isTone(const Heard& h, int frequency) {
  if (!h.full()) return false;
  const double mine = h.amplitudes.count(frequency) ? h.amplitudes.at(frequency) : 0.0;
  double others = 0;
  for (auto [f, a] : h.amplitudes)
    if (f != frequency) others = std::max(others, a);
  return mine > 0.03 && mine > 4 * others;
}
// Silence is audio that arrived and is quiet; no audio, no answer or a short window is
// not silence.
inline bool isSilence(const Heard& h) { return h.full() && h.rms < 0.003; }
// A direction that may not carry audio (hold) may send silence or nothing at all;
// the listener must still have answered.
inline bool isQuietOrNothing(const Heard& h) { return h.answered() && (h.samples == 0 || h.rms < 0.003); }

// What a peer process plays during `ms`; a missing reply stays "no answer".
inline Heard measure(PeerProcess& p, int ms = 300) {
  Json r = p.request({{"op", "measure"}, {"ms", ms}});
  Heard h;
  if (!r.contains("samples")) return h;
  h.samples = r.value("samples", 0L);
  h.expected = long(ms) * 48;
  h.rms = r.value("rms", 0.0);
  if (r.contains("amplitudes"))
    for (auto& [k, v] : r["amplitudes"].items()) h.amplitudes[std::stoi(k)] = v.get<double>();
  return h;
}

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

// Once `expected` holds, it must go on holding in every 100 ms window for `spanMs`:
// a mute or a hold is judged over its whole span, not by its first quiet window.
inline ::testing::AssertionResult hearThroughout(const std::string& who, const std::function<Heard(int)>& listen,
                                                 const std::function<bool(const Heard&)>& expected,
                                                 const std::string& what, int spanMs = 2000) {
  ::testing::AssertionResult first = waitToHear(who, [&] { return listen(300); }, expected, what);
  if (!first) return first;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < spanMs) {
    const qint64 at = t.elapsed();
    const Heard w = listen(100);
    if (!expected(w))
      return ::testing::AssertionFailure() << who << " heard " << what << ", then at +" << at << " ms "
                                           << w.describe();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kqtest
