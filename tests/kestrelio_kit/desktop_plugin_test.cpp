// The desktop plug-in's call state, events, pending calls and polling requests,
// through the bridge (no sound is played here), and the tone patterns it plays.

#include "kestrelio_kit/kestrelio_kit.h"
#include "platform/call_kit/call_kit_settings.h"
#include "platform/call_kit/desktop_call_kit_plugin.h"
#include "platform/call_kit/tone_generator.h"
#include "wait_until.h"
#include "webrtc/tools/tone_analysis.h"

#include <gtest/gtest.h>

using call_kit::DesktopCallKitPlugin;
using call_kit::MissingPluginError;

namespace {

// Puts a real plug-in behind the static KestrelioKit calls and collects the events that come back.
// Member order matters: use_ is built from plugin_, so plugin_ must be declared first, and it is
// then also destroyed after use_.
class PluginTest : public ::testing::Test {
 protected:
  PluginTest() : use_(plugin_) {
    // The event stream is reached through a static function and is not owned by the fixture.
    // Passing context_ ties the connection to this object, so it ends with the test and the lambda
    // is not called for a fixture that is gone.
    QObject::connect(&KestrelioKit::onEvent(), &kit::CallEventStream::event, &context_,
                     [this](const std::optional<kit::CallEvent>& e) {
                       // Empty events are skipped, so the sizes the tests wait for count real call
                       // events only.
                       if (e) events_.push_back(*e);
                     });
  }
  DesktopCallKitPlugin plugin_;
  kit::ScopedChannels use_;
  QObject context_;
  QList<kit::CallEvent> events_;
};

TEST_F(PluginTest, SpeakerHoldAndEndAreKeptPerCallAndEchoTheFromAppFlags) {
  kqtest::run(KestrelioKit::setSpeaker(QStringLiteral("u-1"), true));
  kqtest::run(KestrelioKit::holdCall(QStringLiteral("u-2"), true));
  kqtest::run(KestrelioKit::holdCall(QStringLiteral("u-1"), false));
  // The requests finishing does not prove that their events have been delivered, so the test waits
  // for all three before it indexes the list.
  ASSERT_TRUE(kqtest::waitUntil([&] { return events_.size() == 3; }));
  EXPECT_EQ(events_[0], (kit::CallEvent{kit::Event::actionCallToggleSpeaker,
                                        Json{{"id", "u-1"}, {"uuidv5", "u-1"}, {"isEnabled", true}, {"speakerFromApp", true}}}));
  EXPECT_EQ(events_[1], (kit::CallEvent{kit::Event::actionCallToggleHold,
                                        Json{{"id", "u-2"}, {"uuidv5", "u-2"}, {"isOnHold", true}, {"holdFromApp", true}}}));
  // callState gives nothing for an unknown call; the ASSERT stops the test before the lines below
  // dereference it.
  ASSERT_TRUE(plugin_.callState(QStringLiteral("u-1")));
  // Each request changes one field of one call. Taking u-1 off hold leaves its speaker on, and
  // u-2, which never had a speaker request, reports it off.
  EXPECT_TRUE(plugin_.callState(QStringLiteral("u-1"))->speaker);
  EXPECT_FALSE(plugin_.callState(QStringLiteral("u-1"))->onHold);
  EXPECT_TRUE(plugin_.callState(QStringLiteral("u-2"))->onHold);
  EXPECT_FALSE(plugin_.callState(QStringLiteral("u-2"))->speaker);

  Json end = Json::object();
  end["id"] = "u-2";
  kqtest::run(KestrelioKit::endCall(end));
  ASSERT_TRUE(kqtest::waitUntil([&] { return events_.size() == 4; }));
  EXPECT_EQ(events_[3].event, kit::Event::actionCallEnded);
  // The request carried only the id. The plug-in adds uuidv5 with the same value and the
  // endedFromApp flag.
  EXPECT_EQ(events_[3].body, (Json{{"id", "u-2"}, {"endedFromApp", true}, {"uuidv5", "u-2"}}));
  // Ending a call removes its state altogether, so a later lookup finds nothing instead of a
  // cleared entry.
  EXPECT_FALSE(plugin_.callState(QStringLiteral("u-2")));

  // A request without a call id is refused and changes nothing.
  EXPECT_THROW(kqtest::run(KestrelioKit::channels().methods().invokeMethod(QStringLiteral("setSpeaker"),
                                                                            Json{{"isEnabled", true}})),
               call_kit::PlatformError);
}

TEST_F(PluginTest, UserActionsRaisedNativelyArriveAsCallEvents) {
  // The action is given by its text name and arrives as the matching enumeration value. The body
  // passes through as it is: no id and no from-app flag are added, unlike the events caused by
  // requests.
  plugin_.raiseAction(QStringLiteral("ACTION_CALL_ACCEPT"), Json{{"uuidv5", "u-9"}});
  plugin_.raiseAction(QStringLiteral("ACTION_CALL_TOGGLE_MUTE"), Json{{"uuidv5", "u-9"}, {"isMuted", true}});
  ASSERT_TRUE(kqtest::waitUntil([&] { return events_.size() == 2; }));
  EXPECT_EQ(events_[0], (kit::CallEvent{kit::Event::actionCallAccept, Json{{"uuidv5", "u-9"}}}));
  EXPECT_EQ(events_[1].event, kit::Event::actionCallToggleMute);
}

TEST_F(PluginTest, PendingCallDataOnlyWhenTheNativeSideHasSome) {
  EXPECT_EQ(kqtest::run(KestrelioKit::getFirstPendingCallData()), std::nullopt);
  // Two calls are added so that the order shows: the one added first is returned first.
  plugin_.addPendingCall(Json{{"id", "u-5"}, {"nameCaller", "Ann"}, {"handle", "+15550100"}});
  plugin_.addPendingCall(Json{{"id", "u-6"}, {"nameCaller", "Bo"}, {"handle", "+15550101"}});
  EXPECT_EQ(kqtest::run(KestrelioKit::getFirstPendingCallData()),
            std::optional<Json>(Json{{"id", "u-5"}, {"nameCaller", "Ann"}, {"handle", "+15550100"}}));
  // Ending a pending call withdraws it.
  kqtest::run(KestrelioKit::endCall(Json{{"id", "u-5"}}));
  const auto next = kqtest::run(KestrelioKit::getFirstPendingCallData());
  ASSERT_TRUE(next);
  EXPECT_EQ(next->value("id", ""), "u-6") << next->dump();
}

TEST_F(PluginTest, PollingRequestsReachTheApplicationOnlyWhileItListens) {
  QStringList seen;
  // With no callback registered the request is answered with false; it neither throws nor waits
  // for a listener.
  EXPECT_FALSE(kqtest::run(plugin_.requestCallConnectorPolling(QStringLiteral("u-1"), QStringLiteral("c-1"), std::nullopt)));
  // The optional last argument is shown as "-" when it is absent, so the joined text always has
  // three parts.
  KestrelioKit::registerPollingCallback([&](const QString& uuid, const QString& callId, const std::optional<QString>& i) {
    seen.push_back(uuid + "/" + callId + "/" + i.value_or(QStringLiteral("-")));
  });
  // Registering sets the callback on the application side; this call tells the plug-in that it is
  // there. The request after it succeeds with both steps done.
  kqtest::run(KestrelioKit::notifyPollingCallbackReady());
  EXPECT_TRUE(plugin_.pollingCallbackReady());
  EXPECT_TRUE(kqtest::run(plugin_.requestCallConnectorPolling(QStringLiteral("u-1"), QStringLiteral("c-1"), QStringLiteral("i-1"))));
  KestrelioKit::unregisterPollingCallback();
  EXPECT_FALSE(kqtest::run(plugin_.requestCallConnectorPolling(QStringLiteral("u-2"), QStringLiteral("c-2"), std::nullopt)));
  // One entry only: the requests made before registering and after unregistering are not stored
  // and delivered later.
  EXPECT_EQ(seen, QStringList{QStringLiteral("u-1/c-1/i-1")});
}

TEST_F(PluginTest, UnknownMethodsAreMissingAndAudioSessionQuestionsAreAnswered) {
  // The raw channel is used because the wrapper offers no such method. An unknown method gives
  // MissingPluginError, while a known one with unusable arguments, such as startRing below, gives
  // PlatformError.
  EXPECT_THROW(kqtest::run(KestrelioKit::channels().methods().invokeMethod(QStringLiteral("launchRockets"), nullptr)),
               MissingPluginError);
  EXPECT_NO_THROW(kqtest::run(KestrelioKit::prepareAudioSession()));
  EXPECT_THROW(kqtest::run(KestrelioKit::channels().methods().invokeMethod(QStringLiteral("startRing"),
                                                                            Json{{"locale", "RingLocale.FR"}})),
               call_kit::PlatformError);
}

// ---- tone patterns, as generated samples

std::vector<float> generate(call_kit::TonePattern p, int ms) {
  call_kit::ToneGenerator g(std::move(p));
  // The multiplication comes before the division, so a length below one second is not cut to zero.
  std::vector<int16_t> raw(size_t(call_kit::kToneSampleRate) * ms / 1000);
  // The generator returns how many samples it produced, which is less than asked once a pattern
  // has ended. Shrinking the buffer to that count lets the tests read a pattern's duration from
  // the size.
  raw.resize(size_t(g.generate(raw.data(), int(raw.size()))));
  std::vector<float> out;
  // Scales 16-bit samples to about -1 to 1, so the amplitude limits in the tests are fractions of
  // full scale.
  for (auto v : raw) out.push_back(float(v) / 32767.0f);
  return out;
}

// Measures how strong frequency f is between two times. The window is not checked against the
// length of s, so callers first assert that enough samples were generated.
double at(const std::vector<float>& s, int fromMs, int toMs, double f) {
  const size_t a = size_t(call_kit::kToneSampleRate) * fromMs / 1000, b = size_t(call_kit::kToneSampleRate) * toMs / 1000;
  return kqtest::goertzelAmplitude(std::vector<float>(s.begin() + long(a), s.begin() + long(b)), f, call_kit::kToneSampleRate);
}

TEST(TonePatterns, KeypadKeysHaveTheirRowAndColumnFrequencies) {
  // The keys are listed row by row, four to a row, so i / 4 picks the row and i % 4 the column.
  // For i = 6 the key is 6, with row 1 at 770 Hz and column 2 at 1477 Hz.
  const char* keys = "123A456B789C*0#D";
  const double rows[] = {697, 770, 852, 941}, cols[] = {1209, 1336, 1477, 1633};
  for (int i = 0; i < 16; ++i) {
    const auto p = call_kit::tones::dtmf(QString(QChar(keys[i])));
    ASSERT_TRUE(p) << keys[i];
    const auto s = generate(*p, 200);
    ASSERT_EQ(s.size(), size_t(call_kit::kToneSampleRate) / 5) << "held until stopped";
    // The window leaves out the first 20 ms, so the start of the tone does not affect the
    // measurement.
    EXPECT_GT(at(s, 20, 200, rows[i / 4]), 0.1) << keys[i];
    EXPECT_GT(at(s, 20, 200, cols[i % 4]), 0.1) << keys[i];
    // The next row and column must be silent, which catches a tone made with the wrong pair. The
    // remainder wraps the last one round to the first: row 3 is checked against row 0.
    EXPECT_LT(at(s, 20, 200, rows[(i / 4 + 1) % 4]), 0.01) << keys[i];
    EXPECT_LT(at(s, 20, 200, cols[(i % 4 + 1) % 4]), 0.01) << keys[i];
  }
  // Small letters are accepted for A to D. Empty text, letters beyond D, two keys at once and the
  // plus sign give no pattern.
  EXPECT_TRUE(call_kit::tones::dtmf(QStringLiteral("d")));
  for (const char* bad : {"", "E", "55", "+"}) EXPECT_FALSE(call_kit::tones::dtmf(QString::fromLatin1(bad))) << bad;
}

TEST(TonePatterns, OnceOnlyPatternsEndAndLoopsRepeat) {
  // Five seconds are requested, but the patterns stop by themselves after 1.5 and 0.3 seconds.
  EXPECT_EQ(generate(call_kit::tones::error(), 5000).size(), size_t(call_kit::kToneSampleRate) * 3 / 2);
  EXPECT_EQ(generate(call_kit::tones::callWaiting(), 5000).size(), size_t(call_kit::kToneSampleRate) * 3 / 10);
  // One cycle lasts 0.4 + 0.2 + 0.4 + 2.0 = 3.0 seconds, so six seconds hold two cycles and show
  // the repeat.
  const auto uk = generate(call_kit::tones::ringbackUk(), 6000);
  ASSERT_EQ(uk.size(), size_t(call_kit::kToneSampleRate) * 6);
  // 0.4 on, 0.2 off, 0.4 on, 2.0 off, then again from 3.0 s.
  EXPECT_GT(at(uk, 50, 350, 400), 0.1);
  EXPECT_LT(at(uk, 450, 550, 400), 0.001);
  EXPECT_GT(at(uk, 650, 950, 450), 0.1);
  EXPECT_LT(at(uk, 1050, 2950, 400), 0.001);
  EXPECT_GT(at(uk, 3050, 3350, 400), 0.1);
}

}  // namespace
