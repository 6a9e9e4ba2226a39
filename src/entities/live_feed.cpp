/*
 * Derives what a live-call card shows from a feed entry: the initials of both parties, the
 * desk-phone test and a partly changed copy. Both initials methods replace an absent name with
 * "Unavailable" and end in one shared routine, so the two sides of a card follow the same rules.
 * Hashing runs over the same props() tuple that equality compares.
 */
#include "entities/live_feed.h"

#include "entities/value_hash.h"

#include <QStringList>

namespace entities {

namespace {

QString shortName(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("U");
  if (name.contains(u'+') || name.contains(QStringLiteral("Ext:"))) return QStringLiteral("N/A");
  // Split at single blanks: a leading blank gives an empty first word, which
  // contributes nothing.
  const QStringList words = name.split(u' ');
  QString out;
  if (!words.value(0).isEmpty()) out += words.value(0).front();
  // "Ann Lee Roy" gives "AL", but "Ann  Lee" with two blanks gives "A", as its second word is
  // empty; front() needs a non-empty word.
  if (words.size() >= 2 && !words.value(1).isEmpty()) out += words.value(1).front();
  return out.toUpper();
}

}  // namespace

std::size_t MonitorWhisperBarge::hash() const { return hashing::tupleHash(props()); }
std::size_t LiveFeed::hash() const { return hashing::tupleHash(props()); }

QString formatCallerShortName(const QString& name) { return shortName(name); }
QString formatCalleeShortName(const QString& name) { return shortName(name); }

bool LiveFeed::isDeviceTypeDeskPhone() const {
  const QString make = phoneType.value_or(QString()).toLower();
  // A matching make decides alone, whatever the direction; the device type counts only for
  // outbound calls.
  if (make == u"polycom" || make == u"yealink") return true;
  return deviceType && deviceType->toLower() == u"deskphone" && isOutbound();
}

QString LiveFeed::callerInitials() const {
  return formatCallerShortName(callerName.value_or(QStringLiteral("Unavailable")));
}
QString LiveFeed::calleeInitials() const {
  return formatCalleeShortName(calleeName.value_or(QStringLiteral("Unavailable")));
}

LiveFeed LiveFeed::copyWith(const LiveFeedChanges& c) const {
  LiveFeed f = *this;
  // An absent change means "keep", so a copy can replace an optional field but not clear it.
  if (c.answeredAt) f.answeredAt = c.answeredAt;
  if (c.callerName) f.callerName = c.callerName;
  if (c.callerPhoneNumber) f.callerPhoneNumber = *c.callerPhoneNumber;
  if (c.contactId) f.contactId = c.contactId;
  if (c.duration) f.duration = c.duration;
  if (c.status) f.status = *c.status;
  if (c.userId) f.userId = c.userId;
  if (c.userRole) f.userRole = c.userRole;
  return f;
}

}  // namespace entities
