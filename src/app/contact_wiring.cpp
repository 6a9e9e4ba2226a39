#include "app/contact_wiring.h"

#include <QPointer>

#include "app/call_wiring.h"
#include "app_storage/app_storage.h"
#include "core/time/clock.h"
#include "bloc/app_bloc.h"
#include "bloc/nav_manager.h"
#include "bloc/user_bloc.h"
#include "features/contacts/domain/default_contact_call.h"
#include "features/contacts/presentation/bloc/contact_bloc.h"
#include "features/contacts/presentation/bloc/default_contact_bloc.h"
#include "features/contacts/presentation/widgets/default_contact_panel.h"
#include "features/home/presentation/widgets/panel_registry.h"
#include "features/home/presentation/bloc/home_ports.h"
#include "loggers/app_logger.h"
#include "platform/connectivity/connection_manager.h"
#include "services/contact_service.h"

namespace app {

namespace {

QPointer<contacts::ContactBloc>& current() {
  static QPointer<contacts::ContactBloc> bloc;
  return bloc;
}

bool userStored() {
  try {
    return app_storage::AppStorage::instance().getUser().has_value();
  } catch (const std::exception&) {
    return false;  // the files are not open
  }
}

// A user is stored and, for the user session, it is the session's user: after another
// account signed out, its user is still stored until the session has fetched and stored
// the new one, and the access rule must not be read from the old one.
bool sessionUserStored(core::bloc::StateHolderBase* user) {
  if (!userStored()) return false;
  auto* session = dynamic_cast<bloc::UserBloc*>(user);
  if (!session) return true;
  const bloc::UserState& s = session->state();
  if (!s.user) return false;
  try {
    const auto stored = app_storage::AppStorage::instance().getUser();
    return stored && stored->id() == s.user->id;
  } catch (const std::exception&) {
    return false;
  }
}

QCoro::Task<std::optional<entities::Contact>> contactById(QString id) {
  services::ContactService service;
  const std::optional<services::ContactModel> model = co_await service.getContactByContactId(id);
  if (!model) co_return std::nullopt;
  co_return model->toEntity();
}

// The panel's call as the program's call session holds it; nothing without one.
QCoro::Task<> updatePanelCall(contacts::PanelCall target, QString contactId) {
  CallSession* session = CallSession::current();
  if (!session) co_return;
  co_await contacts::putContactOnCall(session->callBloc(), session->callManager(), target, contactId,
                                      [](QString id) { return contactById(std::move(id)); });
}

}  // namespace

void startContactSyncWhenUserStored(contacts::ContactBloc* holder, core::bloc::StateHolderBase* user) {
  if (!holder) return;
  if (!user || sessionUserStored(user)) {
    holder->add(contacts::StartSyncEvent{});
    return;
  }
  app_logger::Log::d(QStringLiteral("ContactBloc: the session's user is not stored yet, the first sync waits for it"));
  // A state change, or for the user session the end of a storage set-up: the fetched
  // user is stored after its state was emitted, and a state equal to the last is not
  // emitted again. A slow check each second besides, as storing tells no one.
  // The wait lives with the holder: it ends with it, or once the sync has started.
  struct Wait : QObject {
    using QObject::QObject;
    std::vector<QMetaObject::Connection> connections;
    core::time::Timer timer;
  };
  QPointer<Wait> wait = new Wait(holder);
  auto check = [holder, user, wait] {
    if (!wait || !sessionUserStored(user)) return;
    for (const auto& c : wait->connections) QObject::disconnect(c);
    wait->timer.cancel();
    wait->deleteLater();
    holder->add(contacts::StartSyncEvent{});
  };
  wait->connections.push_back(QObject::connect(user, &core::bloc::StateHolderBase::stateChanged, wait, check));
  if (auto* session = dynamic_cast<bloc::UserBloc*>(user))
    wait->connections.push_back(
        QObject::connect(&session->isUserFetchedStream(), &bloc::UserFetchStatusStream::setupDone, wait, check));
  wait->timer = core::time::repeating(std::chrono::milliseconds(1000), wait, check);
}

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

void installDefaultContactPanel() {
  home::PanelRegistry::registerContent(
      bloc::AppStateKind::ShowSelectDefaultContactCall, [](const bloc::AppState& state, QWidget* parent) -> QWidget* {
        contacts::DefaultContactPorts ports;
        ports.repository = contacts::makeContactRepository(app_storage::AppStorage::instance());
        const contacts::PanelCall target{state.call ? state.call->id : QString(), state.callRecordId};
        ports.updateCallOnScreen = [target](QString contactId) { return updatePanelCall(target, std::move(contactId)); };
        auto holder = std::make_unique<contacts::DefaultContactBloc>(std::move(ports));
        auto dismiss = [] {
          if (bloc::AppBloc* app = bloc::nav::appBloc()) app->add(bloc::AppDismissSlidingBoxEvent{});
        };
        return new contacts::DefaultContactPanel(state.number, state.callRecordId, std::move(holder), dismiss, parent);
      });
}

void installContactSync() {
  installDefaultContactPanel();
  home::HomeStartPorts& ports = home::startPorts();
  ports.startContactSync = [] { startContactSyncWhenUserStored(shellContactBloc(), bloc::UserBloc::instance()); };
  ports.storedContacts = [] {
    try {
      return int(app_storage::AppStorage::instance().getContacts().count());
    } catch (const std::exception&) {
      return -1;  // the files are not open
    }
  };
}

}  // namespace app
