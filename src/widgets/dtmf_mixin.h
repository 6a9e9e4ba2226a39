#pragma once
// The keypads' local tones: a key's tone sounds through the call-kit plug-in while
// the key is held. A keypad releases the plug-in's tone player when it closes,
// unless a call still needs the audio session.

#include <QString>
#include <functional>

namespace dtmf {

// Start and stop the local tone of a key; failures are printed by the kit and
// never reach the caller.
void startTone(const QString& digit);
void stopTone();

}  // namespace dtmf

class DTMFMixin {
 public:
  virtual ~DTMFMixin() = default;

  // Stops the tone; without a live call also releases the tone player. Never fails.
  void cleanup();

  // Whether the call manager has a call that has not ended (tests replace it).
  static std::function<bool()>& hasActiveCalls();
};
