// The audio settings view and its two screens: what each state shows, the selectors'
// entries, the events a user's choices send (with the sheet's isOnCall), the error
// snack bar shown once, the test buttons and the count-down.

#include "features/menu/settings/audio_settings/presentation/widgets/audio_settings_view.h"

#include "audio_settings_fixture.h"
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "components/style.h"
#include "features/menu/settings/audio_settings/presentation/pages/audio_settings.h"
#include "features/menu/settings/audio_settings/presentation/widgets/audio_settings_bottom_sheet.h"
#include "features/menu/settings/audio_settings/presentation/widgets/countdown_timer.h"
#include "features/menu/settings/audio_settings/presentation/widgets/pulsing_icon.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSlider>
#include <QApplication>
#include <QWheelEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTest>

namespace audio_screens {
namespace {

// Builds an AudioSettingsView, feeds it hand-made states and reads the result back from child
// widgets found by object name, while the events the view sends collect in the fixture's `sent`. A
// test calls make() first, then setState(), and mostly settle() before it reads or presses
// anything, so that queued Qt work has run. Time is virtual: the count-down, the pulse and the
// snack bar are moved by advancing a clock, not by waiting. The last test instead puts one
// AudioSettingBloc under both the page and the sheet and checks what they publish and share.
class AudioSettingsViewTest : public AudioScreensFixture {
 protected:
  // Null until make(). As a member of the derived class it is destroyed before the fixture's
  // `sent` and clock, which matters because the view's send callback writes to `sent` through the
  // captured fixture.
  std::unique_ptr<AudioSettingsView> view;

  // May be called again in one test: the old view is destroyed, so pointers to its widgets must
  // not be kept, but `sent` keeps its events until the test clears it. The size and show() give
  // the children real geometry for clicks and focus.
  void make(bool compact, bool onCall) {
    view = std::make_unique<AudioSettingsView>(compact, onCall, recorder());
    view->resize(400, 640);
    view->show();
  }
  // Null both when no widget has this name and when the widget holds no dropdown. The test of an
  // empty ring list relies on the second case.
  AppDropdown* dropdown(const char* selector) {
    auto* box = view->findChild<QWidget*>(QString::fromLatin1(selector));
    return box ? box->findChild<AppDropdown*>() : nullptr;
  }
  QSlider* slider(const char* name) {
    auto* box = view->findChild<QWidget*>(QString::fromLatin1(name));
    return box ? box->findChild<QSlider*>() : nullptr;
  }
  // These are the labels as displayed, possibly shortened, so compare them with showsNames() and
  // not with ==.
  QStringList itemLabels(AppDropdown* d) {
    QStringList out;
    for (const auto& i : d->options().items) out << i.label;
    return out;
  }
  // The cast is unchecked, so the view's own layout has to stay a QStackedLayout whose pages carry
  // object names.
  QString shown() {
    auto* stack = static_cast<QStackedLayout*>(view->layout());
    return stack->currentWidget()->objectName();
  }
  // ASSERT_TRUE leaves only this helper, and the calling test runs on after the failure. The click
  // goes straight to the named widget, at its centre.
  void press(const char* name) {
    auto* b = view->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_TRUE(b) << name;
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  }
  QStringList texts(const char* holder) {
    QStringList out;
    // isVisibleTo() asks whether a label is hidden somewhere between itself and the view, so texts
    // of a button's hidden alternatives are left out.
    for (auto* l : view->findChild<QWidget*>(QString::fromLatin1(holder))->findChildren<QLabel*>())
      if (!l->text().isEmpty() && l->isVisibleTo(view.get())) out << l->text();
    return out;
  }
};

TEST_F(AudioSettingsViewTest, EachStateShowsItsView) {
  make(false, false);
  const std::vector<std::pair<AudioSettingState, QString>> table = {
      {AudioSettingInitial{}, "loading"},
      {AudioSettingLoading{}, "loading"},
      {AudioSettingError{"Error initializing audio settings: no microphone"}, "error"},
      {loadedState(), "settings"},
  };
  // One view runs through all rows, so each row also checks the switch away from the state before
  // it.
  for (const auto& [state, name] : table) {
    view->setState(state);
    EXPECT_EQ(shown(), name);
  }
  // The state's own message, here "x", does not reach these two labels: title and text are fixed.
  view->setState(AudioSettingError{"x"});
  EXPECT_EQ(view->findChild<QLabel*>("errorTitle")->text(), "No audio devices found");
  EXPECT_EQ(view->findChild<QLabel*>("errorText")->text(),
            "Please select the audio device in the audio settings or set your system audio device to default");
}

TEST_F(AudioSettingsViewTest, FullAndCompactColumns) {
  make(false, false);
  view->setState(loadedState());
  QStringList sections;
  for (auto* l : view->findChildren<QLabel*>("section")) sections << l->text();
  EXPECT_EQ(sections, (QStringList{"Audio Input", "Audio Output", "Ring Device"}));
  EXPECT_TRUE(view->findChild<QWidget*>("micTestButton"));
  EXPECT_TRUE(view->findChild<QWidget*>("ringTestButton"));
  EXPECT_EQ(view->findChild<QLabel*>("micTestHint")->text(), "Say something fun and we'll play your voice back to you.");
  EXPECT_EQ(view->findChild<QWidget*>("inputVolume")->findChild<QLabel*>("info")->toolTip(),
            "Adjusting input volume may not take effect for some Bluetooth/USB audio devices");
  // Volumes run from 0 to 1 and slider steps are hundredths: 0.5 gives 50 and 0.65 gives 65, over
  // a span of 100.
  EXPECT_EQ(slider("outputVolume")->value(), 50);
  EXPECT_EQ(slider("ringVolume")->value(), 65);
  EXPECT_EQ(slider("outputVolume")->maximum() - slider("outputVolume")->minimum(), 100);

  make(true, true);
  view->setState(loadedState());
  sections.clear();
  for (auto* l : view->findChildren<QLabel*>("section")) sections << l->text();
  // The compact form drops the ring section and both test buttons. make() has replaced the view,
  // so findChildren() cannot pick up labels of the full one.
  EXPECT_EQ(sections, (QStringList{"Audio Input", "Audio Output"}));
  EXPECT_FALSE(view->findChild<QWidget*>("micTestButton"));
  EXPECT_FALSE(view->findChild<QWidget*>("ringDevice"));
  EXPECT_FALSE(view->findChild<QWidget*>("ringTestButton"));
}

TEST_F(AudioSettingsViewTest, SelectorsDropRepeatsKeepAMissingCurrentDeviceAndSayWhenEmpty) {
  make(false, false);
  AudioSettingLoaded s = loadedState();
  s.availableInputDevices = {kArray, kArray};  // a repeat
  s.inputDevice = kHeadsetMic;                 // stored, not in the filtered list
  s.availableOutputDevices = {kSpeakers, kHeadset, kSpeakers};
  // ringDevice is still kSpeakers here. An empty list shows the "noDevices" label all the same,
  // and the stored device is not added as it is for the input.
  s.availableRingDevices = {};
  view->setState(s);
  settle();
  ASSERT_TRUE(dropdown("inputDevice"));
  // The two kArray entries fold into one, and the current device missing from the list is appended
  // after it, giving two entries with the second selected.
  EXPECT_TRUE(showsNames(itemLabels(dropdown("inputDevice")), {kArray.label, kHeadsetMic.label}))
      << itemLabels(dropdown("inputDevice")).join(u'|').toStdString();
  EXPECT_TRUE(showsName(dropdown("inputDevice")->options().value, kHeadsetMic.label));
  EXPECT_TRUE(showsNames(itemLabels(dropdown("outputDevice")), {kSpeakers.description, kHeadset.description}));
  EXPECT_TRUE(showsName(dropdown("outputDevice")->options().value, kSpeakers.description));
  EXPECT_FALSE(dropdown("ringDevice"));
  ASSERT_TRUE(view->findChild<QWidget*>("ringDevice")->findChild<QLabel*>("noDevices"));
  EXPECT_EQ(view->findChild<QWidget*>("ringDevice")->findChild<QLabel*>("noDevices")->text(), "No devices available");
}

TEST_F(AudioSettingsViewTest, ALongNameIsCutWithAnEllipsisAndStillChosen) {
  make(false, false);
  AudioSettingLoaded s = loadedState();
  // The prefix has 13 characters, so the name is 13 + 187 = 200 long, and a shown text under 200
  // proves that it was cut.
  const AudioOutputDevice odd{"pulse/odd", QStringLiteral("Lautsprecher ") + QString(187, u'x')};
  s.availableOutputDevices = {kSpeakers, odd};
  s.outputDevice = odd;
  view->setState(s);
  settle();
  const QString shown = dropdown("outputDevice")->options().value;
  EXPECT_LT(shown.size(), 200);
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(showsName(shown, odd.description));
  // onChanged takes an index into the list, not the shown text, which is how the uncut name gets
  // into the event. Index 1 is already the current device, and choosing it still sends an event.
  dropdown("outputDevice")->options().onChanged(1);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(std::get<UpdateOutputDeviceEvent>(sent[0]).outputDevice.description, odd.description) << "the whole name is chosen";
}

TEST_F(AudioSettingsViewTest, ChoicesSendTheirEventsWithTheViewsIsOnCall) {
  for (const bool onCall : {false, true}) {
    SCOPED_TRACE(onCall);
    sent.clear();
    make(onCall, onCall);
    view->setState(loadedState());
    settle();
    dropdown("outputDevice")->options().onChanged(1);
    dropdown("inputDevice")->options().onChanged(1);
    slider("outputVolume")->setValue(42);
    slider("inputVolume")->setValue(30);
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(std::get<UpdateOutputDeviceEvent>(sent[0]), (UpdateOutputDeviceEvent{kHeadset, onCall}));
    EXPECT_EQ(std::get<UpdateInputDeviceEvent>(sent[1]), (UpdateInputDeviceEvent{kHeadsetMic, onCall}));
    // The second field is false in both passes, so it does not follow isOnCall. In the ring test
    // the same position turns true when the slider is released.
    EXPECT_EQ(std::get<UpdateOutputVolumeEvent>(sent[2]), (UpdateOutputVolumeEvent{0.42, false}));
    EXPECT_EQ(std::get<UpdateInputVolumeEvent>(sent[3]), (UpdateInputVolumeEvent{0.30}));
  }
  // A state moving the slider sends nothing back.
  sent.clear();
  // The loop left the slider at 42, so 0.6 really changes its value. Without suppression that
  // change would send an event, and each new state could trigger another update.
  AudioSettingLoaded s = loadedState();
  s.outputVolume = 0.6;
  view->setState(s);
  EXPECT_EQ(slider("outputVolume")->value(), 60);
  EXPECT_TRUE(sent.isEmpty());
}

// The page scrolls under the wheel: a slider the pointer passes over while the user scrolls
// keeps its volume (the output slider is the system's volume) and leaves the wheel to the
// page (Qt hands an ignored wheel on to the parents, the scrolling page among them); once
// the user has taken a slider (clicked it), the wheel moves it.
TEST_F(AudioSettingsViewTest, TheWheelScrollsThePageOverASliderNotChosen) {
  make(false, false);
  view->setState(loadedState());
  settle();
  QSlider* output = slider("outputVolume");
  const int volume = output->value();
  sent.clear();
  // Sends one notch downwards (120 units) directly to the widget and returns whether the event was
  // accepted. An ignored event is what leaves the scrolling to the page.
  auto wheel = [](QWidget* w) {
    const QPointF at = QPointF(w->rect().center());
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(w, &e);
    return e.isAccepted();
  };
  EXPECT_FALSE(wheel(output)) << "the slider kept the wheel from the page";
  EXPECT_EQ(output->value(), volume);
  EXPECT_TRUE(sent.isEmpty());
  // Taken by a click, it follows the wheel.
  output->setFocus(Qt::MouseFocusReason);
  // hasFocus() also needs an active window, so this stops the test before a focus problem can look
  // like a wheel problem.
  ASSERT_TRUE(output->hasFocus());
  EXPECT_TRUE(wheel(output));
  // Only a change is checked, because the distance per notch depends on Qt's scroll-lines setting.
  EXPECT_NE(output->value(), volume);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(std::get<UpdateOutputVolumeEvent>(sent[0]).volume, output->value() / 100.0);
}

TEST_F(AudioSettingsViewTest, RingDeviceRingVolumeAndTheRingTestButton) {
  make(false, false);
  view->setState(loadedState());
  settle();
  dropdown("ringDevice")->options().onChanged(1);
  QSlider* ring = slider("ringVolume");
  // Imitates a drag. The change from 65 to 70 while the slider is down sends 0.70 with false, and
  // letting go sends 0.70 again with true.
  ring->setSliderDown(true);
  ring->setValue(70);
  ring->setSliderDown(false);  // released
  ASSERT_EQ(sent.size(), 3);
  EXPECT_EQ(std::get<UpdateRingDeviceEvent>(sent[0]), (UpdateRingDeviceEvent{kHeadset}));
  EXPECT_EQ(std::get<UpdateRingVolumeEvent>(sent[1]), (UpdateRingVolumeEvent{0.70, false}));
  EXPECT_EQ(std::get<UpdateRingVolumeEvent>(sent[2]), (UpdateRingVolumeEvent{0.70, true}));

  sent.clear();
  EXPECT_EQ(texts("ringTestHolder"), QStringList{"Test Ring Device"});
  press("ringTestButton");
  ASSERT_EQ(sent.size(), 1);
  // The headset was chosen above, but that only sent an event. The view tests the device of its
  // last state, which is still kSpeakers.
  EXPECT_EQ(std::get<TestRingtoneEvent>(sent[0]), (TestRingtoneEvent{kSpeakers}));
  AudioSettingLoaded playing = loadedState();
  playing.isRingTestPlaying = true;
  view->setState(playing);
  settle();
  EXPECT_EQ(texts("ringTestHolder"), QStringList{"Playing..."});
  // The same button now stops the sound, and only the new state made the difference: the first
  // press by itself did not switch it.
  press("ringTestButton");
  ASSERT_EQ(sent.size(), 2);
  EXPECT_TRUE(std::holds_alternative<StopRingtoneTestEvent>(sent[1]));
}

TEST_F(AudioSettingsViewTest, MicrophoneTestButtonByStateAndIgnoredWhileATestRuns) {
  make(false, false);
  view->setState(loadedState());
  settle();
  EXPECT_EQ(texts("micTestHolder"), QStringList{"Test Microphone"});
  press("micTestButton");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_TRUE(std::holds_alternative<StartMicrophoneRecordingTestEvent>(sent[0]));

  AudioSettingLoaded s = loadedState();
  s.isMicTestRecording = true;
  s.micTestCountdown = 5;
  view->setState(s);
  settle();
  auto* countdown = view->findChild<CountdownTimer*>();
  ASSERT_TRUE(countdown);
  EXPECT_TRUE(view->findChild<PulsingIcon*>());
  EXPECT_EQ(countdown->text(), "0:05");
  // Advances in ten steps of 100 ms and handles events after each, so the one-second tick is
  // delivered as it would be in real time.
  advance(1000);
  EXPECT_EQ(countdown->text(), "0:04");
  // Another state of the same recording redraws without restarting the count-down.
  s.inputVolume = 0.5;
  view->setState(s);
  settle();
  // The same pointer shows that the widget was kept. A rebuilt one would start again from
  // micTestCountdown, which is still 5, and read 0:05.
  EXPECT_EQ(view->findChild<CountdownTimer*>(), countdown);
  EXPECT_EQ(countdown->text(), "0:04");
  press("micTestButton");
  EXPECT_EQ(sent.size(), 1) << "a press while recording does something";

  // With no seconds left while still recording, the button shows plain text in place of the
  // count-down.
  s.micTestCountdown = 0;
  view->setState(s);
  settle();
  EXPECT_EQ(texts("micTestHolder"), QStringList{"Recording..."});
  s.isMicTestRecording = false;
  s.isMicTestPlaying = true;
  view->setState(s);
  settle();
  EXPECT_EQ(texts("micTestHolder"), QStringList{"Playing..."});
  press("micTestButton");
  EXPECT_EQ(sent.size(), 1) << "a press while playing back does something";
}

TEST(CountdownTimerTest, CountsDownThenFinishesAtTheFirstTickFindingZero) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  int finished = 0;
  CountdownTimer t(2, [&] { ++finished; });
  EXPECT_EQ(t.text(), "0:02");
  // Four ticks for a count of two: 0:01, 0:00, then twice more 0:00. The text never goes below
  // zero, and the callback has run once after all four.
  const QStringList expected{"0:01", "0:00", "0:00", "0:00"};
  for (int i = 0; i < expected.size(); ++i) {
    clock.advance(std::chrono::seconds(1));
    QApplication::processEvents();
    EXPECT_EQ(t.text(), expected[i]) << i;
  }
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(CountdownTimer::format(75), "1:15");
}

TEST(PulsingIconTest, BlackToTheAccentAndBackIn400MsEachWay) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  PulsingIcon icon;
  EXPECT_EQ(icon.currentColor(), AudioSettingsStyle::pulseFrom);
  clock.advance(std::chrono::milliseconds(400));
  EXPECT_EQ(icon.currentColor(), AudioSettingsStyle::pulseTo);
  clock.advance(std::chrono::milliseconds(400));
  EXPECT_EQ(icon.currentColor(), AudioSettingsStyle::pulseFrom);
  // This is 1000 ms in, 200 ms into the second rise, as a full cycle takes 800 ms. Checking only
  // that both end colours are left does not fix the easing curve.
  clock.advance(std::chrono::milliseconds(200));
  EXPECT_NE(icon.currentColor(), AudioSettingsStyle::pulseFrom);
  EXPECT_NE(icon.currentColor(), AudioSettingsStyle::pulseTo);
}

TEST_F(AudioSettingsViewTest, AnErrorShowsOnceInAnOrangeSnackBarFor3Seconds) {
  make(false, false);
  view->setState(loadedState());
  AudioSettingLoaded failed = loadedState();
  failed.errorMessage = QStringLiteral("Failed to set output device: plug-in refused");
  view->setState(failed);
  settle();
  ASSERT_TRUE(view->snackBar());
  EXPECT_EQ(view->snackBar()->text(), "Failed to set output device: plug-in refused");
  EXPECT_TRUE(view->snackBar()->styleSheet().contains(QStringLiteral("#fffbb350")))  // the design's orange
      << view->snackBar()->styleSheet().toStdString();
  // The next state carries no error: nothing new shows, and the bar goes 3 s after it showed.
  view->setState(loadedState());
  // Uses the clock directly because the fixture's advance() moves in whole steps of 100 ms:
  // advance(2999) would run 30 steps and reach 3000 ms already.
  clock.advance(std::chrono::milliseconds(2999));
  settle();
  ASSERT_TRUE(view->snackBar());
  clock.advance(std::chrono::milliseconds(1));
  settle();
  EXPECT_FALSE(view->snackBar());
}

// The screens over a holder: the page sends nothing when it opens and shows the state
// now without its old error; the sheet works out isOnCall once and reloads the lists.
TEST_F(AudioScreensFixture, PageShowsTheHolderAndTheSheetReloads) {
  // Declared before the page and the sheet, which hold its address, so it outlives both.
  AudioSettingBloc bloc(AudioSettingBlocPorts{});
  int published = 0;
  QObject::connect(&bloc, &AudioSettingBloc::eventPublished, [&] { ++published; });
  AudioSettings page(&bloc, [] {});
  EXPECT_EQ(published, 0);
  EXPECT_FALSE(page.view()->isCompact());
  EXPECT_FALSE(page.view()->isOnCall());

  int asked = 0;
  AudioSettingsBottomSheet sheet(&bloc, [&] {
    ++asked;
    return true;
  });
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(sheet.isOnCall());
  EXPECT_TRUE(sheet.view()->isCompact());
  EXPECT_TRUE(sheet.view()->isOnCall());
  // The page added nothing to this count, so the single event comes from opening the sheet.
  EXPECT_EQ(published, 1);
  settle();
  EXPECT_TRUE(std::holds_alternative<AudioSettingLoading>(bloc.state()));
  // The page goes to "loading" too, since it follows the same holder that the sheet told to
  // reload.
  auto* stack = static_cast<QStackedLayout*>(page.view()->layout());
  EXPECT_EQ(stack->currentWidget()->objectName(), "loading");
}

}  // namespace
}  // namespace audio_screens
