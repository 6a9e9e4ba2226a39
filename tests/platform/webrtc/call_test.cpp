// Two engines in separate processes on the two ends of a call, negotiating through
// SDP text as the call sessions do, with tones as microphones: what each side hears
// shows what the engine really sends.

#include "peer_process.h"
#include "tone_checks.h"
#include "platform/webrtc/sdp_text.h"

#include <gtest/gtest.h>


using kqtest::PeerProcess;
using webrtc::Direction;

namespace {

using kqtest::Heard;

Heard measure(PeerProcess& p, int ms = 300) {
  Json r = p.request({{"op", "measure"}, {"ms", ms}});
  Heard h;
  h.rms = r.value("rms", 0.0);
  if (r.contains("amplitudes"))
    for (auto& [k, v] : r["amplitudes"].items()) h.amplitudes[std::stoi(k)] = v.get<double>();
  return h;
}

::testing::AssertionResult hearsTone(PeerProcess& p, int f) {
  return kqtest::waitToHear(
      p.name().toStdString(), [&] { return measure(p); }, [f](const Heard& h) { return kqtest::isTone(h, f); },
      std::to_string(f) + " Hz");
}
::testing::AssertionResult hearsSilence(PeerProcess& p) {
  return kqtest::waitToHear(p.name().toStdString(), [&] { return measure(p); }, kqtest::isSilence, "silence");
}

QStringList peerArgs(const char* device) {
  return {QStringLiteral("--device"), QString::fromLatin1(device), QStringLiteral("--local-address"),
          QStringLiteral("127.0.0.1")};
}

bool connected(const Json& e) {
  return e.value("event", "") == "ice" && (e.value("state", "") == "connected" || e.value("state", "") == "completed");
}

class CallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a.started()) << "peer a did not start: " << a.stderrText().toStdString();
    ASSERT_TRUE(b.started()) << "peer b did not start: " << b.stderrText().toStdString();
  }

  // offerer -> answerer, with the offer's text rewritten on the way as a session's
  // hold does after setting it locally.
  void negotiate(PeerProcess& offerer, PeerProcess& answerer, std::optional<Direction> rewrite = std::nullopt,
                 bool iceRestart = false) {
    Json offer = offerer.request({{"op", "offer"}, {"iceRestart", iceRestart}});
    ASSERT_TRUE(offer.contains("sdp")) << offer.dump();
    QString text = core::qstr(offer["sdp"]);
    if (rewrite) text = webrtc::sdp::withAudioDirection(text, *rewrite);
    Json answer = answerer.request({{"op", "answer"}, {"sdp", text.toStdString()}});
    ASSERT_TRUE(answer.contains("sdp")) << answer.dump();
    Json accepted = offerer.request({{"op", "accept"}, {"sdp", answer["sdp"]}});
    ASSERT_TRUE(accepted.value("ok", false)) << accepted.dump();
  }

  void call() {
    ASSERT_NO_FATAL_FAILURE(negotiate(a, b));
    ASSERT_TRUE(a.waitForEvent(connected, 10000)) << a.stderrText().toStdString();
    ASSERT_TRUE(b.waitForEvent(connected, 10000)) << b.stderrText().toStdString();
  }

  PeerProcess a{QStringLiteral("a"), peerArgs("tone:440")};
  PeerProcess b{QStringLiteral("b"), peerArgs("tone:660")};
};

TEST_F(CallTest, EachSideHearsTheOthersToneAndTheFirstAudioIsReported) {
  ASSERT_NO_FATAL_FAILURE(call());
  EXPECT_TRUE(a.waitForEvent([](const Json& e) { return e.value("event", "") == "audio"; }, 5000));
  EXPECT_TRUE(hearsTone(a, 660));
  EXPECT_TRUE(hearsTone(b, 440));
  Json state = a.request({{"op", "state"}});
  EXPECT_EQ(state.value("signaling", ""), "stable");
  EXPECT_EQ(state.value("direction", ""), "sendrecv");
}

TEST_F(CallTest, MutingSendsSilenceAndReplacingTheMicrophoneNeedsNoNegotiation) {
  ASSERT_NO_FATAL_FAILURE(call());
  ASSERT_TRUE(hearsTone(b, 440));
  a.request({{"op", "mute"}});
  EXPECT_TRUE(hearsSilence(b));
  EXPECT_TRUE(hearsTone(a, 660)) << "muting one side must leave the other direction alone";
  a.request({{"op", "unmute"}});
  EXPECT_TRUE(hearsTone(b, 440));

  Json replaced = a.request({{"op", "replace"}, {"device", "tone:880"}});
  ASSERT_TRUE(replaced.value("ok", false)) << replaced.dump();
  EXPECT_TRUE(hearsTone(b, 880));
  EXPECT_TRUE(hearsTone(a, 660));

  // A replaced track keeps the mute state it was given, not the old one's.
  a.request({{"op", "mute"}});
  EXPECT_TRUE(hearsSilence(b));
}

struct HoldCase {
  const char* name;
  bool farEndHolds;     // b (the answerer of the first call) puts the call on hold
  bool byTransceiver;   // direction set on the engine instead of rewritten in the offer
  Direction hold;       // what the holder offers
};

class HoldTest : public CallTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldTest, OnlyTheAllowedDirectionCarriesAudioAndResumingRestoresBoth) {
  const HoldCase c = GetParam();
  ASSERT_NO_FATAL_FAILURE(call());
  PeerProcess& holder = c.farEndHolds ? b : a;
  PeerProcess& holdee = c.farEndHolds ? a : b;
  const int holderTone = c.farEndHolds ? 660 : 440;
  const int holdeeTone = c.farEndHolds ? 440 : 660;

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (c.byTransceiver) {
      holder.request({{"op", "direction"}, {"value", webrtc::toText(c.hold).toStdString()}});
      ASSERT_NO_FATAL_FAILURE(negotiate(holder, holdee));
    } else {
      ASSERT_NO_FATAL_FAILURE(negotiate(holder, holdee, c.hold));
    }
    // The side that may not send sends nothing.
    EXPECT_TRUE(hearsSilence(holder));
    if (webrtc::sends(c.hold))
      EXPECT_TRUE(hearsTone(holdee, holderTone));
    else
      EXPECT_TRUE(hearsSilence(holdee));

    if (c.byTransceiver) holder.request({{"op", "direction"}, {"value", "sendrecv"}});
    ASSERT_NO_FATAL_FAILURE(negotiate(holder, holdee));
    EXPECT_TRUE(hearsTone(holder, holdeeTone));
    EXPECT_TRUE(hearsTone(holdee, holderTone));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Directions, HoldTest,
    ::testing::Values(HoldCase{"LocalHoldRewritten", false, false, Direction::SendOnly},
                      HoldCase{"FarEndHoldRewritten", true, false, Direction::SendOnly},
                      HoldCase{"LocalHoldByTransceiver", false, true, Direction::SendOnly},
                      HoldCase{"FarEndInactive", true, false, Direction::Inactive},
                      HoldCase{"LocalInactiveByTransceiver", false, true, Direction::Inactive}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
