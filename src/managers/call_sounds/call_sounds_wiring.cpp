/*
 * Reads the locale from the stored user and gives the sound-effect manager a callback for it. The
 * lookup runs each time the callback is called, so nothing read at installation is kept.
 */
#include "managers/call_sounds/call_sounds_wiring.h"

#include "app_storage/app_storage.h"
#include "sip/call_sound_effect_manager.h"

namespace managers {

std::optional<QString> storedUserLocale() {
  return app_storage::AppStorage::instance().readingUser(
      [](const std::optional<app_storage::RUser>& user) -> std::optional<QString> {
        if (!user) return std::nullopt;
        const auto entity = user->toEntity();
        if (!entity.userSettings) return std::nullopt;
        return entity.userSettings->locale;
      });
}

void installCallSoundsLocale() { sip::CallSoundEffectManager::instance().storedUserLocale = [] { return storedUserLocale(); }; }

}  // namespace managers
