/*
 * Keeps a selection of contact ids apart from the list being shown and shares the selected
 * contacts in one request. Searches filter allContacts_, the list given at construction, while the
 * selection events emit back the list they carry, so the page keeps showing its current search
 * result. Sharing looks up each selected id in allContacts_, builds an update input for it, sends
 * them together and reduces the answer to one success or error state. The selection is changed
 * only by the select, remove and clear events, not by a search or a share.
 */
#include "features/contacts/presentation/bloc/share_contacts_bloc.h"

#include "loggers/app_logger.h"

namespace contacts {

QString selectUpToText() { return QStringLiteral("You can select up to 50 contacts at a time"); }
QString sharedText() { return QStringLiteral("Contacts shared successfully"); }
QString notSharedText() { return QStringLiteral("Contacts could not be shared."); }

// Every alternative of the variant has a contacts member, which lets one lambda serve them all; a
// new state needs one too. The reference points into the given state, so it must not outlive it.
const std::vector<entities::Contact>& contactsOf(const ShareContactState& state) {
  return std::visit([](const auto& s) -> const std::vector<entities::Contact>& { return s.contacts; }, state);
}

bool showsList(const ShareContactState& state) {
  return std::holds_alternative<ShareContactLoadingState>(state) || std::holds_alternative<ShareContactLoadedState>(state) ||
         std::holds_alternative<ShareContactErrorState>(state);
}

ShareContactsBloc::ShareContactsBloc(std::vector<entities::Contact> contacts, std::shared_ptr<ShareContactsUseCase> useCase,
                                     QObject* parent)
    : Bloc(ShareContactInitialState{}, parent),
      useCase_(useCase ? std::move(useCase)
                       : std::make_shared<ShareContactsUseCase>(
                             std::make_shared<ShareContactsRepositoryImpl>(std::make_shared<ShareContactRemoteDataSourceImpl>()))),
      allContacts_(std::move(contacts)) {
  // Only the shown list changes: allContacts_ stays as constructed, and searches and sharing go on
  // using it.
  on<share_contact::LoadContactsEvent>(
      [this](const share_contact::LoadContactsEvent& e) { emit(ShareContactLoadedState{e.contacts}); });
  on<share_contact::SearchContactsEvent>([this](const share_contact::SearchContactsEvent& e) {
    // Names match on any part, whatever the case: "ann" finds "Joanna". A phone number must equal
    // the query exactly as typed, so part of a number finds nothing.
    const QString q = e.query.toLower();
    std::vector<entities::Contact> shown;
    for (const entities::Contact& c : allContacts_) {
      bool match = (c.firstName && c.firstName->toLower().contains(q)) || (c.lastName && c.lastName->toLower().contains(q));
      if (!match && c.phones)
        for (const auto& p : *c.phones)
          if (p && p->e164number && *p->e164number == e.query) match = true;
      if (match) shown.push_back(c);
    }
    emit(ShareContactLoadedState{std::move(shown)});
  });
  on<share_contact::SelectSingleContactEvent>([this](const share_contact::SelectSingleContactEvent& e) {
    if (!selectedContactIds_.contains(e.contactId)) selectedContactIds_ << e.contactId;
    emit(ShareContactLoadedState{e.contacts});
  });
  on<share_contact::RemoveSingleContactEvent>([this](const share_contact::RemoveSingleContactEvent& e) {
    selectedContactIds_.removeAll(e.contactId);
    emit(ShareContactLoadedState{e.contacts});
  });
  on<SelectAllContactEvent>([this](const SelectAllContactEvent& e) {
    // Adds to the selection instead of replacing it, so contacts selected under an earlier search
    // stay selected. Skipping known ids keeps the selection free of duplicates and thus gives one
    // input per contact.
    for (const entities::Contact& c : e.contacts)
      if (!selectedContactIds_.contains(c.id)) selectedContactIds_ << c.id;
    emit(ShareContactLoadedState{e.contacts});
  });
  on<ClearAllContactEvent>([this](const ClearAllContactEvent& e) {
    // Empties the whole selection, including contacts that are not in the event's list.
    selectedContactIds_.clear();
    emit(ShareContactLoadedState{e.contacts});
  });
  on<ShareContactsEvent>([this](ShareContactsEvent e) -> QCoro::Task<> { return onShareContacts(std::move(e)); });
}

graphql::InputNonCrmUpdateContactInput ShareContactsBloc::sharedInput(const entities::Contact& c) {
  if (!c.phones) throw std::runtime_error(("The contact " + c.id.toStdString() + " has no phone list."));
  graphql::InputNonCrmUpdateContactInput::Args a;
  a.id = c.id;
  a.firstName = c.firstName;
  a.lastName = c.lastName;
  std::vector<std::optional<graphql::InputNonCrmUpdatePhoneNumbersInput>> phones;
  for (const auto& p : *c.phones) {
    graphql::InputNonCrmUpdatePhoneNumbersInput::Args pa;
    // An empty entry still yields an input, one with no fields set, so the phones keep their
    // number and order.
    if (p) {
      pa.name = p->name;
      pa.number = p->number;
      pa.e164number = p->e164number;
    }
    phones.emplace_back(graphql::InputNonCrmUpdatePhoneNumbersInput(pa));
  }
  a.phones = std::move(phones);
  // The change that shares the contact; apart from the entity's fallback below, the other fields
  // repeat the contact's own values.
  a.type = QStringLiteral("Shared");
  a.countryCode = c.countryCode;
  a.entity = c.entity.value_or(QStringLiteral("Local"));
  a.department = c.department;
  graphql::InputNonCrmAddressInput::Args addr;
  // Filled by position, so this order must follow the order of the members in Args. Without an
  // address, an input with no values set is sent.
  if (c.address) addr = {c.address->address1, c.address->address2, c.address->city, c.address->zipCode};
  a.address = graphql::InputNonCrmAddressInput(addr);
  a.company = c.companyName;
  a.title = c.title;
  a.emailAddress = c.emailAddress;
  return graphql::InputNonCrmUpdateContactInput(a);
}

std::vector<graphql::InputNonCrmUpdateContactInput> ShareContactsBloc::getSelectedContacts() const {
  std::vector<graphql::InputNonCrmUpdateContactInput> inputs;
  for (const QString& id : selectedContactIds_) {
    const auto it = std::find_if(allContacts_.begin(), allContacts_.end(), [&](const entities::Contact& c) { return c.id == id; });
    // An id not found in allContacts_ is skipped without an error: for selected ids a, x, b with x
    // unknown, the result holds the inputs of a and b.
    if (it != allContacts_.end()) inputs.push_back(sharedInput(*it));
  }
  return inputs;
}

QCoro::Task<> ShareContactsBloc::onShareContacts(ShareContactsEvent e) {
  auto alive = guard();
  emit(ShareContactLoadingState{e.contacts});
  const auto useCase = useCase_;
  try {
    // Inside the try because sharedInput throws for a contact without a phone list: nothing is
    // sent then, and the message reaches the page as an error state.
    std::vector<graphql::InputNonCrmUpdateContactInput> inputs = getSelectedContacts();
    const Result<NonCrmValues> outcome = co_await alive(useCase->shareContact(std::move(inputs)));
    if (!outcome.isSuccess()) {
      emit(ShareContactErrorState{e.contacts, outcome.message()});
      co_return;
    }
    const NonCrmValues& v = *outcome.value();
    // The back end sends every list, most of them empty: an empty list reports nothing,
    // so that a refusal listed under another key is not taken for a success. An answer
    // with nothing at all in it still counts as shared.
    auto has = [](const auto& list) { return list && !list->empty(); };
    const bool reportsFailure = has(v.exactDuplicateContacts) || has(v.partialDuplicateContacts) ||
                                has(v.validationErrors) || has(v.failedIds);
    // Any success id wins: successIds [1] with failedIds [2] is told as shared. With successIds
    // present but empty, failedIds [2] makes reportsFailure true and leads to the last branch,
    // while no reported failure counts as shared. If successIds is absent, the branches below
    // decide.
    if (has(v.successIds) || (v.successIds && !reportsFailure)) {
      emit(ShareContactSuccessState{e.contacts, sharedText()});
    } else if (has(v.exactDuplicateContacts)) {
      emit(ShareContactErrorState{e.contacts, QStringLiteral("exactDuplicateContacts")});
    } else if (has(v.partialDuplicateContacts)) {
      emit(ShareContactErrorState{e.contacts, QStringLiteral("partialDuplicateContacts")});
    } else if (has(v.validationErrors)) {
      QStringList lines;
      for (const ValidationErrors& ve : *v.validationErrors) lines << ve.messageTexts();
      emit(ShareContactErrorState{e.contacts, lines.join(QLatin1Char('\n'))});
    } else {
      // Nothing the page shows was reported (failures only, or no list at all): the
      // waiting dialog must still close and the user be told.
      emit(ShareContactErrorState{e.contacts, notSharedText()});
    }
  } catch (const core::OwnerGone&) {
    // With the owner gone there is no bloc left to emit from. This handler must stay ahead of the
    // general one, which emits.
    throw;
  } catch (const std::exception& ex) {
    emit(ShareContactErrorState{e.contacts, QString::fromUtf8(ex.what())});
  }
}

}  // namespace contacts
