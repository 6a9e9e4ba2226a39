#pragma once
// What a contact row offers and shows, decided from the contact and the signed-in
// user's rights alone, so the row only paints and the rules can be tested without it.

#include <QString>
#include <QStringList>
#include <vector>

#include "entities/contact.h"

namespace contacts {

// The signed-in user as the contact rows see them.
struct ContactViewer {
  QString userId;
  bool isAdmin = false;
  QStringList supervisedTeamIds;
  bool sms = false;            // may send messages
  bool sharedContact = false;  // may share private contacts
  friend bool operator==(const ContactViewer&, const ContactViewer&) = default;
};

enum class ContactMenuValue { message = 0, edit = 1, remove = 2 };

struct ContactMenuEntry {
  ContactMenuValue value;
  QString label;
  QString asset;
  bool dimmed = false;
  friend bool operator==(const ContactMenuEntry&, const ContactMenuEntry&) = default;
};

// The user may edit the contact: a CRM contact, an administrator, its creator, or a
// supervisor of its team.
bool mayEditContact(const entities::Contact& c, const ContactViewer& v);
// The user may delete the contact: a CRM contact, an administrator, or the creator of
// a private one.
bool mayDeleteContact(const entities::Contact& c, const ContactViewer& v);
// The row menu's entries in their order: "Message" always (dimmed without phones),
// "Edit contact" and "Delete contact" by the rules above.
std::vector<ContactMenuEntry> contactMenuEntries(const entities::Contact& c, const ContactViewer& v);

// The contact's phones are absent or empty.
bool hasNoPhones(const entities::Contact& c);
// The call can be placed: not an empty phones list and at least one number.
bool canCallContact(const entities::Contact& c);

// The row's texts: the first and last name joined and trimmed; the first letters of
// the names; type " | " entity; "Created by | " and the owner (CRM) or creator.
QString contactRowName(const entities::Contact& c);
QString contactRowInitials(const entities::Contact& c);
QString contactTypeLine(const entities::Contact& c);
QString contactCreatorLine(const entities::Contact& c);

// A link from a record may be opened: http or https with a host. Anything else is
// logged and refused.
bool isOpenableRecordLink(const QString& url);

}  // namespace contacts
