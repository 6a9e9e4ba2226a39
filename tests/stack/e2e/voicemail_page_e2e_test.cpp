// The VOICEMAIL page of ./run.sh's demo account end to end: opened after sign-in, it
// shows the demo's spoken greeting; the greeting is deleted and a new text is spoken and
// saved; on the drop tab a text drop is typed, previewed and saved. The back end's speech
// (the stack's media service speaking each text) is heard from the greeting's and the
// preview's players on a private sound server. The GraphQL service
// gets each request as sent, and the drop list read from it shows the new drop, which a
// call to the echo extension then offers in its drop sheet.
#include "app/call_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/call/call_bloc.h"
#include "bloc/user_bloc.h"
#include "components/app_button.h"
#include "components/app_input.h"
#include "components/text_controller.h"
#include "components/dialog_layer.h"
#include "core/navigation/navigator.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/widgets/call_button/call_button.h"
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
#include <cmath>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

using kqtest::screenshot;
using kqtest::simulatorCalls;
using kqtest::waitUntil;

using VoicemailPageEndToEnd = kqtest::StackClientTest;

// Plays the visible player named `name` to its end and gives what the speakers played.
std::vector<float> playToEnd(QWidget& window, const QString& name, kqtest::MonitorRecorder& speakers,
                             std::chrono::milliseconds* length) {
  audio_player::AudioPlayer* player = nullptr;
  const bool loaded = waitUntil([&] {
    player = nullptr;
    for (auto* p : window.findChildren<audio_player::AudioPlayer*>(name))
      if (p->isVisible()) player = p;
    return player && player->bloc()->state().status == audio_player::AudioStatus::loaded &&
           player->bloc()->state().duration.count() > 0;
  }, 30000);
  if (!loaded) return {};
  *length = player->bloc()->state().duration;
  const size_t before = speakers.size();
  player->togglePlay();
  waitUntil([&] { return player->bloc()->state().position.count() > 0; }, 10000);
  // To its end, and a little more for the sound server's latency.
  waitUntil([&] { return player->bloc()->state().position >= *length - std::chrono::milliseconds(100); },
            int(length->count()) + 10000);
  waitUntil([] { return false; }, 500);
  return speakers.samples(before);
}

// Speech, as against silence or a steady tone: over every quarter of its length the sound
// is heard in most short windows, and its level comes and goes as syllables do.
::testing::AssertionResult heardSpeech(const std::vector<float>& played, std::chrono::milliseconds length) {
  constexpr int kRate = 48000, kWindow = kRate / 50;  // 20 ms
  const size_t wanted = size_t(length.count()) * kRate / 1000;
  if (length.count() < 500) return ::testing::AssertionFailure() << "the speech lasts " << length.count() << " ms";
  if (played.size() < wanted) return ::testing::AssertionFailure() << "only " << played.size() << " samples played";
  // Where the sound starts: the sound server and the player take a moment.
  size_t start = 0;
  while (start < played.size() && std::abs(played[start]) < 0.01f) ++start;
  if (start + wanted * 9 / 10 > played.size()) return ::testing::AssertionFailure() << "no sound for most of its length";
  std::vector<double> rms;
  for (size_t at = start; at + kWindow <= start + wanted * 9 / 10; at += kWindow) {
    double sum = 0;
    for (size_t i = at; i < at + kWindow; ++i) sum += double(played[i]) * played[i];
    rms.push_back(std::sqrt(sum / kWindow));
  }
  const size_t quarter = rms.size() / 4;
  for (int q = 0; q < 4; ++q) {
    int loud = 0;
    for (size_t i = q * quarter; i < (q + 1) * quarter; ++i) loud += rms[i] > 0.005;
    if (loud * 3 < int(quarter))
      return ::testing::AssertionFailure() << "quarter " << q << " of the speech is mostly quiet (" << loud << " of "
                                           << quarter << " windows heard)";
  }
  const double top = *std::max_element(rms.begin(), rms.end());
  int dips = 0;
  for (size_t i = 1; i < rms.size(); ++i) dips += rms[i] < top / 4 && rms[i - 1] >= top / 4;
  if (dips < 3) {
    auto f = ::testing::AssertionFailure();
    f << "a steady sound, not speech (" << dips << " dips; levels every 100 ms:";
    for (size_t i = 0; i < rms.size(); i += 5) f << " " << int(rms[i] * 1000);
    return f << ")";
  }
  return ::testing::AssertionSuccess();
}

TEST_F(VoicemailPageEndToEnd, AGreetingAndADropSavedFromTheTextReachTheService) {
  const QString state = stack->state();
  kqtest::PulseServer pulse;
  ASSERT_TRUE(pulse.started()) << pulse.log().toStdString();
  ASSERT_GE(pulse.addNullSink(QStringLiteral("speakers"), QStringLiteral("Speakers")), 0);
  ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}), 0);
  // The microphone hears what the speakers play: a second sink would be an output the
  // players switch to. While the greeting is recorded a 440 Hz tone plays there.
  ASSERT_GE(pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                         QStringLiteral("master=speakers.monitor"), QStringLiteral("source_name=microphone"),
                         QStringLiteral("source_properties=\"device.description='Microphone'\"")}),
            0);
  ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")}), 0);
  auto streams = [&] {
    QString out, sinks;
    pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}, &out);
    pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}, &sinks);
    return (QStringLiteral("sinks:\n") + sinks + QStringLiteral("streams:\n") + out).toStdString();
  };
  kqtest::MonitorRecorder speakers(QStringLiteral("speakers"));
  ASSERT_TRUE(speakers.waitRunning());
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
    // The page reads the stored user: it opens once the session stored it.
    ASSERT_TRUE(waitUntil([] { return bloc::UserBloc::instance() && bloc::UserBloc::instance()->storedUser(); }, 15000));
    waitUntil([] { return false; }, 1000);

    core::navigation::router()->push(QStringLiteral("/voicemail"));
    voicemail::VoicemailScreen* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      page = window.findChild<voicemail::VoicemailScreen*>();
      return page && std::holds_alternative<voicemail_greeting::VoicemailGreetingLoadedState>(page->greetingBloc()->state());
    }, 15000)) << said();
    const auto loaded = [&] { return std::get<voicemail_greeting::VoicemailGreetingLoadedState>(page->greetingBloc()->state()); };
    EXPECT_EQ(loaded().selectedVariant, voicemail_drop::EVoicemailVariant::eMessage);
    EXPECT_FALSE(loaded().greetingUrl.isEmpty()) << "the demo's spoken greeting";
    EXPECT_EQ(page->greetingBloc()->messageText(), QStringLiteral("You have reached Robin. Please leave a message."));
    waitUntil([] { return false; }, 500);
    screenshot(&window, QStringLiteral("voicemail-greeting"));

    // The held greeting goes; the new text is spoken by the back end and saved.
    page->greetingBloc()->add(voicemail_greeting::DeleteVoicemailGreetingEvent{});
    ASSERT_TRUE(waitUntil([&] { return loaded().greetingUrl.isEmpty() && !page->greetingBloc()->isDeleting(); }, 10000));
    auto* text = window.findChild<BaseInput*>(QStringLiteral("messageField"));
    ASSERT_TRUE(text);
    auto* field = qobject_cast<QPlainTextEdit*>(text->field());
    ASSERT_TRUE(field);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Robin is away today"));
    AppButton* generate = nullptr;
    ASSERT_TRUE(waitUntil([&] {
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
    page->greetingBloc()->add(voicemail_greeting::SelectVoicemailGreetingVariantEvent{2});
    recorder::Recorder* rec = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      rec = window.findChild<recorder::Recorder*>(QStringLiteral("recorder"));
      return rec && rec->isVisible() && rec->buttonLabels().contains(QStringLiteral("Record"));
    }, 10000)) << said();
    const int tone = pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-sine"),
                                  QStringLiteral("sink=speakers"), QStringLiteral("frequency=440")});
    ASSERT_GE(tone, 0);
    ASSERT_TRUE(rec->press(QStringLiteral("Record")));
    ASSERT_TRUE(waitUntil([&] { return rec->buttonLabels().contains(QStringLiteral("Stop")); }, 10000)) << said();
    waitUntil([] { return false; }, 3000);
    ASSERT_TRUE(rec->press(QStringLiteral("Stop")));
    waitUntil([] { return false; }, 300);
    ASSERT_TRUE(pulse.unloadModule(tone));
    AppButton* saveRecording = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      saveRecording = window.findChild<AppButton*>(QStringLiteral("saveRecording"));
      return saveRecording && saveRecording->isVisible() && saveRecording->isEnabled();
    }, 10000)) << said();
    screenshot(&window, QStringLiteral("voicemail-greeting-recorded"));
    QTest::mouseClick(saveRecording, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !loaded().greetingUrl.isEmpty() || !loaded().audioLink.isEmpty(); }, 30000))
        << said();
    played = playToEnd(window, QStringLiteral("previewPlayer"), speakers, &length);
    EXPECT_GE(length.count(), 2000) << "about three seconds were recorded";
    EXPECT_LE(length.count(), 4500);
    {
      // The tone over the whole recording, after the sound server's start.
      const std::vector<double> env = kqtest::envelope(played, 440.0, 100);
      size_t first = 0;
      while (first < env.size() && env[first] < 0.05) ++first;
      const size_t windows = size_t(length.count()) / 100;
      ASSERT_GE(env.size(), first + windows * 8 / 10) << "the recording was not played out";
      int heard = 0;
      for (size_t i = first; i < first + windows * 8 / 10; ++i) heard += env[i] > 0.05;
      EXPECT_GE(heard, int(windows * 8 / 10) - 1) << "440 Hz in " << heard << " of " << windows << " windows";
    }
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
    ASSERT_TRUE(waitUntil([&] { return edit->saveButton() && edit->saveButton()->isEnabled(); }, 10000)) << said();
    screenshot(&window, QStringLiteral("voicemail-drop-add"));
    played = playToEnd(window, QStringLiteral("previewPlayer"), speakers, &length);
    EXPECT_TRUE(heardSpeech(played, length)) << "the drop's preview\n" << said();
    const size_t before = simulatorCalls(state, "createVoicemailDrop").size();
    QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return simulatorCalls(state, "createVoicemailDrop").size() > before; }, 10000)) << said();
    const Json created = simulatorCalls(state, "createVoicemailDrop").back()["input"];
    EXPECT_EQ(created["fileName"], "Away today");
    EXPECT_EQ(created["ttsContent"], "I am away, call tomorrow");
    ASSERT_TRUE(waitUntil([&] {
      for (auto* t : window.findChildren<voicemail_drop::VoicemailDropTile*>())
        if (t->isVisible() && t->data().name == QStringLiteral("Away today")) return true;
      return false;
    }, 10000)) << "the list read again shows the new drop\n" << said();
    screenshot(&window, QStringLiteral("voicemail-drop-list"));

    // In a call to the echo extension, the drop sheet offers the new drop.
    auto* session = app::CallSession::current();
    ASSERT_TRUE(session);
    sip::CallManager& calls = kqtest::callSide(*session);
    ASSERT_TRUE(registered(calls));
    core::navigation::router()->pop();
    auto* dial = window.findChild<dial::DialPadWidget*>();
    ASSERT_TRUE(dial);
    auto* keypad = dial->findChild<KeypadWidget*>();
    ASSERT_TRUE(keypad);
    ASSERT_TRUE(waitUntil([&] { return keypad->isVisible(); }, 10000)) << "the keypad is not shown after VOICEMAIL";
    ASSERT_TRUE(kqtest::pressKeys(keypad, QStringLiteral("600")));
    ASSERT_TRUE(kqtest::pressCallButton(dial));
    ASSERT_TRUE(established(calls));
    const bloc::CallPtr call = calls.callList.front();
    ASSERT_TRUE(waitUntil([&] { return !call->orvixCallId().isEmpty(); }, 20000)) << said();
    waitUntil([] { return false; }, 500);
    QAbstractButton* dropButton = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      QWidget* v = dial->currentViewWidget();
      dropButton = v ? v->findChild<QAbstractButton*>(QStringLiteral("dropVoicemail")) : nullptr;
      return dropButton && dropButton->isVisible();
    }, 10000)) << "no drop button in the connected call\n" << said();
    QTest::mouseClick(dropButton, Qt::LeftButton, Qt::NoModifier, dropButton->rect().center());
    QStringList offered;
    ASSERT_TRUE(waitUntil([&] {
      offered.clear();
      for (auto* sheet : window.findChildren<voicemail_drop::VoiceMailDropBottomSheet*>())
        if (sheet->isVisible())
          for (auto* t : sheet->findChildren<voicemail_drop::PlayVoiceMailDropTile*>())
            if (t->isVisible()) offered << t->shownName();
      return offered.contains(QStringLiteral("Away today"));
    }, 15000)) << "the sheet offered: " << offered.join(QStringLiteral(", ")).toStdString() << "\n" << said();
    waitUntil([] { return false; }, 300);
    screenshot(&window, QStringLiteral("voicemail-drop-in-call-sheet"));
    calls.terminateCalls();
    EXPECT_TRUE(waitUntil([&] { return calls.callList.empty(); }, 15000)) << said();

    app->add(bloc::AppLogoutEvent{});
    ASSERT_TRUE(waitUntil([&] { return loggedOut >= 1; }, 30000)) << said();
  }
  app::setCallEngineFactory({});
  stack->stop();
}

}  // namespace
