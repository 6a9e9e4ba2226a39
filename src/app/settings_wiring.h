#pragma once
// The audio settings holder in the program: its device lists from the media player and
// the WebRTC engine, the call-kit routing, the calls' volume, and the stored record for
// the ringing of incoming calls.

#include "features/menu/settings/audio_settings/bloc/audio_setting_bloc.h"
#include "features/menu/settings/call_settings/presentation/pages/call_settings_screen.h"
#include "features/menu/settings/emergency_address/presentation/bloc/emergency_address_bloc.h"
#include "features/menu/settings/emergency_address/presentation/pages/emergency_page_ports.h"
#include "features/menu/settings/presentation/pages/settings_screen.h"
#include "features/menu/profile_settings/presentation/pages/profile_screen.h"
#include "features/menu/support/presentation/pages/support_screen.h"
#include "platform/recorder/audio_recorder.h"
#include "platform/system_volume/system_volume.h"

#include <optional>

namespace app {

// Fills the root view's audio settings slot.
void wireAudioSettings();
// The program's ports of the audio settings holder, the volumes on the given system volume.
AudioSettingBlocPorts programAudioSettingPorts(platform::system_volume::SystemVolume* volume);
// The microphone chosen on the audio settings page, for the recorders that should hear
// what the calls hear; none before the audio settings have loaded.
std::optional<platform::recorder::InputDevice> chosenMicrophone();
// What the program gives the SETTINGS hub: analytics and the router.
settings_hub::SettingsScreenPorts programSettingsScreenPorts();
// The page of "/settings" over the application's logging settings holder.
void wireSettingsHub();
// What the program gives the CALL SETTINGS page's holder: the stored user, the save,
// the user holder that stores the saved user, and the router.
call_settings::CallSettingsPorts programCallSettingsPorts();
call_settings::CallSettingsScreenPorts programCallSettingsScreenPorts();
// The page of "/settings/call-settings".
void wireCallSettings();
// What the program gives MY PROFILE: the stored user, the saves, the user holder, the
// plan, the picture picker and the shell's closer of the edit sheet.
profile::ProfilePorts programProfilePorts();
profile::ProfileScreenPorts programProfileScreenPorts();
// The page of "/profile".
void wireProfile();
// What the program gives SUPPORT: analytics, the browser and the help-centre setting.
support::SupportScreenPorts programSupportScreenPorts();
// The page of "/help-and-support".
void wireSupport();
// What the program gives the emergency addresses: the stored user, the user holder,
// the root navigator, the toast; and their pages analytics and the router.
emergency::EmergencyAddressPorts programEmergencyAddressPorts();
emergency::EmergencyPagePorts programEmergencyPagePorts();
// The root view's emergency-address slot and the three pages under "/settings/emergency-information".
void wireEmergencyAddresses();

}  // namespace app
