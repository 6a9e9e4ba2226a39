/*
 * Prepares a queue-log row for display, storage and JSON. The agent is treated as the caller and
 * the contact as the callee, and the getters fill gaps with fallbacks and format the numbers.
 * toEntity stores the getters' results, so a stored call already carries "Unknown" and formatted
 * numbers, whereas toJson writes the row's raw values.
 */
#include "models/queue_call_model.h"

#include "entities/json_write.h"
#include "entities/record_fields.h"
#include "utils/phone_number_formatter.h"

namespace models {

namespace {

// An empty text counts as missing, so the fallbacks apply to it as well as to an absent value.
bool filled(const std::optional<QString>& s) { return s && !s->isEmpty(); }

}  // namespace

QString queueCallKey(const std::optional<core::DateTime>& createdAt, const QString& interactionId) {
  if (!createdAt) return interactionId;
  // For a call that started two seconds after the epoch with interaction id "ab", the key is
  // "2000000ab". Changing this form would give rows that are already stored a second key.
  return QString::number(createdAt->microsecondsSinceEpoch()) + interactionId;
}

QString QueueCallModel::getCallerName() const { return filled(agentName) ? *agentName : QStringLiteral("Unknown"); }

QString QueueCallModel::getCallerPhoneNumber() const {
  return utils::PhoneNumberFormatter::formatPhoneNumber(agentNumber.value_or(QString()));
}

QString QueueCallModel::getCalleeName() const {
  // The linked contact comes before the row's own name. A mapping whose name is empty is passed
  // over, so a row name "Ann" is still shown.
  if (contactMapping && filled(contactMapping->contactName)) return *contactMapping->contactName;
  if (filled(contactName)) return *contactName;
  return QStringLiteral("Unknown");
}

QString QueueCallModel::getCalleePhoneNumber() const {
  return utils::PhoneNumberFormatter::formatPhoneNumber(contactNumber);
}

QString QueueCallModel::getContactId() const {
  if (contactMapping && filled(contactMapping->contactId)) return *contactMapping->contactId;
  return QString();
}

entities::QueueCall QueueCallModel::toEntity() const {
  entities::QueueCall q;
  // The shared fields are copied first, so that the prepared values assigned below are the ones
  // that remain.
  entities::copyQueueCallFields(*this, q);
  q.createdAtId = queueCallKey(createdAt, interactionId);
  q.waitTime = entities::Number(waitTime);
  // From here the entity receives display values, not the raw optionals: a row without an agent is
  // stored under "Unknown".
  q.agentName = getCallerName();
  q.agentNumber = getCallerPhoneNumber();
  q.contactId = getContactId();
  q.contactName = getCalleeName();
  q.contactNumber = getCalleePhoneNumber();
  q.length = length;
  q.contactMapping = contactMapping;
  return q;
}

// Absent optionals become null, not the getters' fallbacks, so a reader can still tell a missing
// name from a real one.
Json QueueCallModel::toJson() const {
  using namespace entities::json;
  Json o = Json::object();
  put(o, "id", text(id));
  put(o, "queueId", text(queueId));
  put(o, "interactionId", text(interactionId));
  put(o, "queueName", text(queueName));
  put(o, "queueNumber", text(queueNumber));
  put(o, "status", text(status));
  put(o, "waitTime", waitTime);
  put(o, "agentName", text(agentName));
  put(o, "agentNumber", text(agentNumber));
  put(o, "contactName", text(contactName));
  put(o, "contactNumber", text(contactNumber));
  put(o, "length", length);
  put(o, "contactMapping", contactMapping ? contactMapping->toJson() : Json());
  put(o, "callId", text(callId));
  put(o, "userId", text(userId));
  put(o, "createdAt", time(createdAt));
  put(o, "isRecorded", isRecorded);
  put(o, "recordingDuration", recordingDuration);
  put(o, "callRecordingUrl", text(callRecordingUrl));
  put(o, "storageId", text(storageId));
  put(o, "callType", text(callType));
  put(o, "totalAgents", text(totalAgents));
  put(o, "callTime", text(callTime));
  put(o, "dateTime", text(dateTime));
  put(o, "voicemailData", voicemailData.value_or(Json()));
  put(o, "categoryId", text(categoryId));
  put(o, "category", text(category));
  return o;
}

}  // namespace models
