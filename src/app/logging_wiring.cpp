/*
 * Supplies the developer tools with the functions they call: window opening, connection state, log
 * download, clipboard and messages. wireLogging registers the settings page and its holder, while
 * registerLogViewerPages registers the viewer pages by window type. The functions look up the root
 * view, the user agent and the window channel each time they run, so the tables can be built
 * before those exist.
 */
#include "app/logging_wiring.h"

#include "app/app_router.h"
#include "app/root_view.h"
#include "bloc/nav_manager.h"
#include "components/app_message.h"
#include "components/clipboard.h"
#include "features/logging/data/services/log_export_service.h"
#include "features/logging/presentation/pages/log_viewer_page.h"
#include "features/logging/presentation/pages/logging_settings_page.h"
#include <QStandardPaths>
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
  // The id counter is static, so tables from separate calls share it: the first window gets 1, the
  // next 2, and an attempt that fails still uses up its number. A result of 0 from
  // openSecondWindow is reported as false.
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
    // get() would make the holder on first use, so created() is checked first: reading the flags
    // must not start the browser extension side.
    if (root->holders().created(Holder::BrowserExtensionBloc)) {
      QObject* bridge = root->holders().get(Holder::BrowserExtensionBloc);
      // wireAppBloc makes the manager a child of this bridge, which is what lets findChild reach
      // it; without a manager or a connection the flag is false.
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

logging::LogViewerPorts programLogViewerPorts(std::shared_ptr<QPointer<logging::LogViewerPage>> page) {
  logging::LogViewerPorts ports;
  ports.setClipboard = ui::copyToClipboard;
  ports.downloadsFolder = [] { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); };
  ports.showMessage = [page](const QString& text, bool error, int ms) {
    if (page && *page) (*page)->showMessage(text, error, ms);
  };
  return ports;
}

void registerLogViewerPages() {
  for (const logging::ViewerKind kind : {logging::ViewerKind::Sip, logging::ViewerKind::App}) {
    registerSecondWindowPage(logging::ViewerTraits::of(kind).type, [kind](const SecondWindowArgs& args) -> QWidget* {
      // The ports must exist before the model and the model before the page, yet messages go to
      // the page. The shared slot starts empty and is filled last; a message sent before that, or
      // after the page is destroyed, is dropped by the check in programLogViewerPorts.
      auto page = std::make_shared<QPointer<logging::LogViewerPage>>();
      auto* model = new logging::LogViewerModel(kind, args.initialContent, args.filePath, programLogViewerPorts(page));
      auto* view = new logging::LogViewerPage(model);
      *page = view;
      return view;
    });
  }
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
  // The holder comes on first use; the stored request logging holds from the start.
  logging::LoggingBloc::applyStoredSettings(programLoggingPorts());
}

}  // namespace app
