#pragma once
// The default contact of a caller number: the contacts the back end matches to the
// number, the user's choice of the one the number's call and SMS activity syncs to,
// and, for a panel opened during a call, the mapping of that call to the chosen contact
// with the contact put on the call screen. One holder per panel; no timer, nothing
// subscribed.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/bloc/bloc.h"
#include "features/contacts/data/contact_repository.h"
#include "graphql/schema_types.h"
#include "services/default_contact_service.h"

namespace contacts {

struct LoadContactsByPhoneNumber {
  QString phoneNumber;
  friend bool operator==(const LoadContactsByPhoneNumber&, const LoadContactsByPhoneNumber&) = default;
};
struct OnSelectDefaultContactEvent {
  QString contactId;
  QString phoneNumber;
  std::optional<QString> cdrCallId;
  friend bool operator==(const OnSelectDefaultContactEvent&, const OnSelectDefaultContactEvent&) = default;
};
struct SaveContactMappingEvent {
  QString callId;
  QString contactId;
  friend bool operator==(const SaveContactMappingEvent&, const SaveContactMappingEvent&) = default;
};

struct DefaultContactState {
  enum class Kind { DefaultContactInitial, DefaultContactLoading, DefaultContactsLoaded, DefaultContactSuccess, DefaultContactError };
  Kind kind = Kind::DefaultContactInitial;
  std::vector<graphql::Contact> contacts;  // DefaultContactsLoaded
  QString message;                         // DefaultContactError

  static DefaultContactState initial() { return {}; }
  static DefaultContactState loading() { return {Kind::DefaultContactLoading, {}, {}}; }
  static DefaultContactState loaded(std::vector<graphql::Contact> contacts) {
    return {Kind::DefaultContactsLoaded, std::move(contacts), {}};
  }
  static DefaultContactState success() { return {Kind::DefaultContactSuccess, {}, {}}; }
  static DefaultContactState error(QString message) { return {Kind::DefaultContactError, {}, std::move(message)}; }
  bool is(Kind k) const { return kind == k; }
  // The contacts compare by their JSON form.
  friend bool operator==(const DefaultContactState& a, const DefaultContactState& b);
};

struct DefaultContactPorts {
  // The back end's matches and the choice; the real service when empty.
  std::shared_ptr<services::DefaultContactService> service;
  // The local contact cache whose stored contacts take the choice.
  std::shared_ptr<ContactRepository> repository;
  // Maps the call record to the contact: true when the back end took it. The contact
  // mapping service when empty.
  std::function<QCoro::Task<bool>(QString callId, QString contactId)> saveContactMapping;
  // Puts the contact on the call the panel was opened for; nothing when empty. Never raises.
  std::function<QCoro::Task<>(QString contactId)> updateCallOnScreen;
};

class DefaultContactBloc : public core::bloc::Bloc<DefaultContactState> {
 public:
  explicit DefaultContactBloc(DefaultContactPorts ports);
  ~DefaultContactBloc() override { close(); }

 private:
  QCoro::Task<> onLoad(LoadContactsByPhoneNumber e);
  QCoro::Task<> onSelect(OnSelectDefaultContactEvent e);
  QCoro::Task<> onSaveMapping(SaveContactMappingEvent e);
  // The stored contacts of the number take the new default and who set it; nothing
  // else of them changes, and contacts not stored are not added.
  void updateStoredContacts(const std::vector<graphql::Contact>& rows, const QString& chosenId);

  DefaultContactPorts ports_;
};

}  // namespace contacts
