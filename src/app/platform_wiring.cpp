#include "app/user_wiring.h"
#include "app/platform_wiring.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "app/call_wiring.h"
#include "app/root_view.h"
#include "app/services_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/browser_extension_bloc.h"
#include "platform/url_launcher/url_launcher.h"
#include "bloc/deeplink_handler.h"
#include "bloc/nav_manager.h"
#include "components/app_message.h"
#include "loggers/app_logger.h"
#include "platform/sleep/desktop_app_lifecycle_tracker.h"
#include "platform/url_scheme/desktop_entry.h"

namespace app {

using app_logger::Log;

void ConnectionManagerPort::setReceiver(bloc::AppBloc* bloc) {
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
  if (url_scheme::SingleInstanceLinkSource::forwardToRunning(link.value_or(QStringLiteral("show")))) {
    Log::d(QStringLiteral("Main: handed over to the running instance"));
    start.handedOver = true;
    return start;
  }
  start.links = std::make_unique<url_scheme::SingleInstanceLinkSource>(link);
  if (!start.links->listen())
    Log::e(QStringLiteral("Main: links from later starts are not received: ") + start.links->error());
  return start;
}

void wireAppBloc(url_scheme::LinkSource* links, std::function<void()> showWindow) {
  HolderSlots::fill(Holder::BrowserExtensionBloc, [](HolderSlots&) -> QObject* {
    auto* manager = new browser_extension::BrowserExtensionManager;
    manager->setVersionSource([] {
      const bloc::PackageInfo p = bloc::StandInPackageInfo().read();
      return browser_extension::AppVersionInfo{p.version, p.buildNumber, p.appName, p.packageName};
    });
    auto* bridge = new bloc::BrowserExtensionBloc(manager, std::make_shared<launcher::UrlLauncher>());
    manager->setParent(bridge);
    return bridge;
  });
  HolderSlots::fill(Holder::AppBloc, [links, showWindow](HolderSlots& slots) -> QObject* {
    auto& connection = connectivity::ConnectionManager::instance();
    connection.setSleepSource(&desktop_sleep::DesktopAppLifecycleTracker::instance());
    auto* feeds = new bloc::AppFeeds;
    auto* port = new ConnectionManagerPort(connection);
    bloc::DeepLinkPorts linkPorts;
    linkPorts.navigateToCallDetails = [](const Json& extra) { bloc::nav::navigateToCallDetails(extra); };
    linkPorts.showToast = [](const QString& message, const QString& button) {
      showToast(RootView::overlayContext(), message, button);
    };
    auto handler = std::make_shared<bloc::DeepLinkHandler>(std::move(linkPorts));
    bloc::AppBlocPorts ports;
    fillServicePorts(ports);
    fillUserPorts(ports);
    fillCallPorts(ports);
    ports.onDeepLink = [handler](bloc::AppBloc&, const bloc::DeepLinkEvent& e) { handler->handle(e); };
    auto* appBloc = new bloc::AppBloc(std::move(ports), slots.bottomNav(), feeds, port);
    feeds->setParent(appBloc);
    QObject::connect(appBloc, &QObject::destroyed, [port] { delete port; });
    // The deep links start with AppBloc and live as long as it does.
    auto* deeplinks = new bloc::DeeplinkManager(appBloc);
    deeplinks->setShowWindow(showWindow);
    QObject::connect(deeplinks, &bloc::DeeplinkManager::deepLinkEvents, feeds, &bloc::AppFeeds::deepLink);
    deeplinks->initDeepLinks(links);
    return appBloc;
  });
}

void registerUrlSchemeInBackground() {
  const QString exe = QCoreApplication::applicationFilePath();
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
