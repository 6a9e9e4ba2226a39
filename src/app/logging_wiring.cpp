#include "app/logging_wiring.h"

#include "app/app_router.h"
#include "app/root_view.h"
#include "bloc/nav_manager.h"
#include "components/app_message.h"
#include "features/logging/data/services/log_export_service.h"
#include "features/logging/presentation/pages/logging_settings_page.h"
#include "platform/browser_extension/browser_extension_manager.h"
#include "platform/connectivity/connection_manager.h"
#include "sip/call_manager.h"
#include "sip/ua.h"
#include "app/second_window.h"
#include "app/window_channel.h"

#include <atomic>
#include <stdexcept>

namespace app {

logging::LoggingPorts programLoggingPorts() {
  logging::LoggingPorts ports = logging::LoggingPorts::preferencesOnly();
  ports.openWindow = [](const Json& description) {
    static std::atomic<qint64> nextWindowId{1};
    Json d = description;
    // Only the program's own windows learn where its channel is.
    if (WindowChannelServer* channel = WindowChannelServer::program()) d["channel"] = channel->name().toStdString();
    return openSecondWindow(nextWindowId++, d) != 0;
  };
  ports.installMethodHandler = [](logging::WindowMethodHandler handler) {
    WindowChannelServer* channel = WindowChannelServer::program();
    if (!channel) throw std::runtime_error("the window channel could not listen");
    channel->setHandler(std::move(handler));
  };
  return ports;
}

logging::ConnectionFlags connectionFlags() {
  logging::ConnectionFlags f;
  sip::UA* ua = sip::CallManager::instance().ua();
  f.callManager = ua && ua->isRegistered();
  f.subscriptionManager = connectivity::ConnectionManager::instance().isConnected();
  if (auto* root = qobject_cast<RootView*>(RootView::overlayContext())) {
    if (root->holders().created(Holder::BrowserExtensionBloc)) {
      QObject* bridge = root->holders().get(Holder::BrowserExtensionBloc);
      auto* manager = bridge->findChild<browser_extension::BrowserExtensionManager*>();
      f.browserExtension = manager && manager->connectionCount() > 0;
    }
  }
  return f;
}

logging::LoggingPageSources programLoggingPageSources() {
  logging::LoggingPageSources s;
  s.connectionFlags = connectionFlags;
  s.downloadSevenDays = [] {
    static logging::LogExportService exporter;
    return exporter.downloadSevenDaysLogs();
  };
  s.showMessage = [](const QString& message) { ::showToast(RootView::overlayContext(), message); };
  s.back = [] {
    if (auto* root = qobject_cast<RootView*>(RootView::overlayContext())) {
      if (root->router() && root->router()->canPop()) root->router()->pop();
    }
  };
  return s;
}

void wireLogging() {
  AppRouter::registerPage(QStringLiteral("/settings/developer-options"), [](const PageInput&) -> QWidget* {
    logging::LoggingBloc* bloc = nullptr;
    if (auto* root = qobject_cast<RootView*>(RootView::overlayContext()))
      bloc = qobject_cast<logging::LoggingBloc*>(root->holders().get(Holder::LoggingBloc));
    return new logging::LoggingSettingsPage(bloc, programLoggingPageSources());
  });
  HolderSlots::fill(Holder::LoggingBloc, [](HolderSlots&) -> QObject* {
    auto* bloc = new logging::LoggingBloc(programLoggingPorts());
    bloc->setObjectName(QStringLiteral("loggingBloc"));
    return bloc;
  });
}

}  // namespace app
