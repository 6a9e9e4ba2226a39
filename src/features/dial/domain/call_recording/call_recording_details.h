#pragma once
// The recording feature's own records of a start, pause or resume answer, with
// their JSON forms (keys in field order; optional members written only when present).
// The error code is plain text here: an enumeration map {"value": NAME} reads as NAME.

#include "core/json.h"

#include <QString>
#include <optional>
#include <vector>

namespace call_recording {

struct ResultError {
  QString code;
  QString message;
  std::optional<QString> details;
  std::optional<QString> field;
  std::optional<QString> section;
  std::optional<QString> title;

  static ResultError fromJson(const Json& json);
  Json toJson() const;
  friend bool operator==(const ResultError&, const ResultError&) = default;
};

struct CallRecording {
  std::optional<QString> recordingId;
  std::optional<QString> callId;
  std::optional<QString> sipCallId;
  std::optional<bool> stop;
  std::optional<bool> start;
  std::optional<bool> pause;
  std::optional<bool> resume;

  static CallRecording fromJson(const Json& json);
  Json toJson() const;
  friend bool operator==(const CallRecording&, const CallRecording&) = default;
};

struct CallRecordingDetails {
  bool success = false;
  std::optional<std::vector<ResultError>> errors;
  std::optional<CallRecording> value;

  // Succeeded: success true and no error reported beside it.
  bool succeeded() const { return success && (!errors || errors->empty()); }

  static CallRecordingDetails fromJson(const Json& json);
  Json toJson() const;
  friend bool operator==(const CallRecordingDetails&, const CallRecordingDetails&) = default;
};

}  // namespace call_recording
