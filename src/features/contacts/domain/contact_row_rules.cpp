/*
 * Decides what a contact's row shows and permits, from the contact and its viewer alone. The menu
 * is built from the edit and delete rules, and the text helpers treat missing fields as empty.
 */
#include "features/contacts/domain/contact_row_rules.h"

#include <QUrl>

#include "loggers/app_logger.h"

namespace contacts {

namespace {
QString text(const std::optional<QString>& s) { return s.value_or(QString()); }
}  // namespace

bool mayEditContact(const entities::Contact& c, const ContactViewer& v) {
  if (c.isCRM() || v.isAdmin) return true;
  // Without the check for an empty id, a viewer with no id would match a contact whose creator id
  // is empty.
  if (!v.userId.isEmpty() && c.createdByUserId == v.userId) return true;
  return c.teamId && !c.teamId->isEmpty() && v.supervisedTeamIds.contains(*c.teamId);
}

// Narrower than editing: a creator may delete only a private contact, and supervising its team
// gives no right to delete.
bool mayDeleteContact(const entities::Contact& c, const ContactViewer& v) {
  if (c.isCRM() || v.isAdmin) return true;
  return !v.userId.isEmpty() && c.createdByUserId == v.userId && c.isPrivate();
}

bool hasNoPhones(const entities::Contact& c) { return !c.phones || c.phones->empty(); }

// A phone list that is present but empty rules out calling, even if phoneNumbers has entries; a
// missing list leaves the decision to phoneNumbers.
bool canCallContact(const entities::Contact& c) {
  if (c.phones && c.phones->empty()) return false;
  return !c.phoneNumbers.isEmpty();
}

std::vector<ContactMenuEntry> contactMenuEntries(const entities::Contact& c, const ContactViewer& v) {
  std::vector<ContactMenuEntry> out;
  out.push_back({ContactMenuValue::message, QStringLiteral("Message"), QStringLiteral("assets/images/ic_message32.svg"),
                 hasNoPhones(c)});
  if (mayEditContact(c, v))
    out.push_back({ContactMenuValue::edit, QStringLiteral("Edit contact"), QStringLiteral("assets/images/ic_edit.svg")});
  if (mayDeleteContact(c, v))
    out.push_back(
        {ContactMenuValue::remove, QStringLiteral("Delete contact"), QStringLiteral("assets/images/ic_delete32.svg")});
  return out;
}

QString contactRowName(const entities::Contact& c) {
  // Trimming removes the joining space when one part is missing, so a last name "Lee" alone gives
  // "Lee".
  return (text(c.firstName) + u' ' + text(c.lastName)).trimmed();
}

QString contactRowInitials(const entities::Contact& c) {
  // A deleted contact's first name is the service's "***" mark, not a name: no initials
  // (the avatar shows the plain picture) rather than "*" and a letter.
  if (c.isDeleted()) return {};
  const QString first = text(c.firstName).trimmed();
  const QString last = text(c.lastName).trimmed();
  QString out;
  // Each part is trimmed first, so " ann" and "lee" give "AL", and a single name gives one letter.
  if (!first.isEmpty()) out += first.at(0);
  if (!last.isEmpty()) out += last.at(0);
  return out.trimmed().toUpper();
}

QString contactTypeLine(const entities::Contact& c) { return text(c.type) + QStringLiteral(" | ") + text(c.entity); }

QString contactCreatorLine(const entities::Contact& c) {
  // CRM contacts name their owner, others the user who created them.
  return QStringLiteral("Created by | ") + (c.isCRM() ? text(c.owner) : text(c.createdByUserName));
}

// Surrounding spaces and the scheme's case do not matter, but a host is required. A refusal logs
// only the scheme, cut to 20 characters, not the link.
bool isOpenableRecordLink(const QString& url) {
  const QUrl u(url.trimmed(), QUrl::StrictMode);
  const QString scheme = u.scheme().toLower();
  if (u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty())
    return true;
  app_logger::Log::d(QStringLiteral("Contacts: a record's link that is not http(s) with a host is not opened (scheme \"") +
                     scheme.left(20) + QStringLiteral("\")"));
  return false;
}

}  // namespace contacts
