/*
 * Reads a recording answer from JSON into plain records and writes such records back. Reading is
 * strict: a required member that is missing or mistyped, or an optional one that is mistyped,
 * throws std::invalid_argument. Nested readers let the exception pass, so one bad entry in the
 * errors list rejects the whole answer. Optional members that are absent or null read as none.
 */
#include "features/dial/domain/call_recording/call_recording_details.h"

#include <stdexcept>

namespace call_recording {

namespace {

// The order of the tests matters: a const JSON object must not be indexed by a key it lacks. Null
// counts as mistyped here, while an empty text is accepted.
QString requiredText(const Json& json, const char* key) {
  if (!json.is_object() || !json.contains(key) || !json[key].is_string())
    throw std::invalid_argument(std::string("missing or mistyped \"") + key + "\"");
  return QString::fromStdString(json[key].get<std::string>());
}

std::optional<QString> optionalText(const Json& json, const char* key) {
  if (!json.contains(key) || json[key].is_null()) return std::nullopt;
  if (!json[key].is_string()) throw std::invalid_argument(std::string("mistyped \"") + key + "\"");
  return QString::fromStdString(json[key].get<std::string>());
}

// Takes only JSON true and false; 1 or "true" throws instead of being converted.
std::optional<bool> optionalBool(const Json& json, const char* key) {
  if (!json.contains(key) || json[key].is_null()) return std::nullopt;
  if (!json[key].is_boolean()) throw std::invalid_argument(std::string("mistyped \"") + key + "\"");
  return json[key].get<bool>();
}

// Tests presence, not value: an optional holding false is still written, as false.
template <typename T>
void put(Json& json, const char* key, const std::optional<T>& value) {
  if (!value) return;
  // Decided at compile time, because a bool has no toStdString and the unused branch must not be
  // compiled for it.
  if constexpr (std::is_same_v<T, QString>) {
    json[key] = value->toStdString();
  } else {
    json[key] = *value;
  }
}

}  // namespace

// {"code": {"value": "BUSY"}, "message": "m"} and {"code": "BUSY", "message": "m"} give equal
// records. A code object without "value" goes to the plain branch and throws there, since it is
// not a text.
ResultError ResultError::fromJson(const Json& json) {
  if (!json.is_object()) throw std::invalid_argument("an error is not an object");
  ResultError e;
  // The schema carries the code as an enumeration, {"value": NAME}; both forms read the same.
  if (json.contains("code") && json["code"].is_object() && json["code"].contains("value")) {
    e.code = requiredText(json["code"], "value");
  } else {
    e.code = requiredText(json, "code");
  }
  e.message = requiredText(json, "message");
  e.details = optionalText(json, "details");
  e.field = optionalText(json, "field");
  e.section = optionalText(json, "section");
  e.title = optionalText(json, "title");
  return e;
}

// The code is written as plain text even if it was read from the enumeration form; fromJson
// accepts both, so the record survives the round trip.
Json ResultError::toJson() const {
  Json j = Json::object();
  j["code"] = code.toStdString();
  j["message"] = message.toStdString();
  put(j, "details", details);
  put(j, "field", field);
  put(j, "section", section);
  put(j, "title", title);
  return j;
}

// No member is required: an empty object gives a recording with every member none.
CallRecording CallRecording::fromJson(const Json& json) {
  if (!json.is_object()) throw std::invalid_argument("a recording is not an object");
  CallRecording r;
  r.recordingId = optionalText(json, "recordingId");
  r.callId = optionalText(json, "callId");
  r.sipCallId = optionalText(json, "sipCallId");
  r.stop = optionalBool(json, "stop");
  r.start = optionalBool(json, "start");
  r.pause = optionalBool(json, "pause");
  r.resume = optionalBool(json, "resume");
  return r;
}

Json CallRecording::toJson() const {
  Json j = Json::object();
  put(j, "recordingId", recordingId);
  put(j, "callId", callId);
  put(j, "sipCallId", sipCallId);
  put(j, "stop", stop);
  put(j, "start", start);
  put(j, "pause", pause);
  put(j, "resume", resume);
  return j;
}

// Only success is required. An absent or null errors member stays none, while [] becomes a
// present, empty list; succeeded() treats the two alike, but equality does not.
CallRecordingDetails CallRecordingDetails::fromJson(const Json& json) {
  if (!json.is_object() || !json.contains("success") || !json["success"].is_boolean())
    throw std::invalid_argument("missing or mistyped \"success\"");
  CallRecordingDetails d;
  d.success = json["success"].get<bool>();
  if (json.contains("errors") && !json["errors"].is_null()) {
    if (!json["errors"].is_array()) throw std::invalid_argument("mistyped \"errors\"");
    std::vector<ResultError> errors;
    for (const Json& e : json["errors"]) errors.push_back(ResultError::fromJson(e));
    d.errors = std::move(errors);
  }
  if (json.contains("value") && !json["value"].is_null()) d.value = CallRecording::fromJson(json["value"]);
  return d;
}

Json CallRecordingDetails::toJson() const {
  Json j = Json::object();
  j["success"] = success;
  // Tests for presence, so an empty list is written as [] and reads back as an empty list, not as
  // none.
  if (errors) {
    Json list = Json::array();
    for (const ResultError& e : *errors) list.push_back(e.toJson());
    j["errors"] = std::move(list);
  }
  if (value) j["value"] = value->toJson();
  return j;
}

}  // namespace call_recording
