// A new user of ./run.sh and the audio devices, end to end on a real X server with a
// private sound server: signed in, the AUDIO SETTINGS page lists the machine's devices
// (learnt from the sound server, with no media player loaded);
// an output picked there carries the keypad's tones; in a call to the echo extension the
// AUDIO control opens the in-call sheet, our 440 Hz microphone comes back on the chosen
// output, and a headset plugged in mid-call takes the call: its 880 Hz microphone comes
// back on its earphone.

#include "app/call_wiring.h"
#include "app/root_view.h"
#include "bloc/app_bloc.h"
#include "components/app_dropdown.h"
#include "components/root_host.h"
#include "components/dialog_layer.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/widgets/call_button/call_button.h"
#include "features/dial/presentation/widgets/in_call/call_control_grid.h"
#include "features/dial/presentation/widgets/in_call/in_call_controls.h"
#include "features/home/presentation/widgets/home_tab_bar.h"
#include "features/menu/settings/audio_settings/presentation/pages/audio_settings.h"
#include "features/menu/settings/audio_settings/presentation/widgets/audio_settings_bottom_sheet.h"
#include "features/menu/settings/audio_settings/presentation/widgets/audio_settings_view.h"
#include "platform/window/qt_app_window.h"
#include "secret_service_peer.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"
#include "sip/ua.h"
#include "temp_home.h"
#include "widgets/keypad_widget.h"
#include "echo_free_engine.h"
#include "monitor_recorder.h"
#include "pulse_server.h"
#include "../audio_windows.h"
#include "../stack_run.h"
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

namespace {

using kqtest::screenshot;
using kqtest::waitUntil;

const QString kSpeakers = QStringLiteral("Speakers (Realtek(R) Audio)");
const QString kHeadphones = QStringLiteral("Headphones (USB Audio Device)");
const QString kArray = QStringLiteral("Microphone Array (Intel Smart Sound Technology)");
const QString kHeadsetOut = QStringLiteral("Headset Earphone (Jabra Evolve2 65)");
const QString kHeadsetMic = QStringLiteral("Headset Microphone (Jabra Evolve2 65)");

using AudioSettingsEndToEnd = kqtest::StackClientTest;

double level(const std::vector<float>& w, int hz) { return kqtest::goertzelAmplitude(w, hz, 48000.0); }

// Half a second of what a sink plays, from now.
std::vector<float> listen(const kqtest::MonitorRecorder& sink, int ms = 500) {
  const size_t from = sink.size();
  QElapsedTimer t;
  t.start();
  waitUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
  return sink.samples(from);
}

// Up to eight listens until one holds enough audio with `hz` well above `other`.
bool comesBack(const kqtest::MonitorRecorder& sink, int hz, int other, std::string* said) {
  for (int i = 0; i < 8; ++i) {
    const std::vector<float> w = listen(sink);
    *said = std::to_string(w.size()) + " samples, " + std::to_string(hz) + " Hz " + std::to_string(level(w, hz)) + ", " +
            std::to_string(other) + " Hz " + std::to_string(level(w, other));
    if (w.size() > 12000 && level(w, hz) > 0.02 && level(w, hz) > 4 * level(w, other)) return true;
  }
  return false;
}

// Once `hz` came back on `sink` (comesBack), it stays there in every 100 ms of the next
// 1.5 s, as loud and as far above `other`.
::testing::AssertionResult staysOn(const kqtest::MonitorRecorder& sink, int hz, int other) {
  return kqtest::everyWindow(
      listen(sink, 1500), 1.5, [&](const std::vector<float>& w) { return level(w, hz) > 0.02 && level(w, hz) > 4 * level(w, other); },
      [&](const std::vector<float>& w) {
        return std::to_string(hz) + " Hz " + std::to_string(level(w, hz)) + ", " + std::to_string(other) + " Hz " +
               std::to_string(level(w, other));
      });
}

TEST_F(AudioSettingsEndToEnd, PageListsTheDevicesAnOutputCarriesTheKeypadAndAHeadsetTakesTheCall) {
  kqtest::PulseServer pulse;
  ASSERT_TRUE(pulse.started()) << pulse.log().toStdString();
  const int speakersModule = pulse.addNullSink(QStringLiteral("speakers"), kSpeakers);
  ASSERT_GE(speakersModule, 0);
  ASSERT_GE(pulse.addNullSink(QStringLiteral("headphones"), kHeadphones), 0);
  ASSERT_GE(pulse.addSineSource(QStringLiteral("array_mic"), kArray, 440, QStringLiteral("Array mic feed")), 0);
  ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}), 0);
  ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("array_mic")}), 0);
  auto speakers = std::make_unique<kqtest::MonitorRecorder>(QStringLiteral("speakers"));
  kqtest::MonitorRecorder headphones(QStringLiteral("headphones"));
  ASSERT_TRUE(speakers->waitRunning() && headphones.waitRunning());
  // The echo extension plays our steady tone back, which the echo canceller rightly
  // removes once converged: it is off, the call otherwise as the program makes it.
  app::setCallEngineFactory([]() -> std::unique_ptr<webrtc::WebRtcEngine> {
    webrtc::gst::GstEngineOptions o;
    o.localAddresses = app::mediaLocalAddresses();
    return std::make_unique<kqtest::EchoFreeEngine>(o);
  });

  {
    QWidget window;
    window.resize(400, 700);
    platform::window::QtAppWindow appWindow(&window);
    app::RootView* root = kqtest::startProgram(window, appWindow);
    auto location = [&] { return root->router()->location(); };
    auto* session = app::CallSession::current();
    ASSERT_TRUE(session);
    sip::CallManager& calls = kqtest::callSide(*session);
    ASSERT_TRUE(signIn(root));
    ASSERT_TRUE(registered(calls));
    auto* audio = qobject_cast<AudioSettingBloc*>(root->holders().get(app::Holder::AudioSettingBloc));
    ASSERT_TRUE(audio);
    ASSERT_TRUE(waitUntil([&] { return audio->loaded() != nullptr; }, 20000)) << said();
    // The devices were listed by the sound server: nothing has played, so the media
    // player's library (and its codec stack, tens of MiB) is not mapped.
    {
      QFile maps(QStringLiteral("/proc/self/maps"));
      ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
      EXPECT_FALSE(maps.readAll().contains("libmpv")) << "the settings loaded the media player to list the outputs";
    }

    // Settings → Audio: the machine's devices, the built-ins chosen.
    root->router()->push(QStringLiteral("/settings/audio-settings"));
    AudioSettings* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      page = window.findChild<AudioSettings*>();
      return page && page->isVisible();
    }, 10000)) << location().toStdString();
    waitUntil([] { return false; }, 500);  // slid in
    auto dropdownOf = [&](QWidget* in, const char* name) {
      auto* box = in->findChild<QWidget*>(QString::fromLatin1(name));
      return box ? box->findChild<AppDropdown*>() : nullptr;
    };
    AppDropdown* outputs = dropdownOf(page, "outputDevice");
    ASSERT_TRUE(outputs);
    // A name is shown whole, or its beginning and an ellipsis.
    auto names = [](const QString& shown, const QString& full) {
      return shown == full || (shown.endsWith(QChar(0x2026)) && full.startsWith(shown.chopped(1)));
    };
    int at = -1;
    bool speakersOffered = false;
    const auto items = outputs->options().items;
    for (int i = 0; i < items.size(); ++i) {
      if (names(items[i].label, kHeadphones)) at = i;
      speakersOffered = speakersOffered || names(items[i].label, kSpeakers);
    }
    EXPECT_TRUE(at >= 0 && speakersOffered) << items.size() << " outputs offered";
    EXPECT_TRUE(names(outputs->options().value, kSpeakers)) << outputs->options().value.toStdString();
    ASSERT_TRUE(dropdownOf(page, "inputDevice"));
    EXPECT_TRUE(names(dropdownOf(page, "inputDevice")->options().value, kArray));
    screenshot(&window, QStringLiteral("audio-settings-page"));

    // The headphones, picked in the open menu.
    // (The selector is made again when its list changes: the one on screen is clicked.)
    ASSERT_TRUE(waitUntil([&] {
      outputs = dropdownOf(page, "outputDevice");
      if (!outputs) return false;
      if (outputs->isOpen() && outputs->menu()) return true;
      QTest::mouseClick(outputs, Qt::LeftButton, Qt::NoModifier, outputs->rect().center());
      QTest::qWait(200);
      return outputs->isOpen() && outputs->menu() != nullptr;
    }, 8000)) << "the output selector does not open";
    ASSERT_GE(at, 0);
    QWidget* item = outputs->menu()->findChild<QWidget*>(QStringLiteral("item%1").arg(at));
    ASSERT_TRUE(item);
    waitUntil([] { return false; }, 300);
    QTest::mouseClick(item, Qt::LeftButton, Qt::NoModifier, item->rect().center());
    ASSERT_TRUE(waitUntil([&] { return audio->loaded() && audio->loaded()->outputDevice.description == kHeadphones; }, 5000));
    waitUntil([] { return false; }, 500);
    screenshot(&window, QStringLiteral("audio-settings-headphones"));

    // Back on the KEYPAD tab: a key's tone plays on the headphones, not the speakers.
    root->router()->pop();
    auto* dial = window.findChild<dial::DialPadWidget*>();
    ASSERT_TRUE(waitUntil([&] { return dial && dial->isVisible(); }, 10000));
    auto* keypad = dial->findChild<KeypadWidget*>();
    ASSERT_TRUE(keypad);
    {
      const size_t fromH = headphones.size(), fromS = speakers->size();
      QTest::mousePress(keypad->key(QStringLiteral("5")), Qt::LeftButton);
      QTest::qWait(600);
      QTest::mouseRelease(keypad->key(QStringLiteral("5")), Qt::LeftButton);
      waitUntil([] { return false; }, 500);
      const auto h = headphones.samples(fromH), s = speakers->samples(fromS);
      double best = 0;
      for (double v : kqtest::envelope(h, 770)) best = std::max(best, v);
      EXPECT_GT(best, 0.02) << "the keypad's 5 is not heard on the chosen output";
      EXPECT_LT(kqtest::rms(s), 0.003) << "the keypad's 5 plays on the speakers";
    }
    // The typed 5 goes; 600 is called.
    dial->numberController().clear();
    ASSERT_TRUE(kqtest::pressKeys(keypad, QStringLiteral("600")));
    ASSERT_TRUE(kqtest::pressCallButton(dial));
    ASSERT_TRUE(established(calls));
    const bloc::CallPtr call = calls.callList.front();
    ASSERT_TRUE(waitUntil([&] { return dial->currentView() == dial::DialViewKind::callConnected; }, 10000));
    std::string heard;
    EXPECT_TRUE(comesBack(headphones, 440, 880, &heard)) << "our microphone on the chosen output: " << heard;
    EXPECT_TRUE(staysOn(headphones, 440, 880)) << "our microphone on the chosen output";

    // AUDIO opens the in-call sheet, which knows the call.
    auto* grid = dial->currentViewWidget() ? dial->currentViewWidget()->findChild<dial::CallControlGrid*>() : nullptr;
    ASSERT_TRUE(grid && grid->button(QStringLiteral("AUDIO")));
    QTest::mouseClick(grid->button(QStringLiteral("AUDIO")), Qt::LeftButton);
    AudioSettingsBottomSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      sheet = window.findChild<AudioSettingsBottomSheet*>();
      return sheet && sheet->isVisible();
    }, 5000));
    EXPECT_TRUE(sheet->isOnCall());
    ASSERT_TRUE(waitUntil([&] { return audio->loaded() != nullptr; }, 10000));
    waitUntil([] { return false; }, 600);  // slid up, reloaded
    screenshot(&window, QStringLiteral("audio-settings-sheet-in-call"));

    // The unused speakers go (the headphones stay the output); with a single output left,
    // a headset plugged in is taken: its microphone's 880 Hz comes back on its earphone.
    speakers.reset();
    ASSERT_TRUE(pulse.unloadModule(speakersModule));
    waitUntil([] { return false; }, 1500);
    ASSERT_EQ(audio->loaded()->outputDevice.description, kHeadphones);
    ASSERT_GE(pulse.addNullSink(QStringLiteral("jabra_out"), kHeadsetOut), 0);
    kqtest::MonitorRecorder headset(QStringLiteral("jabra_out"));
    ASSERT_TRUE(headset.waitRunning());
    ASSERT_GE(pulse.addSineSource(QStringLiteral("jabra_mic"), kHeadsetMic, 880, QStringLiteral("Jabra mic feed")), 0);
    ASSERT_TRUE(waitUntil([&] { return audio->loaded() && audio->loaded()->outputDevice.description == kHeadsetOut; }, 15000))
        << said();
    EXPECT_TRUE(waitUntil([&] { return audio->loaded()->inputDevice.label == kHeadsetMic; }, 3000));
    EXPECT_TRUE(comesBack(headset, 880, 440, &heard)) << "the headset's microphone back on its earphone: " << heard;
    EXPECT_TRUE(staysOn(headset, 880, 440)) << "the headset's microphone back on its earphone";
    EXPECT_LT(kqtest::rms(listen(headphones)), 0.003) << "the call still plays on the headphones";
    waitUntil([] { return false; }, 300);
    screenshot(&window, QStringLiteral("audio-settings-sheet-headset"));

    core::spawn(call->hangup(), "hang-up");
    EXPECT_TRUE(waitUntil([&] { return call->session->isEnded() && calls.callList.empty(); }, 10000)) << said();
    root->holders().appBloc()->add(bloc::AppLogoutEvent{});
    EXPECT_TRUE(waitUntil([&] { return location() == QStringLiteral("/login"); }, 30000)) << said();
  }
  app::setCallEngineFactory({});
  stack->stop();
}

}  // namespace
