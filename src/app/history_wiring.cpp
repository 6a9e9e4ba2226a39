#include "app/history_wiring.h"

#include "app/app_router.h"
#include "app/root_view.h"
#include "bloc/nav_manager.h"
#include "features/calls/call_activity/data/data_sources/remote/queue_call_remote_datasource.h"
#include "features/calls/call_activity/presentation/blocs/call_filter/call_filter_bloc.h"
#include "features/calls/call_activity/presentation/blocs/popup_menu/popup_menu_bloc.h"
#include "features/calls/call_activity/presentation/blocs/queue_call_filter/queue_call_filter_bloc.h"
#include "platform/connectivity/connection_manager.h"

namespace app {

namespace {

QPointer<call_activity::CallActivityBloc>& current() {
  static QPointer<call_activity::CallActivityBloc> bloc;
  return bloc;
}

std::function<call_activity::CallActivityPorts()>& portsMaker() {
  static std::function<call_activity::CallActivityPorts()> maker;
  return maker;
}

call_activity::CallFilterBloc* rootCallFilterBloc() {
  auto* root = qobject_cast<RootView*>(RootView::overlayContext());
  if (!root) return nullptr;
  return dynamic_cast<call_activity::CallFilterBloc*>(root->holders().get(Holder::CallFilterBloc));
}

void buildShellHolders(QWidget* frame) {
  call_activity::CallActivityPorts ports;
  if (portsMaker()) ports = portsMaker()();
  else ports.connectivity = &connectivity::ConnectionManager::instance();
  auto* history = new call_activity::CallActivityBloc(bloc::nav::appBloc(), rootCallFilterBloc(), std::move(ports));
  history->setParent(frame);
  current() = history;
  history->add(call_activity::LoadCallActivityEvent{});
  history->add(call_activity::LoadQueueCallActivityEvent{});
  (new call_activity::PopupMenuBloc())->setParent(frame);
}

}  // namespace

void installHistory(std::function<call_activity::CallActivityPorts()> ports) {
  portsMaker() = std::move(ports);
  static bool installed = false;
  if (installed) return;
  installed = true;
  HolderSlots::fill(Holder::CallFilterBloc, [](HolderSlots&) -> QObject* { return new call_activity::CallFilterBloc(); });
  HolderSlots::fill(Holder::QueueCallFilterBloc,
                    [](HolderSlots&) -> QObject* { return new call_activity::QueueCallFilterBloc(); });
  // The queue history sends nothing while the network is unreachable.
  call_activity::QueueRemoteDataSourceImpl::setConnectionCheck(
      [] { return connectivity::ConnectionManager::instance().isConnected(); });
  AppRouter::addShellFrameHook(buildShellHolders);
}

call_activity::CallActivityBloc* callActivityBloc() { return current(); }

}  // namespace app
