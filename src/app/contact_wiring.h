#pragma once
// The signed-in shell's contact list holder: made when the home screen opens (which
// asks for the first contact synchronisation), told the application's re-broadcast
// events, the network's changes and the user's access rule, and ended when the
// sign-out completes, so the next user starts with a holder of their own.

#include <QObject>

namespace contacts {
class ContactBloc;
}
namespace core::bloc {
class StateHolderBase;
}

namespace app {

// Fills the home screen's contact ports: the first synchronisation and the stored count;
// and registers the default-contact panel (installDefaultContactPanel).
void installContactSync();

// The default-contact panel of the home screen's slide-up box: its own holder over the
// contacts file, the call of the program's call session it was opened for, and
// AppDismissSlidingBoxEvent once the choice is done.
void installDefaultContactPanel();

// The shell's holder; made on first use while an application holder exists, null
// before the root view.
contacts::ContactBloc* shellContactBloc();

// Sends the holder its first StartSyncEvent: now when a user is stored (for the user
// session: the session's own user), otherwise at the first state change of `user` after
// which one is. On the first sign-in on a machine the home screen opens before the fetched
// user is stored, and the access rule would read "no user" (service-kept contacts only)
// for a user with CRM access; after another account signed out, its user is still stored
// and the rule would read its rights.
void startContactSyncWhenUserStored(contacts::ContactBloc* holder, core::bloc::StateHolderBase* user);

}  // namespace app
