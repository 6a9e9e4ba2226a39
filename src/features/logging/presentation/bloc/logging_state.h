#pragma once
// The request-logging settings: the switch and the level, stored as the preference
// "logging_settings".

#include "core/json.h"
#include "features/logging/domain/enums/logging_level_enum.h"

#include <optional>

namespace logging {

struct LoggingState {
  bool isEnabled = false;
  LoggingLevelEnum loggingLevel = LoggingLevelEnum::ERROR;

  LoggingState copyWith(std::optional<bool> enabled = std::nullopt,
                        std::optional<LoggingLevelEnum> level = std::nullopt) const {
    return {enabled.value_or(isEnabled), level.value_or(loggingLevel)};
  }
  // {"isEnabled": <bool>, "loggingLevel": "<name>"}
  Json toJson() const;
  // "isEnabled" false when missing, null or not a bool; a missing or unknown level is NONE.
  static LoggingState fromJson(const Json& map);
  bool operator==(const LoggingState&) const = default;
};

}  // namespace logging
