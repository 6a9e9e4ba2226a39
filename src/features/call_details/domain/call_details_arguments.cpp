/*
 * Turns the JSON that the route was opened with into typed arguments and, where present, a call or
 * queue-call record. The small readers at the top cover the kinds of value that need more than a
 * plain text look-up, and both record readers build on them. The record readers report bad values
 * by throwing; fromExtra catches these exceptions key by key and keeps the first as readError. A
 * missing key is not an error at any level.
 */
#include "features/call_details/domain/call_details_arguments.h"

#include "entities/json_read.h"

namespace call_details {

namespace {

namespace r = entities::json_read;

// Keeps integers and fractions apart: 42 is stored as a 64-bit integer and 42.5 as a double. The
// integer test comes first because is_number also accepts integers. Nothing follows wrongKind, so
// it has to leave by throwing.
std::optional<entities::Number> number(const Json& j, std::string_view key) {
  const Json* v = r::find(j, key);
  if (!v) return std::nullopt;
  if (v->is_number_integer()) return entities::Number(qint64(v->get<qint64>()));
  if (v->is_number()) return entities::Number(v->get<double>());
  r::wrongKind(key, "a number", *v);
}

// An absent time gives none, but text that does not parse throws, so a damaged value is not
// mistaken for a missing one.
std::optional<core::DateTime> time(const Json& j, std::string_view key) {
  const auto text = r::text(j, key);
  if (!text) return std::nullopt;
  const auto parsed = core::DateTime::tryParse(*text);
  if (!parsed) throw entities::JsonTypeError(std::string("\"") + std::string(key) + "\": not a date and time");
  return parsed;
}

// An object without its keys still gives a mapping, with both fields unset; only an absent
// "contactMapping" gives none.
std::optional<queue_call::ContactMapping> mapping(const Json& j) {
  const Json* v = r::find(j, "contactMapping");
  if (!v) return std::nullopt;
  if (!v->is_object()) r::wrongKind("contactMapping", "an object", *v);
  return queue_call::ContactMapping{r::text(*v, "contactId"), r::text(*v, "contactName")};
}

// A missing flag counts as false.
bool flagOr(const Json& j, std::string_view key) { return r::flag(j, key).value_or(false); }

}  // namespace

// Fields with value_or turn a missing key into empty text, while the others stay unset. Later code
// relies on that difference: transcriptionLink, for one, tests whether interactionId is set, not
// whether it has text. One value of the wrong kind fails the whole record, as nothing is returned
// after a throw.
entities::Call callFromJson(const Json& j) {
  if (!j.is_object()) throw entities::JsonTypeError("a call must be an object");
  entities::Call c;
  c.callId = r::text(j, "callId").value_or(QString());
  c.id = r::text(j, "id").value_or(QString());
  c.typeName = r::text(j, "typeName").value_or(QString());
  c.status = r::text(j, "status").value_or(QString());
  c.userId = r::text(j, "userId");
  c.isRecorded = flagOr(j, "isRecorded");
  c.direction = r::text(j, "direction").value_or(QString());
  c.duration = number(j, "duration");
  c.recordingDuration = r::real(j, "recordingDuration");
  c.transcribedText = r::text(j, "transcribedText");
  c.createdAt = time(j, "createdAt");
  // Kept as text, unlike createdAt, so a time that cannot be parsed does not fail the record here.
  c.answeredAt = r::text(j, "answeredAt");
  c.contactMapping = mapping(j);
  c.contactId = r::text(j, "contactId");
  c.contactName = r::text(j, "contactName");
  c.callerPhoneNumber = r::text(j, "callerPhoneNumber");
  c.callerExtension = r::text(j, "callerExtension");
  c.callerFirstName = r::text(j, "callerFirstName");
  c.callerLastName = r::text(j, "callerLastName");
  c.callUserName = r::text(j, "callUserName");
  c.callUserId = r::text(j, "callUserId");
  c.callUserFirstName = r::text(j, "callUserFirstName");
  c.callUserLastName = r::text(j, "callUserLastName");
  c.callUserExtension = r::text(j, "callUserExtension");
  c.callerName = r::text(j, "callerName");
  c.calleePhoneNumber = r::text(j, "calleePhoneNumber");
  c.calleeName = r::text(j, "calleeName");
  c.calleeFirstName = r::text(j, "calleeFirstName");
  c.calleeLastName = r::text(j, "calleeLastName");
  c.caleeExtension = r::text(j, "caleeExtension");
  c.queueName = r::text(j, "queueName");
  c.queueNumber = r::text(j, "queueNumber");
  c.interactionId = r::text(j, "interactionId");
  c.deviceType = r::text(j, "deviceType");
  c.phoneType = r::text(j, "phoneType");
  c.voicemailInfoVoicemailMessageId = r::text(j, "voicemailInfoVoicemailMessageId");
  c.voicemailInfoStorageId = r::text(j, "voicemailInfoStorageId");
  c.voicemailInfoCallbackNumber = r::text(j, "voicemailInfoCallbackNumber");
  c.voicemailInfoCallerName = r::text(j, "voicemailInfoCallerName");
  c.voicemailInfoCallerNumber = r::text(j, "voicemailInfoCallerNumber");
  // Also text, whereas the call's own duration is read as a number.
  c.voicemailInfoDuration = r::text(j, "voicemailInfoDuration");
  c.voicemailInfoTranscription = r::text(j, "voicemailInfoTranscription");
  c.voicemailInfoCreatedAt = time(j, "voicemailInfoCreatedAt");
  c.vmRecordingUrl = r::text(j, "vmRecordingUrl");
  c.vmTranscriptions = r::text(j, "vmTranscriptions");
  c.categoryId = r::text(j, "categoryId");
  c.category = r::text(j, "category");
  c.createdAtId = r::text(j, "createdAtId");
  return c;
}

// Only the id and the contact mapping can stay unset; the other fields fall back to empty text.
entities::QueueCall queueCallFromJson(const Json& j) {
  if (!j.is_object()) throw entities::JsonTypeError("a queue call must be an object");
  entities::QueueCall q;
  q.id = r::text(j, "id");
  q.interactionId = r::text(j, "interactionId").value_or(QString());
  q.createdAtId = r::text(j, "createdAtId").value_or(QString());
  q.queueName = r::text(j, "queueName").value_or(QString());
  q.queueNumber = r::text(j, "queueNumber").value_or(QString());
  q.status = r::text(j, "status").value_or(QString());
  q.contactNumber = r::text(j, "contactNumber").value_or(QString());
  q.contactMapping = mapping(j);
  return q;
}

// Example: {"id": "7", "call_data": 5} gives the id "7", no record and a readError about
// "call_data". An extra that is not an object leaves every field at its default and sets only
// readError.
CallDetailsArguments CallDetailsArguments::fromExtra(const Json& extra) {
  CallDetailsArguments a;
  if (!extra.is_object()) {
    a.readError = QStringLiteral("The call details were opened without their arguments.");
    return a;
  }
  const auto fail = [&a](const std::exception& e) {
    // The first failure is kept; later ones are dropped.
    if (!a.readError)
      a.readError = QStringLiteral("The call details were opened with unreadable arguments (%1).").arg(QString::fromUtf8(e.what()));
  };
  // Each key on its own, so one bad value does not hide the others.
  const auto read = [&](auto fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      fail(e);
    }
  };
  read([&] { a.id = r::text(extra, "id"); });
  read([&] { a.isDeepLink = flagOr(extra, "isDeepLink"); });
  read([&] { a.isQueueCall = flagOr(extra, "isQueueCall"); });
  read([&] { a.loadSummary = flagOr(extra, "loadSummary"); });
  read([&] { a.loadTranscription = flagOr(extra, "loadTranscription"); });
  read([&] { a.contactType = r::text(extra, "contactType"); });
  // The record is all or nothing: callData is assigned only after the reader has returned, so a
  // bad field inside it leaves callData empty.
  read([&] {
    const Json* data = r::find(extra, "call_data");
    if (!data) return;
    if (!data->is_object()) r::wrongKind("call_data", "a call", *data);
    // A call-history record always writes its type name; the queue history's record
    // has none.
    if (data->contains("typeName")) {
      a.callData = callFromJson(*data);
    } else {
      a.callData = queueCallFromJson(*data);
    }
  });
  return a;
}

}  // namespace call_details
