#pragma once
// The small sound helpers the call control plays through the call-kit plug-in.

#include "kestrelio_kit/kestrelio_kit.h"

#include <QCoro/QCoroTask>
#include <QString>

class RingPlayerUtil {
 public:
  RingPlayerUtil() = delete;
  // Errors reach the caller.
  static QCoro::Task<> startRing(RingLocale locale);
  static QCoro::Task<> stopRing();
  // The description of the output on which ringback and call tones play.
  static QCoro::Task<> setRingAudioOutput(QString deviceDescription);
};

class CallFailPlayerUtil {
 public:
  CallFailPlayerUtil() = delete;
  static QCoro::Task<> playErrorTone();  // errors reach the caller
};

// The audible cue while the network is down during a call. Stateless.
class CallReconnectionPlayer {
 public:
  static CallReconnectionPlayer& instance();
  QCoro::Task<> startPing();  // plug-in errors are printed
  QCoro::Task<> stopPing();

 private:
  CallReconnectionPlayer() = default;
};

namespace utils {

// The keypad's local tones.
class DTMF {
 public:
  DTMF() = delete;
  // Stops the tone, then releases the plug-in's tone player.
  static QCoro::Task<> cleanup();
  // Sends the output's description to the plug-in; errors are printed and passed on.
  static QCoro::Task<Json> setOutputDevice(QString deviceName);
};

}  // namespace utils
