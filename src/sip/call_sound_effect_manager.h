#pragma once
// The local ringback of an outgoing call and the error tone of a failed or
// ended incoming one, both played by the call-kit plug-in. A listener of the
// call manager; the same state may reach it by several paths, so ringback is
// debounced for 4 s and the error tone plays at most once per call.

#include "kestrelio_kit/kestrelio_kit.h"
#include "sip/call_manager_types.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace sip {

class CallSoundEffectManager final : public CallManagerListener {
 public:
  static CallSoundEffectManager& instance();
  CallSoundEffectManager() = default;

  static constexpr qint64 kDebounceMicros = 4'000'000;

  // The stored user's locale setting ("en_US"), none when no user or no locale
  // is stored. The session wiring reads the user database; unset means none.
  std::function<std::optional<QString>()> storedUserLocale;
  // The operating system's locale name; QLocale's unless replaced.
  std::function<QString()> systemLocaleName;

  void callStateChanged(Call& call, const CallManagerState& state) override;
  void transportStateChanged(const TransportState&) override {}
  void registrationStateChanged(const RegistrationState&) override {}

  RingLocale getUserLocale() const;
  // US for a locale of the United States or Canada, UK for any other.
  static RingLocale ringLocaleOf(const QString& locale);
  // Stops the local ringback.
  void stopRingtone();

  std::optional<qint64> lastErrorToneTime;  // µs since the epoch
  std::optional<qint64> lastRingtoneTime;
  QHash<QString, bool> errorTonePlayed;

 private:
  void playRingtone();
  void playErrorTone(const QString& callId);
};

}  // namespace sip
