// The bridge's side of the call-kit channels: what each method sends, how it treats
// answers and errors, the event stream and the polling hand-shake.

#include "kestrelio_kit/kestrelio_kit.h"
#include "kestrelio_kit/sound_utils.h"
#include "loggers/log_output.h"
#include "platform/call_kit/call_kit_settings.h"
#include "scripted_call_kit.h"
#include "wait_until.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/time/virtual_clock.h"

using call_kit::MissingPluginError;
using call_kit::PlatformError;
using kqtest::ScriptedCallKit;
using ::testing::ElementsAre;

namespace {

// The members are built in the order they are declared and destroyed in reverse. The channels are
// therefore put in use after fake_ exists and released before it goes, and printed_ is alive for
// as long as the sink that appends to it.
class KitTest : public ::testing::Test {
 protected:
  KitTest() : use_(fake_), console_([this](const QString& line) { printed_.push_back(line); }) {}
  ScriptedCallKit fake_;
  kit::ScopedChannels use_;
  QStringList printed_;
  loggers::ScopedConsoleSink console_;
};

// Starts from an empty object, so an empty list gives {} and not null, which the argument checks
// tell apart. A key given twice keeps the last value.
Json obj(std::initializer_list<std::pair<const char*, Json>> items) {
  Json j = Json::object();
  for (const auto& [k, v] : items) j[k] = v;
  return j;
}

// Nothing is scripted here, so the fake answers null to each request and only the sending side is
// under test.
TEST_F(KitTest, EachRequestSendsItsMethodAndArgumentMap) {
  struct Case {
    std::function<QCoro::Task<>()> call;
    QString method;
    Json arguments;
  };
  // Each row holds a callable, not a task: a QCoro task starts running as soon as it is created,
  // so ready-made tasks would all send their requests while the table is being built. A method
  // that returns a value is wrapped in a small coroutine that drops the result. Arguments of
  // nullptr mean that the method is sent with null, not with an empty map. The playMp3 row passes
  // only a path and so pins the defaults: no device, volume 1.0, looping.
  const std::vector<Case> cases = {
      {[] { return KestrelioKit::startDTMFTone(QStringLiteral("5")); }, "startDTMFTone", obj({{"digit", "5"}})},
      {[] { return KestrelioKit::stopDTMFTone(); }, "stopDTMFTone", nullptr},
      {[] { return KestrelioKit::cleanupDTMF(); }, "cleanupDTMF", nullptr},
      {[] { return RingPlayerUtil::startRing(RingLocale::UK); }, "startRing", obj({{"locale", "RingLocale.UK"}})},
      {[] { return RingPlayerUtil::startRing(RingLocale::US); }, "startRing", obj({{"locale", "RingLocale.US"}})},
      {[] { return RingPlayerUtil::stopRing(); }, "stopRing", nullptr},
      {[] { return RingPlayerUtil::setRingAudioOutput(QStringLiteral("Desk speakers")); }, "setRingAudioOutput",
       obj({{"outputDevice", "Desk speakers"}})},
      {[] { return CallFailPlayerUtil::playErrorTone(); }, "playErrorTone", nullptr},
      {[] { return KestrelioKit::playCallWaitingTone(); }, "playCallWaitingTone", nullptr},
      {[]() -> QCoro::Task<> { co_await KestrelioKit::playMp3(QStringLiteral("/tmp/r.mp3")); }, "playMp3",
       obj({{"filePath", "/tmp/r.mp3"}, {"deviceOutput", nullptr}, {"volume", 1.0}, {"loop", true}})},
      {[] { return KestrelioKit::stopMp3(); }, "stopMp3", nullptr},
      {[] { return CallReconnectionPlayer::instance().startPing(); }, "startReconnectionPing", nullptr},
      {[] { return CallReconnectionPlayer::instance().stopPing(); }, "stopReconnectionPing", nullptr},
      {[] { return KestrelioKit::setSpeaker(QStringLiteral("u-1"), true); }, "setSpeaker",
       obj({{"id", "u-1"}, {"isEnabled", true}, {"speakerFromApp", true}})},
      {[] { return KestrelioKit::holdCall(QStringLiteral("u-2"), false); }, "holdCall",
       obj({{"id", "u-2"}, {"isOnHold", false}, {"holdFromApp", true}})},
      {[] { return KestrelioKit::endCall(obj({{"id", "u-3"}, {"endFromApp", true}})); }, "endCall",
       obj({{"id", "u-3"}, {"endFromApp", true}, {"endedFromApp", true}})},
      {[] { return KestrelioKit::prepareAudioSession(); }, "prepareAudioSession", nullptr},
  };
  for (const auto& c : cases) {
    // Without this the requests of earlier rows would still be in the list, and neither the size
    // check nor index 0 would speak of this row.
    fake_.clearCalls();
    kqtest::run(c.call());
    // Has to be an ASSERT, since the next lines read element 0.
    ASSERT_EQ(fake_.calls().size(), 1) << c.method.toStdString();
    EXPECT_EQ(fake_.calls()[0].channel, call_kit::kMethodChannelName);
    EXPECT_EQ(fake_.calls()[0].method, c.method);
    EXPECT_EQ(fake_.calls()[0].arguments, c.arguments) << c.method.toStdString();
  }
  // printed_ is not cleared between rows, so the endCall line is still there after the later
  // prepareAudioSession row. The text also shows endedFromApp being added after the keys that the
  // caller supplied.
  EXPECT_TRUE(printed_.contains(QStringLiteral(R"(CallKit: endCall {"id":"u-3","endFromApp":true,"endedFromApp":true})")));
}

// Which methods swallow a platform error (printing it) and which let it reach the caller.
TEST_F(KitTest, PlatformErrorsAreCaughtOnlyWhereTheMethodSaysSo) {
  struct Case {
    QString method;
    std::function<QCoro::Task<>()> call;
    std::optional<QString> printed;  // none: the error reaches the caller
  };
  // The expected texts come in two shapes. Most methods print only the message, "boom", while
  // stopDTMFTone and cleanupDTMF print the whole error, "PlatformError(E, boom)". Rows with
  // std::nullopt expect the error to come out of the awaited call.
  const std::vector<Case> cases = {
      {"startDTMFTone", [] { return KestrelioKit::startDTMFTone(QStringLiteral("1")); }, "Failed to start DTMF tone: boom"},
      {"stopDTMFTone", [] { return KestrelioKit::stopDTMFTone(); }, "Error stopping DTMF tone: PlatformError(E, boom)"},
      {"cleanupDTMF", [] { return KestrelioKit::cleanupDTMF(); }, "Error cleaning up DTMF: PlatformError(E, boom)"},
      {"playCallWaitingTone", [] { return KestrelioKit::playCallWaitingTone(); }, "Failed to play call waiting tone: boom"},
      {"startReconnectionPing", [] { return KestrelioKit::startReconnectionPing(); },
       "Failed to start reconnection ping: boom"},
      {"stopReconnectionPing", [] { return KestrelioKit::stopReconnectionPing(); }, "Failed to stop reconnection ping: boom"},
      {"playMp3", []() -> QCoro::Task<> { co_await KestrelioKit::playMp3(QStringLiteral("x")); }, "Failed to play MP3: boom"},
      {"verifyMicrophoneAfterWebRTC", []() -> QCoro::Task<> { co_await KestrelioKit::verifyMicrophoneAfterWebRTC(); },
       "Failed to verify microphone: boom"},
      {"getFirstPendingCallData", []() -> QCoro::Task<> { co_await KestrelioKit::getFirstPendingCallData(); },
       "KestrelioKit: getFirstPendingCallData failed – boom"},
      {"startRing", [] { return KestrelioKit::startRing(RingLocale::US); }, std::nullopt},
      {"stopRing", [] { return KestrelioKit::stopRing(); }, std::nullopt},
      {"setRingAudioOutput", [] { return KestrelioKit::setRingAudioOutput(QStringLiteral("x")); }, std::nullopt},
      {"playErrorTone", [] { return KestrelioKit::playErrorTone(); }, std::nullopt},
      {"setSpeaker", [] { return KestrelioKit::setSpeaker(QStringLiteral("u"), true); }, std::nullopt},
      {"holdCall", [] { return KestrelioKit::holdCall(QStringLiteral("u"), true); }, std::nullopt},
      {"endCall", [] { return KestrelioKit::endCall(Json::object()); }, std::nullopt},
      {"prepareAudioSession", [] { return KestrelioKit::prepareAudioSession(); }, std::nullopt},
      {"stopMp3", [] { return KestrelioKit::stopMp3(); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method.toStdString());
    // The name must be exactly the one the call sends. A method without a script answers null, so
    // a misspelt row would meet no error and fail on the missing line or the missing exception.
    fake_.fail(c.method, QStringLiteral("E"), QStringLiteral("boom"));
    printed_.clear();
    if (c.printed) {
      EXPECT_NO_THROW(kqtest::run(c.call()));
      // Looks for the line anywhere in the output, so a method may print other lines around it.
      EXPECT_TRUE(printed_.contains(*c.printed)) << printed_.join('|').toStdString();
    } else {
      EXPECT_THROW(kqtest::run(c.call()), PlatformError);
    }
  }
}

// The fake throws MissingPluginError here in place of PlatformError. startDTMFTone and playMp3
// swallow the latter, as the table above shows, but let this one through; stopDTMFTone catches
// both.
TEST_F(KitTest, OnlyAPlatformErrorIsSwallowedWhereOthersAreNotCaught) {
  fake_.missing(QStringLiteral("startDTMFTone"));
  fake_.missing(QStringLiteral("playMp3"));
  fake_.missing(QStringLiteral("stopDTMFTone"));
  EXPECT_THROW(kqtest::run(KestrelioKit::startDTMFTone(QStringLiteral("1"))), MissingPluginError);
  EXPECT_THROW(kqtest::run(KestrelioKit::playMp3(QStringLiteral("x"))), MissingPluginError);
  // "any error" is printed for stopping the tone
  EXPECT_NO_THROW(kqtest::run(KestrelioKit::stopDTMFTone()));
  // last() needs a non-empty list, so the test stops here if nothing was printed.
  ASSERT_FALSE(printed_.isEmpty());
  EXPECT_TRUE(printed_.last().startsWith(QStringLiteral("Error stopping DTMF tone: No implementation found")));
}

// Each answer() or fail() replaces the method's earlier script, so the blocks below run in
// sequence on one fake, with the changed answer as the only difference between two calls.
TEST_F(KitTest, AnswersAreShapedAsTheCallersExpect) {
  // setDTMFOutputDevice: a map is copied, anything else becomes the success map.
  fake_.answer(QStringLiteral("setDTMFOutputDevice"), obj({{"success", true}, {"isBluetooth", true}}));
  EXPECT_EQ(kqtest::run(KestrelioKit::setDTMFOutputDevice(QStringLiteral("Headset"))),
            obj({{"success", true}, {"isBluetooth", true}}));
  // A text is not a map, so the result is built on this side: success is true, deviceName is the
  // name that was asked for, and isBluetooth is false whatever the device is.
  fake_.answer(QStringLiteral("setDTMFOutputDevice"), "ok");
  EXPECT_EQ(kqtest::run(utils::DTMF::setOutputDevice(QStringLiteral("Headset"))),
            obj({{"success", true}, {"deviceName", "Headset"}, {"isBluetooth", false}}));
  EXPECT_TRUE(printed_.contains(QStringLiteral("✅ DTMF output device set successfully: Headset")));
  EXPECT_TRUE(printed_.contains(QStringLiteral("DTMF: ✅ Output device set successfully")));
  fake_.fail(QStringLiteral("setDTMFOutputDevice"), QStringLiteral("DEVICE_NOT_FOUND"), QStringLiteral("none"));
  // The wrapper reports the failure and still passes the error on: the exception reaches the
  // caller, and the line checked next was printed on the way out.
  EXPECT_THROW(kqtest::run(utils::DTMF::setOutputDevice(QStringLiteral("Gone"))), PlatformError);
  EXPECT_TRUE(printed_.last().startsWith(QStringLiteral("DTMF: ❌ Failed to set output device: ")));

  // playMp3: a text answer is returned, anything else is null.
  fake_.answer(QStringLiteral("playMp3"), "playing");
  EXPECT_EQ(kqtest::run(KestrelioKit::playMp3(QStringLiteral("a"))), std::optional<QString>(QStringLiteral("playing")));
  // A number is not turned into text: 3 gives no value, not "3".
  fake_.answer(QStringLiteral("playMp3"), 3);
  EXPECT_EQ(kqtest::run(KestrelioKit::playMp3(QStringLiteral("a"))), std::nullopt);

  // verifyMicrophoneAfterWebRTC: only a true answer is true.
  fake_.answer(QStringLiteral("verifyMicrophoneAfterWebRTC"), true);
  EXPECT_TRUE(kqtest::run(KestrelioKit::verifyMicrophoneAfterWebRTC()));
  // The text "true" must not count as the boolean, so a plug-in answering with the wrong type
  // reads as a failed check.
  fake_.answer(QStringLiteral("verifyMicrophoneAfterWebRTC"), "true");
  EXPECT_FALSE(kqtest::run(KestrelioKit::verifyMicrophoneAfterWebRTC()));

  // getFirstPendingCallData: a map or nothing.
  fake_.answer(QStringLiteral("getFirstPendingCallData"), obj({{"nameCaller", "Ann"}, {"handle", "+15550100"}}));
  EXPECT_EQ(kqtest::run(KestrelioKit::getFirstPendingCallData()),
            std::optional<Json>(obj({{"nameCaller", "Ann"}, {"handle", "+15550100"}})));
  // A null answer must give an empty optional and not an optional holding a JSON null, which a
  // caller testing for a value would take for a pending call.
  fake_.answer(QStringLiteral("getFirstPendingCallData"), nullptr);
  EXPECT_EQ(kqtest::run(KestrelioKit::getFirstPendingCallData()), std::nullopt);
}

TEST_F(KitTest, DtmfCleanupStopsTheToneBeforeReleasingThePlayer) {
  kqtest::run(utils::DTMF::cleanup());
  // ElementsAre fixes the number of requests as well as their order, so a repeated stop or an
  // extra request fails too.
  EXPECT_THAT(fake_.methodsCalled(), ElementsAre("stopDTMFTone", "cleanupDTMF"));
}

TEST_F(KitTest, PerformCallKitOperationWaits200MsOnTheClock) {
  core::time::VirtualClock clock;
  // Has to be in place before the operation starts, so that its delay is set on the virtual clock
  // and the test need not wait in real time.
  core::time::ScopedClock useClock(clock);
  bool done = false;
  // A named lambda: its captures must outlive the suspended coroutine.
  auto body = [&]() -> QCoro::Task<> {
    co_await KestrelioKit::performCallKitOperation([] { return KestrelioKit::holdCall(QStringLiteral("u"), false); });
    done = true;
  };
  // The task starts at once and runs as far as the delay. At 199 ms nothing may have been sent;
  // one more millisecond makes 200 and lets the operation run.
  auto task = body();
  clock.advance(std::chrono::milliseconds(199));
  EXPECT_TRUE(fake_.calls().isEmpty());
  clock.advance(std::chrono::milliseconds(1));
  // Polls the flag, so the test does not depend on the coroutine finishing inside advance().
  EXPECT_TRUE(kqtest::waitUntil([&] { return done; }));
  EXPECT_THAT(fake_.methodsCalled(), ElementsAre("holdCall"));
}

// ---- events

struct Received {
  // An empty optional stands for a payload that was not a map; such a payload is delivered as an
  // event, not as an error.
  QList<std::optional<kit::CallEvent>> events;
  QStringList errors;
};

// Seven items are sent and must split into four events and three errors. The good payload at the
// end shows that the stream is still running after the bad ones. Events and errors are kept in
// separate lists, so order is checked within each list but not between them.
TEST_F(KitTest, EventPayloadsBecomeCallEventsAndBadOnesDoNotEndTheStream) {
  Received got;
  // Both connections are tied to this object and end with it. It is declared after got and so
  // destroyed first, which keeps the lambdas from running on a list that is gone.
  QObject context;
  QObject::connect(&KestrelioKit::onEvent(), &kit::CallEventStream::event, &context,
                   [&](const std::optional<kit::CallEvent>& e) { got.events.push_back(e); });
  QObject::connect(&KestrelioKit::onEvent(), &kit::CallEventStream::error, &context,
                   [&](const QString& m) { got.errors.push_back(m); });
  // Taken from the settings, so the payloads match whatever prefix is in force.
  const QString prefix = call_kit::actionPrefix();

  fake_.sendPayload(obj({{"event", (prefix + ".kestrelio_kit.ACTION_CALL_ACCEPT").toStdString()},
                         {"body", obj({{"uuidv5", "u-1"}, {"answeredFromApp", false}})}}));
  fake_.sendPayload("not a map");
  // The prefix is right but no event has this action, so it becomes an error that quotes the
  // identifier.
  fake_.sendPayload(obj({{"event", (prefix + ".kestrelio_kit.ACTION_CALL_NOPE").toStdString()}, {"body", Json::object()}}));
  fake_.sendPayload(obj({{"event", "other.prefix.kestrelio_kit.ACTION_CALL_END"}}));
  // Has no "body" key at all, to cover the default for a missing body.
  fake_.sendPayload(obj({{"event", (prefix + ".kestrelio_kit.UNKNOWN").toStdString()}}));
  fake_.sendError(QStringLiteral("E"), QStringLiteral("native trouble"));
  fake_.sendAction(QStringLiteral("ACTION_CALL_TOGGLE_DMTF"), obj({{"digits", "7"}}));

  // Waits for both counts, because the items need not have arrived when the send calls return. An
  // ASSERT is needed, since the checks below index into both lists.
  ASSERT_TRUE(kqtest::waitUntil([&] { return got.events.size() == 4 && got.errors.size() == 3; }))
      << got.events.size() << " " << got.errors.join('|').toStdString();
  EXPECT_EQ(got.events[0], (kit::CallEvent{kit::Event::actionCallAccept, obj({{"uuidv5", "u-1"}, {"answeredFromApp", false}})}));
  EXPECT_EQ(got.events[1], std::nullopt);
  // "UNKNOWN" is the held action's identifier; a payload without a body gives an empty one.
  EXPECT_EQ(got.events[2], (kit::CallEvent{kit::Event::actionCallHeld, Json::object()}));
  EXPECT_EQ(got.events[3], (kit::CallEvent{kit::Event::actionCallToggleDmtf, obj({{"digits", "7"}})}));
  EXPECT_TRUE(got.errors[0].contains(QStringLiteral("ACTION_CALL_NOPE")));
  EXPECT_TRUE(got.errors[1].contains(QStringLiteral("other.prefix")));
  // The code and the message arrive joined into one string.
  EXPECT_EQ(got.errors[2], QStringLiteral("E: native trouble"));
}

// Prefix sources are tried from weakest to strongest: the environment variable replaces the
// built-in prefix, and setActionPrefix() replaces the environment variable. The checks after the
// first one are EXPECTs, so a failure does not skip the clean-up at the end.
TEST(KitEvents, IdentifiersFollowTheDeclarationOrderAndThePrefixSetting) {
  ASSERT_EQ(kit::eventActionNames().size(), 17u);
  EXPECT_EQ(kit::actionName(kit::Event::actionDidUpdateDevicePushTokenVoip), "DID_UPDATE_DEVICE_PUSH_TOKEN_VOIP");
  EXPECT_EQ(kit::actionName(kit::Event::actionCallHeld), "UNKNOWN");
  EXPECT_EQ(kit::actionName(kit::Event::actionCallToggleDmtf), "ACTION_CALL_TOGGLE_DMTF");
  EXPECT_EQ(kit::actionName(kit::Event::actionCallCustom), "ACTION_CALL_CUSTOM");
  // The cast relies on the enumerators running from 0 to kEventCount - 1 without gaps. Getting the
  // same event back also proves that no two events share an identifier.
  for (int i = 0; i < kit::kEventCount; ++i) {
    const auto e = static_cast<kit::Event>(i);
    EXPECT_EQ(kit::eventFromIdentifier(kit::identifier(e)), e);
  }
  qputenv("KQ_CALL_KIT_ACTION_PREFIX", "org.example.phone");
  EXPECT_EQ(kit::identifier(kit::Event::actionCallEnded), "org.example.phone.kestrelio_kit.ACTION_CALL_ENDED");
  call_kit::setActionPrefix(QStringLiteral("net.test"));
  EXPECT_EQ(kit::identifier(kit::Event::actionCallEnded), "net.test.kestrelio_kit.ACTION_CALL_ENDED");
  // Parsing follows the current prefix as well: an identifier built a moment ago under the old
  // prefix is no longer recognised.
  EXPECT_EQ(kit::eventFromIdentifier(QStringLiteral("org.example.phone.kestrelio_kit.ACTION_CALL_ENDED")), std::nullopt);
  // Both overrides are taken back before the final check, which then sees the default prefix. Left
  // in place, they would leak into tests that run later in the same process.
  call_kit::setActionPrefix({});
  qunsetenv("KQ_CALL_KIT_ACTION_PREFIX");
  EXPECT_EQ(kit::identifier(kit::Event::actionCallStart), "com.kestrelio.softphone.kestrelio_kit.ACTION_CALL_START");
}

// ---- polling hand-shake

TEST_F(KitTest, PollingRequestsReachTheRegisteredCallbackUntilItIsUnregistered) {
  struct Request {
    QString uuid, callId;
    std::optional<QString> interactionId;
  };
  QList<Request> requests;
  KestrelioKit::registerPollingCallback(
      [&](const QString& u, const QString& c, const std::optional<QString>& i) { requests.push_back({u, c, i}); });
  // This request travels on the polling channel, not on the method channel that carries the
  // others.
  kqtest::run(KestrelioKit::notifyPollingCallbackReady());
  ASSERT_EQ(fake_.callsOf(QStringLiteral("pollingCallbackReady")).size(), 1);
  EXPECT_EQ(fake_.callsOf(QStringLiteral("pollingCallbackReady"))[0].channel, call_kit::kPollingChannelName);

  EXPECT_TRUE(fake_.requestPolling(QStringLiteral("u-1"), QStringLiteral("c-1"), QStringLiteral("i-1")));
  EXPECT_TRUE(fake_.requestPolling(QStringLiteral("u-2"), QStringLiteral("c-2"), std::nullopt));
  // No waiting is needed: the application's handler has run to its end by the time
  // requestPolling() returns.
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[0].uuid, "u-1");
  EXPECT_EQ(requests[0].callId, "c-1");
  EXPECT_EQ(requests[0].interactionId, std::optional<QString>("i-1"));
  // The missing id travels as an explicit null and must come back as an empty optional, not as an
  // empty string.
  EXPECT_EQ(requests[1].interactionId, std::nullopt);
  EXPECT_TRUE(printed_.contains(QStringLiteral("KestrelioKit: Invoking polling callback for UUID: u-1, CallID: c-1")));

  KestrelioKit::unregisterPollingCallback();
  // requestPolling() returns false only when the channel has no handler, so this shows that
  // unregistering removes the handler itself and does not merely forget the callback.
  EXPECT_FALSE(fake_.requestPolling(QStringLiteral("u-3"), QStringLiteral("c-3"), std::nullopt));
  EXPECT_EQ(requests.size(), 2);
  EXPECT_TRUE(printed_.contains(QStringLiteral("KestrelioKit: Unregistering polling callback")));
}

TEST_F(KitTest, NotifyingReadinessNeverFails) {
  fake_.fail(QStringLiteral("pollingCallbackReady"), QStringLiteral("E"), QStringLiteral("x"));
  EXPECT_NO_THROW(kqtest::run(KestrelioKit::notifyPollingCallbackReady()));
  // The error is reported on the console and goes no further. Only the start of the line is
  // compared, which leaves the error's own wording open.
  EXPECT_TRUE(printed_.last().startsWith(QStringLiteral("KestrelioKit: Error notifying polling callback ready: ")));
}

}  // namespace
