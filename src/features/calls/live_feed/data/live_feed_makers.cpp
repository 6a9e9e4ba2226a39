/*
 * Builds feed entries from two sources, the items of a live-calls page and pushed desk-phone
 * events. An entry's caller fields describe the left-hand party and its callee fields the other
 * one, so the raw caller and callee are swapped for many inbound calls. For page items the call
 * type and direction choose the names and numbers first; the fields that need no such choice are
 * copied afterwards. Helpers turn absent numbers and enum values into empty text and absent times
 * into the present moment.
 */
#include "features/calls/live_feed/data/live_feed_makers.h"

#include "extensions/date_time_extension.h"
#include "graphql/schema_runtime.h"
#include "utils/phone_number_formatter.h"

#include <QUuid>

namespace live_feed {

namespace {

using extensions::DateTimeExtension;

QString fmt(const std::optional<QString>& n) { return utils::PhoneNumberFormatter::formatPhoneNumber(n.value_or(QString())); }

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The present moment as a UTC text, read back, so that every time of an entry has the
// same form whether the back end gave it or not.
core::DateTime nowUtc() {
  const auto t = core::DateTime::tryParse(core::DateTime::nowUtc().toIso8601String());
  return t ? *t : core::DateTime::nowUtc();
}

// An unreadable time counts as absent.
core::DateTime readTime(const std::optional<QString>& text, QString (*repair)(const QString&)) {
  // The repair function rewrites the text before it is parsed; it is a parameter because the two
  // times of a page item need different repairs.
  if (!text) return nowUtc();
  const auto t = core::DateTime::tryParse(repair(*text));
  return t ? *t : nowUtc();
}

template <class E>
QString nameOf(const std::optional<E>& e) {
  if (!e) return QString();
  const auto n = graphql::enumName(*e);
  // The length is passed on, so the name need not end in a null character.
  return QString::fromUtf8(n.data(), static_cast<qsizetype>(n.size()));
}

std::optional<QString> lastName(const std::optional<graphql::UserV2>& u) { return u ? u->lastName : std::nullopt; }
std::optional<QString> extension(const std::optional<graphql::UserV2>& u) { return u ? u->extension : std::nullopt; }

}  // namespace

entities::LiveFeed liveFeedFromLiveCall(const std::optional<graphql::CallV2>& item) {
  entities::LiveFeed f;
  // Random ids keep two placeholders from being taken for the same call, since the list looks
  // entries up by call id.
  if (!item || !item->callType) {
    f.id = uuid();
    f.callId = uuid();
    f.createdAt = nowUtc();
    return f;
  }
  const graphql::CallV2& c = *item;
  const QString type = *c.callType;
  const bool inbound = c.direction == graphql::CallDirection::INBOUND;
  const bool outbound = c.direction == graphql::CallDirection::OUTBOUND;
  // A non-empty interaction id is what marks a queue call here; an empty text counts as none.
  const bool queue = c.interactionId && !c.interactionId->isEmpty();
  const std::optional<QString> mappedName = c.contactMapping ? c.contactMapping->contactName : std::nullopt;
  const QString unavailable = QStringLiteral("Unavailable");

  std::optional<QString> callerName, callerNumber, calleeName, calleeNumber;
  if (type == u"internal") {
    // For an inbound call the raw callee goes to the left: when extension 101 calls 102, the entry
    // has 102 as caller number and 101 as callee number.
    if (inbound && !queue) {
      callerName = lastName(c.callee);
      callerNumber = extension(c.callee);
      calleeName = lastName(c.caller);
      calleeNumber = extension(c.caller);
    } else if (inbound) {
      callerName = lastName(c.callee);
      // The queue's own number stands on the left when known, and the member's extension only
      // fills in for it.
      callerNumber = c.queueNumber ? c.queueNumber : extension(c.callee);
      calleeName = mappedName ? mappedName : lastName(c.caller);
      calleeNumber = c.remoteCallerIdNumber ? c.remoteCallerIdNumber : extension(c.caller);
      // Set only for inbound internal queue calls; mwbRequestFor later prefers it to the left-hand
      // number.
      f.queueCallerIdNumber = extension(c.callee).value_or(QString());
    } else {
      // Covers outbound calls and also those without a direction: the raw parties keep their
      // sides.
      callerName = lastName(c.caller);
      callerNumber = extension(c.caller);
      calleeName = lastName(c.callee);
      calleeNumber = extension(c.callee);
    }
    // Only an absent name becomes "Unavailable"; a name that is present but empty stays empty.
    f.callerName = callerName.value_or(unavailable);
    f.calleeName = calleeName.value_or(unavailable);
    f.callerPhoneNumber = fmt(callerNumber);
    f.calleePhoneNumber = fmt(calleeNumber);
  } else if (type == u"external") {
    const std::optional<QString> first = c.user ? c.user->firstName : std::nullopt;
    // The left-hand party of an external call is the user, whose missing first name gives empty
    // text, not "Unavailable".
    f.callerName = first ? first->trimmed() : QString();
    if (outbound) {
      callerNumber = c.callerPhoneNumber ? c.callerPhoneNumber : c.localCallerIdNumber;
      calleeName = mappedName ? mappedName : c.calleeName;
      calleeNumber = c.calleePhoneNumber;
    } else {
      // Inbound, the user was called, so the raw callee number belongs to the left and the raw
      // caller to the right.
      callerNumber = c.calleePhoneNumber ? c.calleePhoneNumber : c.remoteCallerIdNumber;
      calleeName = c.callerName;
      calleeNumber = c.callerPhoneNumber;
    }
    f.calleeName = calleeName.value_or(unavailable);
    f.callerPhoneNumber = fmt(callerNumber);
    f.calleePhoneNumber = fmt(calleeNumber);
  } else {
    f.callerName = QString();
    f.calleeName = QString();
  }

  if (type == u"external") {
    // An external call without a role leaves the field as it was made, while the other types get
    // an empty text.
    if (c.user && c.user->role) f.userRole = nameOf(c.user->role);
  } else {
    f.userRole = QString();
  }
  f.createdAt = readTime(c.createdAt, &DateTimeExtension::addLastThreeZerosToZ);
  // A call not yet answered gets the present moment here, so a filled answer time does not prove
  // that it was answered; the status does.
  f.answeredAt = readTime(c.answeredAt, &DateTimeExtension::replaceLastThreeZerosToZ);
  f.typeName = type == u"external"   ? QStringLiteral("ExternalCall")
               : type == u"internal" ? QStringLiteral("InternalCall")
                                     : QStringLiteral("liveCalls");
  f.id = c.id;
  f.callId = c.callId.value_or(QString());
  f.status = c.status.value_or(QString());
  f.direction = nameOf(c.direction);
  f.recorded = c.recorded.value_or(false);
  f.duration = c.duration;
  f.userId = c.userId;
  f.recordingDuration = c.recordingDuration;
  f.transcribedText = c.transcribedText;
  f.queueName = c.queueName;
  f.interactionId = c.interactionId;
  f.deviceType = c.deviceType;
  f.phoneType = c.phoneType;
  f.queueNumber = fmt(c.queueNumber);
  return f;
}

entities::LiveFeed liveFeedFromDeskPhoneCall(const graphql::CreateDeskPhoneCallResult& e) {
  entities::LiveFeed f;
  f.id = e.id.value_or(QString());
  f.callId = e.callId.value_or(QString());
  // An event that leaves out its status or direction is read as an outbound call still waiting.
  f.status = e.status.value_or(QStringLiteral("PENDING"));
  f.direction = e.direction.value_or(QStringLiteral("OUTBOUND"));
  f.duration = e.duration;
  f.createdAt = e.createdAt ? *e.createdAt : core::DateTime::now();
  // Local is the desk phone's side and goes to the left, remote to the right, so no swap by
  // direction is needed.
  f.callerPhoneNumber = fmt(e.localCallerIdNumber ? e.localCallerIdNumber : e.callerPhoneNumber);
  f.calleePhoneNumber = fmt(e.remoteCallerIdNumber ? e.remoteCallerIdNumber : e.calleePhoneNumber);
  f.userId = e.userId;
  // Unlike in a page item, an absent answer time stays absent.
  f.answeredAt = e.answeredAt;
  f.deviceType = e.deviceType;
  f.callerName = e.localCallerIdName;
  f.calleeName = e.remoteCallerIdName;
  return f;
}

}  // namespace live_feed
