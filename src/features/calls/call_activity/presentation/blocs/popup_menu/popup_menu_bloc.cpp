/*
 * Answers an opened row menu with a loading state and then a loaded one, which carries the contact
 * type fetched asynchronously, or an empty text when the menu needs no lookup.
 */
#include "features/calls/call_activity/presentation/blocs/popup_menu/popup_menu_bloc.h"

#include "features/calls/call_activity/data/repositories/call_repository_impl.h"

namespace call_activity {

PopupMenuBloc::PopupMenuBloc(std::shared_ptr<CallRepository> repository)
    : Bloc(PopupMenuState{}), fetchType_(repository ? std::move(repository) : CallRepositoryImpl::makeStack()) {
  on<PopupMenuEvent>([](const PopupMenuEvent&) {});
  // The event comes in by value, so the coroutine keeps its own contact id across the co_await.
  on<OnContactTypeEvent>([this](OnContactTypeEvent e) -> QCoro::Task<> {
    auto alive = guard();
    emit({PopupMenuState::Kind::loading, {}});
    const QString type = co_await alive(fetchType_.fetchContactType(e.contactId));
    emit({PopupMenuState::Kind::loaded, type});
  });
  on<OnPopUpMenuOpenEvent>([this](const OnPopUpMenuOpenEvent&) {
    emit({PopupMenuState::Kind::loading, {}});
    emit({PopupMenuState::Kind::loaded, QString()});
  });
}

}  // namespace call_activity
