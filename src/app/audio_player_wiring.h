#pragma once

namespace app {

// Fills the player row's ports: the media player, the audio settings' preference and
// devices, the audio cache, analytics and the failure toast.
void installAudioPlayer();

}  // namespace app
