#pragma once
// This program's microphone volume, set through the sound server's record streams of
// this process (those opened later included). Failures are logged, never passed on.

#include "platform/system_volume/system_volume.h"

class AppAudioDeviceManager {
 public:
  explicit AppAudioDeviceManager(platform::system_volume::SystemVolume* volume) : volume_(volume) {}
  void setAppInputVolume(double volume);

 private:
  platform::system_volume::SystemVolume* volume_;
};
