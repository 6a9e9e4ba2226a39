/*
 * Connects the desk-phone holder to the user, the call session and the live feed. wireDeskPhone
 * only stores a factory and a panel builder; the holder with its ports is built when the root
 * view's slot is first read. A dial link then goes through programDeskPhoneBloc to the holder as
 * an event, and the notes panel is built from the application state around the same holder. The
 * session and user ports look up their holders at each call, so they cope with either being
 * absent.
 */
#include "app/desk_phone_wiring.h"

#include "app/call_wiring.h"
#include "app/live_feed_wiring.h"
#include "app/notes_recording_wiring.h"
#include "app/root_view.h"
#include "bloc/app_event.h"
#include "bloc/call/call_bloc.h"
#include "bloc/service_client_flag.h"
#include "bloc/user_bloc.h"
#include "bloc/nav_manager.h"
#include "features/calls/live_feed/presentation/blocs/live_feed/live_feed_bloc.h"
#include "features/deskphone/presentation/bloc/desk_phone_bloc.h"
#include "features/deskphone/presentation/pages/desk_phone_notes_bottom_sheet.h"
#include "features/deskphone/presentation/widgets/desk_phone_call_overlay.h"
#include "features/home/presentation/widgets/panel_registry.h"
#include "services/category_service.h"

namespace app {

namespace {

// Declared ahead because programPorts uses it before its body appears.
QCoro::Task<std::optional<QString>> crmName();

deskphone::DeskPhoneBlocPorts programPorts() {
  deskphone::DeskPhoneBlocPorts p;
  p.isLoggedIn = [] { return bloc::ServiceClient::isLoggedIn(); };
  p.isDeskPhoneC2CDefaultDevice = [] {
    auto* user = bloc::UserBloc::instance();
    return user && user->isDeskPhoneC2CDefaultDevice();
  };
  p.defaultOutboundCallerId = []() -> std::optional<QString> {
    auto* user = bloc::UserBloc::instance();
    const auto stored = user ? user->storedUser() : std::nullopt;
    if (!stored) return std::nullopt;
    return stored->defaultOutboundCallerId;
  };
  p.lookupContact = [](QString number, bloc::ContactPhoneLookup options) -> QCoro::Task<std::optional<entities::Contact>> {
    CallSession* session = CallSession::current();
    if (!session) co_return std::nullopt;
    // The session can be destroyed while the lookup is awaited; the QPointer turns null then, and
    // a contact found for it is discarded instead of returned.
    QPointer<CallSession> alive(session);
    std::optional<entities::Contact> found = co_await session->callBloc().lookupContactByPhoneNumber(number, options);
    co_return alive ? found : std::nullopt;
  };
  p.setC2CContactId = [](const QString& id) {
    // Looked up at each call, not captured, since the session can come and go; without one the id
    // is dropped.
    if (auto* s = CallSession::current()) s->callBloc().setC2CContactId(id);
  };
  p.resetC2CContactId = [] {
    if (auto* s = CallSession::current()) s->callBloc().resetC2CContactId();
  };
  p.callInitial = [] {
    if (auto* s = CallSession::current()) s->callBloc().add(bloc::CallInitialEvent{});
  };
  p.crmIntegrationName = crmName;
  p.notes = programNotesPorts();
  return p;
}

QCoro::Task<std::optional<QString>> crmName() {
  // The service is a local of the coroutine, so it stays alive in the frame until the awaited
  // request ends.
  services::CategoryService service;
  std::optional<QString> name = co_await service.getCrmIntegrationName();
  co_return name;
}

// "DeskPhoneNotesBottomSheet": the call and the entity the panel state carries.
QWidget* notesPanel(const bloc::AppState& state, QWidget* parent) {
  deskphone::DeskPhoneBloc* holder = programDeskPhoneBloc();
  // Checked before panelOpened, so the holder is not told of a panel that will not be built.
  if (!holder || !state.deskPhoneCall) return nullptr;
  holder->panelOpened();
  deskphone::DeskPhoneNotesPorts ports;
  ports.trackedCall = []() -> std::optional<entities::LiveFeed> {
    // The feed is looked up again at each question; with no feed there is no tracked call.
    live_feed::LiveFeedBloc* feed = rootLiveFeedBloc();
    return feed ? feed->deskPhoneLiveFeed() : std::nullopt;
  };
  ports.liveFeed = rootLiveFeedBloc();
  ports.crmIntegrationName = crmName;
  ports.liveFeedReset = [] {
    if (live_feed::LiveFeedBloc* feed = rootLiveFeedBloc()) feed->add(live_feed::UserLiveFeedReset{});
  };
  ports.close = [] {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::OnAppDismissSlidingBoxEvent{});
  };
  // The state uses an empty string for no entity, the sheet an empty optional.
  const std::optional<QString> entity =
      state.crmEntity.isEmpty() ? std::nullopt : std::optional<QString>(state.crmEntity);
  return new deskphone::DeskPhoneNotesBottomSheet(holder, *state.deskPhoneCall, entity, std::move(ports), parent);
}

}  // namespace

void showDeskPhoneBanner(const entities::LiveFeed& call, std::function<void()> onNotes) {
  // Read once as the banner is shown; without a user holder the facts keep their initial values.
  deskphone::NotesIconFacts facts;
  if (auto* user = bloc::UserBloc::instance()) {
    facts.storedUserId = user->storedUserId();
    facts.noteLocationSoftPhone = user->isNoteLocationSoftPhone();
    facts.crmNotesAndCategoriesInSoftPhone = user->crmNotesAndCategoriesInSoftPhone();
  }
  deskphone::DeskPhoneCallOverlay::showDeskPhoneCallOverlay(call, std::move(onNotes), facts);
}

void hideDeskPhoneBanner() { deskphone::DeskPhoneCallOverlay::hideDeskPhoneCallOverlay(); }

deskphone::DeskPhoneBloc* programDeskPhoneBloc() {
  auto* root = qobject_cast<RootView*>(RootView::overlayContext());
  // Reading the slot may create the holder. Both casts turn an unexpected object into null, which
  // callers must check.
  return root ? dynamic_cast<deskphone::DeskPhoneBloc*>(root->holders().get(Holder::DeskPhoneBloc)) : nullptr;
}

void deskPhoneC2C(const bloc::AppRouteDeepLinkDialEvent& link) {
  deskphone::DeskPhoneBloc* holder = programDeskPhoneBloc();
  if (!holder) return;
  // The values are matched by position, so this order must follow the event's fields.
  holder->add(deskphone::DeskPhoneC2CCallEvent{link.number, link.contactId, link.contactFullName, link.contactFirstName,
                                               link.contactLastName, link.bullhornContactId, link.vincereContactId,
                                               link.salesForceContactId, link.contactDeepLinkUrl, link.extensionC2cMode,
                                               link.crmContactId});
}

void wireDeskPhone() {
  HolderSlots::fill(Holder::DeskPhoneBloc, [](HolderSlots&) -> QObject* { return new deskphone::DeskPhoneBloc(programPorts()); });
  home::PanelRegistry::registerContent(bloc::AppStateKind::ShowDeskPhoneNotePanel, notesPanel);
}

}  // namespace app
