/*
 * Carries a call from a pushed event to a live-feed entry and from there to a call-history record.
 * toLiveFeed takes its names from eventPartyNames, so both routes to a history record choose the
 * same parties, and it formats the phone numbers for display. toCall then copies those chosen
 * values without choosing again. The two share no state, and an entry can be converted at any
 * later time.
 */
#include "graphql/conversions/live_feed.h"

#include "graphql/conversions/call_conversions.h"
#include "utils/phone_number_formatter.h"

#include <QDebug>

namespace conversions {

namespace {

// An empty text counts as absent, so the second choice is used for it too; with neither filled the
// result is empty.
QString firstFilled(const std::optional<QString>& a, const std::optional<QString>& b) {
  if (a && !a->isEmpty()) return *a;
  if (b && !b->isEmpty()) return *b;
  return QString();
}

}  // namespace

graphql::LiveFeed toLiveFeed(const graphql::ExternalCallSubscription& e) {
  using utils::PhoneNumberFormatter;
  const EventPartyNames names = eventPartyNames(e);
  qDebug().noquote() << "Selected callee name: " + names.callee;
  graphql::LiveFeed f;
  f.id = e.id.value_or(QString());
  f.callId = e.callId.value_or(QString());
  f.typeName = e.typeName;
  f.status = enumNameText(e.status);
  f.direction = enumNameText(e.direction);
  f.recorded = e.recorded.value_or(false);
  f.duration = e.duration;
  // An event without a creation time gets the current time. toCall copies that value, so the
  // history record keeps the time fixed here.
  f.createdAt = e.createdAt ? *e.createdAt : core::DateTime::now();
  f.answeredAt = e.answeredAt;
  f.callerPhoneNumber = PhoneNumberFormatter::formatPhoneNumber(firstFilled(e.callerPhoneNumber, e.localCallerIdNumber));
  f.calleePhoneNumber =
      PhoneNumberFormatter::formatPhoneNumber(firstFilled(e.calleePhoneNumber, e.remoteCallerIdNumber));
  // Trimming happens only on this route; fromExternalCallSubscription stores the same names
  // untrimmed.
  f.callerName = names.caller.trimmed();
  f.calleeName = names.callee.trimmed();
  f.userId = e.userId;
  f.recordingDuration = e.recordingDuration;
  f.transcribedText = e.transcribedText;
  f.queueName = e.queueName;
  f.interactionId = e.interactionId;
  f.deviceType = e.deviceType;
  f.phoneType = e.phoneType;
  if (e.monitorWhisperBarge) f.monitorWhisperBarge = graphql::toEntity(*e.monitorWhisperBarge);
  f.callType = e.callType;
  f.queueNumber = PhoneNumberFormatter::formatPhoneNumber(e.queueNumber.value_or(QString()));
  return f;
}

entities::Call toCall(const graphql::LiveFeed& f) {
  entities::Call c;
  c.callId = f.callId;
  c.id = f.id;
  c.status = f.status;
  c.direction = f.direction;
  c.createdAt = f.createdAt;
  if (f.duration) c.duration = entities::Number(*f.duration);
  c.userId = f.userId;
  c.recordingDuration = f.recordingDuration;
  c.transcribedText = f.transcribedText;
  c.callerName = f.callerName;
  c.callerPhoneNumber = f.callerPhoneNumber;
  c.calleeName = f.calleeName;
  c.calleePhoneNumber = f.calleePhoneNumber;
  c.queueName = f.queueName;
  c.interactionId = f.interactionId;
  c.deviceType = f.deviceType;
  c.phoneType = f.phoneType;
  c.isRecorded = f.recorded;
  c.typeName = f.typeName;
  if (f.answeredAt) c.answeredAt = f.answeredAt->toIso8601String();
  // A mapping needs both the id and the name, the same rule as for events.
  if (f.contactId && f.contactName) c.contactMapping = queue_call::ContactMapping{f.contactId, f.contactName};
  // An entry made by toLiveFeed already holds a formatted queue number, so the formatter can
  // receive its own output here.
  c.queueNumber = utils::PhoneNumberFormatter::formatPhoneNumber(f.queueNumber.value_or(QString()));
  return c;
}

}  // namespace conversions
