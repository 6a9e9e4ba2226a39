#pragma once
// The type of the contact behind a history row's open menu, looked up on the back end.

#include "core/bloc/bloc.h"
#include "features/calls/call_activity/domain/use_cases/calls/call_use_cases.h"

#include <QString>
#include <memory>

namespace call_activity {

struct PopupMenuState {
  enum class Kind { initial, loading, loaded };
  Kind kind = Kind::initial;
  QString contactType;  // loaded: the type, or the empty text
  friend bool operator==(const PopupMenuState&, const PopupMenuState&) = default;
};

struct PopupMenuEvent {
  friend bool operator==(const PopupMenuEvent&, const PopupMenuEvent&) = default;
};
struct OnContactTypeEvent {
  QString contactId;
  friend bool operator==(const OnContactTypeEvent&, const OnContactTypeEvent&) = default;
};
struct OnPopUpMenuOpenEvent {
  friend bool operator==(const OnPopUpMenuOpenEvent&, const OnPopUpMenuOpenEvent&) = default;
};

class PopupMenuBloc : public core::bloc::Bloc<PopupMenuState> {
 public:
  // Over a new data stack unless a repository is given.
  explicit PopupMenuBloc(std::shared_ptr<CallRepository> repository = nullptr);

 private:
  CallFetchTypeUseCase fetchType_;
};

}  // namespace call_activity
