/*
 * Connects the SMS feature to the running program. installSms sets the UI sink, fills the ports of
 * the conversation, its menu, the recipient field and the transcription, and registers the two
 * message pages. registerSmsThreadsController adds the controller that the open and link functions
 * route through, and ties its removal to the sign-out. Those functions spawn a coroutine and
 * return, so routing may still be under way when their caller continues. The ports look up the
 * router, the overlay and the state holders when they are called, not when they are filled.
 */
#include "app/sms_wiring.h"

#include "app/app_router.h"
#include "app/home_wiring.h"
#include "app/later_feature.h"
#include "app/navigation_table.h"
#include "app/root_view.h"
#include "bloc/app_bloc.h"
#include "bloc/nav_manager.h"
#include "controller_features/messages/sms_messages/sms_messages_controller.h"
#include "components/app_message.h"
#include "components/clipboard.h"
#include "controller_features/controller_registry.h"
#include "controller_features/legacy_models/ql_contact.h"
#include "controller_features/messages/sms_threads/sms_threads_controller.h"
#include "controller_features/messages/sms_messages/widgets/sms_messages.h"
#include "controller_features/messages/sms_messages/sms_recipient.h"
#include "controller_features/messages/sms_messages/widgets/sms_conversation_menu.h"
#include "controller_features/messages/sms_transcription/sms_transcription_controller.h"
#include "controller_features/messages/sms_transcription/widgets/sms_transcription_panel.h"
#include "features/calls/call_activity/presentation/pages/calls_page_ports.h"
#include "bloc/call/call_bloc.h"
#include "app/call_wiring.h"
#include "components/app_button.h"
#include "components/dialog_layer.h"
#include "services/contact_service.h"
#include <QDateTime>
#include <QTimeZone>
#include <QPushButton>
#include <QVBoxLayout>
#include "controller_features/messages/sms_threads/widgets/sms_threads.h"
#include "features/dial/presentation/widgets/dial_ports.h"
#include "controller_features/sms_ui_sink.h"
#include "core/coro/lifetime.h"
#include "core/navigation/navigator.h"
#include "entities/contact.h"
#include "loggers/app_logger.h"
#include "bloc/user_bloc.h"
#include "components/app_pages.h"
#include "segment_events/analytics_service.h"

#include <QCoreApplication>
#include <QPointer>

namespace app {

namespace {

// Passes the SMS controllers' requests on to the overlay, the router and the clipboard. It holds
// no state of its own; installSms keeps one static instance, because setSmsUiSink is given its
// address.
class ProgramSmsSink final : public controller_features::SmsUiSink {
 public:
  void showToast(const QString& text, const QString& buttonTitle) override {
    ::showToast(RootView::overlayContext(), text, buttonTitle);
  }
  void navigateToMessageDetails() override { bloc::nav::navigateToMessageDetails(); }
  void popRoot() override {
    auto* r = core::navigation::router();
    if (r && r->canPop()) r->pop();
  }
  void popConversation() override {
    auto* r = core::navigation::router();
    // A conversation left already (another page or dialog is on top) stays where it is.
    if (r && r->canPop() && r->location().startsWith(QStringLiteral("/messages/message-details"))) r->pop();
  }
  void copyToClipboard(const QString& text) override { ui::copyToClipboard(text); }
};

// Absent and empty look alike after this, which is why the link code below tests isEmpty() alone.
QString orEmpty(const std::optional<QString>& s) { return s.value_or(QString()); }

// Converts by way of JSON: the entity writes itself out and the legacy model reads that back. A
// std::exception from either step is logged and becomes nullopt, so one unreadable contact does
// not end a whole search.
std::optional<legacy_models::QlContact> toQlContact(const entities::Contact& contact) {
  try {
    const Json json = contact.toJson();
    return legacy_models::QlContact{}.fromJSON(&json);
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("SmsThreadsController: unreadable contact: ") + QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

// "Choose how you want to save this contact": three buttons one under the other.
QCoro::Task<messages::SaveContactChoice> chooseSaveWay(QWidget* context) {
  using C = messages::SaveContactChoice;
  // The overlay is preferred and the caller's widget is the fallback; with neither there is
  // nowhere to ask, and the answer is cancel.
  QWidget* root = RootView::overlayContext();
  if (!root) root = context;
  if (!root) co_return C::cancel;
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setSpacing(25);
  // The buttons are made before the dialog exists, so their handlers share this cell, which is
  // filled once alert returns. The QPointer in it turns null when the layer is destroyed, and a
  // click after that does nothing.
  auto layer = std::make_shared<QPointer<DialogLayer>>();
  auto add = [&](const QString& text, C choice, const char* name) {
    auto* b = new QPushButton(text, column);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(260, 44);
    // The mask keeps the low 24 bits of the colour, and the padding keeps six hex digits, as the
    // style sheet needs: 0xFF00000A becomes #00000a.
    b->setStyleSheet(QStringLiteral("QPushButton{background:#%1;color:white;border:none;border-radius:6px;}")
                         .arg((choice == C::cancel ? AppColors::black : AppColors::purple) & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    QObject::connect(b, &QPushButton::clicked, column, [layer, choice] {
      if (*layer) (*layer)->finish(QVariant(int(choice)));
    });
    layout->addWidget(b, 0, Qt::AlignHCenter);
  };
  add(QStringLiteral("Create new contact"), C::createNew, "saveCreateNew");
  add(QStringLiteral("Add to existing contact"), C::addToExisting, "saveAddToExisting");
  add(QStringLiteral("Cancel"), C::cancel, "saveCancel");
  *layer = AppPages::alert({column}, root, QStringLiteral("Choose how you want to save this contact"));
  if (!*layer) co_return C::cancel;
  const std::optional<QVariant> r = co_await (*layer)->result();
  // A missing result or a number outside 0 to 2 counts as cancel. The range is checked before the
  // cast, so a 3 does not turn into an unknown choice.
  co_return (r && r->canConvert<int>() && r->toInt() >= 0 && r->toInt() <= 2) ? C(r->toInt()) : C::cancel;
}

// Fills the ports of the conversation menu. Nothing is captured here, so the call session, router
// and overlay may come into being, or change, after this has run.
void fillMenuPorts(messages::SmsConversationMenuPorts& p) {
  p.makeCall = [](const Json& participant) {
    auto* s = CallSession::current();
    // A missing session is reported by throwing, unlike pushRoute below, which does nothing
    // without a router; whoever calls makeCall must expect the exception.
    if (!s) throw std::runtime_error("no call session");
    s->callBloc().add(bloc::OnMakeCallEvent(participant));
  };
  p.navigateToKeypad = [] { bloc::nav::navigateToKeypad(); };
  p.popConversation = [] {
    auto* r = core::navigation::router();
    if (r && r->canPop() && r->location().startsWith(QStringLiteral("/messages/message-details"))) r->pop();
  };
  p.pushRoute = [](const QString& route, const Json& extra) {
    if (auto* r = core::navigation::router()) r->push(route, extra);
  };
  p.toast = [](const QString& text, const QString& button) { ::showToast(RootView::overlayContext(), text, button); };
  p.track = [](const QString& event, const QString& source) {
    segment_events::AnalyticsService::getInstance().track(event, source);
  };
  // Read when the item is chosen: the contacts feature may fill them after this.
  p.contactForm = [] { return dial::DialPorts::program().contactForm; };
  p.crmSheet = [] { return dial::DialPorts::program().crmSheet; };
  p.addToExisting = [] { return call_activity::CallsPagePorts::program().rows.addToExisting; };
  p.chooseSaveWay = chooseSaveWay;
  // Takes over content: when there is neither an overlay nor a context to show it on, the widget
  // is deleted here instead of being left without an owner.
  p.showSheet = [](QWidget* content, QWidget* context, const QString& title, double fraction) {
    QWidget* root = RootView::overlayContext();
    if (!root) root = context;
    if (!root) {
      delete content;
      return;
    }
    // The fraction is a share of the root's height, cut down to whole pixels: 0.5 of 801 gives
    // 400.
    AppPages::openBottomSheet(content, root, title, int(root->height() * fraction));
  };
}

void fillRecipientPorts(messages::SmsRecipient::Ports& p) {
  p.queryContacts = [](QString text) -> QCoro::Task<std::vector<legacy_models::QlContact>> {
    services::ContactService service;
    const std::vector<services::ContactModel> found = co_await service.fetchContacts(false, 0, text);
    std::vector<legacy_models::QlContact> out;
    for (const auto& m : found) {
      // The limit counts converted contacts, not the service's results: with five found and the
      // first unreadable, the second, third and fourth are returned.
      if (out.size() == 3) break;
      if (auto c = toQlContact(m.toEntity())) out.push_back(*c);
    }
    co_return out;
  };
  p.queryContact = [](QString id) -> QCoro::Task<std::optional<legacy_models::QlContact>> {
    legacy_graphql::ApiContacts api;
    // Awaiting here, instead of handing the inner task on, keeps the local api alive in the
    // coroutine frame until the query is done.
    co_return co_await api.queryContact(id);
  };
}

// Fills the transcription's ports: the user, the local time zone, the panel itself, and the ways
// from the panel into a conversation, which go through the thread controller.
void fillTranscriptionPorts(messages::SmsTranscriptionController::Ports& p) {
  p.user = []() -> std::optional<auth::User> {
    auto* users = bloc::UserBloc::instance();
    return users ? users->storedUser() : std::nullopt;
  };
  p.isRootMounted = [] {
    auto* r = core::navigation::router();
    // The overlay is required as well as a mounted router, because showPanel has nothing to open
    // on without it. The conversation port of the same name checks the router alone.
    return r && r->isMounted() && RootView::overlayContext();
  };
  p.localZoneName = [] {
    const QDateTime now = QDateTime::currentDateTime();
    // The name is asked for the present moment, since a zone's long name can differ between
    // standard and daylight time.
    return QTimeZone::systemTimeZone().displayName(now, QTimeZone::LongName);
  };
  // Seconds east of UTC right now, daylight time included: two hours ahead gives 7200, five hours
  // behind gives -18000.
  p.localOffsetSeconds = [] { return QDateTime::currentDateTime().offsetFromUtc(); };
  p.showPanel = [](messages::SmsTranscriptionController* c, messages::SmsTranscriptionView view) -> QCoro::Task<> {
    QWidget* root = RootView::overlayContext();
    if (!root) co_return;
    co_await messages::SmsTranscriptionPanel::show(c, std::move(view), root);
  };
  p.toast = [](const QString& text, const QString& button) { ::showToast(RootView::overlayContext(), text, button); };
  // The controller is looked up on each call and not kept, because a sign-out removes it and the
  // next user gets another.
  p.goBackIfOnThread = [] { messages::SmsThreadsController::to()->goBackIfOnThread(); };
  p.routeToSmsWithThread = [](const legacy_models::QlThread& t) { messages::SmsThreadsController::to()->routeToSmsWithThread(t); };
  // The number is taken by value, so the coroutine frame owns it for as long as the routing is
  // awaited.
  p.routeToSmsScreenWithNumber = [](QString n) -> QCoro::Task<> {
    co_await messages::SmsThreadsController::to()->routeToSmsScreenWithNumber(n);
  };
  p.routeToSmsScreenWithContact = [](legacy_models::QlContact c) -> QCoro::Task<> {
    co_await messages::SmsThreadsController::to()->routeToSmsScreenWithContact(c);
  };
  p.queryContact = [](QString id) -> QCoro::Task<std::optional<legacy_models::QlContact>> {
    legacy_graphql::ApiContacts api;
    co_return co_await api.queryContact(id);
  };
}

}  // namespace

// Fills the ports of the conversation controller. Each state query has a fallback for a missing
// holder, router or window: no user, no permission, zero unread, not mounted, not active.
void fillConversationPorts(messages::SmsMessagesController::Ports& p) {
  p.user = []() -> std::optional<auth::User> {
    auto* users = bloc::UserBloc::instance();
    return users ? users->storedUser() : std::nullopt;
  };
  p.allowNewEntityForUnknownNumber = [] {
    auto* users = bloc::UserBloc::instance();
    const auto company = users ? users->company() : std::nullopt;
    // A gap anywhere in the chain of user holder, company, settings and flag reads as false, so
    // new entities need an explicit true.
    return company && company->settings && company->settings->allowNewEntityForUnknownNumber.value_or(false);
  };
  p.appUnreadCount = [] {
    bloc::AppBloc* app = bloc::nav::appBloc();
    return app ? app->state().common.messageUnreadCount : 0;
  };
  p.sendAppUnreadCount = [](int count) {
    // The count goes out as an event and is not written into the state here; without an AppBloc it
    // is dropped.
    if (bloc::AppBloc* app = bloc::nav::appBloc()) app->add(bloc::AppEventMessageUnreadCount{count});
  };
  p.isRootMounted = [] {
    auto* r = core::navigation::router();
    return r && r->isMounted();
  };
  p.isWindowActive = [] {
    QWidget* context = RootView::overlayContext();
    QWidget* w = context ? context->window() : nullptr;
    // Active means shown and not minimised. Keyboard focus is not looked at, so a window behind
    // another one still counts.
    return w && w->isVisible() && !w->isMinimized();
  };
  p.confirm = [](QString text, QString yes, QString no) -> QCoro::Task<bool> {
    QWidget* context = RootView::overlayContext();
    if (!context) co_return false;
    WarningDialogOptions options;
    options.buttonOkLabel = yes;
    options.buttonCancelLabel = no;
    const std::optional<bool> answer = co_await showWarningDialog(context, text, options);
    // A dialog that ends without an answer counts as a no, just as a missing overlay does above.
    co_return answer.value_or(false);
  };
  p.track = [](const QString& event) { segment_events::AnalyticsService::getInstance().track(event); };
  p.screen = [](const QString& name) { segment_events::AnalyticsService::getInstance().screen(name); };
}

// Call this once the AppBloc can be reached through bloc::nav: without it the controller is still
// registered, but nothing ties its removal to the sign-out.
void registerSmsThreadsController() {
  auto& registry = controller_features::ControllerRegistry::instance();
  QPointer<messages::SmsThreadsController> c = registry.put(std::make_unique<messages::SmsThreadsController>());
  bloc::AppBloc* app = bloc::nav::appBloc();
  if (!c || !app) return;
  // The conversations are the signed-in user's: they go with the sign-out, so the next
  // user's shell starts with a controller of its own, not the last user's list.
  QObject::connect(&app->stream(), &bloc::AppEventStream::event, c, [c](const bloc::AppEventEnvelope& e) {
    if (!e.as<bloc::AppLoggedOutCompleteEvent>()) return;
    // Queued, so that the controller is not removed while the event it is connected to is still
    // being delivered.
    QMetaObject::invokeMethod(
        qApp,
        [c] {
          // The controller may have gone before the queued call runs; the QPointer is then null
          // and the registry is left as it is.
          if (!c) return;
          auto& registry = controller_features::ControllerRegistry::instance();
          registry.remove<messages::SmsMessagesController>();
          registry.remove<messages::SmsThreadsController>(c.data());
        },
        Qt::QueuedConnection);
  });
}

// Sets up the sink and the ports before registering the pages, so a page is not built over empty
// ports. The sink is a function static because its address stays in use after this returns.
void installSms() {
  static ProgramSmsSink sink;
  controller_features::setSmsUiSink(&sink);
  messages::SmsThreadsController::programPorts().track = [](const QString& event) {
    segment_events::AnalyticsService::getInstance().track(event);
  };
  fillConversationPorts(messages::SmsMessagesController::programPorts());
  fillMenuPorts(messages::SmsConversationMenuPorts::program());
  fillRecipientPorts(messages::SmsRecipient::Ports::program());
  fillTranscriptionPorts(messages::SmsTranscriptionController::Ports::program());
  // A route that already has a page keeps it, so a repeated call does not register a second one.
  if (!AppRouter::hasPage(QStringLiteral("/messages")))
    AppRouter::registerPage(QStringLiteral("/messages"), [](const PageInput&) -> QWidget* { return new messages::ThreadsPage(); });
  if (!AppRouter::hasPage(QStringLiteral("/messages/message-details")))
    AppRouter::registerPage(QStringLiteral("/messages/message-details"), [](const PageInput&) -> QWidget* {
      // The feed is read each time the page is built, so one put into the dial ports after
      // installSms is still picked up. It is set before the screen is constructed.
      messages::SmsMessages::setLiveFeed(dial::DialPorts::program().liveFeed);
      // The controller the opening registered, so the screen renders that opening.
      return new messages::SmsMessages(messages::SmsMessagesController::to());
    });
}

// Returns without waiting for the conversation to open; the routing runs on as a spawned
// coroutine.
void openSmsWithNumber(const QString& number) {
  core::spawn(messages::SmsThreadsController::to()->routeToSmsScreenWithNumber(number), "openSmsWithNumber");
}

void openSmsWithContact(const entities::Contact& contact) {
  const std::optional<legacy_models::QlContact> c = toQlContact(contact);
  // An unreadable contact opens nothing; toQlContact has logged the reason by then.
  if (!c) return;
  core::spawn(messages::SmsThreadsController::to()->routeToSmsScreenWithContact(*c), "openSmsWithContact");
}

// Absent fields travel as empty strings. All five arguments have the same type, so the compiler
// would not notice two of them swapped; the order is URL, first name, id, last name, number.
void routeSmsDeepLink(const bloc::AppRouteDeepLinkSmsEvent& link) {
  core::spawn(messages::SmsThreadsController::to()->routeToSmsScreenFromDeeplinkContact(
                  orEmpty(link.contactDeepLinkUrl), orEmpty(link.contactFirstName), orEmpty(link.contactId),
                  orEmpty(link.contactLastName), orEmpty(link.number)),
              "routeSmsDeepLink");
}

namespace {

// A channel's transcription panel. Each link owns its controller for as long as its
// panel is open, so a second link never takes the first one's away.
QCoro::Task<> openTranscription(bloc::AppRouteDeepLinkConversationEvent link) {
  auto* users = bloc::UserBloc::instance();
  const auto settings = users ? users->userSettings() : std::nullopt;
  // Only a setting that is present and false stops the link. With no user, no settings or an unset
  // flag it goes on.
  if (settings && settings->sms && !*settings->sms) {
    app_logger::Log::d(QStringLiteral("SmsTranscription: conversations link ignored, SMS is off for the user"));
    co_return;
  }
  auto controller = std::make_unique<messages::SmsTranscriptionController>();
  // The dereference relies on openConversationLink, which comes here only when the link has a
  // channelId.
  co_await controller->openSMSActivityPanel(*link.channelId, link.endDateInMs, link.startDateInMs);
}

// A link without a channel opens only what the service knows of its number: the
// conversation the service finds must be the link's; otherwise it opens as for a number.
QCoro::Task<> openLinkedConversation(bloc::AppRouteDeepLinkConversationEvent link) {
  const QString number = orEmpty(link.messageFrom);
  const QString id = orEmpty(link.conversationId);
  if (number.isEmpty()) {
    app_logger::Log::d(QStringLiteral("SmsThreadsController: conversations link without a number ignored"));
    co_return;
  }
  legacy_graphql::ApiMessages api;
  const std::optional<legacy_models::QlThread> known = co_await api.findThreadDetailsByNumber(number);
  // Looked up after the await and not before, since a sign-out during the search may have removed
  // the controller that was there at the start.
  auto* c = messages::SmsThreadsController::to();
  // The ids must be equal: a link for "a1" whose number leads the service to "b2" opens by number,
  // as does a link without an id.
  if (!known || id.isEmpty() || known->id != id) {
    app_logger::Log::d(QStringLiteral("SmsThreadsController: conversations link not matched by the service, opened by number"));
    co_await c->routeToSmsScreenWithNumber(number);
    co_return;
  }
  c->goBackIfOnThread();
  legacy_models::QlThread thread = *known;
  // The copy keeps what the service found but takes its message and pagination ids from the link;
  // an id absent there becomes an empty string.
  thread.messageId = orEmpty(link.messageId);
  thread.paginationId = orEmpty(link.paginationId);
  c->routeToSmsWithThread(thread);
}

}  // namespace

// Chooses by channelId: with one the transcription panel opens, without one a conversation. Both
// coroutines take the link by value, so they can run on after the caller's event is gone.
void openConversationLink(const bloc::AppRouteDeepLinkConversationEvent& link) {
  if (link.channelId) {
    core::spawn(openTranscription(link), "openTranscription");
    return;
  }
  // Tracked before the lookup, so a link that is then ignored for want of a number is counted too;
  // channel links are not tracked here.
  segment_events::AnalyticsService::getInstance().track(QStringLiteral("Send Message"), QStringLiteral("click2sms"));
  core::spawn(openLinkedConversation(link), "openLinkedConversation");
}

}  // namespace app
