// The VOICEMAIL page of ./run.sh's demo account end to end: opened after sign-in, it
// shows the demo's spoken greeting; the greeting is deleted and a new text is spoken and
// saved; on the drop tab a text drop is typed, previewed and saved. The back end's speech
// (the stack's media service speaking each text) is heard from the greeting's and the
// preview's players on a private sound server. The GraphQL service
// gets each request as sent, and the drop list read from it shows the new drop, which a
// call to the echo extension then offers in its drop sheet. A drop recorded from the
// microphone is saved with the media service's MP3 of it and offered in a call the same
// way; a call-summary option switched is still set when the program starts again.
#include "app/call_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/call/call_bloc.h"
#include "bloc/user_bloc.h"
#include "components/app_button.h"
#include "components/app_dropdown.h"
#include "components/app_input.h"
#include "components/app_switch.h"
#include "components/text_controller.h"
#include "components/dialog_layer.h"
#include "core/navigation/navigator.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/widgets/call_button/call_button.h"
#include "features/menu/settings/call_summary/presentation/pages/call_summary_page.h"
#include "features/menu/voicemail/pages/presentation/voicemail_screen.h"
#include "features/menu/voicemail/voicemail_drop/presentation/pages/add_edit_voicemail_drop_details.h"
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/play_voice_mail_drop_tile.h"
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/voice_mail_drop_bottom_sheet.h"
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/voicemail_drop_tile.h"
#include "platform/window/qt_app_window.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"
#include "widgets/keypad_widget.h"
#include "echo_free_engine.h"
#include "e2e_support.h"
#include "monitor_recorder.h"
#include "pulse_server.h"
#include "components/audio_player/widgets/audio_player.h"
#include "components/recorder/recorder.h"
#include "../../platform/webrtc/tools/playback_sink.h"
#include "../../platform/webrtc/tools/tone_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

using kqtest::screenshot;
using kqtest::simulatorCalls;
using kqtest::waitUntil;

// The stack, and a private sound server whose microphone hears what the speakers play
// (a second sink would be an output the players switch to).
class VoicemailPageEndToEnd : public kqtest::StackClientTest {
 protected:
  // Each step needs the one before it: the sink exists before it becomes the default, its monitor
  // exists before the microphone is made from it, and the recorder starts last. Each test gets its
  // own fixture object, so one test's modules and samples do not reach the next.
  void SetUp() override {
    StackClientTest::SetUp();
    // An ASSERT that fails inside the base SetUp returns from that function only, so the failure
    // is asked for here; without this the sound server would be set up for a stack that did not
    // start.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(pulse.started()) << pulse.log().toStdString();
    ASSERT_GE(pulse.addNullSink(QStringLiteral("speakers"), QStringLiteral("Speakers")), 0);
    ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}), 0);
    // The microphone is the speakers' monitor under a name of its own, so whatever is played on
    // the sink is also what gets recorded. For load-module the result is the module's index, hence
    // the check for 0 or more, where the set-default commands must give exactly 0.
    ASSERT_GE(pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                           QStringLiteral("master=speakers.monitor"), QStringLiteral("source_name=microphone"),
                           QStringLiteral("source_properties=\"device.description='Microphone'\"")}),
              0);
    // No test chooses an input device, so recording depends on this source being the default one.
    ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")}), 0);
    // The recorder runs for the whole test. A reader notes its size() before playing and asks for
    // the samples from there on, as playToEnd does.
    speakers = std::make_unique<kqtest::MonitorRecorder>(QStringLiteral("speakers"));
    ASSERT_TRUE(speakers->waitRunning());
  }
  // Text for failure messages only: which sinks exist and which streams are playing into them. The
  // results of the two pactl calls are not looked at, so a listing that fails just leaves its part
  // of the text blank.
  std::string streams() {
    QString out, sinks;
    pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}, &out);
    pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}, &sinks);
    return (QStringLiteral("sinks:\n") + sinks + QStringLiteral("streams:\n") + out).toStdString();
  }
  // Records with `rec` for `ms` while a 440 Hz tone plays on the speakers the microphone hears.
  ::testing::AssertionResult recordTone(recorder::Recorder* rec, int ms) {
    // The module's index is kept because unloading the tone needs it. The tone starts before
    // Record is pressed, so that the recording has it from its first moment.
    const int tone = pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-sine"),
                                  QStringLiteral("sink=speakers"), QStringLiteral("frequency=440")});
    if (tone < 0) return ::testing::AssertionFailure() << "no tone on the speakers";
    if (!rec->press(QStringLiteral("Record"))) return ::testing::AssertionFailure() << "no Record button";
    // The Stop button is the sign that recording is running. Counting `ms` only from here keeps a
    // slow start from shortening the recording.
    if (!waitUntil([&] { return rec->buttonLabels().contains(QStringLiteral("Stop")); }, 10000))
      return ::testing::AssertionFailure() << "the recording did not start\n" << said();
    // A condition that never holds turns waitUntil into a plain pause, and its false result is
    // ignored. The same form is used for the other pauses in these tests.
    waitUntil([] { return false; }, ms);
    if (!rec->press(QStringLiteral("Stop"))) return ::testing::AssertionFailure() << "no Stop button";
    // The tone plays on for a moment after Stop, so the end of the recording does not fall silent.
    waitUntil([] { return false; }, 300);
    // The tone has to be gone before the recording is played back: toneThroughout looks for the
    // same 440 Hz on the same speakers and would otherwise hear the module instead of the player.
    pulse.unloadModule(tone);
    return ::testing::AssertionSuccess();
  }
  // A call to the echo extension from the keypad with its drop sheet opened: whether the
  // sheet offers `name` (else what it offered); the call is hung up after.
  ::testing::AssertionResult offeredInACall(QWidget& window, const QString& name) {
    // Needs a signed-in program with the VOICEMAIL page already popped, since the keypad must be
    // visible to be pressed. Each failing step returns its own message, and the results of the
    // shared helpers are passed on as they are.
    auto* session = app::CallSession::current();
    if (!session) return ::testing::AssertionFailure() << "no call session";
    sip::CallManager& calls = kqtest::callSide(*session);
    if (auto r = registered(calls); !r) return r;
    auto* dial = window.findChild<dial::DialPadWidget*>();
    auto* keypad = dial ? dial->findChild<KeypadWidget*>() : nullptr;
    if (!keypad || !waitUntil([&] { return keypad->isVisible(); }, 10000))
      return ::testing::AssertionFailure() << "the keypad is not shown after VOICEMAIL";
    if (auto r = kqtest::pressKeys(keypad, QStringLiteral("600")); !r) return r;
    if (auto r = kqtest::pressCallButton(dial); !r) return r;
    if (auto r = established(calls); !r) return r;
    const bloc::CallPtr call = calls.callList.front();
    // The platform id comes some time after the call is established. The connected view may be
    // built again when it does, so the drop button is looked up only after this wait and the short
    // pause below.
    if (!waitUntil([&] { return !call->orvixCallId().isEmpty(); }, 20000))
      return ::testing::AssertionFailure() << "the call has no platform id\n" << said();
    waitUntil([] { return false; }, 500);
    QAbstractButton* dropButton = nullptr;
    // The view and the button are looked up again on every poll, so the pointer clicked below
    // comes from the view shown last and not from one replaced meanwhile.
    if (!waitUntil([&] {
          QWidget* v = dial->currentViewWidget();
          dropButton = v ? v->findChild<QAbstractButton*>(QStringLiteral("dropVoicemail")) : nullptr;
          return dropButton && dropButton->isVisible();
        }, 10000))
      return ::testing::AssertionFailure() << "no drop button in the connected call\n" << said();
    QTest::mouseClick(dropButton, Qt::LeftButton, Qt::NoModifier, dropButton->rect().center());
    QStringList offered;
    // The list is emptied on every poll because the tiles fill in over time. After a timeout it
    // holds just what the last poll saw, which is what the failure message prints.
    const bool found = waitUntil([&] {
      offered.clear();
      for (auto* sheet : window.findChildren<voicemail_drop::VoiceMailDropBottomSheet*>())
        if (sheet->isVisible())
          for (auto* t : sheet->findChildren<voicemail_drop::PlayVoiceMailDropTile*>())
            if (t->isVisible()) offered << t->shownName();
      return offered.contains(name);
    }, 15000);
    waitUntil([] { return false; }, 300);
    // The drop's name becomes part of the file name, so the two tests do not overwrite each
    // other's picture: "Away today" gives voicemail-drop-in-call-sheet-away-today.
    screenshot(&window, QStringLiteral("voicemail-drop-in-call-sheet-") + QString(name).replace(u' ', u'-').toLower());
    // The call is ended before `found` is judged, so a drop missing from the sheet still leaves no
    // call running when the test goes on to log out.
    calls.terminateCalls();
    if (!waitUntil([&] { return calls.callList.empty(); }, 15000))
      return ::testing::AssertionFailure() << "the call did not end\n" << said();
    if (!found) return ::testing::AssertionFailure() << "the sheet offered: " << offered.join(QStringLiteral(", ")).toStdString();
    return ::testing::AssertionSuccess();
  }

  // Declared before the recorder on purpose: members are destroyed in reverse order, so the
  // recorder goes while the server it records from still exists.
  kqtest::PulseServer pulse;
  std::unique_ptr<kqtest::MonitorRecorder> speakers;
};

// Plays the visible player named `name` to its end and gives what the speakers played.
[[maybe_unused]] std::vector<float> playToEnd(QWidget& window, const QString& name, kqtest::MonitorRecorder& speakers,
                             std::chrono::milliseconds* length) {
  // When no such player is loaded within 30 seconds the result is empty and `length` keeps the
  // value it had. heardSpeech fails in both cases, either on a length under 500 ms or on too few
  // samples.
  audio_player::AudioPlayer* player = nullptr;
  const bool loaded = waitUntil([&] {
    // The greeting page and the drop's add page both name their player "previewPlayer", so being
    // visible is what tells them apart. The search starts afresh on every poll, and if several are
    // visible the last one found is taken.
    player = nullptr;
    for (auto* p : window.findChildren<audio_player::AudioPlayer*>(name))
      if (p->isVisible()) player = p;
    // The duration has to be known as well: with 0 ms, the wait for the end below would compare
    // the position with -100 ms and be over at once.
    return player && player->bloc()->state().status == audio_player::AudioStatus::loaded &&
           player->bloc()->state().duration.count() > 0;
  }, 30000);
  if (!loaded) return {};
  *length = player->bloc()->state().duration;
  // Marks the place in the running recording, so that sounds from earlier steps are left out of
  // the result.
  const size_t before = speakers.size();
  player->togglePlay();
  // The outcome of this wait and the next is not checked here. A player that never moves shows up
  // as missing sound in the samples the caller examines.
  waitUntil([&] { return player->bloc()->state().position.count() > 0; }, 10000);
  // To its end, and a little more for the sound server's latency.
  waitUntil([&] { return player->bloc()->state().position >= *length - std::chrono::milliseconds(100); },
            int(length->count()) + 10000);
  waitUntil([] { return false; }, 500);
  return speakers.samples(before);
}

// Speech, as against silence or a steady tone: over every quarter of its length the sound
// is heard in most short windows, and its level comes and goes as syllables do.
[[maybe_unused]] ::testing::AssertionResult heardSpeech(const std::vector<float>& played, std::chrono::milliseconds length) {
  // A window is 48000 / 50 = 960 samples. The rate must be the one MonitorRecorder delivers, or
  // the window lengths and the expected sample count are both wrong.
  constexpr int kRate = 48000, kWindow = kRate / 50;  // 20 ms
  // For a speech of 2400 ms this is 115200 samples. The checks below use nine tenths of it, 103680
  // samples or 108 windows, so a little missing at the end does not fail the test.
  const size_t wanted = size_t(length.count()) * kRate / 1000;
  // The lower limit also keeps the arithmetic below sound: 500 ms gives 24000 samples, of which
  // 21600 are used, making 22 windows, so no quarter is empty and max_element has something to
  // point at.
  if (length.count() < 500) return ::testing::AssertionFailure() << "the speech lasts " << length.count() << " ms";
  if (played.size() < wanted) return ::testing::AssertionFailure() << "only " << played.size() << " samples played";
  // Where the sound starts: the sound server and the player take a moment.
  size_t start = 0;
  while (start < played.size() && std::abs(played[start]) < 0.01f) ++start;
  // Catches silence too: when no sample reaches 0.01, `start` ends up at played.size() and nothing
  // is left after it.
  if (start + wanted * 9 / 10 > played.size()) return ::testing::AssertionFailure() << "no sound for most of its length";
  std::vector<double> rms;
  for (size_t at = start; at + kWindow <= start + wanted * 9 / 10; at += kWindow) {
    double sum = 0;
    for (size_t i = at; i < at + kWindow; ++i) sum += double(played[i]) * played[i];
    rms.push_back(std::sqrt(sum / kWindow));
  }
  // The division drops up to three windows at the end. With 108 windows a quarter is 27, and the
  // test below asks for at least 9 of them above 0.005, so a third of each quarter is enough and
  // pauses between words are allowed.
  const size_t quarter = rms.size() / 4;
  for (int q = 0; q < 4; ++q) {
    int loud = 0;
    for (size_t i = q * quarter; i < (q + 1) * quarter; ++i) loud += rms[i] > 0.005;
    if (loud * 3 < int(quarter))
      return ::testing::AssertionFailure() << "quarter " << q << " of the speech is mostly quiet (" << loud << " of "
                                           << quarter << " windows heard)";
  }
  const double top = *std::max_element(rms.begin(), rms.end());
  // A dip is counted only where the level falls from at least a quarter of the loudest window to
  // below it, so a long pause counts once. With a top of 0.2 the limit is 0.05, and the levels
  // 0.2, 0.04, 0.03, 0.1, 0.04 make two dips. A steady tone makes hardly any.
  int dips = 0;
  for (size_t i = 1; i < rms.size(); ++i) dips += rms[i] < top / 4 && rms[i - 1] >= top / 4;
  if (dips < 3) {
    auto f = ::testing::AssertionFailure();
    f << "a steady sound, not speech (" << dips << " dips; levels every 100 ms:";
    // Every fifth window of 20 ms gives one level for each 100 ms, printed in thousandths.
    for (size_t i = 0; i < rms.size(); i += 5) f << " " << int(rms[i] * 1000);
    return f << ")";
  }
  return ::testing::AssertionSuccess();
}

// The tone of the microphone heard through most of a played recording of `length`.
[[maybe_unused]] ::testing::AssertionResult toneThroughout(const std::vector<float>& played, std::chrono::milliseconds length) {
  // One level per 100 ms window, measured at 440 Hz, the frequency recordTone plays.
  const std::vector<double> env = kqtest::envelope(played, 440.0, 100);
  size_t first = 0;
  while (first < env.size() && env[first] < 0.05) ++first;
  // Three seconds make 30 windows, of which 8 tenths, 24, are examined from the first one with the
  // tone. At least 23 of them must hold it, so a single weak window is forgiven.
  const size_t windows = size_t(length.count()) / 100;
  // Also the way out when the tone is never heard: `first` is then the size of the envelope, and
  // any examined window lies beyond it.
  if (env.size() < first + windows * 8 / 10) return ::testing::AssertionFailure() << "the recording was not played out";
  int heard = 0;
  for (size_t i = first; i < first + windows * 8 / 10; ++i) heard += env[i] > 0.05;
  if (heard < int(windows * 8 / 10) - 1)
    return ::testing::AssertionFailure() << "440 Hz in " << heard << " of " << windows << " windows";
  return ::testing::AssertionSuccess();
}

// One signed-in program goes through typed greeting, recorded greeting, text drop and call, and
// the steps depend on this order: each greeting is deleted before the next is made, and the call
// can offer the drop only once it is saved.
TEST_F(VoicemailPageEndToEnd, AGreetingAndADropSavedFromTheTextReachTheService) {
  const QString state = stack->state();
  kqtest::MonitorRecorder& speakers = *this->speakers;
  // Declared outside the inner block so that it outlives the window and the program using it.
  kqtest::Playback playback;
  kqtest::useToneInCollectedOut(playback);
  {
    QWidget window;
    window.resize(400, 700);
    platform::window::QtAppWindow appWindow(&window);
    app::RootView* root = kqtest::startProgram(window, appWindow);
    bloc::AppBloc* app = root->holders().appBloc();
    int loggedOut = 0;
    // Connected before signing in, so the event cannot be missed. Using the window as the context
    // object ends the connection when the window is destroyed.
    QObject::connect(&app->stream(), &bloc::AppEventStream::event, &window, [&](const bloc::AppEventEnvelope& e) {
      if (e.as<bloc::AppLoggedOutCompleteEvent>()) ++loggedOut;
    });
    ASSERT_TRUE(signIn(root));
    // The page reads the stored user: it opens once the session stored it.
    ASSERT_TRUE(waitUntil([] { return bloc::UserBloc::instance() && bloc::UserBloc::instance()->storedUser(); }, 15000));
    waitUntil([] { return false; }, 1000);

    core::navigation::router()->push(QStringLiteral("/voicemail"));
    voicemail::VoicemailScreen* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      page = window.findChild<voicemail::VoicemailScreen*>();
      return page && std::holds_alternative<voicemail_greeting::VoicemailGreetingLoadedState>(page->greetingBloc()->state());
    }, 15000)) << said();
    // Returns a copy of the state as it is at the moment of the call, so the waits below see
    // changes. std::get throws if the bloc holds another state, which is why the loaded state is
    // waited for first.
    const auto loaded = [&] { return std::get<voicemail_greeting::VoicemailGreetingLoadedState>(page->greetingBloc()->state()); };
    EXPECT_EQ(loaded().selectedVariant, voicemail_drop::EVoicemailVariant::eMessage);
    EXPECT_FALSE(loaded().greetingUrl.isEmpty()) << "the demo's spoken greeting";
    EXPECT_EQ(page->greetingBloc()->messageText(), QStringLiteral("You have reached Robin. Please leave a message."));
    waitUntil([] { return false; }, 500);
    screenshot(&window, QStringLiteral("voicemail-greeting"));

    // The held greeting goes; the new text is spoken by the back end and saved.
    page->greetingBloc()->add(voicemail_greeting::DeleteVoicemailGreetingEvent{});
    // The old link must be gone before a new greeting is made: the later waits take any non-empty
    // link as the sign of success and would be met by the old one.
    ASSERT_TRUE(waitUntil([&] { return loaded().greetingUrl.isEmpty() && !page->greetingBloc()->isDeleting(); }, 10000));
    auto* text = window.findChild<BaseInput*>(QStringLiteral("messageField"));
    ASSERT_TRUE(text);
    auto* field = qobject_cast<QPlainTextEdit*>(text->field());
    ASSERT_TRUE(field);
    // With everything selected the first key replaces the text already there; otherwise the
    // service would get both texts in one.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Robin is away today"));
    AppButton* generate = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      // Looked up on every poll, since the page may replace its widgets when its state changes,
      // and clicked only once it is both visible and enabled.
      generate = window.findChild<AppButton*>(QStringLiteral("generateAndSave"));
      return generate && generate->isEnabled() && generate->isVisible();
    }, 5000));
    QTest::mouseClick(generate, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !simulatorCalls(state, "generateTTSVoicemailGreeting").empty(); }, 10000)) << said();
    EXPECT_EQ(simulatorCalls(state, "generateTTSVoicemailGreeting").back()["input"]["stringToSay"], "Robin is away today");
    ASSERT_TRUE(waitUntil([&] { return !loaded().greetingUrl.isEmpty(); }, 10000));
    std::chrono::milliseconds length{0};
    std::vector<float> played = playToEnd(window, QStringLiteral("previewPlayer"), speakers, &length);
    EXPECT_TRUE(heardSpeech(played, length)) << "the new greeting\n" << streams();

    // A greeting recorded from the microphone: uploaded to the media service, converted to
    // MP3 there, and played back from its link.
    page->greetingBloc()->add(voicemail_greeting::DeleteVoicemailGreetingEvent{});
    ASSERT_TRUE(waitUntil([&] { return loaded().greetingUrl.isEmpty() && !page->greetingBloc()->isDeleting(); }, 10000));
    // Index 2 is the recording variant, whose recorder is waited for next.
    page->greetingBloc()->add(voicemail_greeting::SelectVoicemailGreetingVariantEvent{2});
    recorder::Recorder* rec = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      rec = window.findChild<recorder::Recorder*>(QStringLiteral("recorder"));
      return rec && rec->isVisible() && rec->buttonLabels().contains(QStringLiteral("Record"));
    }, 10000)) << said();
    ASSERT_TRUE(recordTone(rec, 3000));
    AppButton* saveRecording = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      saveRecording = window.findChild<AppButton*>(QStringLiteral("saveRecording"));
      return saveRecording && saveRecording->isVisible() && saveRecording->isEnabled();
    }, 10000)) << said();
    screenshot(&window, QStringLiteral("voicemail-greeting-recorded"));
    QTest::mouseClick(saveRecording, Qt::LeftButton);
    // Either link counts as saved. The limit is longer than for the typed greeting because the
    // upload and the conversion come first.
    ASSERT_TRUE(waitUntil([&] { return !loaded().greetingUrl.isEmpty() || !loaded().audioLink.isEmpty(); }, 30000))
        << said();
    played = playToEnd(window, QStringLiteral("previewPlayer"), speakers, &length);
    // Recording runs a little longer than the 3000 ms pause, by the time taken to notice the Stop
    // button and press it; the range from 2000 to 4500 ms leaves room for that.
    EXPECT_GE(length.count(), 2000) << "about three seconds were recorded";
    EXPECT_LE(length.count(), 4500);
    EXPECT_TRUE(toneThroughout(played, length)) << streams();
    screenshot(&window, QStringLiteral("voicemail-greeting-recorded-saved"));

    // The drop tab: a text drop typed, previewed and saved.
    page->showTab(1);
    QPushButton* add = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      add = window.findChild<QPushButton*>(QStringLiteral("addDropAction"));
      return add && add->isVisible();
    }, 10000)) << said();
    QTest::mouseClick(add, Qt::LeftButton);
    voicemail_drop::AddEditVoicemailDropDetails* edit = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      edit = window.findChild<voicemail_drop::AddEditVoicemailDropDetails*>();
      return edit && edit->isVisible();
    }, 10000));
    QTest::keyClicks(qobject_cast<QLineEdit*>(edit->nameInput()->field()), QStringLiteral("Away today"));
    QTest::keyClicks(qobject_cast<QPlainTextEdit*>(edit->messageInput()->field()), QStringLiteral("I am away, call tomorrow"));
    auto* preview = edit->findChild<AppButton*>(QStringLiteral("generatePreview"));
    ASSERT_TRUE(preview);
    QTest::mouseClick(preview, Qt::LeftButton);
    // Save becoming enabled is taken as the sign that the preview has come back from the service;
    // only then is there something to play.
    ASSERT_TRUE(waitUntil([&] { return edit->saveButton() && edit->saveButton()->isEnabled(); }, 10000)) << said();
    screenshot(&window, QStringLiteral("voicemail-drop-add"));
    played = playToEnd(window, QStringLiteral("previewPlayer"), speakers, &length);
    EXPECT_TRUE(heardSpeech(played, length)) << "the drop's preview\n" << said();
    // Counted before the click, so that the wait is met by a new request and back() is the one
    // this click sent. The other saves below are checked in the same way.
    const size_t before = simulatorCalls(state, "createVoicemailDrop").size();
    QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return simulatorCalls(state, "createVoicemailDrop").size() > before; }, 10000)) << said();
    const Json created = simulatorCalls(state, "createVoicemailDrop").back()["input"];
    EXPECT_EQ(created["fileName"], "Away today");
    EXPECT_EQ(created["ttsContent"], "I am away, call tomorrow");
    // The tiles are collected again on each poll, because the list is rebuilt when it is read
    // again and the tile for the new drop does not exist before that.
    ASSERT_TRUE(waitUntil([&] {
      for (auto* t : window.findChildren<voicemail_drop::VoicemailDropTile*>())
        if (t->isVisible() && t->data().name == QStringLiteral("Away today")) return true;
      return false;
    }, 10000)) << "the list read again shows the new drop\n" << said();
    screenshot(&window, QStringLiteral("voicemail-drop-list"));

    // In a call to the echo extension, the drop sheet offers the new drop.
    core::navigation::router()->pop();
    // An EXPECT, not an ASSERT: a failed ASSERT would leave the test body here and skip the logout
    // and the stopping of the stack.
    EXPECT_TRUE(offeredInACall(window, QStringLiteral("Away today")));

    app->add(bloc::AppLogoutEvent{});
    ASSERT_TRUE(waitUntil([&] { return loggedOut >= 1; }, 30000)) << said();
  }
  // Runs after the block has destroyed the window and its program, so no running program loses its
  // engine factory, and the stack they talk to is stopped last.
  app::setCallEngineFactory({});
  stack->stop();
}

// Follows one recording through three places: the local preview, the MP3 that the saved drop links
// to, and the drop sheet of a call. The preview is played before Save, so a fault in recording
// shows apart from one in uploading or converting.
TEST_F(VoicemailPageEndToEnd, ADropRecordedFromTheMicrophoneIsSavedWithTheMediaServicesMp3AndOfferedInACall) {
  const QString state = stack->state();
  kqtest::Playback playback;
  kqtest::useToneInCollectedOut(playback);
  {
    QWidget window;
    window.resize(400, 700);
    platform::window::QtAppWindow appWindow(&window);
    app::RootView* root = kqtest::startProgram(window, appWindow);
    bloc::AppBloc* app = root->holders().appBloc();
    int loggedOut = 0;
    QObject::connect(&app->stream(), &bloc::AppEventStream::event, &window, [&](const bloc::AppEventEnvelope& e) {
      if (e.as<bloc::AppLoggedOutCompleteEvent>()) ++loggedOut;
    });
    ASSERT_TRUE(signIn(root));
    ASSERT_TRUE(waitUntil([] { return bloc::UserBloc::instance() && bloc::UserBloc::instance()->storedUser(); }, 15000));
    waitUntil([] { return false; }, 1000);

    core::navigation::router()->push(QStringLiteral("/voicemail"));
    voicemail::VoicemailScreen* page = nullptr;
    // Being visible is enough here, as this test goes straight to the drop tab and does not read
    // the greeting's state.
    ASSERT_TRUE(waitUntil([&] { return (page = window.findChild<voicemail::VoicemailScreen*>()) && page->isVisible(); }, 15000))
        << said();
    page->showTab(1);
    // The demo user holds two drops of its own: a third is within the limit.
    QPushButton* add = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      add = window.findChild<QPushButton*>(QStringLiteral("addDropAction"));
      return add && add->isVisible();
    }, 10000)) << said();
    QTest::mouseClick(add, Qt::LeftButton);
    voicemail_drop::AddEditVoicemailDropDetails* edit = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      edit = window.findChild<voicemail_drop::AddEditVoicemailDropDetails*>();
      return edit && edit->isVisible();
    }, 10000)) << "the add page did not open (the limit alert?)\n" << said();
    QTest::keyClicks(qobject_cast<QLineEdit*>(edit->nameInput()->field()), QStringLiteral("Recorded hello"));
    auto* variants = edit->findChild<AppDropdown*>(QStringLiteral("variantDropdown"));
    ASSERT_TRUE(variants);
    // Calls the dropdown's own callback with the index instead of opening its menu, so the choice
    // takes effect without the popup being clicked.
    variants->options().onChanged(2);  // "Record voicemail"
    recorder::Recorder* rec = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      rec = edit->findChild<recorder::Recorder*>(QStringLiteral("recorder"));
      return rec && rec->isVisible() && rec->buttonLabels().contains(QStringLiteral("Record"));
    }, 10000)) << said();
    ASSERT_TRUE(recordTone(rec, 3000));
    ASSERT_TRUE(waitUntil([&] { return edit->saveButton() && edit->saveButton()->isEnabled(); }, 10000)) << said();
    screenshot(&window, QStringLiteral("voicemail-drop-recorded"));
    // The local recording in the preview: the microphone's tone throughout.
    std::chrono::milliseconds length{0};
    std::vector<float> played = playToEnd(window, QStringLiteral("previewPlayer"), *speakers, &length);
    EXPECT_GE(length.count(), 2000) << "about three seconds were recorded";
    EXPECT_LE(length.count(), 4500);
    EXPECT_TRUE(toneThroughout(played, length)) << streams();

    const size_t before = simulatorCalls(state, "createVoicemailDrop").size();
    QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
    // Up to 30 seconds, where the text drop has 10: the request carries the link of the finished
    // MP3, so uploading and converting come before it.
    ASSERT_TRUE(waitUntil([&] { return simulatorCalls(state, "createVoicemailDrop").size() > before; }, 30000)) << said();
    const Json created = simulatorCalls(state, "createVoicemailDrop").back()["input"];
    EXPECT_EQ(created["fileName"], "Recorded hello");
    EXPECT_EQ(created["extensionType"], "S3URL") << created.dump();
    // The media service's MP3 of the recording, under its signed link.
    const QUrl link(QString::fromStdString(created.value("s3url", std::string())));
    const QUrl media(qEnvironmentVariable("KQ_MEDIA_URL"));
    // Has to be an ASSERT: with the variable unset, a missing link would match an empty host and
    // an unset port in the comparisons below.
    ASSERT_FALSE(media.isEmpty());
    EXPECT_EQ(link.scheme(), QStringLiteral("https")) << link.toString().toStdString();
    EXPECT_EQ(link.host(), media.host());
    EXPECT_EQ(link.port(), media.port());
    // The path is checked on its own because the signature follows it in the query, so the link as
    // a whole does not end in ".mp3".
    EXPECT_TRUE(link.path().endsWith(QStringLiteral(".mp3"))) << link.toString().toStdString();
    EXPECT_TRUE(QUrlQuery(link).hasQueryItem(QStringLiteral("X-Signature"))) << link.toString().toStdString();
    {
      QNetworkAccessManager nam;
      // Declared after the manager so that it is destroyed first; the manager is the reply's
      // parent and would otherwise delete it a second time.
      std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(link)));
      ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, 10000));
      EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << reply->errorString().toStdString();
      const QByteArray mp3 = reply->readAll();
      // An MP3: its tag or a frame's sync word first, and about three seconds of 128 kbit/s.
      EXPECT_TRUE(mp3.startsWith("ID3") || (mp3.size() > 1 && uchar(mp3[0]) == 0xFF && (uchar(mp3[1]) & 0xE0) == 0xE0));
      // 128 kbit/s is 16000 bytes a second, so three seconds come to about 48000 bytes. The limit
      // of 32000 matches the two seconds accepted as the shortest length.
      EXPECT_GT(mp3.size(), 2 * 16000) << "bytes: " << mp3.size();
      // Without its signature, or with its signature on another file, the link is refused.
      QUrl bare = link;
      bare.setQuery(QString());
      QUrl other = link;
      // Taking off the four characters of ".mp3" and adding "x.mp3" turns /a/b.mp3 into /a/bx.mp3.
      // The query is kept, so a signature made for one path is presented with another.
      other.setPath(link.path().chopped(4) + QStringLiteral("x.mp3"));
      for (const QUrl& refused : {bare, other}) {
        std::unique_ptr<QNetworkReply> r(nam.get(QNetworkRequest(refused)));
        ASSERT_TRUE(waitUntil([&] { return r->isFinished(); }, 10000));
        // The status code is compared, not just the presence of an error, so an unreachable server
        // or a 404 does not pass for a refusal.
        EXPECT_EQ(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403) << refused.toString().toStdString();
      }
    }
    ASSERT_TRUE(waitUntil([&] {
      for (auto* t : window.findChildren<voicemail_drop::VoicemailDropTile*>())
        if (t->isVisible() && t->data().name == QStringLiteral("Recorded hello")) return true;
      return false;
    }, 10000)) << "the list read again shows the new drop\n" << said();
    waitUntil([] { return false; }, 1000);  // the add page slides away
    screenshot(&window, QStringLiteral("voicemail-drop-list-recorded"));

    core::navigation::router()->pop();
    EXPECT_TRUE(offeredInACall(window, QStringLiteral("Recorded hello")));

    app->add(bloc::AppLogoutEvent{});
    ASSERT_TRUE(waitUntil([&] { return loggedOut >= 1; }, 30000)) << said();
  }
  app::setCallEngineFactory({});
  stack->stop();
}

// The CALL SUMMARY page of a program just started: its three switches as shown.
std::optional<std::array<bool, 3>> callSummarySwitches(QWidget& window, menu::CallSummaryPage** shown = nullptr) {
  // Needs a signed-in program. The page stays open afterwards for the caller to work with. The
  // result is empty when the page or one of the switches is not found, and `shown` is written only
  // when all three were read.
  core::navigation::router()->push(QStringLiteral("/settings/call-summary"));
  menu::CallSummaryPage* page = nullptr;
  if (!waitUntil([&] { return (page = window.findChild<menu::CallSummaryPage*>()) && page->isVisible(); }, 10000))
    return std::nullopt;
  waitUntil([] { return false; }, 600);  // the page slides in
  std::array<bool, 3> out{};
  // The rows are named item0 to item2 and each holds a child named "switch", so the array follows
  // the rows' numbers. Row 0 is the call-summary option the restart test switches.
  for (int i = 0; i < 3; ++i) {
    auto* row = page->findChild<QWidget*>(QStringLiteral("item%1").arg(i));
    auto* sw = row ? row->findChild<AppSwitch*>(QStringLiteral("switch")) : nullptr;
    if (!sw) return std::nullopt;
    out[size_t(i)] = sw->value();
  }
  if (shown) *shown = page;
  return out;
}

// Two programs run one after the other against the same stack. The first ends without logging out,
// because the second has to find both the stored session and the saved option.
TEST_F(VoicemailPageEndToEnd, ACallSummaryOptionSwitchedIsStillSetAfterTheProgramStartsAgain) {
  const QString state = stack->state();
  kqtest::Playback playback;
  kqtest::useToneInCollectedOut(playback);
  // Lives outside both blocks to carry the first program's value to the second. Comparing with its
  // opposite makes the test work whichever way the option was set at the start.
  bool before = false;
  {
    QWidget window;
    window.resize(400, 700);
    platform::window::QtAppWindow appWindow(&window);
    app::RootView* root = kqtest::startProgram(window, appWindow);
    ASSERT_TRUE(signIn(root));
    ASSERT_TRUE(waitUntil([] { return bloc::UserBloc::instance() && bloc::UserBloc::instance()->storedUser(); }, 15000));
    menu::CallSummaryPage* page = nullptr;
    const auto shown = callSummarySwitches(window, &page);
    ASSERT_TRUE(shown) << said();
    before = (*shown)[0];
    ASSERT_TRUE(page->bloc()->settings().isAccountCallSummaryEnabled) << "the demo account offers call summaries";
    // The helper returns values only, so the switch itself is found again on the page by the same
    // names.
    auto* sw = page->findChild<QWidget*>(QStringLiteral("item0"))->findChild<AppSwitch*>(QStringLiteral("switch"));
    QTest::mouseClick(sw, Qt::LeftButton, Qt::NoModifier, sw->rect().center());
    AppButton* save = nullptr;
    // Save can be pressed only once something differs from the stored settings, so its appearing
    // shows that the click reached the switch.
    ASSERT_TRUE(waitUntil([&] {
      save = page->findChild<AppButton*>(QStringLiteral("save"));
      return save && save->isVisible() && save->isEnabled();
    }, 5000)) << "switching gives no Save";
    screenshot(&window, QStringLiteral("call-summary-switched"));
    const size_t saves = simulatorCalls(state, "updateUserCallActivity").size();
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return simulatorCalls(state, "updateUserCallActivity").size() > saves; }, 10000)) << said();
    const Json input = simulatorCalls(state, "updateUserCallActivity").back()["input"];
    EXPECT_EQ(input["callSummary"]["enabled"], !before) << input.dump();
    // The save is done once the page has gone back.
    EXPECT_TRUE(waitUntil([&] { return !window.findChild<menu::CallSummaryPage*>(); }, 10000)) << said();
    waitUntil([] { return false; }, 500);
    // The program quits here, signed in; nothing logs out.
  }
  // The second program therefore starts without the tone engine; it places no call and does not
  // need it.
  app::setCallEngineFactory({});
  {
    QWidget window;
    window.resize(400, 700);
    platform::window::QtAppWindow appWindow(&window);
    app::RootView* root = kqtest::startProgram(window, appWindow);
    bloc::AppBloc* app = root->holders().appBloc();
    int loggedOut = 0;
    QObject::connect(&app->stream(), &bloc::AppEventStream::event, &window, [&](const bloc::AppEventEnvelope& e) {
      if (e.as<bloc::AppLoggedOutCompleteEvent>()) ++loggedOut;
    });
    // The stored session signs in again by itself.
    ASSERT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/dialpad"); }, 45000))
        << root->router()->location().toStdString() << "\n" << said();
    ASSERT_TRUE(waitUntil([] { return bloc::UserBloc::instance() && bloc::UserBloc::instance()->storedUser(); }, 15000));
    menu::CallSummaryPage* page = nullptr;
    const auto shown = callSummarySwitches(window, &page);
    ASSERT_TRUE(shown) << said();
    // Read from the user and company the new start has, not an empty default: the
    // account's own switches are on as before.
    EXPECT_TRUE(page->bloc()->settings().isAccountCallSummaryEnabled);
    EXPECT_TRUE(page->bloc()->settings().callRecording);
    // The setting the page's bloc holds and the switch as drawn are checked separately, so a value
    // that is loaded but not shown is noticed too.
    EXPECT_EQ(page->bloc()->settings().callSummary, !before);
    EXPECT_EQ((*shown)[0], !before) << "the switched option after the new start";
    screenshot(&window, QStringLiteral("call-summary-after-restart"));
    // Ends the session the first program left stored, which both starts have used.
    app->add(bloc::AppLogoutEvent{});
    ASSERT_TRUE(waitUntil([&] { return loggedOut >= 1; }, 30000)) << said();
  }
  app::setCallEngineFactory({});
  stack->stop();
}

}  // namespace
