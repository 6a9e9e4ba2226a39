/*
 * Defines the messages LoggingBloc reacts to, as plain values that compare by content.
 */
#pragma once

#include "features/logging/domain/enums/logging_level_enum.h"

#include <optional>

namespace logging {

struct LoadLoggingSettingsEvent {
  bool operator==(const LoadLoggingSettingsEvent&) const = default;
};
// No value flips the switch.
struct ToggleLoggingEvent {
  std::optional<bool> isEnabled;
  bool operator==(const ToggleLoggingEvent&) const = default;
};
struct SetLoggingLevelEvent {
  // An event built without a level therefore selects NONE.
  LoggingLevelEnum loggingLevel = LoggingLevelEnum::NONE;
  bool operator==(const SetLoggingLevelEvent&) const = default;
};
// Has no payload because the handler serializes the bloc's current state at the time it runs.
struct SaveLoggingSettingsEvent {
  bool operator==(const SaveLoggingSettingsEvent&) const = default;
};
struct OpenSipLogViewerEvent {
  bool operator==(const OpenSipLogViewerEvent&) const = default;
};
struct DownloadSipLogsEvent {
  bool operator==(const DownloadSipLogsEvent&) const = default;
};
struct OpenAppLogViewerEvent {
  bool operator==(const OpenAppLogViewerEvent&) const = default;
};

}  // namespace logging
