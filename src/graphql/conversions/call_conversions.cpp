/*
 * Turns pushed call events and report rows into call-history records, copying field by field and
 * filling gaps from fallback fields. An event first goes through eventPartyNames, which settles
 * one name for each party, and then through splitEventName for the first and last names. Rows go
 * through reportTime, missed and rowMapping, so call logs and queue logs read times, missed flags
 * and contacts alike. No state is kept between calls, but the clock is read when an event has no
 * creation time, and an unreadable report time is logged.
 */
#include "graphql/conversions/call_conversions.h"

#include "models/report_time.h"
#include "utils/phone_number_formatter.h"

#include <QDebug>
#include <array>
#include <charconv>

namespace conversions {

namespace {

bool filled(const std::optional<QString>& s) { return s && !s->isEmpty(); }

// The order of the list is the order of preference, and an empty text counts as absent: an empty
// callerName gives way to a filled localCallerIdName. Pointers are passed so that the optionals
// are not copied into the list.
QString firstFilled(std::initializer_list<const std::optional<QString>*> choices, const QString& fallback) {
  for (const auto* c : choices) {
    if (filled(*c)) return **c;
  }
  return fallback;
}

// Trimming removes the joining space when one half is missing. No user gives an absent result,
// while a user with neither name gives a present but empty text; eventPartyNames treats the two
// differently.
std::optional<QString> userFullName(const graphql::ExternalCallSubscription& e) {
  if (!e.user) return std::nullopt;
  return (e.user->firstName.value_or(QString()) + u' ' + e.user->lastName.value_or(QString())).trimmed();
}

struct SplitName {
  std::optional<QString> first;
  std::optional<QString> last;
};

// The placeholder name yields no parts, and a single word becomes the first name alone. Only the
// first two pieces are used, so "Front Desk East" gives "Front" and "Desk".
SplitName splitEventName(const QString& name) {
  if (name == u"Unavailable") return {};
  if (!name.contains(u' ')) return {name, std::nullopt};
  const QStringList parts = name.split(u' ');
  return {parts.at(0), parts.size() > 1 ? parts.at(1) : QString()};
}

// A report time, read strictly as UTC; an unreadable one is reported and stays absent.
std::optional<core::DateTime> reportTime(const std::optional<QString>& text, const char* what) {
  auto t = models::parseReportTime(text);
  // Only a text that is there but cannot be read is worth a warning; an absent column passes
  // silently.
  if (text && !t) qWarning().noquote() << "ReportTime: unreadable" << what << *text;
  return t;
}

// Either half is enough to make a mapping, and the other then becomes an empty text. Events follow
// a stricter rule and need both.
std::optional<queue_call::ContactMapping> rowMapping(const std::optional<QString>& id,
                                                     const std::optional<QString>& name) {
  if (!id && !name) return std::nullopt;
  return queue_call::ContactMapping{id.value_or(QString()), name.value_or(QString())};
}

bool missed(const std::optional<bool>& isMissedCall) { return isMissedCall.value_or(false); }

}  // namespace

EventPartyNames eventPartyNames(const graphql::ExternalCallSubscription& e) {
  const std::optional<QString> user = userFullName(e);
  QString caller = firstFilled({&e.callerName, &e.localCallerIdName}, QString());
  if (!filled(e.callerName) && !filled(e.localCallerIdName)) caller = user ? *user : QStringLiteral("Unavailable");
  const QString callee =
      firstFilled({&e.calleeName, &e.remoteCallerIdName, &e.contactName}, QStringLiteral("Unavailable"));
  return {caller, callee};
}

entities::Call fromExternalCallSubscription(const graphql::ExternalCallSubscription& e) {
  const EventPartyNames names = eventPartyNames(e);
  const SplitName caller = splitEventName(names.caller);
  const SplitName callee = splitEventName(names.callee);
  entities::Call c;
  c.callId = e.callId.value_or(QString());
  c.id = e.id.value_or(QString());
  c.typeName = e.typeName;
  c.status = enumNameText(e.status);
  c.isRecorded = e.recorded.value_or(false);
  c.direction = enumNameText(e.direction);
  if (e.duration) c.duration = entities::Number(*e.duration);
  // The time of conversion stands in for a missing creation time, so converting the same event
  // twice can give two different times.
  c.createdAt = e.createdAt ? *e.createdAt : core::DateTime::now();
  c.userId = e.userId;
  c.recordingDuration = e.recordingDuration;
  c.transcribedText = e.transcribedText;
  // The answer time is stored as ISO-8601 text, unlike the creation time above, which stays a
  // DateTime.
  if (e.answeredAt) c.answeredAt = e.answeredAt->toIso8601String();
  c.callerPhoneNumber = firstFilled({&e.callerPhoneNumber, &e.localCallerIdNumber}, QString());
  c.calleePhoneNumber = firstFilled({&e.calleePhoneNumber, &e.remoteCallerIdNumber}, QString());
  c.callerName = names.caller;
  c.calleeName = names.callee;
  c.callerFirstName = caller.first;
  c.callerLastName = caller.last;
  c.calleeFirstName = callee.first;
  c.calleeLastName = callee.last;
  // Both the id and the name must be present, otherwise the record gets no mapping.
  if (e.contactId && e.contactName) c.contactMapping = queue_call::ContactMapping{e.contactId, e.contactName};
  c.queueName = e.queueName;
  c.queueNumber = e.queueNumber;
  c.interactionId = e.interactionId;
  c.deviceType = e.deviceType;
  c.phoneType = e.phoneType;
  c.callUserName = userFullName(e);
  c.callUserId = e.userId;
  if (e.user) {
    c.callUserFirstName = e.user->firstName;
    c.callUserLastName = e.user->lastName;
    c.callUserExtension = e.user->extension;
  }
  return c;
}

models::CallModel toCallModel(const graphql::CallLogs& row) {
  using utils::PhoneNumberFormatter;
  models::CallModel m;
  // Presence decides here, not content: an id that is present but empty still wins over
  // user_call_data_id.
  m.id = row.id ? *row.id : row.user_call_data_id.value_or(QString());
  m.callId = row.call_id.value_or(QString());
  // An absent call_type compares unequal to "external", so such a row becomes an internal call.
  m.typeName = row.call_type == QStringLiteral("external") ? QStringLiteral("ExternalCall")
                                                           : QStringLiteral("InternalCall");
  // An absent missed flag counts as false, so the row shows as completed.
  m.status = missed(row.is_missed_call) ? QStringLiteral("MISSED") : QStringLiteral("COMPLETED");
  m.userId = row.kestrelio_user_id;
  m.recorded = row.is_recorded.value_or(false);
  m.direction = row.direction.value_or(QString()).toUpper();
  m.duration = row.duration;
  m.recordingDuration = row.recording_duration;
  // Report times are read as UTC and moved to local time before they become text. An absent or
  // unreadable time leaves the field as it was constructed.
  if (const auto t = reportTime(row.created_on, "created_on")) m.createdAt = models::plainText(t->toLocal());
  if (const auto t = reportTime(row.answered_on, "answered_on")) m.answeredAt = models::plainText(t->toLocal());
  m.callerPhoneNumber = PhoneNumberFormatter::formatPhoneNumber(row.user_number.value_or(QString()));
  m.callerName = row.user_name;
  m.calleePhoneNumber = PhoneNumberFormatter::formatPhoneNumber(row.contact_number.value_or(QString()));
  m.calleeName = row.contact_name;
  m.deviceType = row.device_type;
  m.phoneType = row.device_type;
  m.contactMapping = rowMapping(row.contact_id, row.contact_name);
  m.categoryId = row.category_id;
  m.category = row.category_name;
  return m;
}

models::QueueCallModel toQueueCallModel(const graphql::QueueLogs& row) {
  using utils::PhoneNumberFormatter;
  models::QueueCallModel m;
  // The interaction id takes over only when the row has no user_call_data_id.
  m.id = row.user_call_data_id ? row.user_call_data_id : row.interaction_id;
  m.queueId = row.queue_id.value_or(QString());
  m.interactionId = row.interaction_id.value_or(QString());
  m.queueName = row.queue_name.value_or(QString());
  m.queueNumber = PhoneNumberFormatter::formatPhoneNumber(row.queue_number.value_or(QString()));
  m.status = missed(row.is_missed_call) ? QStringLiteral("MISSED") : QStringLiteral("COMPLETED");
  // A present dequeue_time wins even when it is 0. Without one, a wait_time of 12 gives 12, and
  // with neither the wait is 0.
  m.waitTime = row.dequeue_time ? *row.dequeue_time : row.wait_time.value_or(0);
  m.agentName = row.user_name;
  m.agentNumber = row.user_number;
  m.contactName = row.contact_name;
  m.contactNumber = row.contact_number.value_or(QString());
  m.length = row.duration.value_or(0);
  m.contactMapping = rowMapping(row.contact_id, row.contact_name);
  m.callId = row.call_id;
  m.userId = row.kestrelio_user_id.value_or(QString());
  if (const auto t = reportTime(row.created_on, "created_on")) m.createdAt = t->toLocal();
  m.isRecorded = row.is_recorded.value_or(false);
  m.recordingDuration = row.recording_duration.value_or(0);
  if (const auto t = reportTime(row.answered_on, "answered_on")) m.dateTime = models::plainText(*t);
  m.categoryId = row.category_id;
  m.category = row.category_name;
  return m;
}

entities::Call queueCallToCall(const graphql::QueueLogs& row) {
  const bool isMissed = missed(row.is_missed_call);
  entities::Call c;
  c.callId = row.call_id.value_or(QString());
  c.id = row.user_call_data_id ? *row.user_call_data_id : row.interaction_id.value_or(QString());
  c.typeName = QStringLiteral("queueLogs");
  c.status = isMissed ? QStringLiteral("MISSED") : QStringLiteral("COMPLETED");
  c.direction = QStringLiteral("INBOUND");
  c.isRecorded = row.is_recorded.value_or(false);
  // The parsed start is kept because it is needed twice: in local time for createdAt, and
  // unconverted for the key built at the end.
  const auto start = reportTime(row.created_on, "created_on");
  if (start) c.createdAt = start->toLocal();
  if (const auto t = reportTime(row.answered_on, "answered_on")) c.answeredAt = models::plainText(*t);
  if (row.duration) c.duration = entities::Number(*row.duration);
  c.callerPhoneNumber = isMissed ? row.contact_number : row.user_number;
  c.calleePhoneNumber = row.contact_number;
  c.callerName = isMissed ? row.contact_name : row.user_name;
  c.calleeName = row.contact_name;
  c.userId = row.kestrelio_user_id;
  c.recordingDuration = row.recording_duration;
  c.contactMapping = rowMapping(row.contact_id, row.contact_name);
  c.queueName = row.queue_name;
  c.queueNumber = row.queue_number;
  c.interactionId = row.interaction_id;
  c.deviceType = row.device_type;
  c.phoneType = row.device_type;
  // The seconds are stored as text with a fraction, so 12 becomes "12.0"; an absent duration
  // leaves the field untouched.
  if (row.vmdrop_duration) c.voicemailInfoDuration = realText(*row.vmdrop_duration);
  c.vmRecordingUrl = row.vm_storage_url;
  c.categoryId = row.category_id;
  c.category = row.category_name;
  c.createdAtId = models::queueCallKey(start, row.interaction_id.value_or(QString()));
  return c;
}

// Without a precision argument, std::to_chars writes the shortest text that reads back as the same
// double, whatever the locale. That text is far shorter than 64 characters for any double, so the
// buffer cannot overflow.
QString realText(double value) {
  std::array<char, 64> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  QString s = QString::fromLatin1(buf.data(), res.ptr - buf.data());
  // Only plain whole numbers get the suffix: 12 is written "12" and becomes "12.0". The letters
  // catch exponents, "nan" and "inf", which would no longer be readable numbers with ".0" behind
  // them.
  if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'n') && !s.contains(u'i')) s += QStringLiteral(".0");
  return s;
}

}  // namespace conversions
