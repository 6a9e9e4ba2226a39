// The far end's audio is played at one delay from its start to its end, with no gap, on
// PipeWire with its PulseAudio server, the sound server of current desktops (at the
// quantum it runs at by default, and at the larger one its default configuration gives in
// a virtual machine). The playback's sink keeps in step with the call's clock by following
// the clock of its stream, which PipeWire's server makes of uneven reports: it seems to
// drift by tens of ms within a second, and a sink that follows it jumps its playback by
// that much each time: a gap, and a delay changed in steps.

#include "pipewire_server.h"
#include "tools/played_call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

struct Case {
  const char* name;
  const char* pulseProperties;  // for PipeWire's PulseAudio server
};

const Case kCases[] = {
    {"PipeWire", ""},
    // What Debian's pipewire-pulse.conf sets when it runs in a virtual machine.
    {"PipeWireInAVirtualMachine", "pulse.min.quantum = 1024/48000"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PlayedDelay : public testing::TestWithParam<Case> {};

// Ten seconds are well past the first seconds of a call, where the delay moved most often.
constexpr int kSeconds = 10;
// What the delay may vary by after its first second: the bursts' onsets are found to the
// millisecond, and a server plays in steps of a few ms.
constexpr double kBandMs = 8.0;

std::string delays(const kqtest::marked::Played& p) {
  std::ostringstream s;
  for (size_t i = 0; i < p.onsets.size(); ++i)
    s << (p.onsets[i] - p.firstSound) * 1000 / kqtest::marked::kRate << " ms: " << p.delayMs[i] << "; ";
  return s.str();
}

}  // namespace

TEST_P(PlayedDelay, TheFarEndIsPlayedAtOneDelayWithoutGaps) {
  gst_init(nullptr, nullptr);
  if (!kqtest::PipeWireServer::installed())
    GTEST_SKIP() << "PipeWire is not installed (pipewire, pipewire-pulse, wireplumber, dbus-daemon): "
                    "apt-get install pipewire pipewire-pulse wireplumber";
  kqtest::PipeWireServer pipewire(QString::fromUtf8(GetParam().pulseProperties));
  ASSERT_TRUE(pipewire.started()) << pipewire.log().toStdString();

  const kqtest::PlayedCall call = kqtest::playMarkedCall(kSeconds);
  ASSERT_TRUE(call.error.isEmpty()) << call.error.toStdString();
  const kqtest::marked::Played played = kqtest::marked::analyse(call.recording);
  float peak = 0;
  for (float x : call.recording) peak = std::max(peak, std::fabs(x));
  ASSERT_GE(played.firstSound, 0) << "nothing of the far end was played: " << call.recording.size()
                                  << " samples recorded, the loudest " << peak;
  // A burst every 500 ms of the call.
  ASSERT_GE(played.onsets.size(), size_t(2 * kSeconds - 2)) << delays(played);
  EXPECT_LE(played.spreadMs(), kBandMs) << "the delay (ms, against the first burst's) moved by "
                                        << played.spreadMs() << " ms from 1 s after the first sound on: "
                                        << delays(played);
  EXPECT_TRUE(played.silentWindows.empty())
      << played.silentWindows.size() << " silent 10 ms windows from 1 s after the first sound on, the first at "
      << (played.silentWindows.empty() ? 0 : (played.silentWindows.front() - played.firstSound) * 1000 / kqtest::marked::kRate)
      << " ms";
}

INSTANTIATE_TEST_SUITE_P(Servers, PlayedDelay, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
