/*
 * Reads the contacts store into one full list, from which searches, the selection and the letter
 * index are all derived. A search filters a copy and leaves the full list alone, and selecting or
 * removing a contact emits again the list its event carried, so a search result stays on show. The
 * load has to finish before the other events find any contacts to work on.
 */
#include "features/contacts/presentation/bloc/import_contacts_bloc.h"

namespace contacts {

const std::vector<StoreContact>& contactsOf(const ImportContactsState& state) {
  // The explicit reference return type avoids copying the list, and the result stays valid only as
  // long as the state passed in.
  return std::visit([](const auto& s) -> const std::vector<StoreContact>& { return s.contacts; }, state);
}

ImportContactsBloc::ImportContactsBloc(std::shared_ptr<contacts_store::ContactsStore> store, QObject* parent)
    : Bloc(ImportContactLoadingState{}, parent), store_(std::move(store)) {
  on<import_contact::LoadContactsEvent>(
      [this](const import_contact::LoadContactsEvent&) -> QCoro::Task<> { return onLoadContacts(); });
  on<import_contact::SearchContactsEvent>([this](const import_contact::SearchContactsEvent& e) { onSearchContacts(e.query); });
  on<import_contact::SelectSingleContactEvent>([this](const import_contact::SelectSingleContactEvent& e) {
    emit(ImportContactLoadingState{});
    // Selecting an id twice adds nothing. The contact is looked up in the full list, not in the
    // list shown.
    if (!selectedContactIds_.contains(e.contactId)) {
      selectedContactIds_ << e.contactId;
      const auto it = std::find_if(allContacts_.begin(), allContacts_.end(),
                                   [&](const StoreContact& c) { return c.id == e.contactId; });
      if (it != allContacts_.end()) selectedContacts_.push_back(*it);
    }
    emit(ImportContactLoadedState{e.contacts});
  });
  on<import_contact::RemoveSingleContactEvent>([this](const import_contact::RemoveSingleContactEvent& e) {
    emit(ImportContactLoadingState{});
    selectedContactIds_.removeAll(e.contactId);
    std::erase_if(selectedContacts_, [&](const StoreContact& c) { return c.id == e.contactId; });
    emit(ImportContactLoadedState{e.contacts});
  });
}

std::vector<StoreContact> ImportContactsBloc::filterOnlyValidNumbers(const std::vector<StoreContact>& contacts) {
  std::vector<StoreContact> out;
  for (const StoreContact& c : contacts)
    if (!c.givenName.isEmpty() || !c.familyName.isEmpty()) out.push_back(c);
  return out;
}

QCoro::Task<> ImportContactsBloc::onLoadContacts() {
  auto alive = guard();
  const auto store = store_;
  try {
    // A missing store takes the same way as a failed read: the handler below turns it into an
    // error state.
    if (!store) throw contacts_store::StoreError("There is no contacts store on this computer.");
    contacts_store::StoreRead read = co_await alive(store->readAll());
    skippedCards_ = read.skippedCards;
    // The same rule as filterOnlyValidNumbers, moving instead of copying thousands of cards.
    allContacts_.reserve(allContacts_.size() + read.contacts.size());
    for (StoreContact& c : read.contacts)
      if (!c.givenName.isEmpty() || !c.familyName.isEmpty()) allContacts_.push_back(std::move(c));
    // The index holds positions in allContacts_, so it is built only after the list is filled.
    prepareLetterIndexMap();
    emit(ImportContactLoadedState{allContacts_});
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    emit(ImportContactErrorState{{}, QString::fromUtf8(e.what())});
  }
}

void ImportContactsBloc::prepareLetterIndexMap() {
  letterIndexMap_.clear();
  for (int i = 0; i < int(allContacts_.size()); ++i) {
    const QString& name = allContacts_[size_t(i)].displayName;
    if (name.isEmpty()) continue;
    // One character as the user reads it: a surrogate pair stays whole.
    const QString key = name.left(name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1).toUpper();
    // try_emplace keeps the first position of a letter: "anna", "Bob", "Alan" give A at 0 and B at
    // 1. Contacts without a display name get no entry.
    letterIndexMap_.try_emplace(key, i);
  }
}

// Names match regardless of case, numbers as stored: "5550100" does not find "555-0100". An empty
// query matches every contact, which brings back the full list.
void ImportContactsBloc::onSearchContacts(const QString& query) {
  emit(ImportContactLoadingState{});
  const QString q = query.toLower();
  std::vector<StoreContact> shown;
  for (const StoreContact& c : allContacts_) {
    bool match = c.displayName.toLower().contains(q);
    for (size_t i = 0; !match && i < c.phones.size(); ++i) match = c.phones[i].number.contains(q);
    if (match) shown.push_back(c);
  }
  emit(ImportContactLoadedState{std::move(shown)});
}

}  // namespace contacts
