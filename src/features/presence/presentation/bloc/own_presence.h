#pragma once
// The signed-in user's own presence as the drawer's status box and the avatar's dot
// read it: the status the user session shows, the choice of a new one, and the news
// that the session was emitted, emitted as fetched, or that a change was refused.
// UserBlocPresence is the program's, over the application's UserBloc.

#include <QObject>
#include <QPointer>

#include "bloc/user_state.h"

namespace bloc {
class UserBloc;
}

namespace presence {

class OwnPresence : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bloc::UserPresenceStatusEnum status() const = 0;
  // Asks the session to set the presence on the back end (OnUpdatePresenceStatusEvent).
  virtual void choose(bloc::UserPresenceStatusEnum status) = 0;

 Q_SIGNALS:
  // The session emitted a state; fetched tells whether it is UserFetchedState.
  void changed(bool fetched);
  // A change asked with choose was refused or failed; the status stays.
  void refused();
};

class UserBlocPresence : public OwnPresence {
  Q_OBJECT
 public:
  explicit UserBlocPresence(bloc::UserBloc* user, QObject* parent = nullptr);
  bloc::UserPresenceStatusEnum status() const override;
  void choose(bloc::UserPresenceStatusEnum status) override;

 private:
  QPointer<bloc::UserBloc> user_;
};

}  // namespace presence
