/*
 * Logs the requested volume, hands it to the sound server connection and turns a failure into an
 * error log line.
 */
#include "features/menu/settings/audio_settings/data/app_audio_device_manager.h"

#include "loggers/app_logger.h"

#include <stdexcept>

using app_logger::Log;

void AppAudioDeviceManager::setAppInputVolume(double volume) {
  Log::d(QStringLiteral("AppAudioDeviceManager: Setting input volume to: ") + QString::number(volume * 100.0, 'f', 1) +
         QStringLiteral("%"));
  try {
    // A null connection takes the same logged path as a failed call, so the caller sees no
    // exception either way.
    if (!volume_) throw std::runtime_error("no sound server connection");
    volume_->setAppInputVolume(volume);
    Log::d(QStringLiteral("AppAudioDeviceManager: ✅ Input volume set successfully"));
  } catch (const std::exception& e) {
    Log::e(QStringLiteral("AppAudioDeviceManager: Failed to set input volume: ") + QString::fromUtf8(e.what()));
  }
}
