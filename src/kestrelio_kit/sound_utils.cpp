/*
 * Passes ringback, tone and device requests on to KestrelioKit, awaiting each one so that an error
 * it throws reaches the caller. DTMF adds an order of steps to its cleanup and console lines to
 * the device change. The helpers keep no state between calls.
 */
#include "kestrelio_kit/sound_utils.h"

#include "loggers/log_output.h"

QCoro::Task<> RingPlayerUtil::startRing(RingLocale locale) { co_await KestrelioKit::startRing(locale); }

QCoro::Task<> RingPlayerUtil::stopRing() { co_await KestrelioKit::stopRing(); }

QCoro::Task<> RingPlayerUtil::setRingAudioOutput(QString deviceDescription) {
  co_await KestrelioKit::setRingAudioOutput(std::move(deviceDescription));
}

QCoro::Task<> CallFailPlayerUtil::playErrorTone() { co_await KestrelioKit::playErrorTone(); }

CallReconnectionPlayer& CallReconnectionPlayer::instance() {
  static CallReconnectionPlayer player;
  return player;
}

QCoro::Task<> CallReconnectionPlayer::startPing() { co_await KestrelioKit::startReconnectionPing(); }

QCoro::Task<> CallReconnectionPlayer::stopPing() { co_await KestrelioKit::stopReconnectionPing(); }

namespace utils {

QCoro::Task<> DTMF::cleanup() {
  // The stop has to finish first; if it throws, the release below is not requested.
  co_await KestrelioKit::stopDTMFTone();
  co_await KestrelioKit::cleanupDTMF();
}

QCoro::Task<Json> DTMF::setOutputDevice(QString deviceName) {
  loggers::printLine(QStringLiteral("DTMF: Setting output device with name: ") + deviceName);
  try {
    Json result = co_await KestrelioKit::setDTMFOutputDevice(deviceName);
    loggers::printLine(QStringLiteral("DTMF: ✅ Output device set successfully"));
    co_return result;
  } catch (const std::exception& e) {
    loggers::printLine(QStringLiteral("DTMF: ❌ Failed to set output device: ") + QString::fromUtf8(e.what()));
    // Passes the same exception on after printing it, so the caller still learns that the request
    // failed.
    throw;
  }
}

}  // namespace utils
