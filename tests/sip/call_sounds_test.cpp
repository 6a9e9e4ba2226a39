// The sounds and the ringing of calls on the virtual clock, against the
// scripted plug-in: ringback and error-tone rules, the ring locale, the desktop
// announcement of an incoming call (players, fallback, call waiting, window),
// the offline-call rules, and what every start of the call manager brings.

#include "call_manager_fixture.h"
#include "kestrelio_kit/kestrelio_kit.h"
#include "platform/media_player/kq_media_player.h"
#include "platform/call_kit/call_kit_channels.h"
#include "scripted_call_kit.h"
#include "sip/call_sounds.h"

#include <QCoreApplication>

namespace {

using namespace std::chrono_literals;
using sip::CallStateEnum;

// Builds the state handed to callStateChanged. A negative code, the default, leaves the cause
// empty, so st(ENDED) has no cause while st(FAILED, 486) carries an ErrorCause with code 486 and
// two empty texts.
sip::CallManagerState st(CallStateEnum s, int code = -1) {
  sip::CallManagerState out{s, std::nullopt};
  if (code >= 0) out.cause = sip::ErrorCause{code, "", ""};
  return out;
}

// The plug-in methods of the listed names the application called, in order.
QStringList called(const kqtest::ScriptedCallKit& kit, const QStringList& names) {
  // Order and repeats are kept and other methods are left out, so comparing the result with a list
  // checks both how often and in which sequence the named methods were called.
  QStringList out;
  for (const auto& m : kit.methodsCalled())
    if (names.contains(m)) out << m;
  return out;
}

std::unique_ptr<media::MediaPlayer> silentPlayer() {
  return KqMediaPlayer::createMediaPlayer(media::MediaPlayerOptions{QStringLiteral("null"), {}, {}});
}

// Holds one of each object under test beside the call manager of the base fixture. Most tests
// report states to them by hand through callStateChanged, so a step reaches just the object named;
// only the last test lets the call manager deliver them.
class CallSoundsTest : public kqtest::CallManagerFixture {
 protected:
  // The base set-up has to run first, because the call manager passed to inbound below is read
  // from it.
  void SetUp() override {
    CallManagerFixture::SetUp();
    inbound.setCallManager(cm.get());
    inbound.setPreferences(&prefs);
    inbound.setWindow(&window);
    inbound.setLifecycle(&lifecycle);
    // Each player made is counted, which lets a test tell one announcement from two, or from none,
    // without looking at the players themselves.
    inbound.playerFactory = [this] {
      ++playersMade;
      return silentPlayer();
    };
  }
  // Lets queued work finish before a test looks at the plug-in. Qt events and clock tasks can each
  // queue more of the other kind, hence the alternation and the three rounds instead of one.
  void pump() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      clock.flush();
    }
  }

  kqtest::ScriptedCallKit kit;
  // Declared after kit because it is built from it; members are destroyed in reverse order, so kit
  // is still there when the channels are given up.
  kit::ScopedChannels use{kit};
  sip::CallSoundEffectManager sounds;
  sip::DesktopInboundCallManager inbound;
  sip::ManualAudioSettingsPreference prefs;
  sip::ManualMainWindow window;
  sip::ManualAppLifecycle lifecycle;
  int playersMade = 0;
};

// Each case plays a short list of states to a sound manager and compares the resulting plug-in
// calls. Both an incoming and an outgoing call exist in every case, and each step picks one of
// them.
TEST_F(CallSoundsTest, RingbackAndErrorToneRules) {
  startRegistered();
  // One reported state. A code of -1 means no cause, and confirmed is written to the call just
  // before the report, since an ENDED is judged by whether the call was connected.
  struct Step {
    bool inbound;
    CallStateEnum state;
    int code;
    int afterMs;          // clock moves this much before the step
    bool confirmed = false;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    QStringList expected;
  };
  // The 4 s limit is tested at its edge: a second 180 after 3999 ms is swallowed, one after
  // exactly 4000 ms starts the ringback again. ACCEPTED and CONFIRMED each send their own
  // stopRing, which is why the answered case expects two.
  const std::vector<Case> cases = {
      {"two 180s within 4 s start ringback once",
       {{false, CallStateEnum::PROGRESS, 180, 0}, {false, CallStateEnum::PROGRESS, 180, 3999}},
       {"startRing"}},
      {"a 180 4 s after the last starts it again",
       {{false, CallStateEnum::PROGRESS, 180, 0}, {false, CallStateEnum::PROGRESS, 180, 4000}},
       {"startRing", "startRing"}},
      {"183 stops ringback",
       {{false, CallStateEnum::PROGRESS, 180, 0}, {false, CallStateEnum::PROGRESS, 183, 100}},
       {"startRing", "stopRing"}},
      {"the answer stops ringback",
       {{false, CallStateEnum::PROGRESS, 180, 0}, {false, CallStateEnum::ACCEPTED, 200, 100},
        {false, CallStateEnum::CONFIRMED, -1, 10}},
       {"startRing", "stopRing", "stopRing"}},
      {"an outgoing failure stops ringback and plays no error tone",
       {{false, CallStateEnum::PROGRESS, 180, 0}, {false, CallStateEnum::FAILED, 486, 100}},
       {"startRing", "stopRing"}},
      {"an outgoing call that ends after being connected plays no error tone",
       {{false, CallStateEnum::ENDED, -1, 0, true}},
       {"stopRing"}},
      {"an incoming failure reported twice plays the error tone once",
       {{true, CallStateEnum::FAILED, 487, 0}, {true, CallStateEnum::FAILED, 487, 5000}},
       {"playErrorTone"}},
      {"an incoming call that ends unconnected plays nothing",
       {{true, CallStateEnum::ENDED, -1, 0}},
       {}},
      {"an incoming call that ends after being connected plays it",
       {{true, CallStateEnum::ENDED, -1, 0, true}},
       {"playErrorTone"}},
      {"an incoming 180 starts no ringback", {{true, CallStateEnum::PROGRESS, 180, 0}}, {}},
  };
  // Keeps call ids and numbers distinct across cases. With n at 3 the incoming id is rules-in-3
  // and the outgoing number 2125550103, the count being padded to two digits.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new manager per case, as the time of the last ringback and the calls already given an
    // error tone would otherwise carry over and silence a later case.
    sip::CallSoundEffectManager fresh;
    // Cleared after the previous case has wound down and before this one makes its calls, so
    // nothing left from earlier is counted.
    kit.clearCalls();
    const auto in = incoming(QStringLiteral("rules-in-%1").arg(n));
    const auto out = outgoing(QStringLiteral("21255501%1").arg(n, 2, 10, QChar('0')));
    ++n;
    ASSERT_TRUE(in && out);
    for (const auto& s : c.steps) {
      clock.advance(std::chrono::milliseconds(s.afterMs));
      auto& call = s.inbound ? *in : *out;
      // Must be set before the report: the same ENDED on an incoming call plays the tone with true
      // and nothing with false.
      call.isConfirmed = s.confirmed;
      fresh.callStateChanged(call, st(s.state, s.code));
    }
    pump();
    EXPECT_EQ(called(kit, {"startRing", "stopRing", "playErrorTone"}), c.expected);
    // Ends both calls and leaves them a second of virtual time to finish, so the next case starts
    // without them.
    cm->terminateCalls();
    clock.advance(1000ms);
  }
}

// The tone plays for a at 0 ms, is dropped for b at 1000 ms and plays for b at 4000 ms. The last
// report comes only 3000 ms after the dropped one, so the limit counts from the last tone played,
// and a dropped tone does not use up the call's single one.
TEST_F(CallSoundsTest, ErrorToneIsDebouncedAcrossCallsButNotLostForTheSecond) {
  startRegistered();
  const auto a = incoming("deb-a");
  const auto b = incoming("deb-b");
  sounds.callStateChanged(*a, st(CallStateEnum::FAILED, 486));
  clock.advance(1000ms);
  sounds.callStateChanged(*b, st(CallStateEnum::FAILED, 486));  // within 4 s: dropped, b stays unmarked
  clock.advance(3000ms);
  // Without this the ENDED below would be that of an unconnected incoming call, which plays
  // nothing.
  b->isConfirmed = true;
  sounds.callStateChanged(*b, st(CallStateEnum::ENDED));
  pump();
  EXPECT_EQ(called(kit, {"playErrorTone"}), (QStringList{"playErrorTone", "playErrorTone"}));
}

TEST_F(CallSoundsTest, RingLocaleFromTheStoredUserElseTheSystem) {
  struct Case {
    std::optional<QString> stored;
    QString system;
    const char* expected;
  };
  // Only English of the United States or Canada gives the US ring, with either separator; fr_CA
  // and es-US show that the country alone is not enough. The system locale differs from the stored
  // one in these rows to show that the stored one wins, as with en_GB over en_US.
  const std::vector<Case> cases = {
      {QStringLiteral("en_US"), "de_DE", "RingLocale.US"}, {QStringLiteral("en-US"), "de_DE", "RingLocale.US"},
      {QStringLiteral("en_CA"), "de_DE", "RingLocale.US"}, {QStringLiteral("en-CA"), "en_US", "RingLocale.US"},
      {QStringLiteral("en_GB"), "en_US", "RingLocale.UK"}, {QStringLiteral("fr_CA"), "en_US", "RingLocale.UK"},
      {QStringLiteral("es-US"), "en_US", "RingLocale.UK"}, {std::nullopt, "en_CA", "RingLocale.US"},
      {std::nullopt, "en_AU", "RingLocale.UK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("none").toStdString() + " / " + c.system.toStdString());
    sounds.storedUserLocale = [&] { return c.stored; };
    sounds.systemLocaleName = [&] { return c.system; };
    EXPECT_EQ(ringLocaleText(sounds.getUserLocale()), c.expected);
  }
  // A user store that fails is as no stored locale.
  sounds.storedUserLocale = []() -> std::optional<QString> { throw std::runtime_error("no database"); };
  // A US system locale is used because its result differs from the UK ring that unmatched locales
  // get, so the check proves that the system was asked.
  sounds.systemLocaleName = [] { return QStringLiteral("en_US"); };
  EXPECT_EQ(sounds.getUserLocale(), RingLocale::US);

  // The locale reaches the plug-in.
  startRegistered();
  const auto out = outgoing();
  sounds.storedUserLocale = [] { return std::optional<QString>("en_CA"); };
  sounds.callStateChanged(*out, st(CallStateEnum::PROGRESS, 180));
  pump();
  // An assertion that stops the test, because the next line reads the first element of the list.
  ASSERT_EQ(kit.callsOf("startRing").size(), 1);
  EXPECT_EQ(kit.callsOf("startRing")[0].arguments, (Json{{"locale", "RingLocale.US"}}));
}

TEST_F(CallSoundsTest, IncomingCallRingsOnceAndComesForwardEvenWhenHidden) {
  startRegistered();
  struct Case {
    sip::AppLifecycleState state;
    bool minimized;
    bool announced;
    QStringList window;
  };
  // The window is put on top before and after it is shown, and the last step takes that off again
  // so it does not stay above other windows. A minimized window, in the paused case below, skips
  // both steps that put it on top.
  const QStringList normal = {"alwaysOnTop true", "show", "alwaysOnTop true", "focus", "restore", "alwaysOnTop false"};
  // Only detached keeps the call silent; there the window is untouched, no player is made and the
  // call is not entered in processedCalls.
  const std::vector<Case> cases = {
      {sip::AppLifecycleState::resumed, false, true, normal},
      {sip::AppLifecycleState::hidden, false, true, normal},
      {sip::AppLifecycleState::paused, true, true, {"show", "focus", "restore", "alwaysOnTop false"}},
      {sip::AppLifecycleState::inactive, false, true, normal},
      {sip::AppLifecycleState::detached, false, false, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(sip::toString(c.state).toStdString());
    lifecycle.setState(c.state);
    window.minimized = c.minimized;
    window.steps.clear();
    playersMade = 0;
    const auto call = incoming(QStringLiteral("ring-%1").arg(n++));
    ASSERT_TRUE(call);
    inbound.callStateChanged(*call, st(CallStateEnum::CALL_INITIATION));
    inbound.callStateChanged(*call, st(CallStateEnum::CALL_INITIATION));  // reported twice: rings once
    // Passes the 200 ms wait between the announcement and the ringing.
    clock.advance(200ms);
    EXPECT_EQ(window.steps, c.window);
    // One announcement makes two players. Four would mean that the second report had rung as well.
    EXPECT_EQ(playersMade, c.announced ? 2 : 0);
    EXPECT_EQ(inbound.playingPlayer() != nullptr, c.announced);
    EXPECT_EQ(inbound.processedCalls.contains(call->id), c.announced);
    // The end of the call drops the player and takes its id out of processedCalls, so the set does
    // not grow with every call.
    inbound.callStateChanged(*call, st(CallStateEnum::FAILED, 487));
    EXPECT_EQ(inbound.ringtonePlayer(), nullptr);
    EXPECT_TRUE(inbound.processedCalls.isEmpty());
    cm->terminateCalls();
    clock.advance(1000ms);
  }
}

// Checks when the plug-in's playMp3 is used in addition to the ringtone player. The player itself
// rings in each case at volume 100, so a bad preference never leaves a call silent.
TEST_F(CallSoundsTest, RingDevicePreferenceFallsBackToTheDefaultDeviceWithThePluginFallback) {
  startRegistered();
  struct Case {
    const char* name;
    std::optional<QString> prefs;
    bool fallback;
    double volume;  // of the ringtone player, which plays in every case here
  };
  // The fallback joins in when the preference is missing, cannot be read as an object, names a
  // ring device that is not found or holds a volume that is no number. A JSON null and an object
  // without ringDevice count as no wish at all and need no fallback.
  const std::vector<Case> cases = {
      {"no preference stored", std::nullopt, true, 100},
      {"not JSON", QStringLiteral("{outputDevice"), true, 100},
      {"not an object", QStringLiteral("[1,2]"), true, 100},
      {"null", QStringLiteral("null"), false, 100},
      {"no ring device named", QStringLiteral(R"({"outputDevice":"Speakers"})"), false, 100},
      {"a ring device that is not there", QStringLiteral(R"({"outputDevice":"Nowhere","ringDevice":"Nowhere"})"), true,
       100},
      {"different ring device that is not there", QStringLiteral(R"({"outputDevice":"auto","ringDevice":"Nowhere"})"),
       true, 100},
      {"a volume that is no number", QStringLiteral(R"({"outputDevice":"A","ringDevice":"A","ringVolume":"x"})"), true,
       100},
  };
  // Answering each try as playing makes the first path succeed, so exactly one playMp3 is
  // expected; a failed try would be followed by others.
  kit.answer("playMp3", "playing");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prefs.value = c.prefs;
    kit.clearCalls();
    const auto call = incoming(QStringLiteral("pref-%1").arg(n++));
    inbound.callStateChanged(*call, st(CallStateEnum::CALL_INITIATION));
    // 199 ms and then 1 ms pin the wait to 200 ms: nothing may play before, and the player must be
    // running right after.
    clock.advance(199ms);
    EXPECT_EQ(inbound.playingPlayer(), nullptr) << "plays before the devices settled";
    clock.advance(1ms);
    pump();
    ASSERT_NE(inbound.playingPlayer(), nullptr);
    EXPECT_EQ(inbound.playingPlayer(), inbound.ringtonePlayer());
    EXPECT_DOUBLE_EQ(inbound.ringtonePlayer()->volume(), c.volume);
    EXPECT_EQ(kit.callsOf("playMp3").size(), c.fallback ? 1 : 0);
    if (c.fallback) {
      // The plug-in gets the first fallback path, no output device and full volume as 1.0, while
      // the player above reports its volume as 100. It loops because a ringing call has no fixed
      // length.
      EXPECT_EQ(kit.callsOf("playMp3")[0].arguments,
                (Json{{"filePath", "ringtone"}, {"deviceOutput", nullptr}, {"volume", 1.0}, {"loop", true}}));
    }
    // The answer stops both, the plug-in's playback too.
    inbound.callStateChanged(*call, st(CallStateEnum::ACCEPTED, 200));
    pump();
    EXPECT_EQ(inbound.ringtonePlayer(), nullptr);
    // stopMp3 is expected only where the fallback was started, so a plain ringtone stops without a
    // call to the plug-in.
    EXPECT_EQ(kit.callsOf("stopMp3").size(), c.fallback ? 1 : 0);
    cm->terminateCalls();
    clock.advance(1000ms);
  }
}

TEST_F(CallSoundsTest, FallbackTriesEachPathUntilOneIsTakenAndStopsWithTheRinging) {
  startRegistered();
  // A plug-in without the method fails each try; a platform error would count as taken.
  kit.missing("playMp3");
  auto call = incoming("fb-1");
  inbound.callStateChanged(*call, st(CallStateEnum::CALL_INITIATION));
  clock.advance(200ms);
  pump();
  // The first path is tried as soon as the 200 ms wait is over, without a further delay.
  ASSERT_EQ(kit.callsOf("playMp3").size(), 1);
  // Later tries are 100 ms apart. In the first round there is still one call after 99 ms and a
  // second after 100 ms; the fifth round ends with six.
  for (int i = 1; i < 6; ++i) {
    clock.advance(99ms);
    EXPECT_EQ(kit.callsOf("playMp3").size(), i);
    clock.advance(1ms);
    pump();
    EXPECT_EQ(kit.callsOf("playMp3").size(), i + 1);
  }
  // Room for ten more tries. Comparing the whole list afterwards shows that the paths are tried
  // once each, in order, and do not start over.
  clock.advance(1000ms);
  QStringList paths;
  for (const auto& c : kit.callsOf("playMp3")) paths << core::qstr(c.arguments["filePath"]);
  EXPECT_EQ(paths, sip::DesktopInboundCallManager::fallbackPaths());

  // A path the plug-in refuses (a platform error, answered as nothing) is no
  // success either; the first path it plays ends the tries.
  inbound.callStateChanged(*call, st(CallStateEnum::FAILED, 487));
  cm->terminateCalls();
  clock.advance(1000ms);
  kit.clearCalls();
  // Refuses everything but the third path, so the tries have to get past two refusals and then
  // stop.
  kit.handle("playMp3", [](const Json& a) -> Json {
    if (a["filePath"] != "audio/ringtone.mp3") throw call_kit::PlatformError("FILE_NOT_FOUND", "no file");
    return "playing";
  });
  const auto refused = incoming("fb-3");
  inbound.callStateChanged(*refused, st(CallStateEnum::CALL_INITIATION));
  clock.advance(200ms);
  pump();
  // 500 ms would allow five more tries; only two follow the first one.
  for (int i = 0; i < 5; ++i) {
    clock.advance(100ms);
    pump();
  }
  QStringList tried;
  for (const auto& c : kit.callsOf("playMp3")) tried << core::qstr(c.arguments["filePath"]);
  EXPECT_EQ(tried, (QStringList{"ringtone", "ringtone.mp3", "audio/ringtone.mp3"}));
  // With the method gone again every try fails, so another try would be due 100 ms after the first
  // unless the ringing is stopped.
  kit.missing("playMp3");
  call = refused;

  // Stopped between two tries: no later try.
  inbound.callStateChanged(*call, st(CallStateEnum::FAILED, 487));
  cm->terminateCalls();
  clock.advance(1000ms);
  kit.clearCalls();
  const auto second = incoming("fb-2");
  inbound.callStateChanged(*second, st(CallStateEnum::CALL_INITIATION));
  clock.advance(200ms);
  pump();
  ASSERT_EQ(kit.callsOf("playMp3").size(), 1);
  // Reported before the 100 ms to the next try have passed. The second that follows would cover
  // ten tries, yet the count stays at one, and stopMp3 is sent although no path was ever taken.
  inbound.callStateChanged(*second, st(CallStateEnum::FAILED, 487));
  clock.advance(1000ms);
  pump();
  EXPECT_EQ(kit.callsOf("playMp3").size(), 1);
  EXPECT_EQ(kit.callsOf("stopMp3").size(), 1);
}

// The answer comes 100 ms into the 200 ms device wait. The clock then goes on to 600 ms, well past
// the moment the ringtone would have started, to show that the wait does not ring an answered
// call.
TEST_F(CallSoundsTest, AnAnswerDuringTheDeviceWaitLeavesNothingRinging) {
  startRegistered();
  const auto call = incoming("early-1");
  inbound.callStateChanged(*call, st(CallStateEnum::CALL_INITIATION));
  clock.advance(100ms);
  inbound.callStateChanged(*call, st(CallStateEnum::CONFIRMED));
  clock.advance(500ms);
  pump();
  EXPECT_EQ(inbound.playingPlayer(), nullptr);
  EXPECT_TRUE(kit.callsOf("playMp3").isEmpty());
}

// With one call connected, a new one is announced by a tone through the plug-in instead of the
// ringtone. The tone sounds at once and then every 10 s, checked at 9999 ms and at 10000 ms.
TEST_F(CallSoundsTest, CallWaitingRepeatsEveryTenSecondsUntilTheNewCallIsAnswered) {
  startRegistered();
  const auto first = incoming("cw-1");
  first->isConfirmed = true;
  const auto second = incoming("cw-2");
  ASSERT_EQ(cm->callList.front(), second);
  inbound.callStateChanged(*second, st(CallStateEnum::CALL_INITIATION));
  pump();
  EXPECT_EQ(playersMade, 0);  // no ringtone beside a call
  EXPECT_EQ(kit.callsOf("playCallWaitingTone").size(), 1);
  // The second step of the window sequence. value() yields an empty string for a missing index, so
  // a shorter list fails the check without reading past its end.
  EXPECT_EQ(window.steps.value(1), "show");
  clock.advance(9999ms);
  EXPECT_EQ(kit.callsOf("playCallWaitingTone").size(), 1);
  clock.advance(1ms);
  pump();
  EXPECT_EQ(kit.callsOf("playCallWaitingTone").size(), 2);
  clock.advance(10000ms);
  pump();
  EXPECT_EQ(kit.callsOf("playCallWaitingTone").size(), 3);
  // Answered: no more, also not from the repeat already scheduled.
  second->isConfirmed = true;
  inbound.callStateChanged(*second, st(CallStateEnum::ACCEPTED, 200));
  EXPECT_FALSE(inbound.isCallWaitingRepeating());
  // Three repeats would fit into 30 s, so an unchanged count shows that the scheduled one was
  // dropped too.
  clock.advance(30000ms);
  pump();
  EXPECT_EQ(kit.callsOf("playCallWaitingTone").size(), 3);

  // A waiting call the far end gives up: the repeat ends with it.
  const auto third = incoming("cw-3");
  inbound.callStateChanged(*third, st(CallStateEnum::CALL_INITIATION));
  pump();
  EXPECT_EQ(kit.callsOf("playCallWaitingTone").size(), 4);
  inbound.callStateChanged(*third, st(CallStateEnum::FAILED, 487));
  clock.advance(30000ms);
  pump();
  EXPECT_EQ(kit.callsOf("playCallWaitingTone").size(), 4);
}

// The offline-call rules, on a connection manager fed by hand.
TEST_F(CallSoundsTest, ConnectivityDuringACall) {
  startRegistered();
  sip::CallConnectionManager ccm(&net, cm.get());
  net.setOnline(true);
  const auto call = incoming("net-1");
  // The call has to be established, as the rules under test look at active calls.
  establish(call, "net-1");
  ASSERT_TRUE(cm->hasActiveCalls());
  auto pings = [&] { return called(kit, {"startReconnectionPing", "stopReconnectionPing"}); };

  // Before the first REGISTERED nothing counts.
  net.setOnline(false);
  net.setOnline(true);
  pump();
  EXPECT_TRUE(pings().isEmpty());
  ccm.registrationStateChanged({sip::RegistrationStateEnum::REGISTERED, std::nullopt});

  // Lost, back, lost again within 30 s: two pings, no call ended.
  net.setOnline(false);
  pump();
  EXPECT_EQ(pings(), QStringList{"startReconnectionPing"});
  net.setOnline(true);
  // The check is due 30 s after the network returns. The loss at 20 s cancels it, and the next 20
  // s run past the time it would have been due, so the call must still be up.
  clock.advance(20000ms);
  net.setOnline(false);
  clock.advance(20000ms);
  pump();
  EXPECT_EQ(pings(), (QStringList{"startReconnectionPing", "stopReconnectionPing", "startReconnectionPing"}));
  EXPECT_FALSE(call->isEnded);
  EXPECT_FALSE(ccm.isTerminateCheckPending());

  // Back, then gone again when the 30 s check looks: the calls end.
  kit.clearCalls();
  net.setOnline(true);
  // Twice one millisecond short of the limit. If the loss and return in between did not start the
  // 30 s over, the check would come due 1 ms into the second wait.
  clock.advance(29999ms);
  net.setOnline(false);  // the ping restarts and the check is off
  net.setOnline(true);
  clock.advance(29999ms);
  EXPECT_TRUE(socket().sent.filter(QRegularExpression("^BYE ")).isEmpty());
  // The monitor now says offline without a change being raised (as after a failed probe).
  struct Offline final : sip::ConnectivitySource {
    bool isConnected() const override { return false; }
  } offline;
  // A second manager on the same calls but with its own source, which must outlive it and is
  // therefore declared first. It also needs its own REGISTERED before it reacts.
  sip::CallConnectionManager late(&offline, cm.get());
  late.registrationStateChanged({sip::RegistrationStateEnum::REGISTERED, std::nullopt});
  // Raised by hand to start the 30 s check, while isConnected() goes on answering false for the
  // moment the check looks.
  Q_EMIT offline.statusChanged(true);
  clock.advance(30000ms);
  // The check only begins the hang-up; the extra time lets the BYE go out.
  clock.advance(500ms);
  EXPECT_FALSE(socket().sent.filter(QRegularExpression("^BYE ")).isEmpty()) << "calls not ended";
}

TEST_F(CallSoundsTest, PingStopsWithTheCallAndComesAgainForTheNextCall) {
  startRegistered();
  sip::CallConnectionManager ccm(&net, cm.get());
  ccm.registrationStateChanged({sip::RegistrationStateEnum::REGISTERED, std::nullopt});
  net.setOnline(true);
  auto call = incoming("ping-1");
  net.setOnline(false);
  // The network is still off here, so the stopReconnectionPing expected below comes from the end
  // of the call and not from a return of the connection.
  ccm.callStateChanged(*call, st(CallStateEnum::ENDED));
  cm->terminateCalls();
  clock.advance(1000ms);
  pump();
  EXPECT_EQ(called(kit, {"startReconnectionPing", "stopReconnectionPing"}),
            (QStringList{"startReconnectionPing", "stopReconnectionPing"}));
  net.setOnline(true);  // no call now
  kit.clearCalls();
  const auto next = incoming("ping-2");
  // The new loss must start a ping again, which shows that the end of the first call left nothing
  // behind that blocks it.
  net.setOnline(false);
  pump();
  EXPECT_EQ(called(kit, {"startReconnectionPing"}), QStringList{"startReconnectionPing"});
}

// Everything above arrives through the start hook.
TEST_F(CallSoundsTest, EveryStartBringsTheListenersAndOneConnectionManager) {
  sip::CallSounds callSounds(&sounds, &inbound);
  callSounds.setConnectivity(&net);
  callSounds.setCallManager(cm.get());
  sip::CallManagerStartHook hook;
  // Another part's listener installed before ours comes after ours.
  struct Quiet final : sip::CallManagerListener {
    void callStateChanged(sip::Call&, const sip::CallManagerState&) override {}
    void transportStateChanged(const sip::TransportState&) override {}
    void registrationStateChanged(const sip::RegistrationState&) override {}
  } other;
  hook.listenersForStart = [&] { return std::vector<sip::CallManagerListener*>{&other}; };
  callSounds.installInto(hook);
  // Handed over after installInto has added to it, and before the first start, so that all three
  // starts use the complete hook.
  cm->setStartHook(hook);
  net.setOnline(true);
  // Starting three times shows that listeners do not pile up: the list compared below holds each
  // of them once.
  for (int i = 0; i < 3; ++i) {
    startRegistered();
    clock.advance(2000ms);
  }
  ASSERT_NE(callSounds.connectionManager(), nullptr);
  // The order is part of the check: ringback sounds, connection manager, inbound manager, then the
  // listener that was there before.
  const std::vector<sip::CallManagerListener*> expected = {&sounds, callSounds.connectionManager(), &inbound, &other};
  EXPECT_EQ(cm->listeners(), expected);
  // No state is reported by hand from here on. Ringing and the ping happen only if the call
  // manager passes call and registration states to its listeners.
  const auto call = incoming("hook-1");
  pump();
  clock.advance(200ms);
  EXPECT_NE(inbound.playingPlayer(), nullptr) << "the start's inbound manager did not ring";
  net.setOnline(false);
  pump();
  EXPECT_EQ(kit.callsOf("startReconnectionPing").size(), 1);

  // stopAllRinging: ringback and ringtone.
  kit.clearCalls();
  cm->stopAllRinging();
  pump();
  EXPECT_EQ(kit.callsOf("stopRing").size(), 1);
  EXPECT_EQ(inbound.playingPlayer(), nullptr);
  // The fallback's pending try sees the stop and ends.
  const int tries = int(kit.callsOf("playMp3").size());
  clock.advance(1000ms);
  pump();
  EXPECT_EQ(kit.callsOf("playMp3").size(), tries);
}

}  // namespace
