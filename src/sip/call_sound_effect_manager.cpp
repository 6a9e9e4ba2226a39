/*
 * Turns reported call states into ringback for outgoing calls and an error tone for incoming ones.
 * Each report leads to at most one action, picked from direction, state and SIP status code. The
 * play methods drop repeats by means of the stored times and the per-call map, then hand playback
 * to a spawned coroutine. The ring style follows the user's locale, looked up afresh for each
 * ringback that gets past the debounce.
 */
#include "sip/call_sound_effect_manager.h"

#include "core/coro/lifetime.h"
#include "core/time/clock.h"
#include "kestrelio_kit/sound_utils.h"
#include "loggers/log_output.h"
#include "sip/call.h"
#include "sip/logger.h"

#include <QLocale>

namespace sip {

namespace {
void log(const QString& text) { logger().i(text); }
}  // namespace

CallSoundEffectManager& CallSoundEffectManager::instance() {
  static CallSoundEffectManager manager;
  return manager;
}

void CallSoundEffectManager::callStateChanged(Call& call, const CallManagerState& state) {
  // A missing cause or status code becomes -1, which matches neither 180 nor 183 below.
  const int code = state.cause && state.cause->status_code ? *state.cause->status_code : -1;
  log(QStringLiteral("CallSoundEffectManager: ") + toString(state.state) + " " +
      (code >= 0 ? QString::number(code) : QStringLiteral("null")));
  const bool outbound = call.direction == CallDirectionEnum::OUTBOUND;
  const auto s = state.state;
  if (s == CallStateEnum::PROGRESS && outbound && code == 180) {
    playRingtone();
  } else if (outbound && (s == CallStateEnum::FAILED || s == CallStateEnum::ENDED || code == 183)) {
    stopRingtone();
  } else if (!outbound && (s == CallStateEnum::FAILED || (s == CallStateEnum::ENDED && call.isConfirmed))) {
    playErrorTone(call.id);
  } else if (outbound && (s == CallStateEnum::ACCEPTED || s == CallStateEnum::CONFIRMED)) {
    stopRingtone();
  }
}

void CallSoundEffectManager::playRingtone() {
  const qint64 now = core::time::nowMicros();
  // Only a ring that plays moves the time, so after one at 10 s, a report at 13 s is dropped and
  // one at 14 s rings.
  if (lastRingtoneTime && now - *lastRingtoneTime < kDebounceMicros) {
    log(QStringLiteral("SoundEffectManager: Debouncing ringtone - too soon since last play"));
    return;
  }
  lastRingtoneTime = now;
  log(QStringLiteral("SoundEffectManager: 🔊 Playing local ringtone for outbound call"));
  const RingLocale locale = getUserLocale();
  log(QStringLiteral("SoundEffectManager: 🔊 Starting ring playback with locale: ") + ringLocaleText(locale));
  // The locale is a parameter, not a capture, because the coroutine keeps its own copy after the
  // temporary lambda is gone.
  core::spawn(
      [](RingLocale l) -> QCoro::Task<> {
        co_await RingPlayerUtil::startRing(l);
        logger().i(QStringLiteral("SoundEffectManager: 🔊 RingPlayerUtil.startRing completed"));
      }(locale),
      "startRing");
}

void CallSoundEffectManager::stopRingtone() {
  loggers::printLine(QStringLiteral("SoundEffectManager: Stopping local ringtone"));
  core::spawn(RingPlayerUtil::stopRing(), "stopRing");
}

void CallSoundEffectManager::playErrorTone(const QString& callId) {
  if (errorTonePlayed.value(callId)) return;
  const qint64 now = core::time::nowMicros();
  // This window spans all calls. A call dropped here is not marked as played, so a later report
  // can still sound its tone.
  if (lastErrorToneTime && now - *lastErrorToneTime < kDebounceMicros) {
    log(QStringLiteral("SoundEffectManager: Debouncing error tone - too soon since last play"));
    return;
  }
  loggers::printLine(QStringLiteral("SoundEffectManager: Playing error tone"));
  lastErrorToneTime = now;
  core::spawn(CallFailPlayerUtil::playErrorTone(), "playErrorTone");
  errorTonePlayed.insert(callId, true);
}

RingLocale CallSoundEffectManager::ringLocaleOf(const QString& locale) {
  // Matching by prefix lets "en_US.UTF-8" count as US, while "fr_CA" gets UK.
  for (const char* us : {"en_US", "en-US", "en_CA", "en-CA"})
    if (locale.startsWith(QLatin1String(us))) return RingLocale::US;
  return RingLocale::UK;
}

RingLocale CallSoundEffectManager::getUserLocale() const {
  std::optional<QString> stored;
  // A reader that throws a standard exception leaves the value unset, so the system locale
  // decides, as it does for an empty setting.
  try {
    if (storedUserLocale) stored = storedUserLocale();
  } catch (const std::exception& e) {
    log(QStringLiteral("SoundEffectManager: could not read the stored user: ") + QString::fromUtf8(e.what()));
  }
  log(QStringLiteral("SoundEffectManager: userSettings Stored locale ") + stored.value_or(QStringLiteral("null")));
  const QString locale = stored && !stored->isEmpty()
                             ? *stored
                             : (systemLocaleName ? systemLocaleName() : QLocale::system().name());
  return ringLocaleOf(locale);
}

}  // namespace sip
