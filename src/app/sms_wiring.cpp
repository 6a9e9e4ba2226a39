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

QString orEmpty(const std::optional<QString>& s) { return s.value_or(QString()); }

}  // namespace

void fillConversationPorts(messages::SmsMessagesController::Ports& p) {
  p.user = []() -> std::optional<auth::User> {
    auto* users = bloc::UserBloc::instance();
    return users ? users->storedUser() : std::nullopt;
  };
  p.allowNewEntityForUnknownNumber = [] {
    auto* users = bloc::UserBloc::instance();
    const auto company = users ? users->company() : std::nullopt;
    return company && company->settings && company->settings->allowNewEntityForUnknownNumber.value_or(false);
  };
  p.appUnreadCount = [] {
    bloc::AppBloc* app = bloc::nav::appBloc();
    return app ? app->state().common.messageUnreadCount : 0;
  };
  p.sendAppUnreadCount = [](int count) {
    if (bloc::AppBloc* app = bloc::nav::appBloc()) app->add(bloc::AppEventMessageUnreadCount{count});
  };
  p.isRootMounted = [] {
    auto* r = core::navigation::router();
    return r && r->isMounted();
  };
  p.isWindowActive = [] {
    QWidget* context = RootView::overlayContext();
    QWidget* w = context ? context->window() : nullptr;
    return w && w->isVisible() && !w->isMinimized();
  };
  p.confirm = [](QString text, QString yes, QString no) -> QCoro::Task<bool> {
    QWidget* context = RootView::overlayContext();
    if (!context) co_return false;
    WarningDialogOptions options;
    options.buttonOkLabel = yes;
    options.buttonCancelLabel = no;
    const std::optional<bool> answer = co_await showWarningDialog(context, text, options);
    co_return answer.value_or(false);
  };
  p.track = [](const QString& event) { segment_events::AnalyticsService::getInstance().track(event); };
  p.screen = [](const QString& name) { segment_events::AnalyticsService::getInstance().screen(name); };
}

void registerSmsThreadsController() {
  auto& registry = controller_features::ControllerRegistry::instance();
  QPointer<messages::SmsThreadsController> c = registry.put(std::make_unique<messages::SmsThreadsController>());
  bloc::AppBloc* app = bloc::nav::appBloc();
  if (!c || !app) return;
  // The conversations are the signed-in user's: they go with the sign-out, so the next
  // user's shell starts with a controller of its own, not the last user's list.
  QObject::connect(&app->stream(), &bloc::AppEventStream::event, c, [c](const bloc::AppEventEnvelope& e) {
    if (!e.as<bloc::AppLoggedOutCompleteEvent>()) return;
    QMetaObject::invokeMethod(
        qApp,
        [c] {
          if (!c) return;
          auto& registry = controller_features::ControllerRegistry::instance();
          registry.remove<messages::SmsMessagesController>();
          registry.remove<messages::SmsThreadsController>(c.data());
        },
        Qt::QueuedConnection);
  });
}

void installSms() {
  static ProgramSmsSink sink;
  controller_features::setSmsUiSink(&sink);
  messages::SmsThreadsController::programPorts().track = [](const QString& event) {
    segment_events::AnalyticsService::getInstance().track(event);
  };
  fillConversationPorts(messages::SmsMessagesController::programPorts());
  if (!AppRouter::hasPage(QStringLiteral("/messages")))
    AppRouter::registerPage(QStringLiteral("/messages"), [](const PageInput&) -> QWidget* { return new messages::ThreadsPage(); });
  if (!AppRouter::hasPage(QStringLiteral("/messages/message-details")))
    AppRouter::registerPage(QStringLiteral("/messages/message-details"), [](const PageInput&) -> QWidget* {
      messages::SmsMessages::setLiveFeed(dial::DialPorts::program().liveFeed);
      // The controller the opening registered, so the screen renders that opening.
      return new messages::SmsMessages(messages::SmsMessagesController::to());
    });
}

void openSmsWithNumber(const QString& number) {
  core::spawn(messages::SmsThreadsController::to()->routeToSmsScreenWithNumber(number), "openSmsWithNumber");
}

void openSmsWithContact(const entities::Contact& contact) {
  legacy_models::QlContact c;
  try {
    const Json json = contact.toJson();
    c = legacy_models::QlContact{}.fromJSON(&json);
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("SmsThreadsController: unreadable contact: ") + QString::fromUtf8(e.what()));
    return;
  }
  core::spawn(messages::SmsThreadsController::to()->routeToSmsScreenWithContact(c), "openSmsWithContact");
}

void routeSmsDeepLink(const bloc::AppRouteDeepLinkSmsEvent& link) {
  core::spawn(messages::SmsThreadsController::to()->routeToSmsScreenFromDeeplinkContact(
                  orEmpty(link.contactDeepLinkUrl), orEmpty(link.contactFirstName), orEmpty(link.contactId),
                  orEmpty(link.contactLastName), orEmpty(link.number)),
              "routeSmsDeepLink");
}

void openConversationLink(const bloc::AppRouteDeepLinkConversationEvent& link) {
  if (link.channelId) {
    // The transcription panel of a channel comes with its own feature.
    laterFeatureUsed("SMS transcription panel (conversations deep link)");
    return;
  }
  segment_events::AnalyticsService::getInstance().track(QStringLiteral("Send Message"), QStringLiteral("click2sms"));
  auto* c = messages::SmsThreadsController::to();
  c->goBackIfOnThread();
  legacy_models::QlThread thread;
  thread.id = orEmpty(link.conversationId);
  thread.name = orEmpty(link.messageFrom);
  thread.messageId = orEmpty(link.messageId);
  thread.paginationId = orEmpty(link.paginationId);
  c->routeToSmsWithThread(thread);
}

}  // namespace app
