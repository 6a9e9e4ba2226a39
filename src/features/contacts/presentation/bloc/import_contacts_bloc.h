#pragma once
// The import page's state holder: the computer's contacts read once when the page
// opens, searched by name or raw number, selected one by one in the order of
// selection, and the letter index of the first contact under each initial.

#include <QStringList>
#include <map>
#include <memory>
#include <variant>
#include <vector>

#include "core/bloc/bloc.h"
#include "platform/contacts_store/contacts_store.h"

namespace contacts {

using contacts_store::StoreContact;

namespace import_contact {
struct LoadContactsEvent {
  friend bool operator==(const LoadContactsEvent&, const LoadContactsEvent&) = default;
};
struct SearchContactsEvent {
  QString query;
  friend bool operator==(const SearchContactsEvent&, const SearchContactsEvent&) = default;
};
struct SelectSingleContactEvent {
  std::vector<StoreContact> contacts;  // the list shown
  QString contactId;
  friend bool operator==(const SelectSingleContactEvent&, const SelectSingleContactEvent&) = default;
};
struct RemoveSingleContactEvent {
  std::vector<StoreContact> contacts;
  QString contactId;
  friend bool operator==(const RemoveSingleContactEvent&, const RemoveSingleContactEvent&) = default;
};
}  // namespace import_contact

// Every emitted state is a new state: none equals another.
struct ImportContactLoadingState {
  std::vector<StoreContact> contacts;
  friend bool operator==(const ImportContactLoadingState&, const ImportContactLoadingState&) { return false; }
};
struct ImportContactLoadedState {
  std::vector<StoreContact> contacts;
  friend bool operator==(const ImportContactLoadedState&, const ImportContactLoadedState&) { return false; }
};
struct ImportContactErrorState {
  std::vector<StoreContact> contacts;
  QString message;
  friend bool operator==(const ImportContactErrorState&, const ImportContactErrorState&) { return false; }
};

using ImportContactsState = std::variant<ImportContactLoadingState, ImportContactLoadedState, ImportContactErrorState>;

// The list a state shows.
const std::vector<StoreContact>& contactsOf(const ImportContactsState& state);

class ImportContactsBloc : public core::bloc::Bloc<ImportContactsState> {
 public:
  explicit ImportContactsBloc(std::shared_ptr<contacts_store::ContactsStore> store, QObject* parent = nullptr);
  ~ImportContactsBloc() override { close(); }

  // The contacts with a given or family name (the name is what is tested, not the number).
  static std::vector<StoreContact> filterOnlyValidNumbers(const std::vector<StoreContact>& contacts);

  const std::vector<StoreContact>& allContacts() const { return allContacts_; }
  const QStringList& selectedContactIds() const { return selectedContactIds_; }
  const std::vector<StoreContact>& selectedContacts() const { return selectedContacts_; }
  const std::map<QString, int>& letterIndexMap() const { return letterIndexMap_; }
  bool isSelected(const QString& id) const { return selectedContactIds_.contains(id); }
  // Cards of the chosen files that could not be read.
  int skippedCards() const { return skippedCards_; }

 private:
  QCoro::Task<> onLoadContacts();
  void onSearchContacts(const QString& query);
  void prepareLetterIndexMap();

  std::shared_ptr<contacts_store::ContactsStore> store_;
  std::vector<StoreContact> allContacts_;
  QStringList selectedContactIds_;
  std::vector<StoreContact> selectedContacts_;
  std::map<QString, int> letterIndexMap_;
  int skippedCards_ = 0;
};

}  // namespace contacts
