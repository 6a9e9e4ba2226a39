#pragma once
// The audio settings holder in the program: its device lists from the media player and
// the WebRTC engine, the call-kit routing, the calls' volume, and the stored record for
// the ringing of incoming calls.

#include "features/menu/settings/audio_settings/bloc/audio_setting_bloc.h"
#include "platform/system_volume/system_volume.h"

namespace app {

// Fills the root view's audio settings slot.
void wireAudioSettings();
// The program's ports of the audio settings holder, the volumes on the given system volume.
AudioSettingBlocPorts programAudioSettingPorts(platform::system_volume::SystemVolume* volume);

}  // namespace app
