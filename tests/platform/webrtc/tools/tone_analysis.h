#pragma once
// Tone detection for the audio tests: the amplitude of given frequencies in a block
// of samples (Goertzel), and the block's RMS.

#include <cmath>
#include <vector>

namespace kqtest {

inline double goertzelAmplitude(const std::vector<float>& samples, double frequency, double sampleRate) {
  if (samples.empty()) return 0.0;
  const double w = 2.0 * M_PI * frequency / sampleRate;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (float x : samples) {
    const double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return 2.0 * std::sqrt(std::max(power, 0.0)) / double(samples.size());
}

inline double rms(const std::vector<float>& samples) {
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  for (float x : samples) sum += double(x) * x;
  return std::sqrt(sum / double(samples.size()));
}

}  // namespace kqtest
