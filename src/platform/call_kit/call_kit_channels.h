#pragma once
// The application's ends of the three call-kit channels, as KestrelioKit sees them.
// Whoever serves them (our desktop plug-in, a test's scripted fake) owns them.

#include "platform/call_kit/event_channel.h"
#include "platform/call_kit/method_channel.h"

namespace call_kit {

inline const QString kMethodChannelName = QStringLiteral("kestrelio_kit");
inline const QString kPollingChannelName = QStringLiteral("kestrelio_kit_polling");
inline const QString kEventChannelName = QStringLiteral("kestrelio_kit_events");

class CallKitChannels {
 public:
  virtual ~CallKitChannels() = default;
  virtual MethodChannel& methods() = 0;  // "kestrelio_kit"
  virtual MethodChannel& polling() = 0;  // "kestrelio_kit_polling"
  virtual EventChannel& events() = 0;    // "kestrelio_kit_events"
};

}  // namespace call_kit
