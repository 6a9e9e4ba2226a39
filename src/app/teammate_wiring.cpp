/*
 * Connects the colleague list and the colleague details page to the rest of the program. Two
 * separate holders are made by the same factory: one for the root view's slot, and one for the
 * home shell, which is a child of the application holder and ends at sign-out. Both read presence
 * from the program's single source. The details page is built by the router from the data passed
 * with the navigation, and borrows the shell's holder.
 */
#include "app/teammate_wiring.h"

#include <QPointer>

#include "app/app_router.h"
#include "app/root_view.h"
#include "app_storage/app_storage.h"
#include "app/call_wiring.h"
#include "app/presence_wiring.h"
#include "features/presence/presentation/bloc/presence_bloc.h"
#include "bloc/app_bloc.h"
#include "bloc/call/call_bloc.h"
#include "bloc/nav_manager.h"
#include "bloc/user_bloc.h"
#include "features/contacts/presentation/pages/teammate_details_screen.h"
#include "features/contacts/domain/presence_source.h"
#include "features/contacts/presentation/bloc/teammate_bloc.h"
#include "features/contacts/presentation/widgets/team_filter_select_panel.h"
#include "features/home/presentation/bloc/home_ports.h"
#include "features/home/presentation/widgets/panel_registry.h"
#include "loggers/app_logger.h"
#include "managers/subscription/subscription_manager.h"

namespace app {

namespace {

// The guarded pointer turns null when the holder is deleted, by the sign-out below or along with
// its parent, and the next request then builds a fresh one.
QPointer<contacts::TeammateBloc>& current() {
  static QPointer<contacts::TeammateBloc> bloc;
  return bloc;
}

contacts::TeammateBloc* makeTeammateBloc(QObject* parent) {
  contacts::TeammateBlocPorts ports;
  ports.presence = &programPresenceSource();
  return new contacts::TeammateBloc(std::move(ports), parent);
}

// "/contacts/teammate-details": the colleague under "teammate-details" in the extra, read
// with the colleague's JSON reader. Without a readable one the screen keeps its spinner
// (the router's rule for an unreadable extra: logged, nothing of it shown).
QWidget* teammateDetailsPage(const PageInput& in) {
  // It has no parent until the page exists, and is handed to the page at the end so that both are
  // deleted together.
  auto* detail = new contacts::TeammateDetailBloc();
  try {
    const auto it = in.extra.find("teammate-details");
    if (it == in.extra.end()) throw std::runtime_error("no \"teammate-details\" in the extra");
    detail->add(contacts::TeammateDetailLoadedEvent{entities::Teammate::fromJson(*it)});
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("Router: unreadable extra for /contacts/teammate-details: ") +
                       QString::fromUtf8(e.what()));
  }
  contacts::TeammateDetailsPorts ports;
  // Without a current call session the request to call is dropped silently.
  ports.makeCall = [](const Json& participant) {
    if (CallSession* s = CallSession::current()) s->callBloc().add(bloc::OnMakeCallEvent(participant));
  };
  ports.navigateToKeypad = [] { bloc::nav::navigateToKeypad(); };
  ports.signedInUserId = []() -> std::optional<QString> {
    auto* user = bloc::UserBloc::instance();
    if (!user || !user->state().user) return std::nullopt;
    return user->state().user->id;
  };
  ports.back = [] {
    if (auto* r = core::navigation::router(); r && r->canPop()) r->pop();
  };
  auto* page = new contacts::TeammateDetailsScreen(*detail, shellTeammateBloc(), &programPresenceSource(), std::move(ports));
  detail->setParent(page);
  return page;
}

}  // namespace

contacts::PresenceSource& programPresenceSource() { return programPresenceBloc().source(); }

contacts::TeammateBloc* shellTeammateBloc() {
  if (current()) return current();
  bloc::AppBloc* app = bloc::nav::appBloc();
  if (!app) return nullptr;
  // The application holder is the parent, so the shell's holder can't outlive the stream it
  // listens to.
  auto* holder = makeTeammateBloc(app);
  // The holder is also the connection's context, so the handler goes with it and the next user's
  // holder connects anew.
  QObject::connect(&app->stream(), &bloc::AppEventStream::event, holder, [holder](const bloc::AppEventEnvelope& e) {
    if (!e.as<bloc::AppLoggedOutCompleteEvent>()) return;
    holder->close();
    // Deletion waits for the event loop, since this handler runs on a connection whose context is
    // the holder itself.
    holder->deleteLater();
    // The next user starts without the last one's presence.
    programPresenceBloc().clear();
  });
  current() = holder;
  return holder;
}

void installTeammates() {
  HolderSlots::fill(Holder::TeammateBloc, [](HolderSlots&) -> QObject* { return makeTeammateBloc(nullptr); });
  // The holder is looked up when the home screen asks, not at installation, when there may be no
  // application holder yet.
  home::startPorts().loadTeammates = [] {
    if (contacts::TeammateBloc* holder = shellTeammateBloc()) holder->add(contacts::LoadTeammates{});
  };
  // The colleague filter panel is registered with the CONTACTS page (installContactsPage).
  AppRouter::registerPage(QStringLiteral("/contacts/teammate-details"), teammateDetailsPage);
}

}  // namespace app
