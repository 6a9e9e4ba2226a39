#pragma once
// The live feed in the program: the root view's LiveFeedFilterBloc and LiveFeedBloc
// (made for every user, fed by the subscription manager's call and desk-phone
// streams), their ports, and the LIVE FEED tab of the CALLS page.

#include <QString>
#include <optional>

namespace live_feed {
class LiveFeedBloc;
class LiveFeedFilterBloc;
struct LiveFeedPorts;
}  // namespace live_feed

namespace app {

// The root view's holders; null before the root view.
live_feed::LiveFeedBloc* rootLiveFeedBloc();
live_feed::LiveFeedFilterBloc* rootLiveFeedFilterBloc();

// The ports the program gives the holder (the composition check reads them).
live_feed::LiveFeedPorts programLiveFeedPorts();

// Fills both holder slots, the CALLS page's tab source, the keypad's and app bar's
// top padding and the in-call screen's own-call direction.
void installLiveFeed();

// The direction of the user's own call as the live feed last saw it; none unknown.
std::optional<QString> liveFeedOwnCallDirection();

}  // namespace app
