/*
 * Joins links, network state and the browser extension to AppBloc. At startup claimInstance yields
 * either a handover to the running instance or a link source. A link goes from a source through
 * DeeplinkManager and the feeds to AppBloc, which passes it to the DeepLinkHandler, and this acts
 * through the functions of programDeepLinkPorts. The holder slots are made on first use, so
 * wireAppBloc itself only stores how to build them.
 */
#include "app/desk_phone_wiring.h"
#include "app/user_wiring.h"
#include "app/platform_wiring.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "app/call_wiring.h"
#include "app/home_wiring.h"
#include "app/later_feature.h"
#include "app/root_view.h"
#include "app/services_wiring.h"
#include "app/sms_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/browser_extension_bloc.h"
#include "platform/url_launcher/url_launcher.h"
#include "bloc/deeplink_handler.h"
#include "bloc/nav_manager.h"
#include "bloc/user_bloc.h"
#include "core/navigation/navigator.h"
#include "sip/ua.h"
#include "components/app_message.h"
#include "loggers/app_logger.h"
#include "platform/sleep/desktop_app_lifecycle_tracker.h"
#include "platform/url_scheme/desktop_entry.h"

namespace app {

using app_logger::Log;

void ConnectionManagerPort::setReceiver(bloc::AppBloc* bloc) {
  // The reporter holds the bloc weakly, because the manager may outlive it: reports that arrive
  // after the bloc is gone, or with a null receiver, do nothing.
  manager_.setReporter([bloc = QPointer<bloc::AppBloc>(bloc)](bool online) {
    if (!bloc) return;
    if (online) {
      bloc->add(bloc::AppOnlineModeEvent{});
    } else {
      bloc->add(bloc::AppOfflineModeEvent{});
    }
  });
}

InstanceStart claimInstance(const QStringList& arguments) {
  InstanceStart start;
  const auto link = url_scheme::linkFromArguments(arguments);
  // Forwarding is tried before listening, so a start that finds a running instance does not listen
  // itself. Started without a link, it sends show and returns with handedOver set and links null.
  if (url_scheme::SingleInstanceLinkSource::forwardToRunning(link.value_or(QStringLiteral("show")))) {
    Log::d(QStringLiteral("Main: handed over to the running instance"));
    start.handedOver = true;
    return start;
  }
  start.links = std::make_unique<url_scheme::SingleInstanceLinkSource>(link);
  // A failure to listen does not stop the start: the source was still given this start's own link,
  // only later starts cannot reach it.
  if (!start.links->listen())
    Log::e(QStringLiteral("Main: links from later starts are not received: ") + start.links->error());
  return start;
}

namespace {
QPointer<bloc::DeepLinkHandler>& deepLinkHandler() {
  static QPointer<bloc::DeepLinkHandler> h;
  return h;
}

QString orEmpty(const std::optional<QString>& s) { return s.value_or(QString()); }
}  // namespace

bloc::DeepLinkHandler* programDeepLinkHandler() { return deepLinkHandler().data(); }

// Absent fields become empty strings, so a link that has only a number gives an event with that
// number and empty text elsewhere; the receiver cannot tell absent from empty.
bloc::C2CDeskPhoneCallEvent c2cEventOf(const bloc::AppRouteDeepLinkDialEvent& link) {
  bloc::C2CDeskPhoneCallEvent e;
  e.number = orEmpty(link.number);
  e.contactId = orEmpty(link.contactId);
  e.contactFullName = orEmpty(link.contactFullName);
  e.contactFirstName = orEmpty(link.contactFirstName);
  e.contactLastName = orEmpty(link.contactLastName);
  e.bullhornContactId = orEmpty(link.bullhornContactId);
  e.vincereContactId = orEmpty(link.vincereContactId);
  e.salesForceContactId = orEmpty(link.salesForceContactId);
  e.contactDeepLinkUrl = orEmpty(link.contactDeepLinkUrl);
  e.extensionC2cMode = orEmpty(link.extensionC2cMode);
  e.crmContactId = orEmpty(link.crmContactId);
  return e;
}

bloc::DeepLinkPorts programDeepLinkPorts() {
  bloc::DeepLinkPorts p;
  p.confirmDial = confirmDialLink;
  p.registered = [] {
    auto* session = CallSession::current();
    const auto* ua = session ? session->callManager().ua() : nullptr;
    return ua && ua->isRegistered();
  };
  p.rootMounted = [] {
    auto* r = core::navigation::router();
    return r && r->isMounted();
  };
  p.callBlocC2C = [](const bloc::AppRouteDeepLinkDialEvent& link) {
    if (auto* session = CallSession::current()) session->callBloc().add(c2cEventOf(link));
  };
  p.deskPhoneC2C = deskPhoneC2C;
  // An empty answer means there is no user or no settings yet, which differs from a user without
  // the right.
  p.smsRight = []() -> std::optional<bool> {
    auto* user = bloc::UserBloc::instance();
    const auto settings = user ? user->userSettings() : std::nullopt;
    if (!settings) return std::nullopt;
    return settings->sms;
  };
  p.showToast = [](const QString& message, const QString& button) {
    showToast(RootView::overlayContext(), message, button);
  };
  p.routeToSms = [](const bloc::AppRouteDeepLinkSmsEvent& link) { routeSmsDeepLink(link); };
  p.openConversation = [](const bloc::AppRouteDeepLinkConversationEvent& link) { openConversationLink(link); };
  p.navigateToCallDetails = [](const Json& extra) { bloc::nav::navigateToCallDetails(extra); };
  return p;
}

void wireAppBloc(url_scheme::LinkSource* links, std::function<void()> showWindow) {
  HolderSlots::fill(Holder::BrowserExtensionBloc, [](HolderSlots&) -> QObject* {
    auto* manager = new browser_extension::BrowserExtensionManager;
    manager->setVersionSource([] {
      const bloc::PackageInfo p = bloc::StandInPackageInfo().read();
      return browser_extension::AppVersionInfo{p.version, p.buildNumber, p.appName, p.packageName};
    });
    auto* bridge = new bloc::BrowserExtensionBloc(manager, std::make_shared<launcher::UrlLauncher>());
    // The parent can be set only now, as the bridge needs the manager in its constructor. It makes
    // the bridge own the manager and lets connectionFlags find it as a child.
    manager->setParent(bridge);
    return bridge;
  });
  // This may run long after wireAppBloc has returned: showWindow is held by value, but links is a
  // plain pointer whose object the caller must keep alive.
  HolderSlots::fill(Holder::AppBloc, [links, showWindow](HolderSlots& slots) -> QObject* {
    auto& connection = connectivity::ConnectionManager::instance();
    connection.setSleepSource(&desktop_sleep::DesktopAppLifecycleTracker::instance());
    auto* feeds = new bloc::AppFeeds;
    auto* port = new ConnectionManagerPort(connection);
    QPointer<bloc::DeepLinkHandler> handler = new bloc::DeepLinkHandler(programDeepLinkPorts());
    deepLinkHandler() = handler;
    bloc::AppBlocPorts ports;
    fillServicePorts(ports);
    fillUserPorts(ports);
    fillCallPorts(ports);
    fillHomePorts(ports);
    ports.onDeepLink = [handler](bloc::AppBloc&, const bloc::DeepLinkEvent& e) {
      if (handler) handler->handle(e);
    };
    auto* appBloc = new bloc::AppBloc(std::move(ports), slots.bottomNav(), feeds, port);
    feeds->setParent(appBloc);
    // The deep-link handler lives as long as the holder that hands it the links.
    handler->setParent(appBloc);
    // Qt emits destroyed from the QObject destructor, after AppBloc's own destructor body, so the
    // port is still there while that body runs.
    QObject::connect(appBloc, &QObject::destroyed, [port] { delete port; });
    // The deep links start with AppBloc and live as long as it does.
    auto* deeplinks = new bloc::DeeplinkManager(appBloc);
    // The window callback and the connection are set before initDeepLinks, so that a link
    // delivered during that call is not lost.
    deeplinks->setShowWindow(showWindow);
    QObject::connect(deeplinks, &bloc::DeeplinkManager::deepLinkEvents, feeds, &bloc::AppFeeds::deepLink);
    deeplinks->initDeepLinks(links);
    return appBloc;
  });
}

void registerUrlSchemeInBackground() {
  const QString exe = QCoreApplication::applicationFilePath();
  // The task holds the path by value because this function returns without waiting for it; the
  // result goes back to the UI thread as a copy too.
  QThreadPool::globalInstance()->start([exe] {
    const auto r = url_scheme::registerUrlScheme(exe);
    // Logged from the UI loop: once shutdown has begun, nothing follows its last line.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [r, exe] {
          if (r.ok) {
            Log::d(QStringLiteral("Main: kestrelio: links registered for ") + exe);
          } else {
            Log::e(QStringLiteral("Main: kestrelio: links not registered: ") + r.error);
          }
        },
        Qt::QueuedConnection);
  });
}

}  // namespace app
