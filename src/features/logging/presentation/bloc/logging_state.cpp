/*
 * Converts the logging settings to and from their JSON form, tolerating missing or mistyped fields
 * when reading.
 */
#include "features/logging/presentation/bloc/logging_state.h"

namespace logging {

Json LoggingState::toJson() const {
  Json j = Json::object();
  j["isEnabled"] = isEnabled;
  j["loggingLevel"] = loggingLevelName(loggingLevel).toStdString();
  return j;
}

LoggingState LoggingState::fromJson(const Json& map) {
  LoggingState s;
  // The type is checked before get, which would throw on a value of another type; a stored "true"
  // string thus reads as false.
  auto enabled = map.find("isEnabled");
  s.isEnabled = enabled != map.end() && enabled->is_boolean() && enabled->get<bool>();
  auto level = map.find("loggingLevel");
  s.loggingLevel = level != map.end() && level->is_string() ? parseLoggingLevel(core::qstr(*level))
                                                             : LoggingLevelEnum::NONE;
  return s;
}

}  // namespace logging
