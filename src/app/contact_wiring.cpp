#include "app/contact_wiring.h"

#include <QPointer>

#include "app_storage/app_storage.h"
#include "bloc/app_bloc.h"
#include "bloc/nav_manager.h"
#include "bloc/user_bloc.h"
#include "features/contacts/presentation/bloc/contact_bloc.h"
#include "features/home/presentation/bloc/home_ports.h"
#include "loggers/app_logger.h"
#include "platform/connectivity/connection_manager.h"

namespace app {

namespace {

QPointer<contacts::ContactBloc>& current() {
  static QPointer<contacts::ContactBloc> bloc;
  return bloc;
}

}  // namespace

contacts::ContactBloc* shellContactBloc() {
  if (current()) return current();
  bloc::AppBloc* app = bloc::nav::appBloc();
  if (!app) return nullptr;
  contacts::ContactBlocDeps deps;
  deps.appEvents = &app->stream();
  deps.connectivity = &connectivity::ConnectionManager::instance();
  // The application holder outlives every shell; the holder goes with the sign-out.
  auto* holder = new contacts::ContactBloc(bloc::UserBloc::instance(), deps, app);
  QObject::connect(&app->stream(), &bloc::AppEventStream::event, holder, [holder](const bloc::AppEventEnvelope& e) {
    if (!e.as<bloc::AppLoggedOutCompleteEvent>()) return;
    holder->close();
    holder->deleteLater();
  });
  current() = holder;
  return holder;
}

void installContactSync() {
  home::HomeStartPorts& ports = home::startPorts();
  ports.startContactSync = [] {
    if (auto* holder = shellContactBloc()) holder->add(contacts::StartSyncEvent{});
  };
  ports.storedContacts = [] {
    try {
      return int(app_storage::AppStorage::instance().getContacts().count());
    } catch (const std::exception&) {
      return -1;  // the files are not open
    }
  };
}

}  // namespace app
