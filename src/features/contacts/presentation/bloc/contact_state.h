#pragma once
// The states of the contact list's state holder. The list itself travels on the
// holder's contact stream; the states carry the filters in force and the progress of
// a deletion.

#include <QString>
#include <QStringList>
#include <vector>

#include "features/contacts/domain/team.h"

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
  static ContactState deleteInProgress() { return ContactState{Kind::ContactDeleteInProgress, {}, {}, {}, {}}; }
  static ContactState deleteSuccess() { return ContactState{Kind::ContactDeleteSuccess, {}, {}, {}, {}}; }
  static ContactState deleteFailed(QString details) {
    return ContactState{Kind::ContactDeleteFailed, {}, {}, {}, std::move(details)};
  }
  // The success's message, which is also what it compares by.
  static QString deleteSuccessMessage() { return QStringLiteral("Contact deleted successfully"); }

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
