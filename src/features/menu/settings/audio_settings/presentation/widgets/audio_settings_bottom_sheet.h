#pragma once
// The in-call audio sheet: rounded top corners, "AUDIO SETTINGS" with a close button,
// and the compact settings view. Whether a call runs is worked out once, as it opens;
// opening reads the device lists again (and, without a call, applies the stored ones).

#include "features/menu/settings/audio_settings/bloc/audio_setting_bloc.h"

#include <QWidget>
#include <functional>

class AudioSettingsView;

class AudioSettingsBottomSheet : public QWidget {
  Q_OBJECT
 public:
  // The close button dismisses the sliding panel through the application holder.
  AudioSettingsBottomSheet(AudioSettingBloc* bloc, const std::function<bool()>& isOnCallNow, QWidget* parent = nullptr);
  bool isOnCall() const { return isOnCall_; }
  AudioSettingsView* view() const { return view_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool isOnCall_ = false;
  AudioSettingsView* view_ = nullptr;
};
