#pragma once
// Click-to-call on the desk phone in the program: the root view's DeskPhoneBloc (made
// the first time it is read) over the root view's UserBloc and CallBloc, and the deep
// links' desk-phone port.

#include <functional>

namespace bloc {
struct AppRouteDeepLinkDialEvent;
}
namespace deskphone {
class DeskPhoneBloc;
}

namespace app {

// The root view's holder (made on this first read); null without a root view.
deskphone::DeskPhoneBloc* programDeskPhoneBloc();
// DeepLinkHandler's deskPhoneC2C: the link's request as DeskPhoneC2CCallEvent.
void deskPhoneC2C(const bloc::AppRouteDeepLinkDialEvent& link);

// Fills the DeskPhoneBloc slot; before the root view is built.
void wireDeskPhone();

}  // namespace app
