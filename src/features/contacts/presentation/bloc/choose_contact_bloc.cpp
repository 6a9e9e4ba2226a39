/*
 * Runs the bulk import of the selected store contacts and turns the answer into the states the
 * sheet shows. A change of type starts a fresh state; an import first emits eInProgress, then
 * awaits the use case and passes the reported values to statesFor(), whose states are emitted in
 * order. Partial results therefore arrive as two states, the success first and then what was left
 * out. A refusal, an answer with nothing to show and an exception end in a state without a status,
 * carrying only a text.
 */
#include "features/contacts/presentation/bloc/choose_contact_bloc.h"

#include "loggers/app_logger.h"

namespace contacts {

QString importedText() { return QStringLiteral("Contact imported successfully"); }
QString importFailedText(int n) {
  return QStringLiteral("Could not import %1 contact(s) as mandatory fields were missing.").arg(n);
}
QString importDuplicateText(int n) {
  return QStringLiteral("Could not import %1 contact(s) as they were detected as duplicate contacts.").arg(n);
}
QString nothingImportedText() { return QStringLiteral("No contacts were imported."); }

// The status is overwritten, while an argument left out keeps the old value: copyWith(eInProgress)
// still carries the contacts and text of the state before it.
ChooseContactState ChooseContactState::copyWith(EImportContactStatus s, std::optional<std::vector<entities::Contact>> c,
                                                std::optional<QString> text) const {
  ChooseContactState next = *this;
  next.status = s;
  if (c) next.contacts = std::move(*c);
  if (text) next.responseText = std::move(*text);
  return next;
}

bool operator==(const ChooseContactState& a, const ChooseContactState& b) {
  return a.importType == b.importType && a.contacts == b.contacts &&
         a.status.value_or(EImportContactStatus::eInitial) == b.status.value_or(EImportContactStatus::eInitial) &&
         a.responseText.value_or(QString()) == b.responseText.value_or(QString());
}

std::shared_ptr<ImportContactsUseCase> ChooseContactBloc::createDefaultSyncUseCase() {
  return std::make_shared<ImportContactsUseCase>(
      std::make_shared<ImportContactsRepositoryImpl>(std::make_shared<ImportContactRemoteDataSourceImpl>()));
}

ChooseContactBloc::ChooseContactBloc(std::shared_ptr<ImportContactsUseCase> useCase, QObject* parent)
    : Bloc(ChooseContactState{}, parent), useCase_(useCase ? std::move(useCase) : createDefaultSyncUseCase()) {
  on<ChooseContactTypeChanged>([this](const ChooseContactTypeChanged& e) {
    // Built afresh rather than copied, so choosing a type also drops the status, contacts and text
    // of an earlier import.
    ChooseContactState s;
    s.importType = e.importType;
    emit(std::move(s));
  });
  on<ImportSelectedContactsEvent>(
      [this](ImportSelectedContactsEvent e) -> QCoro::Task<> { return onImportContacts(std::move(e)); });
}

namespace {
// An absent list and an empty one count the same. For a std::vector this overload is the more
// specialised one and wins over the general one below, which needs isEmpty().
template <typename T>
bool given(const std::optional<std::vector<T>>& list) {
  return list && !list->empty();
}
template <typename T>
bool given(const std::optional<T>& list) {
  return list && !list->isEmpty();
}

// The text counts the reports, the list holds only those that carry a contact: three failed ids,
// one of them without a contact, give "3" in the text and two contacts.
ChooseContactState failedState(const ChooseContactState& from, const std::vector<FailedIds>& failed) {
  std::vector<entities::Contact> list;
  for (const FailedIds& f : failed)
    if (f.contact) list.push_back(*f.contact);
  return from.copyWith(EImportContactStatus::eFailure, std::move(list), importFailedText(int(failed.size())));
}

// One report may name several contacts, and all of them go into one list; the number in the text
// is that of the reports.
ChooseContactState duplicateState(const ChooseContactState& from, const std::vector<DuplicateContacts>& reports) {
  std::vector<entities::Contact> list;
  for (const DuplicateContacts& r : reports)
    if (r.contacts) list.insert(list.end(), r.contacts->begin(), r.contacts->end());
  return from.copyWith(EImportContactStatus::eExactMatch, std::move(list), importDuplicateText(int(reports.size())));
}
}  // namespace

std::vector<ChooseContactState> ChooseContactBloc::statesFor(const ChooseContactState& from, const NonCrmValues& v) {
  std::vector<ChooseContactState> out;
  // After a success at most one more state follows, and failures go before duplicates. It is built
  // from out.back(), so it replaces the success status and text but keeps the import type.
  if (given(v.successIds)) {
    out.push_back(from.copyWith(EImportContactStatus::eSuccess, std::nullopt, importedText()));
    if (given(v.failedIds)) out.push_back(failedState(out.back(), *v.failedIds));
    else if (given(v.exactDuplicateContacts)) out.push_back(duplicateState(out.back(), *v.exactDuplicateContacts));
    return out;
  }
  if (given(v.failedIds)) {
    out.push_back(failedState(from, *v.failedIds));
  } else if (given(v.validationErrors)) {
    std::vector<entities::Contact> list;
    for (const ValidationErrors& e : *v.validationErrors)
      if (e.contact) list.push_back(*e.contact);
    out.push_back(from.copyWith(EImportContactStatus::eFailure, std::move(list),
                                importFailedText(int(v.validationErrors->size()))));
  } else if (given(v.exactDuplicateContacts)) {
    out.push_back(duplicateState(from, *v.exactDuplicateContacts));
  }
  return out;
}

QCoro::Task<> ChooseContactBloc::onImportContacts(ImportSelectedContactsEvent e) {
  auto alive = guard();
  emit(state().copyWith(EImportContactStatus::eInProgress));
  // This copy of the pointer lives in the coroutine, so the use case outlasts the wait even if the
  // bloc does not.
  const auto useCase = useCase_;
  try {
    std::vector<graphql::InputNonCrmCreateContactInput> inputs = getSelectedContacts(e.contacts, e.importType);
    const Result<NonCrmValues> outcome = co_await alive(useCase->importContact(std::move(inputs)));
    // A refusal, or an answer that reports nothing the sheet shows, ends without a
    // status and with the text the user is told, so the waiting dialog still closes.
    ChooseContactState told;
    told.importType = state().importType;
    if (!outcome.isSuccess()) {
      told.responseText = outcome.message().isEmpty() ? nothingImportedText() : outcome.message();
      emit(std::move(told));
      co_return;
    }
    const std::vector<ChooseContactState> next = statesFor(state(), *outcome.value());
    // With no states the loop below emits nothing, so only this text goes out.
    if (next.empty()) {
      told.responseText = nothingImportedText();
      emit(std::move(told));
    }
    for (const ChooseContactState& s : next) emit(s);
  } catch (const core::OwnerGone&) {
    // Has to be caught ahead of the general handler, which would otherwise take it for a failed
    // import and emit on this object.
    throw;
  } catch (const std::exception& ex) {
    app_logger::Log::e(QStringLiteral("ChooseContactBloc: import failed: ") + QString::fromUtf8(ex.what()));
    ChooseContactState s;
    s.responseText = QString::fromUtf8(ex.what());
    emit(std::move(s));
  }
}

}  // namespace contacts
