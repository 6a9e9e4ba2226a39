#include "app/presence_wiring.h"

#include <QCoreApplication>
#include <QPointer>

#include "app/root_view.h"
#include "bloc/user_bloc.h"
#include "features/home/presentation/widgets/kestrelio_drawer.h"
#include "features/presence/presentation/bloc/own_presence.h"
#include "features/presence/presentation/bloc/presence_bloc.h"
#include "features/presence/presentation/widgets/presence_status_view.h"
#include "features/presence/presentation/widgets/user_presence_status_indicator.h"
#include "segment_events/analytics_service.h"

namespace app {

namespace {

QPointer<presence::PresenceBloc>& current() {
  static QPointer<presence::PresenceBloc> bloc;
  return bloc;
}

presence::PresenceBloc* makePresenceBloc(bloc::UserBloc* user, QObject* parent) {
  presence::PresenceBlocPorts ports;
  // The session may be replaced (tests) or made after this holder: ask for it each time.
  ports.storedUserId = []() -> std::optional<QString> {
    auto* u = bloc::UserBloc::instance();
    return u ? u->storedUserId() : std::nullopt;
  };
  ports.updateOwnPresence = [](graphql::UserPresenceStatusEnum status) {
    if (auto* u = bloc::UserBloc::instance()) u->add(bloc::UpdateUserPresenceEvent{status});
  };
  auto* b = new presence::PresenceBloc(user, std::move(ports), parent);
  current() = b;
  return b;
}

}  // namespace

presence::PresenceBloc& programPresenceBloc() {
  if (current()) return *current();
  // Without a root view the application owns it.
  return *makePresenceBloc(bloc::UserBloc::instance(), QCoreApplication::instance());
}

presence::OwnPresence& programOwnPresence() {
  // Follows whichever session is current: one adapter per session object.
  static QPointer<presence::UserBlocPresence> own;
  static QPointer<bloc::UserBloc> of;
  bloc::UserBloc* user = bloc::UserBloc::instance();
  if (!own || of != user) {
    delete own.data();
    own = new presence::UserBlocPresence(user);
    of = user;
  }
  return *own;
}

void installPresence() {
  HolderSlots::fill(Holder::PresenceBloc, [](HolderSlots& slots) -> QObject* {
    auto* user = dynamic_cast<bloc::UserBloc*>(slots.get(Holder::UserBloc));
    // The root view's holder is the program's from now on (the slots own it).
    return makePresenceBloc(user ? user : bloc::UserBloc::instance(), nullptr);
  });
  KestrelioDrawer::setPresenceView([](const QString&, QWidget* parent) -> QWidget* {
    presence::PresenceStatusView::Ports ports;
    ports.track = [](const QString& event) { segment_events::AnalyticsService::getInstance().track(event); };
    return new presence::PresenceStatusView(&programOwnPresence(), std::move(ports), parent);
  });
  KestrelioDrawer::setAvatarIndicator([](QSizeF size) -> QWidget* {
    return new presence::UserPresenceStatusIndicator(&programOwnPresence(), size);
  });
}

}  // namespace app
