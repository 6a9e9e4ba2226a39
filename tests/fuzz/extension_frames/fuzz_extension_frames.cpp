// What a browser extension (or any local program past the upgrade check) may send
// the bridge: the upgrade request's head, judged by the Host and Origin check, and
// text frames, read by the manager and then by the state holder into dial, login and
// open-contact requests. Nothing may crash, overflow or convert out of range; the
// check gives a reason exactly when it refuses; a frame is published at most once.

#include "bloc/browser_extension_bloc.h"
#include "platform/browser_extension/browser_extension_manager.h"
#include "platform/url_launcher/url_launcher.h"

#include "loggers/log_output.h"
#include "loggers/my_log_printer.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Refuses every link: the fuzzer must never start a browser.
class NoOpener final : public launcher::UrlOpener {
 public:
  QCoro::Task<bool> canOpen(const QUrl&) override { co_return false; }
  QCoro::Task<bool> open(const QUrl&) override { co_return false; }
};

struct World {
  browser_extension::BrowserExtensionManager manager;
  bloc::BrowserExtensionBloc bloc{&manager, std::make_shared<launcher::UrlLauncher>(std::make_shared<NoOpener>())};
  int published = 0;
  World() {
    manager.setAllowedOrigins({QStringLiteral("chrome-extension://kestreliotestextension")});
    QObject::connect(&manager, &browser_extension::BrowserExtensionManager::extensionMessages,
                     [this](const QJsonObject&) { ++published; });
  }
};

World* world = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QCoreApplication app(*argc, *argv);
  // Every refused frame is logged: the lines go nowhere, neither to the console
  // nor to a log file (a printer without a folder keeps a bounded few).
  loggers::setConsoleSink([](const QString&) {});
  static loggers::MyLogPrinter::ScopedInstances printers([] { return QString(); });
  world = new World;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  if (data[0] % 4 == 0) {
    QString why;
    const bool passed = browser_extension::BrowserExtensionManager::checkUpgrade(
        bytes, 8002, {QStringLiteral("chrome-extension://kestreliotestextension")}, &why);
    if (passed == !why.isEmpty()) std::abort();
    return 0;
  }
  const int before = world->published;
  world->manager.handleText(QString::fromUtf8(bytes));
  QCoreApplication::processEvents();
  if (world->published > before + 1) std::abort();
  return 0;
}
