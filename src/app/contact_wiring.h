#pragma once
// The signed-in shell's contact list holder: made when the home screen opens (which
// asks for the first contact synchronisation), told the application's re-broadcast
// events, the network's changes and the user's access rule, and ended when the
// sign-out completes, so the next user starts with a holder of their own.

#include <QObject>

namespace contacts {
class ContactBloc;
}

namespace app {

// Fills the home screen's contact ports: the first synchronisation and the stored count.
void installContactSync();

// The shell's holder; made on first use while an application holder exists, null
// before the root view.
contacts::ContactBloc* shellContactBloc();

}  // namespace app
