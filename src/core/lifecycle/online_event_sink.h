#pragma once
// Where "we are online again" goes: the application state holder, once it is
// ready to dial, turns it into its online mode (the connection banner goes).

namespace core::lifecycle {

class OnlineEventSink {
 public:
  virtual ~OnlineEventSink() = default;
  virtual void sendOnlineEvent() = 0;
};

// Counts what it was sent (tests).
class ManualOnlineEventSink final : public OnlineEventSink {
 public:
  void sendOnlineEvent() override { ++count; }
  int count = 0;
};

}  // namespace core::lifecycle
