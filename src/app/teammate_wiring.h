#pragma once
// The colleague list in the program: the presence map the list and the dots read (the
// program's PresenceBloc), the root view's TeammateBloc,
// the home shell's own one (sent LoadTeammates when the home screen opens, ended with
// the sign-out), the team filter panel and the colleague details route.

namespace contacts {
class PresenceSource;
class TeammateBloc;
}  // namespace contacts

namespace app {

// The program's PresenceBloc's view of the map (app/presence_wiring.h).
contacts::PresenceSource& programPresenceSource();

// The shell's holder; made on first use while an application holder exists, null
// before the root view.
contacts::TeammateBloc* shellTeammateBloc();

// Fills the root view's slot, the home screen's LoadTeammates port, the team filter
// panel and the details route.
void installTeammates();

}  // namespace app
