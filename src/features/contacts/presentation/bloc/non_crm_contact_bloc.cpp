/*
 * Loads a contact list page by page and publishes the whole list after an answer is accepted. A
 * first page clears the list and the offset and raises generation_; a further page is asked for at
 * the current offset and appended. Both go through fetch, which works out whose contacts to ask
 * for, and both compare what they noted before the wait with the members afterwards, so that a
 * late answer is dropped.
 */
#include "features/contacts/presentation/bloc/non_crm_contact_bloc.h"

#include "core/time/clock.h"

namespace non_crm_contact {

NonCrmContactBloc::NonCrmContactBloc(std::function<NonCrmViewer()> viewer, std::shared_ptr<NonCrmContactFetchUseCase> useCase)
    : Bloc(NonCrmContactState{}),
      viewer_(std::move(viewer)),
      useCase_(useCase ? std::move(useCase) : std::make_shared<NonCrmContactFetchUseCase>()) {
  on<NonCRMContactLoading>([this](NonCRMContactLoading) -> QCoro::Task<> { return firstPage(QString()); });
  on<NonCRMContactSearchEvent>([this](NonCRMContactSearchEvent e) -> QCoro::Task<> { return firstPage(e.searchText); });
  on<NonCRMContactLoadMore>([this](NonCRMContactLoadMore e) -> QCoro::Task<> { return nextPage(e.searchText); });
}

QCoro::Task<std::vector<entities::Contact>> NonCrmContactBloc::fetch(QString searchText, qint64 offset) {
  const NonCrmViewer v = viewer_ ? viewer_() : NonCrmViewer{};
  const QStringList creators = v.isAdmin ? QStringList{} : QStringList{v.userId};
  // The local copy keeps the use case alive while the request runs, even if the bloc is destroyed
  // meanwhile.
  auto useCase = useCase_;
  co_return co_await useCase->fetchPrivateOrSharedContacts(creators, v.supervisedTeamIds, searchText, offset);
}

void NonCrmContactBloc::emitLoaded() {
  emit(NonCrmContactState{NonCrmContactState::Kind::NonCRMContactLoadedState, contacts_, core::time::nowMicros()});
}

QCoro::Task<> NonCrmContactBloc::firstPage(QString searchText) {
  auto alive = guard();
  const quint64 mine = ++generation_;
  contacts_.clear();
  offset_ = 0;
  emit(NonCrmContactState{NonCrmContactState::Kind::NonCRMContactLoadingState, {}, 0});
  std::vector<entities::Contact> page = co_await alive(fetch(searchText, 0));
  if (mine != generation_) co_return;  // a newer search took over
  contacts_.insert(contacts_.end(), page.begin(), page.end());
  emitLoaded();
  offset_ += qint64(page.size());
}

QCoro::Task<> NonCrmContactBloc::nextPage(QString searchText) {
  auto alive = guard();
  const quint64 mine = generation_;
  // Two load-more events at offset 50 ask for the same page: the first answer of 50 contacts moves
  // offset_ to 100, so the second finds 50 != 100 and is dropped instead of being added twice.
  const qint64 at = offset_;
  std::vector<entities::Contact> page = co_await alive(fetch(searchText, at));
  // A search or another load-more answered meanwhile: this page belongs to an older list.
  if (mine != generation_ || at != offset_ || page.empty()) co_return;
  contacts_.insert(contacts_.end(), page.begin(), page.end());
  emitLoaded();
  offset_ += qint64(page.size());
}

}  // namespace non_crm_contact
