// Screenshots of the audio settings page (400 by 700) and of the in-call sheet (the
// sliding panel's 0.8 of the height) on a real X server: loading, the error view, the
// full page, the page with a test running and an error in the snack bar, and the
// compact sheet during a call.

#include "features/menu/settings/audio_settings/presentation/pages/audio_settings.h"
#include "features/menu/settings/audio_settings/presentation/widgets/audio_settings_bottom_sheet.h"
#include "features/menu/settings/audio_settings/presentation/widgets/audio_settings_view.h"

#include "../audio_settings_fixture.h"
#include "components/app_fonts.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace audio_screens {
namespace {

class AudioSettingsScreens : public AudioScreensFixture {
 protected:
  void SetUp() override { AppFonts::load(); }
  void save(QWidget* w, const QString& name) {
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      clock.flush();
    }
    QTest::qWait(50);
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    QDir().mkpath(dir);
    ASSERT_TRUE(w->grab().save(dir + QStringLiteral("/audio_settings_") + name + QStringLiteral(".png")));
  }
};

TEST_F(AudioSettingsScreens, PageStates) {
  AudioSettings page(nullptr, [] {});
  page.resize(400, 700);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  page.view()->setState(AudioSettingLoading{});
  save(&page, QStringLiteral("loading"));
  page.view()->setState(AudioSettingError{QStringLiteral("Error initializing audio settings: no microphone")});
  save(&page, QStringLiteral("error"));
  page.view()->setState(loadedState());
  save(&page, QStringLiteral("page"));
  // The microphone test playing its recording back.
  AudioSettingLoaded playback = loadedState();
  playback.isMicTestPlaying = true;
  page.view()->setState(playback);
  save(&page, QStringLiteral("page_mic_test_playback"));

  AudioSettingLoaded busy = loadedState();
  busy.inputDevice = kHeadsetMic;
  busy.outputDevice = kHeadset;
  busy.availableOutputDevices = {kSpeakers, kHeadset,
                                 {"pulse/long", "Lautsprecher (Realtek(R) High Definition Audio mit einem sehr langen Namen)"}};
  busy.outputDevice = busy.availableOutputDevices[2];
  busy.isMicTestRecording = true;
  busy.micTestCountdown = 5;
  busy.isRingTestPlaying = true;
  busy.errorMessage = QStringLiteral("Failed to set output device: the sound server refused the device");
  page.view()->setState(busy);
  ASSERT_TRUE(page.view()->snackBar());
  save(&page, QStringLiteral("page_tests_running_and_error"));
  // Scrolled to the end: the ring test playing.
  auto* scroll = page.view()->findChild<QScrollArea*>(QStringLiteral("settings"));
  ASSERT_TRUE(scroll);
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  save(&page, QStringLiteral("page_tests_running_scrolled"));

  // A microphone test that could not start.
  scroll->verticalScrollBar()->setValue(0);
  AudioSettingLoaded refused = loadedState();
  refused.errorMessage =
      QStringLiteral("Failed to start microphone test: no single recorder device is labelled \"Headset Microphone\"");
  page.view()->setState(refused);
  ASSERT_TRUE(page.view()->snackBar());
  save(&page, QStringLiteral("page_mic_test_refused"));
}

TEST_F(AudioSettingsScreens, SheetInACall) {
  QWidget window;
  window.resize(400, 700);
  // The sliding panel's barrier over the home screen behind the sheet.
  window.setAutoFillBackground(true);
  QPalette pal = window.palette();
  pal.setColor(QPalette::Window, QColor(0x40, 0x41, 0x52));
  window.setPalette(pal);
  auto* sheet = new AudioSettingsBottomSheet(nullptr, [] { return true; }, &window);
  sheet->setGeometry(0, 700 - 560, 400, 560);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  AudioSettingLoaded s = loadedState();
  s.inputDevice = kHeadsetMic;
  s.outputDevice = kHeadset;
  sheet->view()->setState(s);
  save(sheet, QStringLiteral("sheet_in_call"));
  sheet->view()->setState(AudioSettingLoading{});
  save(sheet, QStringLiteral("sheet_loading"));
}

}  // namespace
}  // namespace audio_screens
