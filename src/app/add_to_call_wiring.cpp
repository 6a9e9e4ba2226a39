/*
 * Binds the call sheets and the participant panel to the program's live objects. Two shared port
 * tables are filled with lambdas, and three panel builders are registered that hand those same
 * tables to the widgets they make. The lambdas look up the current call session, the application
 * holder or the shell's holders when they run, so a missing one makes a command do nothing or a
 * read come back empty. The lists flow the other way: adapters over the shell's holders pass their
 * changes on as the ports' own signals.
 */
#include "app/add_to_call_wiring.h"

#include <QPointer>

#include "app/call_wiring.h"
#include "app/contact_wiring.h"
#include "app/root_view.h"
#include "app/teammate_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/browser_extension_bloc.h"
#include "bloc/nav_manager.h"
#include "components/app_message.h"
#include "features/contacts/presentation/bloc/contact_bloc.h"
#include "features/contacts/presentation/bloc/teammate_bloc.h"
#include "features/dial/presentation/widgets/add_to_call/add_or_transfer_sheet.h"
#include "features/dial/presentation/widgets/dial_ports.h"
#include "features/dial/presentation/widgets/participant_info/participant_info.h"
#include "features/home/presentation/widgets/panel_registry.h"
#include "loggers/app_logger.h"
#include "platform/url_launcher/url_launcher.h"
#include "segment_events/analytics_service.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"

namespace app {

namespace {

// The shell's colleague holder as the tabs read it; made once per holder, its child.
class TeammateBlocSource final : public dial::ColleagueListSource {
 public:
  explicit TeammateBlocSource(contacts::TeammateBloc* holder) : dial::ColleagueListSource(holder), holder_(holder) {
    connect(holder, &core::bloc::StateHolderBase::stateChanged, this, &ColleagueListSource::stateChanged);
  }
  const contacts::TeammateState& state() const override { return holder_->state(); }
  bool isSearching() const override { return holder_->isSearching(); }
  bool hasActiveFilters() const override { return holder_->hasActiveFilters(); }
  void send(dial::TeammateListEvent event) override {
    // The event is a variant. The visitor moves whichever alternative it holds into the holder, so
    // a new alternative compiles only if the holder's add accepts that type.
    std::visit([this](auto e) { holder_->add(std::move(e)); }, std::move(event));
  }

 private:
  // A plain pointer is enough, because the adapter is the holder's child and is deleted with it.
  contacts::TeammateBloc* holder_;
};

// Splits the holder's news in two: the rows arrive through its contact stream, while flagsChanged
// carries no data and only tells the listener to read isLoading and hasActiveFilters again.
class ContactBlocSource final : public dial::ContactListSource {
 public:
  explicit ContactBlocSource(contacts::ContactBloc* holder) : dial::ContactListSource(holder), holder_(holder) {
    connect(&holder->contactStream(), &contacts::ContactListController::contacts, this, &ContactListSource::contacts);
    connect(holder, &core::bloc::StateHolderBase::stateChanged, this, &ContactListSource::flagsChanged);
  }
  bool isLoading() const override { return holder_->isLoading(); }
  bool hasActiveFilters() const override { return holder_->hasActiveFilters(); }
  void load() override { holder_->add(contacts::LoadEvent{}); }
  void search(const QString& query) override { holder_->add(contacts::SearchEvent{query}); }

 private:
  contacts::ContactBloc* holder_;
};

// The first call for a holder makes the adapter; later calls find it among the holder's direct
// children, so opening a sheet again doesn't connect the signals a second time. A null holder
// gives null, which the user of the port has to expect.
template <typename Source, typename Holder>
Source* sourceOver(Holder* holder) {
  if (!holder) return nullptr;
  if (auto* s = holder->template findChild<Source*>(QString(), Qt::FindDirectChildrenOnly)) return s;
  return new Source(holder);
}

// Null while no call session is current, so test the result before use; the commands below are
// then dropped without a message.
bloc::CallBloc* calls() {
  CallSession* s = CallSession::current();
  return s ? &s->callBloc() : nullptr;
}

// Falls back to the global manager when no session is current, so unlike calls() this yields a
// usable reference in both cases.
sip::CallManager& manager() {
  CallSession* s = CallSession::current();
  return s ? s->callManager() : sip::callManager();
}

bloc::AppBloc* appHolder() { return bloc::nav::appBloc(); }

// None of these lambdas captures anything, which lets them stay in the program-wide table while
// sessions and holders come and go.
void fillSheetPorts(dial::AddOrTransferPorts& p) {
  p.colleagues = []() -> dial::ColleagueListSource* { return sourceOver<TeammateBlocSource>(shellTeammateBloc()); };
  p.contacts = []() -> dial::ContactListSource* { return sourceOver<ContactBlocSource>(shellContactBloc()); };
  p.add2Call = [](const Json& participant) {
    if (bloc::CallBloc* c = calls()) c->add(bloc::OnAdd2CallEvent(participant));
  };
  p.blindTransfer = [](const dial::CallPtr& call, const Json& participant) {
    if (bloc::CallBloc* c = calls()) c->add(bloc::OnBlindCallTransferCallEvent(call, participant));
  };
  p.attendedTransfer = [](const dial::CallPtr& call, const Json& participant) {
    if (bloc::CallBloc* c = calls()) c->add(bloc::OnAttendedCallTransferCallEvent(call, participant));
  };
  p.contactNameSearch = [](const QString& text) {
    if (bloc::CallBloc* c = calls()) c->add(bloc::OnContactNameSearchEvent(text));
  };
  p.lastCall = []() -> dial::CallPtr {
    const auto& list = manager().callList;
    // An empty list must be caught first, since back() on an empty container is undefined.
    return list.empty() ? nullptr : list.back();
  };
  p.showModal = [](core::navigation::ViewRef view) {
    if (bloc::AppBloc* a = appHolder()) a->add(bloc::AppShowModalEvent{std::move(view)});
  };
  p.dismissModal = [] {
    if (bloc::AppBloc* a = appHolder()) a->add(bloc::AppDismissModalEvent{false});
  };
  p.dismissPanel = [] {
    if (bloc::AppBloc* a = appHolder()) a->add(bloc::AppDismissSlidingBoxEvent{});
  };
  p.navigateToKeypad = [] { bloc::nav::navigateToKeypad(); };
  p.track = [](const QString& event, const QString& pageSource) {
    segment_events::AnalyticsService::getInstance().track(event, pageSource);
  };
}

void fillPanelPorts(dial::ParticipantInfoPorts& p) {
  p.participants = [](const dial::CallPtr& call) {
    // A call that is null or has no session yet counts as having no participants.
    return call && call->session ? call->session->participants : std::vector<models::Participant>{};
  };
  p.isConfirmed = [](const dial::CallPtr& call) { return call && call->isConfirmed; };
  p.cdrCallId = [](const dial::CallPtr& call) { return call ? call->cdrCallId : QString(); };
  p.crmContactsRestricted = [] {
    auto& restricted = dial::DialPorts::program().crmContactsRestricted;
    // An unset check counts as restricted: with no function stored the answer is true, and only a
    // stored check that returns false lifts the restriction.
    return !restricted || restricted();
  };
  p.openInExtension = [](const bloc::BrowserExtensionContentStateEvent& e) {
    auto* root = qobject_cast<RootView*>(RootView::overlayContext());
    if (!root) return;
    // The cast gives null both for a holder that is absent and for one of another type, so this
    // one test covers both cases.
    if (auto* bridge = dynamic_cast<bloc::BrowserExtensionBloc*>(root->holders().get(Holder::BrowserExtensionBloc)))
      bridge->add(e);
  };
  p.openInBrowser = [](const QString& url) {
    // The link is a by-value parameter, not a capture: parameters are copied into the coroutine's
    // frame and outlive the suspension, while captures would die with this temporary lambda at the
    // end of the statement. Nobody awaits the task, so a failure has to be caught and logged
    // inside it.
    [](QString link) -> QCoro::Task<> {
      try {
        launcher::UrlLauncher launcher;
        co_await launcher.launch(link);
      } catch (const std::exception& e) {
        app_logger::Log::e(QStringLiteral("ParticipantInfo: the CRM link did not open: ") + QString::fromUtf8(e.what()));
      }
    }(url);
  };
  p.toast = [](const QString& text) { AppMessage::showToast(text); };
  p.dismissPanel = [] {
    if (bloc::AppBloc* a = appHolder()) a->add(bloc::AppDismissSlidingBoxEvent{});
  };
  p.selectDefaultContact = [](const QString& number, const QString& contactId, const QString& cdr) {
    if (bloc::AppBloc* a = appHolder())
      a->add(bloc::OnAppShowSlidingDefaultContactSelectEvent{number, contactId, cdr});
  };
}

}  // namespace

void wireAddToCall() {
  fillSheetPorts(dial::AddOrTransferPorts::program());
  fillPanelPorts(dial::ParticipantInfoPorts::program());
  using K = bloc::AppStateKind;
  home::PanelRegistry::registerContent(K::ShowAdd2Call, [](const bloc::AppState& state, QWidget* parent) -> QWidget* {
    // The state's call serves only for its id; the sheet gets the object the manager holds under
    // that id, or null when the state names no call.
    dial::CallPtr call = state.call ? manager().findCall(state.call->id) : nullptr;
    return new dial::AddOrCallBottomSheet(std::move(call), &dial::AddOrTransferPorts::program(), parent);
  });
  home::PanelRegistry::registerContent(K::ShowTransferCall, [](const bloc::AppState&, QWidget* parent) -> QWidget* {
    // The transfer sheet works on the last call of the list as it stands now.
    dial::AddOrTransferPorts& ports = dial::AddOrTransferPorts::program();
    // Guards against an unset port, as calling an empty std::function throws.
    return new dial::TransferCallBottomSheet(ports.lastCall ? ports.lastCall() : nullptr, &ports, parent);
  });
  home::PanelRegistry::registerContent(K::ShowParticipantsCall,
                                       [](const bloc::AppState& state, QWidget* parent) -> QWidget* {
                                         dial::CallPtr call = state.call ? manager().findCall(state.call->id) : nullptr;
                                         bloc::CallBloc* holder = calls();
                                         // The streams belong to the call holder, so both
                                         // arguments are null together when no session is current.
                                         return new dial::ParticipantInfo(std::move(call), holder,
                                                                          holder ? &holder->streams() : nullptr,
                                                                          &dial::ParticipantInfoPorts::program(), parent);
                                       });
}

}  // namespace app
