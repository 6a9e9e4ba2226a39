#pragma once
// The states of the contact list's state holder. The list itself travels on the
// holder's contact stream; the states carry the filters in force and the progress of
// a deletion. The deletion states keep the filters too: the holder returns to
// ContactsInitial with them, so the filter panel still reads and sets them.

#include <QString>
#include <QStringList>
#include <vector>

#include "entities/team.h"

namespace contacts {

struct ContactState {
  enum class Kind { ContactsInitial, ContactDeleteInProgress, ContactDeleteSuccess, ContactDeleteFailed };
  Kind kind = Kind::ContactsInitial;
  QStringList types;
  QStringList entities;
  std::vector<Team> users;
  // ContactDeleteFailed: the text shown to the user.
  QString details;

  static ContactState contactsInitial(QStringList types = {}, QStringList entities = {}, std::vector<Team> users = {}) {
    return ContactState{Kind::ContactsInitial, std::move(types), std::move(entities), std::move(users), {}};
  }
  // The deletion states with the filters of `inForce`.
  static ContactState deleteInProgress(const ContactState& inForce) { return inForce.as(Kind::ContactDeleteInProgress); }
  static ContactState deleteSuccess(const ContactState& inForce) { return inForce.as(Kind::ContactDeleteSuccess); }
  static ContactState deleteFailed(const ContactState& inForce, QString details) {
    ContactState s = inForce.as(Kind::ContactDeleteFailed);
    s.details = std::move(details);
    return s;
  }
  // The success's message, which is also what it compares by.
  static QString deleteSuccessMessage() { return QStringLiteral("Contact deleted successfully"); }
  // What a failed deletion shows when the back end gave no reason.
  static QString deleteFailedFallback() { return QStringLiteral("Contact could not be deleted."); }

  // The same filters in a state of another kind.
  ContactState as(Kind k) const { return ContactState{k, types, entities, users, {}}; }

  bool is(Kind k) const { return kind == k; }
  ContactState copyWith(QStringList newTypes, QStringList newEntities, std::vector<Team> newUsers) const {
    ContactState s = *this;
    s.types = std::move(newTypes);
    s.entities = std::move(newEntities);
    s.users = std::move(newUsers);
    return s;
  }
  friend bool operator==(const ContactState&, const ContactState&) = default;
};

}  // namespace contacts
