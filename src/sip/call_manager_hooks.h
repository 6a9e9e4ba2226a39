#pragma once
// What the SIP core asks of the call manager that owns it. The call manager
// implements this; tests pass their own.

namespace sip {

class CallManagerHooks {
 public:
  virtual ~CallManagerHooks() = default;
  // Some call held by the call manager has not ended.
  virtual bool hasActiveCalls() const = 0;
  // The call manager has started the user agent and awaits the registration
  // result; no connection attempt is made meanwhile.
  virtual bool isRegistering() const = 0;
};

// Hooks of a call manager with no calls that is not registering.
class IdleCallManagerHooks final : public CallManagerHooks {
 public:
  bool hasActiveCalls() const override { return false; }
  bool isRegistering() const override { return false; }
};

}  // namespace sip
