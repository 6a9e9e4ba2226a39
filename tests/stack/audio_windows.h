#pragma once
// The every-window rule of the call audio checks: a call's audio (a tone, a mute, a hold,
// a chosen device) is judged in each 100 ms of its span, not by one good listen.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kqtest {

constexpr int kCallRate = 48000;
constexpr int kWindow = kCallRate / 10;  // 100 ms

// Every window of 100 ms of `s` (which should last `seconds`): `present` holds. On
// failure, the windows that failed, as `say` describes them.
inline ::testing::AssertionResult everyWindow(const std::vector<float>& s, double seconds,
                                              const std::function<bool(const std::vector<float>&)>& present,
                                              const std::function<std::string(const std::vector<float>&)>& say) {
  const auto expected = size_t(seconds * kCallRate);
  if (s.size() + kCallRate / 2 < expected)
    return ::testing::AssertionFailure() << "recorded " << s.size() / double(kCallRate) << " s of "
                                         << expected / double(kCallRate) << " s";
  int bad = 0;
  std::string first;
  for (size_t i = 0; i + kWindow <= s.size(); i += kWindow) {
    const std::vector<float> w(s.begin() + long(i), s.begin() + long(i + kWindow));
    if (present(w)) continue;
    if (bad++ < 8) first += "\n  at " + std::to_string(double(i) / kCallRate) + " s: " + say(w);
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " of " << s.size() / kWindow << " windows of 100 ms lacked it"
                                       << first;
}

}  // namespace kqtest
