/*
 * Starts and stops key tones as spawned coroutines, so a caller goes on without waiting for the
 * kit. Closing a keypad runs cleanup(), which stops the tone and then lets the replaceable
 * hasActiveCalls() check decide whether the player is released too.
 */
#include "widgets/dtmf_mixin.h"

#include "core/coro/lifetime.h"
#include "kestrelio_kit/kestrelio_kit.h"
#include "kestrelio_kit/sound_utils.h"
#include "loggers/log_output.h"
#include "sip/call_manager.h"

#include <exception>

namespace dtmf {

void startTone(const QString& digit) { core::spawn(KestrelioKit::startDTMFTone(digit), "startDTMFTone"); }

void stopTone() { core::spawn(KestrelioKit::stopDTMFTone(), "stopDTMFTone"); }

}  // namespace dtmf

namespace {

// Catches inside the coroutine, because the catch in cleanup() cannot see an exception thrown
// after the task has suspended.
QCoro::Task<> fullCleanup() {
  try {
    co_await utils::DTMF::cleanup();
  } catch (const std::exception& e) {
    loggers::printLine(QStringLiteral("Error cleaning up DTMF: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace

std::function<bool()>& DTMFMixin::hasActiveCalls() {
  static std::function<bool()> check = [] { return sip::CallManager::instance().hasActiveCalls(); };
  return check;
}

void DTMFMixin::cleanup() {
  try {
    dtmf::stopTone();
    // The first call tests that a check is set and the second runs it; an empty function counts as
    // no live call.
    if (hasActiveCalls() && hasActiveCalls()()) {
      loggers::printLine(QStringLiteral("DTMF: Skipping full cleanup - active call detected, preserving audio session"));
      dtmf::stopTone();
      return;
    }
    loggers::printLine(QStringLiteral("DTMF: Full cleanup - no active calls"));
    core::spawn(fullCleanup(), "DTMF cleanup");
  } catch (const std::exception& e) {
    loggers::printLine(QStringLiteral("Error cleaning up DTMF: ") + QString::fromUtf8(e.what()));
  }
}
