/*
 * Connects the live feed to the call session, the user, contact look-ups and the subscription
 * streams, and offers the feed to the calls page, the keypad and the app bars. installLiveFeed
 * registers factories for the filter and feed holders in the root view's slots. Subscription
 * events enter the feed holder, which acts on the program through its ports. Other parts reach the
 * holders through the root view at each use, so a missing one gives a neutral answer.
 */
#include "app/desk_phone_wiring.h"
#include "app/live_feed_wiring.h"

#include "app/call_lookups_wiring.h"
#include "app/call_wiring.h"
#include "app/later_feature.h"
#include "app/root_view.h"
#include "bloc/app_bloc.h"
#include "bloc/call/call_bloc.h"
#include "bloc/feature_restrictions.h"
#include "bloc/nav_manager.h"
#include "bloc/user_bloc.h"
#include "components/app_bars.h"
#include "core/navigation/navigator.h"
#include "features/calls/call_activity/presentation/pages/calls_page_ports.h"
#include "features/calls/live_feed/presentation/blocs/live_feed/live_feed_bloc.h"
#include "features/calls/live_feed/presentation/pages/live_feed_tab.h"
#include "components/app_message.h"
#include "components/widget_view.h"
#include "resources/app_live_feed_style.h"
#include "features/dial/presentation/widgets/dial_ports.h"
#include "managers/subscription/subscription_manager.h"
#include "services/service_support.h"
#include "sip/call_manager.h"


namespace app {

namespace {

// Null while the overlay context is missing or is some other widget; the holder look-ups below
// depend on that check.
RootView* root() { return qobject_cast<RootView*>(RootView::overlayContext()); }

std::optional<QString> storedUserId() {
  auto* user = bloc::UserBloc::instance();
  return user ? user->storedUserId() : std::nullopt;
}

bloc::CallBloc* callBloc() {
  auto* s = CallSession::current();
  return s ? &s->callBloc() : nullptr;
}

}  // namespace

// Every port finds its target when called, so one set of ports stays correct as users and call
// sessions change.
live_feed::LiveFeedPorts programLiveFeedPorts() {
  live_feed::LiveFeedPorts p;
  // The asynchronous source of the user id; the next port reads the id the user holder already has
  // and answers at once.
  p.tokenUserId = []() -> QCoro::Task<std::optional<QString>> { return services::currentUserId(); };
  p.storedUserId = storedUserId;
  p.isLoggedIn = [] { return services::signedIn(); };
  // Without a user the roles keep their defaults and the id is empty, so the feed still receives a
  // complete value.
  p.viewer = [] {
    auto* user = bloc::UserBloc::instance();
    live_feed::ViewerRoles v;
    if (user) {
      v.isAdmin = user->isAdmin();
      v.isSupervisor = user->isSupervisor();
      v.isAgent = user->isAgent();
    }
    v.userId = storedUserId();
    return v;
  };
  // Writes the campaign onto the active call itself. Both values are optional, and passing none
  // clears what an earlier campaign left there.
  p.setCurrentCallCampaign = [](std::optional<QString> id, std::optional<QString> name) {
    if (!core::navigation::router()) return;  // the root navigator is not mounted
    auto* s = CallSession::current();
    if (!s) return;
    const auto call = s->callManager().activeCall();
    if (!call) return;
    call->campaignId = std::move(id);
    call->campaignLabel = std::move(name);
  };
  p.c2cContactId = []() -> std::optional<QString> {
    auto* b = callBloc();
    return b ? b->c2cContactId() : std::nullopt;
  };
  p.resetC2CContactId = [] {
    if (auto* b = callBloc()) b->resetC2CContactId();
  };
  // The id is taken by value and the look-ups are a local, so both live in the coroutine's frame
  // while it is suspended. A reference to the caller's string could be gone by the time it
  // resumes.
  p.contactById = [](QString id) -> QCoro::Task<std::optional<entities::Contact>> {
    const auto lookups = programCallLookups();
    std::optional<entities::Contact> c = co_await lookups.getContactByContactId(id);
    co_return c;
  };
  p.contactByPhoneNumber = [](QString number) -> QCoro::Task<std::optional<entities::Contact>> {
    const auto lookups = programCallLookups();
    const bloc::ContactPhoneLookup options;
    std::optional<entities::Contact> c = co_await lookups.fetchContactByPhoneNumber(number, options);
    co_return c;
  };
  p.crmOpenDeeplinkWhenCallingInSoftphone = [] {
    auto* user = bloc::UserBloc::instance();
    const auto settings = user ? user->userSettings() : std::nullopt;
    return settings && settings->crmOpenDeeplinkWhenCallingInSoftphone.value_or(false);
  };
  // Fails closed: with no user the contacts count as restricted, unlike the neighbouring flags,
  // which are false without one.
  p.crmContactsRestricted = [] {
    auto* user = bloc::UserBloc::instance();
    return !user || bloc::FeatureRestrictions::isFeatureRestricted(*user, bloc::RestrictedFeature::crmContacts);
  };
  p.notesInCrm = [] {
    auto* user = bloc::UserBloc::instance();
    return user && user->notesInCrm();
  };
  p.isNoteLocationSoftPhone = [] {
    auto* user = bloc::UserBloc::instance();
    return user && user->isNoteLocationSoftPhone();
  };
  p.openCrmDeeplink = [](entities::Contact contact, bool notesInCrm) {
    // Starts the coroutine without waiting for it, so this port returns before the record has
    // opened. The contact is moved in, as the task may outlive the caller.
    if (auto* b = callBloc()) core::spawn(b->openCrmDeeplink(std::move(contact), notesInCrm), "LiveFeed open CRM record");
  };
  // The entry is copied into shared ownership because the event can be handled after the caller's
  // reference has ended. A missing entity is sent as an empty string.
  p.showDeskPhoneNotes = [](const entities::LiveFeed& entry, std::optional<QString> entity) {
    if (auto* app = bloc::nav::appBloc())
      app->add(bloc::AppShowDeskPhoneNoteSlidingBoxEvent{std::make_shared<const entities::LiveFeed>(entry),
                                                          entity.value_or(QString())});
  };
  p.showDeskPhoneCallOverlay = showDeskPhoneBanner;
  p.hideDeskPhoneCallOverlay = hideDeskPhoneBanner;
  p.navigateToCalls = [] { bloc::nav::navigateToCalls(); };
  return p;
}

// Null before the root view exists or while the slot has no feed holder; the tab, the padding and
// the direction look-up all rely on this.
live_feed::LiveFeedBloc* rootLiveFeedBloc() {
  auto* r = root();
  return r ? qobject_cast<live_feed::LiveFeedBloc*>(r->holders().get(Holder::LiveFeedBloc)) : nullptr;
}

live_feed::LiveFeedFilterBloc* rootLiveFeedFilterBloc() {
  auto* r = root();
  return r ? dynamic_cast<live_feed::LiveFeedFilterBloc*>(r->holders().get(Holder::LiveFeedFilterBloc)) : nullptr;
}

namespace {

// Keeps no holder pointer. Each call looks the holder up again, so this one object stays usable
// when the root view is replaced.
class ProgramLiveFeedTab final : public call_activity::LiveFeedTabSource {
 public:
  bool isDeskPhoneCallOngoing() const override {
    auto* b = rootLiveFeedBloc();
    return b && b->isDeskPhoneCallOngoing();
  }
  void fetchLiveFeed() override {
    if (auto* b = rootLiveFeedBloc()) b->add(live_feed::FetchLiveFeed{});
  }
  // Both holders must hear of the change: the filter holder gets the selection first, then the
  // feed holder applies it. Sending just one would let the shown filter and the listed calls
  // disagree.
  void showMyCalls() override {
    if (auto* f = rootLiveFeedFilterBloc()) f->add(live_feed::OnMyCallsLiveFeedFilterEvent{});
    if (auto* b = rootLiveFeedBloc()) b->add(live_feed::MyCallsFilterLiveFeed{});
  }
  QWidget* page(QWidget* parent) override;
};

class ProgramLiveFeedPadding final : public dial::LiveFeedPaddingSource {
 public:
  // Without a feed holder the answer is false, so no extra padding is requested.
  bool isAdjustTopPadding() const override {
    auto* b = rootLiveFeedBloc();
    return b && b->isAdjustTopPadding();
  }
};

QWidget* ProgramLiveFeedTab::page(QWidget* parent) {
  return new live_feed::LiveFeedTab(rootLiveFeedBloc(), rootLiveFeedFilterBloc(), live_feed::LiveFeedTabPorts::program(),
                                    parent);
}

void fillTabPorts(live_feed::LiveFeedTabPorts& p) {
  // Borrows the calls page's tracking port and checks it on each use, so it may be filled later;
  // until then events are dropped.
  p.track = [](const QString& event, const Json& props) {
    auto& rows = call_activity::CallsPagePorts::program().rows;
    if (rows.track) rows.track(event, props);
  };
  p.showModal = [](core::navigation::ViewRef view) {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::AppShowModalEvent{std::move(view)});
  };
  p.dismissModal = [] {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::AppDismissModalEvent{false});
  };
  p.toast = [](const QString& message) {
    AppMessage::showToast(message, ToastOptions{.durationMs = AppLiveFeedStyle::toastMs});
  };
  // Similar to the feed's own viewer, but it carries the monitoring setting in place of the agent
  // role.
  p.viewer = [] {
    auto* user = bloc::UserBloc::instance();
    live_feed::MwbViewer v;
    if (user) {
      v.isAdmin = user->isAdmin();
      v.isSupervisor = user->isSupervisor();
      v.mwbSetting = user->isMWBSettings();
    }
    v.userId = storedUserId();
    return v;
  };
  p.isNoteLocationSoftPhone = [] {
    auto* user = bloc::UserBloc::instance();
    return user && user->isNoteLocationSoftPhone();
  };
  p.crmNotesAndCategoriesInSoftPhone = [] {
    auto* user = bloc::UserBloc::instance();
    return user && user->crmNotesAndCategoriesInSoftPhone();
  };
  p.showDeskPhoneNotes = [](const entities::LiveFeed& entry, std::optional<QString> entity) {
    if (auto* app = bloc::nav::appBloc())
      app->add(bloc::AppShowDeskPhoneNoteSlidingBoxEvent{std::make_shared<const entities::LiveFeed>(entry),
                                                          entity.value_or(QString())});
  };
}

}  // namespace

// Run this before installDialStandIns, which leaves the keypad's live feed port alone once it is
// set. The holders themselves are created by the factories, not here.
void installLiveFeed() {
  HolderSlots::fill(Holder::LiveFeedFilterBloc, [](HolderSlots&) -> QObject* { return new live_feed::LiveFeedFilterBloc(); });
  HolderSlots::fill(Holder::LiveFeedBloc, [](HolderSlots& slots) -> QObject* {
    // The feed holder is built on the filter holder, so the filter is fetched from the same slots
    // first. If it is missing the factory returns null.
    auto* filter = dynamic_cast<live_feed::LiveFeedFilterBloc*>(slots.get(Holder::LiveFeedFilterBloc));
    if (!filter) return nullptr;
    auto* holder = new live_feed::LiveFeedBloc(*filter, programLiveFeedPorts());
    auto& subscriptions = managers::SubscriptionManager::instance();
    // The holder is the connection's context object, so Qt disconnects both streams when it is
    // destroyed and the captured pointer is not used afterwards.
    QObject::connect(&subscriptions, &managers::SubscriptionManager::liveFeedStream, holder,
                     [holder](const graphql::ExternalCallSubscription& e) { holder->onCallEvent(e); });
    QObject::connect(&subscriptions, &managers::SubscriptionManager::deskPhoneCallStream, holder,
                     [holder](const graphql::CreateDeskPhoneCallResult& e) { holder->onDeskPhoneCallEvent(e); });
    return holder;
  });
  fillTabPorts(live_feed::LiveFeedTabPorts::program());
  // The calls page and keypad ports store the addresses of these two objects, so they must live as
  // long as the program.
  static ProgramLiveFeedTab tab;
  static ProgramLiveFeedPadding padding;
  call_activity::CallsPagePorts::program().liveFeed = &tab;
  dial::DialPorts::program().liveFeed = &padding;
  // The lambda needs no capture because the padding object is static.
  app_bars::setLiveFeedAdjust([] { return padding.isAdjustTopPadding(); });
}

// No value means there is no feed holder; otherwise the holder's own answer is passed on. The
// in-call views reach this through their ownLiveFeedDirection port.
std::optional<QString> liveFeedOwnCallDirection() {
  auto* b = rootLiveFeedBloc();
  if (!b) return std::nullopt;
  return b->ownCallDirection();
}

}  // namespace app
