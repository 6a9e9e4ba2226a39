#pragma once
// Presence in the program: the root view's PresenceBloc (made at start with the
// application's UserBloc, fed by the presence subscription and by the colleague list's
// presence answers), the drawer's status box and the own avatar's dot.

namespace presence {
class PresenceBloc;
class OwnPresence;
}  // namespace presence

namespace app {

// The root view's holder; made here on first use when no root view made it yet.
presence::PresenceBloc& programPresenceBloc();
// The own presence over the application's UserBloc, for the drawer's box and dot.
presence::OwnPresence& programOwnPresence();

// Fills the PresenceBloc slot and the drawer's presence view and avatar indicator.
void installPresence();

}  // namespace app
