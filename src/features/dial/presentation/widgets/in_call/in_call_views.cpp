/*
 * Tells the dial page's view registry how to build the four call views. For each kind it stores a
 * factory that the registry can call with the page state, a ring animation and a parent; the
 * factory takes the call state out of the page state and returns a new view. The ports pointer is
 * stored in the factories and dereferenced when a view is built, so it must be non-null and stay
 * valid until the views are unregistered and gone.
 */
#include "features/dial/presentation/widgets/in_call/in_call_views.h"

#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/widgets/connecting/call_connecting.h"
#include "features/dial/presentation/widgets/in_call/call_connected.h"
#include "features/dial/presentation/widgets/in_call/call_inbound_while_incall.h"

namespace dial {

namespace {
const bloc::CallBlocState& stateOf(const DialPageState& page) {
  // Static because the function returns a reference: a page without a call state still gets an
  // object that outlives the call.
  static const bloc::CallBlocState none;
  return page.callState ? *page.callState : none;
}
}  // namespace

void registerInCallViews(const InCallPorts* ports) {
  DialViewRegistry::registerView(DialViewKind::callConnected, [ports](const DialPageState& s, Tween*, QWidget* parent) {
    return new CallConnectedView(stateOf(s), *ports, parent);
  });
  DialViewRegistry::registerView(DialViewKind::callConnecting, [ports](const DialPageState& s, Tween* ring, QWidget* parent) {
    return new CallConnectingView(stateOf(s), *ports, ring, parent);
  });
  DialViewRegistry::registerView(DialViewKind::callInboundWhileIncall,
                                 [ports](const DialPageState& s, Tween*, QWidget* parent) {
                                   return new CallInboundWhileIncallView(stateOf(s), *ports, parent);
                                 });
  // This factory captures no ports, as the announcement view is built from the state and the ring
  // animation alone.
  DialViewRegistry::registerView(DialViewKind::callInboundNotificationConnecting,
                                 [](const DialPageState& s, Tween* ring, QWidget* parent) {
                                   return new CallInboundNotificationConnectingView(stateOf(s), ring, parent);
                                 });
}

void unregisterInCallViews() {
  // Must list the same kinds as registerInCallViews(); a kind left out would keep its factory and
  // the ports pointer inside it.
  for (DialViewKind k : {DialViewKind::callConnected, DialViewKind::callConnecting, DialViewKind::callInboundWhileIncall,
                         DialViewKind::callInboundNotificationConnecting})
    DialViewRegistry::unregisterView(k);
}

}  // namespace dial
