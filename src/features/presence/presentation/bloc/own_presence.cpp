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
  return user_ ? user_->presenceStatus() : bloc::UserPresenceStatusEnum::NONE;
}

void UserBlocPresence::choose(bloc::UserPresenceStatusEnum status) {
  if (user_) user_->add(bloc::OnUpdatePresenceStatusEvent{status});
}

}  // namespace presence
