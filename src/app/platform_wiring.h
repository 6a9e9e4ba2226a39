#pragma once
// Connects the platform services (connectivity, desktop sleep, kestrelio: links)
// to the application state holder.

#include <QString>
#include <memory>
#include <optional>

#include "bloc/app_platform.h"
#include "bloc/call/call_event.h"
#include "bloc/deeplink_handler.h"
#include "bloc/deeplink_manager.h"
#include "platform/connectivity/connection_manager.h"
#include "platform/url_scheme/link_source.h"

namespace app {

// AppBloc's view of the connection manager: its changes become
// AppOnlineModeEvent / AppOfflineModeEvent.
class ConnectionManagerPort final : public bloc::ConnectivityPort {
 public:
  explicit ConnectionManagerPort(connectivity::ConnectionManager& manager) : manager_(manager) {}
  bool isConnected() const override { return manager_.isConnected(); }
  void checkConnection() override { manager_.checkConnection(); }
  void setReceiver(bloc::AppBloc* bloc) override;

 private:
  connectivity::ConnectionManager& manager_;
};

// The single-instance decision of a main start. A second start hands its link (or
// "show") to the running one and the caller exits 0: `handedOver` is true then.
struct InstanceStart {
  bool handedOver = false;
  std::unique_ptr<url_scheme::SingleInstanceLinkSource> links;
};
InstanceStart claimInstance(const QStringList& arguments);

// Fills the AppBloc slot with the real connectivity and the deep-link feed; links
// from `links` reach AppBloc through `deeplinks`, and `showWindow` brings the window up.
void wireAppBloc(url_scheme::LinkSource* links, std::function<void()> showWindow);

// Registers the kestrelio: handler for this user off the UI thread; the outcome is logged.
void registerUrlSchemeInBackground();

// The deep-link handler the AppBloc slot made (none before it, or after it went).
bloc::DeepLinkHandler* programDeepLinkHandler();
// Its ports as the program fills them: the dial confirmation, the call side's
// registration and click-to-call, the user's SMS right, toasts and navigation.
bloc::DeepLinkPorts programDeepLinkPorts();
// The call state machine's event for a confirmed dial link.
bloc::C2CDeskPhoneCallEvent c2cEventOf(const bloc::AppRouteDeepLinkDialEvent& link);

}  // namespace app
