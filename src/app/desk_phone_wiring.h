#pragma once
// Click-to-call on the desk phone in the program: the root view's DeskPhoneBloc (made
// the first time it is read) over the root view's UserBloc and CallBloc, and the deep
// links' desk-phone port.

#include <functional>

namespace bloc {
struct AppRouteDeepLinkDialEvent;
}
namespace entities {
struct LiveFeed;
}
namespace deskphone {
class DeskPhoneBloc;
}

namespace app {

// The root view's holder (made on this first read); null without a root view.
deskphone::DeskPhoneBloc* programDeskPhoneBloc();
// DeepLinkHandler's deskPhoneC2C: the link's request as DeskPhoneC2CCallEvent.
void deskPhoneC2C(const bloc::AppRouteDeepLinkDialEvent& link);

// The live feed's banner ports: the banner over the root window, its notes icon by the
// signed-in user's settings.
void showDeskPhoneBanner(const entities::LiveFeed& call, std::function<void()> onNotes);
void hideDeskPhoneBanner();

// Fills the DeskPhoneBloc slot and registers the notes panel; before the root view is built.
void wireDeskPhone();

}  // namespace app
