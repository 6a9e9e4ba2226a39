/*
 * Turns call records into what a history row needs besides painting: short strings, icon paths,
 * JSON argument maps and menu entries. Own calls and queue calls enter through overloads of the
 * same name, which read their own record's fields; durations and participants then meet in common
 * helpers. The functions keep no state between calls and share only constants for icons and menu
 * entries. An own call's menu also depends on a contact type that the caller supplies, and
 * menuLooksUpType tells whether there is a contact to look it up for.
 */
#include "features/calls/call_activity/presentation/widgets/call_activity/call_row_texts.h"

#include "entities/contact.h"
#include "entities/teammate.h"
#include "models/participant.h"
#include "utils/formatter.h"
#include "utils/phone_number_formatter.h"

#include <cmath>

namespace call_activity::rows {

namespace {

// "Ann Lee" gives "AL". Blanks are not merged, so two blanks between the names leave an empty
// second piece and give just "A", and a name of one blank gives an empty string.
QString initialsOf(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("U");
  const QStringList pieces = name.split(u' ');
  QString out;
  if (!pieces[0].isEmpty()) out += pieces[0].at(0);
  if (pieces.size() >= 2 && !pieces[1].isEmpty()) out += pieces[1].at(0);
  return out.toUpper();
}

const QString kMissed = QStringLiteral("assets/images/ic_missed_call_outline.svg");
const QString kInbound = QStringLiteral("assets/images/ic_call_inbound.svg");
const QString kOutbound = QStringLiteral("assets/images/ic_call_outbound_outline.svg");

QString twoDigitSpan(double seconds) {
  // NaN fails every comparison and cannot be converted to an integer, so it has to be caught
  // before the limits below. Fractions are cut off later, not rounded: 59.9 counts as 59 seconds.
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  // Beyond a century of seconds the text says nothing more; keep the value sane.
  seconds = std::min(seconds, 3.0e9);
  return utils::Formatter::timeLimitFormat(std::chrono::seconds(qint64(seconds)));
}

}  // namespace

QString formatCallerShortName(const QString& name) {
  const QString out = initialsOf(name);
  return out.isEmpty() ? QStringLiteral("U") : out;
}

QString formatCalleeShortName(const QString& name) { return initialsOf(name); }

IconText directionIcon(const entities::Call& call) {
  // Missed is tested first, so a missed inbound call gets the missed icon, not the inbound one.
  if (call.isMissed()) return {kMissed, QStringLiteral("icMissedCall")};
  if (call.isInbound()) return {kInbound, QStringLiteral("icIncomingCall")};
  return {kOutbound, QStringLiteral("icOutgoingCall")};
}

IconText directionIcon(const entities::QueueCall& call) {
  if (call.isMissed()) return {kMissed, QStringLiteral("icMissedCall")};
  return {kInbound, QStringLiteral("icIncomingCall")};
}

QString durationText(const std::optional<double>& seconds) {
  return QStringLiteral("Duration ") + twoDigitSpan(seconds.value_or(0));
}

QString durationText(const entities::Call& call) {
  std::optional<double> s;
  if (const auto whole = call.durationSeconds()) s = double(*whole);
  return durationText(s);
}

QString durationText(const entities::QueueCall& call) {
  std::optional<double> s;
  if (call.length) s = double(*call.length);
  return durationText(s);
}

QString waitingText(const entities::QueueCall& call) {
  const double wait = call.waitTime ? call.waitTime->toDouble() : 0.0;
  return QStringLiteral("(Waiting ") + twoDigitSpan(wait) + QStringLiteral(")");
}

QString timeText(const std::optional<core::DateTime>& createdAt) {
  if (!createdAt) return {};
  // A failure while converting or formatting leaves the row without a time instead of reaching the
  // caller, such as the model's data().
  try {
    return utils::Formatter::timeFormat12h(createdAt->toIso8601String());
  } catch (const std::exception&) {
    return {};
  }
}

qint64 dayKey(const std::optional<core::DateTime>& createdAt) {
  if (!createdAt) return 0;
  const core::DateTime local = createdAt->toLocal();
  // The digits line up as year, month, day: 5 March 2024 gives 20240305. Two different days cannot
  // share a key, and 0 stays free for a missing time.
  return qint64(local.year()) * 10000 + local.month() * 100 + local.day();
}

QString dayHeaderText(const std::optional<core::DateTime>& createdAt) {
  if (!createdAt) return {};
  const core::DateTime local = createdAt->toLocal();
  const core::DateTime midnight = core::DateTime::local(local.year(), local.month(), local.day());
  return utils::Formatter::dateFormatInDayNMonths(midnight.toIso8601String());
}

QString otherNumber(const entities::Call& call) { return call.calleePhoneNumber.value_or(QString()); }

// An internal call is dialled as a teammate whose extension is the cleaned number, any other call
// as a contact holding the number as it stands. The teammate is built from the call record alone,
// so its role, dates and presence are fillers, not looked-up values.
Json callBackParticipant(const entities::Call& call) {
  const QString number = otherNumber(call);
  if (call.isInternalCall()) {
    const QString extension = utils::PhoneNumberFormatter::cleanNumberAndProcessNumberForDestination(number);
    const entities::NameParts name = call.parseTeammateName();
    entities::Teammate t;
    t.firstName = name.firstName;
    t.lastName = name.lastName;
    t.email = QString();
    t.role = QStringLiteral("Unknown");
    t.extension = extension;
    t.createdAt = core::DateTime::now();
    t.updatedAt = core::DateTime::now();
    t.presenceStatus = entities::TeammatePresenceStatus::NONE;
    return models::Participant::makeCallParticipant(t);
  }
  entities::Contact c;
  // A mapping without a contact id still supplies the name, and the id stays empty. Without a
  // mapping, an inbound call is named "Unknown Caller" and any other just "Unknown".
  if (call.contactMapping) {
    c.id = call.contactMapping->contactId.value_or(QString());
    const entities::NameParts name = call.getContactName();
    c.firstName = name.firstName;
    c.lastName = name.lastName;
  } else {
    c.firstName = QStringLiteral("Unknown");
    c.lastName = call.isInbound() ? QStringLiteral("Caller") : QString();
  }
  c.phoneNumbers = {number};
  return models::Participant::makeCallParticipant(c);
}

Json callBackParticipant(const entities::QueueCall& call) {
  entities::Contact c;
  c.phoneNumbers = {call.contactNumber};
  // Only a non-empty contact id makes this a known contact. The mapped name then goes whole into
  // firstName.
  if (call.contactMapping && !call.contactMapping->contactId.value_or(QString()).isEmpty()) {
    c.id = *call.contactMapping->contactId;
    c.firstName = call.contactMapping->contactName.value_or(QString());
    return models::Participant::makeCallParticipant(c, call.contactNumber);
  }
  c.firstName = QStringLiteral("Unknown");
  c.lastName = QString();
  return models::Participant::makeCallParticipant(c);
}

namespace {
// The value identifies an entry whatever its position: in a menu of kDetails, kCopy and
// kAddService, the third entry has value 3.
const MenuEntry kDetails{0, QStringLiteral("View Call Details"), QStringLiteral("assets/images/ic_call_details.svg"),
                         QStringLiteral("Kebab menu view call details")};
const MenuEntry kCopy{1, QStringLiteral("Copy phone number"), QStringLiteral("assets/images/copyPhone.svg"),
                      QStringLiteral("Kebab menu copy button")};
const MenuEntry kCrmSync{2, QStringLiteral("Select contact for CRM sync"), QStringLiteral("assets/images/asset_id.svg"),
                         QStringLiteral("Kebab menu CRM sync button")};
const MenuEntry kAddService{3, QStringLiteral("Add contact in Kestrelio"),
                            QStringLiteral("assets/images/add_unknown_contact.svg"),
                            QStringLiteral("Kebab menu Add contact in Kestrelio button")};
const MenuEntry kAddCrm{4, QStringLiteral("Add contact in CRM"), QStringLiteral("assets/images/ic_add_crm_contact.svg"),
                        QStringLiteral("Kebab menu Add contact in CRM button")};
}  // namespace

// Internal calls get values 0 and 1 only. An external call without a usable mapping gets 0, 1, 3
// and, if allowed, 4. One with a contact id, a name and the type "CRM" gets 0, 1, 2.
std::vector<MenuEntry> getPopupMenuItems(const entities::Call& call, const QString& contactType,
                                         bool allowNewEntityForUnknownNumber) {
  std::vector<MenuEntry> out{kDetails, kCopy};
  const bool internal = call.isInternalCall();
  // A mapping without a contact id counts as none.
  const auto m = menuLooksUpType(call) ? call.contactMapping : std::nullopt;
  if (contactType == u"CRM" && !internal && m && !m->contactId.value_or(QString()).isEmpty()) out.push_back(kCrmSync);
  // Within a mapping, only a contactName that is present but empty counts as unnamed; an absent
  // one does not.
  const bool unnamed = !m || (m->contactName && m->contactName->isEmpty());
  if (!internal && unnamed) out.push_back(kAddService);
  if (allowNewEntityForUnknownNumber && !internal && unnamed) out.push_back(kAddCrm);
  return out;
}

std::vector<MenuEntry> queueMenuItems() { return {kDetails, kCopy, kCrmSync}; }

bool menuLooksUpType(const entities::Call& call) {
  // A mapping without an id is treated as no mapping: there is nothing to look up.
  return call.contactMapping && call.contactMapping->contactId.has_value();
}

Json detailsArguments(const entities::Call& call, const QString& contactType) {
  Json j = Json::object();
  j["id"] = core::toJson(call.id);
  j["isQueueCall"] = false;
  j["contactType"] = core::toJson(contactType);
  j["call_data"] = call.toJson();
  return j;
}

Json detailsArguments(const entities::QueueCall& call) {
  // A queue call passes on just these six fields, where an own call sends its whole record. The
  // map has no contactType, and isQueueCall tells the two shapes apart.
  Json data = Json::object();
  data["interactionId"] = core::toJson(call.interactionId);
  data["createdAtId"] = core::toJson(call.createdAtId);
  data["queueName"] = core::toJson(call.queueName);
  data["queueNumber"] = core::toJson(call.queueNumber);
  data["status"] = core::toJson(call.status);
  data["contactNumber"] = core::toJson(call.contactNumber);
  Json j = Json::object();
  j["id"] = core::toJson(call.interactionId);
  j["isQueueCall"] = true;
  j["call_data"] = data;
  return j;
}

}  // namespace call_activity::rows
