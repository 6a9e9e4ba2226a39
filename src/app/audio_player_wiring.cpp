/*
 * Connects the audio player row to the program through its shared port table. The lambdas capture
 * nothing and reach the settings, the cache and analytics when the row calls them, so installing
 * them needs none of these to be ready.
 */
#include "app/audio_player_wiring.h"

#include "app/root_view.h"
#include "cache/audio_cache.h"
#include "components/app_message.h"
#include "components/audio_player/widgets/audio_player.h"
#include "features/menu/settings/audio_settings/bloc/audio_setting_bloc.h"
#include "features/menu/settings/audio_settings/data/audio_settings_prefs.h"
#include "platform/media_player/kq_media_player.h"
#include "segment_events/analytics_service.h"

namespace app {

void installAudioPlayer() {
  audio_player::AudioPlayerPorts& p = audio_player::AudioPlayerPorts::program();
  p.createPlayer = [] { return KqMediaPlayer::createMediaPlayer(); };
  p.devicePreference = [] { return AudioSettingsPrefs::getUserDevicePreference(); };
  // The outputs the audio settings know; the settings take them from their own player.
  p.knownOutputDevices = []() -> QList<AudioOutputDevice> {
    auto* root = qobject_cast<RootView*>(RootView::overlayContext());
    // A missing root view, a missing holder and settings that have not loaded all end in an empty
    // list, so empty does not prove that there are no output devices.
    auto* audio = root ? qobject_cast<AudioSettingBloc*>(root->holders().get(Holder::AudioSettingBloc)) : nullptr;
    if (!audio) return {};
    if (const auto* loaded = std::get_if<AudioSettingLoaded>(&audio->state())) return loaded->availableOutputDevices;
    return {};
  };
  p.cachedFile = [](QUrl url) { return audio_cache::lookUp(url); };
  p.storeInCache = [](QUrl url, const QObject* row) { return audio_cache::store(url, row); };
  p.track = [](const QString& event) { segment_events::AnalyticsService::getInstance().track(event, QString()); };
  p.failureToast = [](const QString& text) {
    ProgressToastOptions o;
    // The progress toast serves as a plain message here, with its indicator switched off.
    o.showProgressIndicator = false;
    AppMessage::showProgressBarToast(text, o);
  };
}

}  // namespace app
