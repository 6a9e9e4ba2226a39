#include "features/presence/presentation/bloc/own_presence.h"

#include "bloc/user_bloc.h"

namespace presence {

UserBlocPresence::UserBlocPresence(bloc::UserBloc* user, QObject* parent) : OwnPresence(parent), user_(user) {
  if (!user_) return;
  connect(user_, &core::bloc::StateHolderBase::stateChanged, this,
          [this] { Q_EMIT changed(user_ && user_->state().isFetched()); });
  connect(&user_->presenceUpdateStream(), &bloc::UserPresenceUpdateStream::refused, this, [this] { Q_EMIT refused(); });
}

bloc::UserPresenceStatusEnum UserBlocPresence::status() const {
  if (!user_) return bloc::UserPresenceStatusEnum::NONE;
  // The fetched state carries the status the session shows: on a first sign-in it is
  // Available before the back end has confirmed it, and the confirmation, equal to it,
  // emits nothing, so the session's own field would leave the box at Offline.
  if (user_->state().isFetched()) return user_->state().presenceStatus;
  return user_->presenceStatus();
}

void UserBlocPresence::choose(bloc::UserPresenceStatusEnum status) {
  if (user_) user_->add(bloc::OnUpdatePresenceStatusEvent{status});
}

}  // namespace presence
