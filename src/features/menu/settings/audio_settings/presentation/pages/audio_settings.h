#pragma once
// The "AUDIO SETTINGS" page: the app bar with its back button over the full settings
// view. Opening it sends nothing: it shows what the holder holds.

#include "features/menu/settings/audio_settings/bloc/audio_setting_bloc.h"

#include <QWidget>
#include <functional>

class AudioSettingsView;

class AudioSettings : public QWidget {
  Q_OBJECT
 public:
  AudioSettings(AudioSettingBloc* bloc, std::function<void()> back, QWidget* parent = nullptr);
  AudioSettingsView* view() const { return view_; }

 private:
  AudioSettingsView* view_ = nullptr;
};
