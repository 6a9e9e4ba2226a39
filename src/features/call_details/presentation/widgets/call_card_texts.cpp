/*
 * Turns one call into the texts and the call-back records of two cards. participantTexts and
 * informationTexts each pick a name and a number through a chain of fall-backs, and knownName has
 * the last word on the name in both. The two call-back functions run the matching text function
 * again, so a record starts from the name its card shows, and then build a teammate or a contact.
 * No state is kept between calls.
 */
#include "features/call_details/presentation/widgets/call_card_texts.h"

#include "entities/contact.h"
#include "entities/teammate.h"
#include "models/participant.h"
#include "utils/formatter.h"
#include "utils/phone_number_formatter.h"

#include <QTextBoundaryFinder>
#include <chrono>

namespace call_details::cards {

namespace {

// An unset and an empty text count alike. A blank one such as " " still passes as filled;
// knownName catches that case later.
bool filled(const std::optional<QString>& s) { return s && !s->isEmpty(); }

QString firstGrapheme(const QString& word) {
  if (word.isEmpty()) return {};
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
  // The boundary counts UTF-16 units, so an "e" followed by a combining accent gives 2 and stays
  // whole. The fall-back of 1 covers a finder that reports no boundary (-1).
  const qsizetype end = finder.toNextBoundary();
  return word.left(end > 0 ? end : 1);
}

QString fullName(const std::optional<QString>& first, const std::optional<QString>& last) {
  return (first.value_or(QString()) + u' ' + last.value_or(QString())).trimmed();
}

// The cleaned number becomes the extension. When nothing is left of it, empty is set and the
// returned Json is just a filler, so test empty before using the result.
Json teammateRecord(const QString& name, const QString& number, bool& empty) {
  const QString extension = utils::PhoneNumberFormatter::cleanNumberAndProcessNumberForDestination(number);
  empty = extension.isEmpty();
  entities::Teammate t;
  t.id = QString();
  t.firstName = name;
  t.lastName = QString();
  t.email = QString();
  t.role = QStringLiteral("agent");
  t.extension = extension;
  t.createdAt = core::DateTime::now();
  t.updatedAt = core::DateTime::now();
  t.presenceStatus = entities::TeammatePresenceStatus::NONE;
  if (empty) return Json();
  return models::Participant::makeCallParticipant(t);
}

// The contact mapping decides the name. With one, the whole name goes into firstName; without one,
// the name argument is ignored and the record reads "Unknown Caller" for an inbound call, else
// "Unknown".
Json contactRecord(const entities::Call& call, const QString& name, const QString& number) {
  entities::Contact c;
  if (call.contactMapping) {
    c.id = call.contactMapping->contactId.value_or(QString());
    c.firstName = name;
    c.lastName = QString();
  } else {
    c.id = QString();
    c.firstName = QStringLiteral("Unknown");
    c.lastName = call.isInbound() ? QStringLiteral("Caller") : QString();
  }
  c.phoneNumbers = {number};
  c.emails = {};
  return models::Participant::makeCallParticipant(c);
}

}  // namespace

QString extractInitials(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("U");
  // split keeps empty parts: "Ann", two spaces and "Lee" give three words with an empty one in the
  // middle, and the result is "U".
  const QStringList words = name.split(u' ');
  for (const QString& w : words)
    if (w.isEmpty()) return QStringLiteral("U");
  return firstGrapheme(words.front()) + firstGrapheme(words.back());
}

// "ann mary lee" gives "AM" here, while extractInitials takes the last word and keeps the case:
// "al".
QString formatCalleeShortName(const QString& name) {
  const QStringList words = name.split(u' ');
  if (words.isEmpty() || words.front().isEmpty()) return QStringLiteral("U");
  QString out = firstGrapheme(words.front());
  if (words.size() >= 2 && !words[1].isEmpty()) out += firstGrapheme(words[1]);
  return out.toUpper();
}

QString knownName(const std::optional<QString>& name) {
  if (!name || name->trimmed().isEmpty() || *name == u"Null" || *name == u"null" || name->contains(u"null"))
    return QStringLiteral("Unknown");
  return *name;
}

ParticipantTexts participantTexts(const entities::Call& call) {
  ParticipantTexts t;
  t.calleePhone = call.calleePhoneNumber.value_or(QString());
  // An internal call that carries an interaction id takes the other branch, with the contact's
  // name first and a formatted number.
  const bool internalDirect = call.isInternalCall() && !filled(call.interactionId);
  std::optional<QString> name;
  if (internalDirect) {
    name = filled(call.calleeName) ? call.calleeName : call.calleeLastName;
    t.numberLine = filled(call.calleePhoneNumber) ? *call.calleePhoneNumber : QStringLiteral("Unknown");
  } else {
    if (call.contactMapping && filled(call.contactMapping->contactName)) {
      name = call.contactMapping->contactName;
    } else {
      name = call.calleeName;
    }
    t.numberLine = filled(call.calleePhoneNumber)
                       ? utils::PhoneNumberFormatter::formatStaticPhoneNumber(*call.calleePhoneNumber)
                       : QStringLiteral("Unknown");
  }
  t.name = knownName(name);
  return t;
}

QString lengthText(const entities::Call& call) {
  const qint64 seconds = call.durationSeconds().value_or(0);
  return utils::Formatter::timeLimitFormat(std::chrono::seconds(seconds));
}

InformationTexts informationTexts(const entities::Call& call) {
  InformationTexts t;
  t.heading = QStringLiteral("CALL INFORMATION");
  if (!call.isMissed()) t.length = lengthText(call);
  if (!(call.isQueueCall() && call.isMissed())) {
    if (call.isInbound()) {
      t.direction = call.isMissed() ? QStringLiteral("Missed call by") : QStringLiteral("Inbound call answered by");
    } else {
      t.direction = QStringLiteral("Outbound call from");
    }
  }
  const QString user = fullName(call.callUserFirstName, call.callUserLastName);
  std::optional<QString> name;
  if (call.isQueueCall() && call.isInbound() && call.isMissed()) {
    if (call.contactMapping && filled(call.contactMapping->contactName)) {
      name = call.contactMapping->contactName;
    } else if (filled(call.callerName)) {
      name = call.callerName;
    } else {
      name = user;
    }
  } else {
    name = filled(call.callerName) ? call.callerName : std::optional<QString>(user);
  }
  if (!filled(name)) name = call.callUserFirstName.value_or(QString()) + u' ' + call.callUserLastName.value_or(QString());
  // For an internal call this replaces whatever was picked above, a contact name included. With
  // neither caller field set, knownName turns the result into "Unknown".
  if (call.isInternalCall() && (call.isInbound() || call.isOutbound()))
    name = filled(call.callerName) ? call.callerName : call.callerLastName;
  t.name = knownName(name);
  t.callBackNumber = call.callerPhoneNumber.value_or(QString());
  t.queueNumber = call.isQueueCall() && !call.isMissed();
  // Just the shown number switches to the queue's; callBackNumber stays the caller's, whichever
  // number is on the card.
  t.number = t.queueNumber ? call.queueNumber.value_or(QString()) : t.callBackNumber;
  const QString length = QStringLiteral(" [ ") + lengthText(call) + QStringLiteral(" ]");
  if (call.isQueueCall() && call.duration) {
    t.lines << QStringLiteral("Agent answered") + (call.isMissed() ? QString() : length);
    if (filled(call.queueName)) t.lines << *call.queueName;
  }
  if (call.isDeviceTypeDeskPhone() && filled(call.phoneType) && call.duration) {
    // The length is left out for a queue call, whose own line above deals with it. A 65 s
    // desk-phone call outside a queue reads "Agent answered [ 01:05 ]".
    t.lines << QStringLiteral("Agent answered") + (call.isQueueCall() ? QString() : length);
    const QString type = *call.phoneType;
    t.lines << QStringLiteral("Desk phone: ") + type.left(1).toUpper() + type.mid(1);
  }
  return t;
}

std::optional<Json> participantCallBack(const entities::Call& call, const QString& calleePhone) {
  const QString name = participantTexts(call).name;
  if (call.isInternalCall()) {
    bool empty = false;
    Json record = teammateRecord(name, calleePhone, empty);
    if (empty) return std::nullopt;
    return record;
  }
  return contactRecord(call, name, calleePhone);
}

// Mirrors participantCallBack with the record kinds swapped. The contact path returns a record
// even for an empty number, so the caller has to rule that out first.
std::optional<Json> informationCallBack(const entities::Call& call, const QString& number) {
  const QString name = informationTexts(call).name;
  if (call.isInternalCall()) return contactRecord(call, name, number);
  bool empty = false;
  Json record = teammateRecord(name, number, empty);
  if (empty) return std::nullopt;
  return record;
}

}  // namespace call_details::cards
