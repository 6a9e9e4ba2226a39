#pragma once
// The sharing page's state holder: the user's private contacts, searched by name or
// full E.164 number, a selection that survives searches, and the one bulk update that
// turns the selected contacts' type into "Shared".

#include <QStringList>
#include <memory>
#include <variant>
#include <vector>

#include "core/bloc/bloc.h"
#include "entities/contact.h"
#include "features/contacts/data/share_contacts_chain.h"

namespace contacts {

namespace share_contact {
struct LoadContactsEvent {
  std::vector<entities::Contact> contacts;
  friend bool operator==(const LoadContactsEvent&, const LoadContactsEvent&) = default;
};
struct SearchContactsEvent {
  QString query;
  friend bool operator==(const SearchContactsEvent&, const SearchContactsEvent&) = default;
};
struct SelectSingleContactEvent {
  std::vector<entities::Contact> contacts;
  QString contactId;
  friend bool operator==(const SelectSingleContactEvent&, const SelectSingleContactEvent&) = default;
};
struct RemoveSingleContactEvent {
  std::vector<entities::Contact> contacts;
  QString contactId;
  friend bool operator==(const RemoveSingleContactEvent&, const RemoveSingleContactEvent&) = default;
};
}  // namespace share_contact

struct ShareContactsEvent {
  std::vector<entities::Contact> contacts;
  friend bool operator==(const ShareContactsEvent&, const ShareContactsEvent&) = default;
};
struct SelectAllContactEvent {
  std::vector<entities::Contact> contacts;
  friend bool operator==(const SelectAllContactEvent&, const SelectAllContactEvent&) = default;
};
struct ClearAllContactEvent {
  std::vector<entities::Contact> contacts;
  friend bool operator==(const ClearAllContactEvent&, const ClearAllContactEvent&) = default;
};

// Every emitted state is a new state: none equals another.
struct ShareContactInitialState {
  std::vector<entities::Contact> contacts;
  friend bool operator==(const ShareContactInitialState&, const ShareContactInitialState&) { return false; }
};
struct ShareContactLoadingState {
  std::vector<entities::Contact> contacts;
  friend bool operator==(const ShareContactLoadingState&, const ShareContactLoadingState&) { return false; }
};
struct ShareContactLoadedState {
  std::vector<entities::Contact> contacts;
  friend bool operator==(const ShareContactLoadedState&, const ShareContactLoadedState&) { return false; }
};
struct ShareContactErrorState {
  std::vector<entities::Contact> contacts;
  QString message;
  friend bool operator==(const ShareContactErrorState&, const ShareContactErrorState&) { return false; }
};
struct ShareContactSuccessState {
  std::vector<entities::Contact> contacts;
  QString message;
  friend bool operator==(const ShareContactSuccessState&, const ShareContactSuccessState&) { return false; }
};

using ShareContactState = std::variant<ShareContactInitialState, ShareContactLoadingState, ShareContactLoadedState,
                                       ShareContactErrorState, ShareContactSuccessState>;

const std::vector<entities::Contact>& contactsOf(const ShareContactState& state);
// The loading, loaded and error states: those that show the list and the buttons.
bool showsList(const ShareContactState& state);

inline constexpr int kMaxContactsAtATime = 50;
QString selectUpToText();
QString sharedText();
QString notSharedText();

class ShareContactsBloc : public core::bloc::Bloc<ShareContactState> {
 public:
  explicit ShareContactsBloc(std::vector<entities::Contact> contacts, std::shared_ptr<ShareContactsUseCase> useCase = nullptr,
                             QObject* parent = nullptr);
  ~ShareContactsBloc() override { close(); }

  const std::vector<entities::Contact>& allContacts() const { return allContacts_; }
  const QStringList& selectedContactIds() const { return selectedContactIds_; }
  bool isSelected(const QString& id) const { return selectedContactIds_.contains(id); }

  // One update input per selected id, in the order of selection. Throws for a selected
  // contact without a phone list.
  std::vector<graphql::InputNonCrmUpdateContactInput> getSelectedContacts() const;
  static graphql::InputNonCrmUpdateContactInput sharedInput(const entities::Contact& contact);

 private:
  QCoro::Task<> onShareContacts(ShareContactsEvent e);

  std::shared_ptr<ShareContactsUseCase> useCase_;
  std::vector<entities::Contact> allContacts_;
  QStringList selectedContactIds_;
};

}  // namespace contacts
