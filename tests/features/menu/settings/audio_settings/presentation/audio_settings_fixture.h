#pragma once
// The audio settings screens over given states: the devices of a laptop with a headset,
// the events the screens send, and the virtual clock for the snack bar and count-down.

#include "core/time/virtual_clock.h"
#include "features/menu/settings/audio_settings/presentation/widgets/audio_settings_view.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace audio_screens {

inline const AudioOutputDevice kSpeakers{"pulse/speakers", "Speakers (Realtek(R) Audio)"};
inline const AudioOutputDevice kHeadset{"pulse/jabra", "Headset Earphone (Jabra Evolve2 65)"};
inline const AudioInputDevice kArray{"mic-array", "Microphone Array (Intel Smart Sound Technology)"};
inline const AudioInputDevice kHeadsetMic{"mic-jabra", "Headset Microphone (Jabra Evolve2 65)"};

// A device's name as a selector shows it: whole, or its beginning and an ellipsis.
inline bool showsName(const QString& shown, const QString& full) {
  return shown == full || (shown.endsWith(QChar(0x2026)) && shown.size() > 1 && full.startsWith(shown.chopped(1)));
}
inline bool showsNames(const QStringList& shown, const QStringList& full) {
  if (shown.size() != full.size()) return false;
  for (int i = 0; i < shown.size(); ++i)
    if (!showsName(shown[i], full[i])) return false;
  return true;
}

inline AudioSettingLoaded loadedState() {
  AudioSettingLoaded s;
  s.inputDevice = kArray;
  s.outputDevice = kSpeakers;
  s.ringDevice = kSpeakers;
  s.inputVolume = 0.8;
  s.outputVolume = 0.5;
  s.ringVolume = 0.65;
  s.availableInputDevices = {kArray, kHeadsetMic};
  s.availableOutputDevices = {kSpeakers, kHeadset};
  s.availableRingDevices = {kSpeakers, kHeadset};
  return s;
}

class AudioScreensFixture : public ::testing::Test {
 protected:
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  QList<AudioSettingsViewEvent> sent;

  AudioSettingsView::Send recorder() {
    return [this](const AudioSettingsViewEvent& e) { sent << e; };
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  void advance(int ms) {
    for (int t = 0; t < ms; t += 100) {
      clock.advance(std::chrono::milliseconds(100));
      QApplication::processEvents();
    }
  }
};

}  // namespace audio_screens
