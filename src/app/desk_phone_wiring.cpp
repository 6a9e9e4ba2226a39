#include "app/desk_phone_wiring.h"

#include "app/call_wiring.h"
#include "app/notes_recording_wiring.h"
#include "app/root_view.h"
#include "bloc/app_event.h"
#include "bloc/call/call_bloc.h"
#include "bloc/service_client_flag.h"
#include "bloc/user_bloc.h"
#include "features/deskphone/presentation/bloc/desk_phone_bloc.h"
#include "services/category_service.h"

namespace app {

namespace {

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
    QPointer<CallSession> alive(session);
    std::optional<entities::Contact> found = co_await session->callBloc().lookupContactByPhoneNumber(number, options);
    co_return alive ? found : std::nullopt;
  };
  p.setC2CContactId = [](const QString& id) {
    if (auto* s = CallSession::current()) s->callBloc().setC2CContactId(id);
  };
  p.resetC2CContactId = [] {
    if (auto* s = CallSession::current()) s->callBloc().resetC2CContactId();
  };
  p.callInitial = [] {
    if (auto* s = CallSession::current()) s->callBloc().add(bloc::CallInitialEvent{});
  };
  p.crmIntegrationName = []() -> QCoro::Task<std::optional<QString>> {
    services::CategoryService service;
    std::optional<QString> name = co_await service.getCrmIntegrationName();
    co_return name;
  };
  p.notes = programNotesPorts();
  return p;
}

}  // namespace

deskphone::DeskPhoneBloc* programDeskPhoneBloc() {
  auto* root = qobject_cast<RootView*>(RootView::overlayContext());
  return root ? dynamic_cast<deskphone::DeskPhoneBloc*>(root->holders().get(Holder::DeskPhoneBloc)) : nullptr;
}

void deskPhoneC2C(const bloc::AppRouteDeepLinkDialEvent& link) {
  deskphone::DeskPhoneBloc* holder = programDeskPhoneBloc();
  if (!holder) return;
  holder->add(deskphone::DeskPhoneC2CCallEvent{link.number, link.contactId, link.contactFullName, link.contactFirstName,
                                               link.contactLastName, link.bullhornContactId, link.vincereContactId,
                                               link.salesForceContactId, link.contactDeepLinkUrl, link.extensionC2cMode,
                                               link.crmContactId});
}

void wireDeskPhone() {
  HolderSlots::fill(Holder::DeskPhoneBloc, [](HolderSlots&) -> QObject* { return new deskphone::DeskPhoneBloc(programPorts()); });
}

}  // namespace app
