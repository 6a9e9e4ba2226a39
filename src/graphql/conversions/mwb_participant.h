#pragma once
// A supervisor's monitor, whisper or barge leg on another user's call.

#include "graphql/schema_types.h"

#include <QString>
#include <optional>

namespace conversions {

struct MwbParticipant {
  QString managerId;   // the supervisor's user id
  QString destCallId;  // the call being monitored
  std::optional<graphql::MonitorWhisperBargeMode> mode;  // absent in the initial state
};

}  // namespace conversions
