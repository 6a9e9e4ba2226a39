#include "app/user_wiring.h"
#include "app/call_wiring.h"
#include "app/settings_wiring.h"
#include "app/voicemail_drop_wiring.h"
#include "app/voicemail_page_wiring.h"
#include "app/crm_settings_wiring.h"
#include "app/call_summary_wiring.h"
#include "app/entry.h"
#include "platform/preferences/preference_store.h"

#include "app/child_registry.h"
#include "app/composition_check.h"
#include "app/config_file.h"
#include "app/first_frame.h"
#include "app/logging_wiring.h"
#include "app/window_channel.h"
#include "app/platform_wiring.h"
#include "app/probe_actions.h"
#include "app/services_wiring.h"
#include "app/home_wiring.h"
#include "app/root_view.h"
#include "app/second_window.h"
#include "app/sign_in_wiring.h"
#include "app/shutdown.h"
#include "platform/connectivity/connection_manager.h"
#include "app/desk_phone_wiring.h"
#include "app/presence_wiring.h"
#include "app/stall_probe.h"
#include "app/usable_screen_mark.h"
#include "app_storage/app_storage.h"
#include "core/process/process_environment.h"
#include "platform/process_memory/process_memory.h"
#include "components/app_fonts.h"
#include "components/root_host.h"
#include "components/style.h"
#include "loggers/app_logger.h"
#include "loggers/my_log_printer.h"
#include "loggers/terminal.h"
#include "platform/web_view/web_view_factory.h"
#include "segment_events/segment_windows.h"
#include "platform/window/qt_app_window.h"
#include "resources/app_style.h"
#include "sip/app_log_wiring.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <clocale>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace app {

using app_logger::Log;

namespace {
// A window that is not painted within this time (minimised at start, a slow display)
// does not hold the start-up back any longer.
constexpr int kFirstFrameLimitMs = 500;

std::function<void()>& urlSchemeHook() {
  static std::function<void()> h;
  return h;
}

class ErrorPage : public QWidget {
 public:
  ErrorPage(const QString& error, std::function<void()> onClose) : onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("startupErrorPage"));
    setWindowTitle(QStringLiteral("Kestrelio"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::color(AppColors::white));
    setPalette(pal);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(AppShellStyle::pageMargin, AppShellStyle::pageMargin, AppShellStyle::pageMargin,
                          AppShellStyle::pageMargin);
    l->addStretch();
    auto* title = new QLabel(QStringLiteral("Kestrelio could not start"), this);
    QFont tf = font();
    tf.setPointSize(AppShellStyle::errorTitleSize);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    auto* text = new QLabel(error, this);
    text->setTextFormat(Qt::PlainText);
    text->setObjectName(QStringLiteral("startupError"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    QFont bf = font();
    bf.setPointSize(AppShellStyle::errorTextSize);
    text->setFont(bf);
    auto* hint = new QLabel(QStringLiteral("Close this window and start Kestrelio again. The log has the details."), this);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    l->addWidget(title);
    l->addSpacing(AppShellStyle::pageMargin);
    l->addWidget(text);
    l->addSpacing(AppShellStyle::pageMargin);
    l->addWidget(hint);
    l->addStretch();
  }

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->accept();
    if (auto f = std::exchange(onClose_, {})) f();
  }

 private:
  std::function<void()> onClose_;
};

QCoro::Task<> startMain(QWidget** windowOut, int* exitCode) {
  // The font files are parsed on a worker while the window and the files open; the
  // screens are built once they are in.
  AppFonts::startLoading();
  auto* window = new QWidget;
  window->setObjectName(QStringLiteral("mainWindow"));
  *windowOut = window;
  auto* appWindow = new platform::window::QtAppWindow(window, window);
  auto* l = new QVBoxLayout(window);
  l->setContentsMargins(0, 0, 0, 0);
  QWidget* firstFrame = makeFirstFramePage(window);
  l->addWidget(firstFrame);
  // The database files' opening, started with the window and awaited after its frame.
  auto databases = std::make_shared<std::unique_ptr<QCoro::Task<>>>();
  std::vector<EntryStep> steps = {
      {QStringLiteral("Preferences"),
       []() -> QCoro::Task<> {
         platform::preferences::PreferenceStore::instance().open();
         co_return;
       }},
      {QStringLiteral("Media player"), []() -> QCoro::Task<> { co_return; }},
      {QStringLiteral("Date formats"), []() -> QCoro::Task<> { co_return; }},
      {QStringLiteral("Holder observer"), []() -> QCoro::Task<> { co_return; }},
      {QStringLiteral("Credentials"), []() -> QCoro::Task<> { co_await initializeCredentials(); }},
      // The window is shown at once, in the splash's colour, while the database files
      // open on their workers: the files' opening and the window's first frame no
      // longer wait for each other. Nothing reads the files before the root view, which
      // is built after both; a failure of the files is reported by their own step.
      {QStringLiteral("Main window"),
       [appWindow, firstFrame, databases]() -> QCoro::Task<> {
         *databases = std::make_unique<QCoro::Task<>>(app_storage::AppStorage::instance().createDatabases());
         appWindow->initialize();
         co_await untilFirstFrame(firstFrame, std::chrono::milliseconds(kFirstFrameLimitMs));
       }},
      {QStringLiteral("Databases"),
       [databases]() -> QCoro::Task<> {
         if (qEnvironmentVariableIsSet("KQ_FAIL_STARTUP_STEP") &&
             qEnvironmentVariable("KQ_FAIL_STARTUP_STEP") == QStringLiteral("Databases"))
           throw std::runtime_error("database folder is not writable");
         if (!*databases) *databases = std::make_unique<QCoro::Task<>>(app_storage::AppStorage::instance().createDatabases());
         co_await std::move(**databases);
       }},
      {QStringLiteral("Fonts"),
       []() -> QCoro::Task<> {
         QFuture<void> fonts = AppFonts::startLoading();
         co_await fonts;
       }},
  };
  const auto fail = [window, windowOut, exitCode](const QString& failure) {
    // The window shown for the first frame goes for good: the error page is then the
    // only window, and a close meant for it cannot land on a hidden main window.
    window->hide();
    window->deleteLater();
    *windowOut = nullptr;
    auto* page = startupErrorPage(failure, [exitCode] {
      *exitCode = 1;
      QCoreApplication::exit(1);
    });
    page->resize(400, 700);
    page->show();
  };
  const QString failure = co_await runGuarded(std::move(steps));
  if (!failure.isEmpty()) {
    fail(failure);
    co_return;
  }
  // Step 11 runs on its own; start-up does not wait for it.
  if (auto& hook = urlSchemeHook()) {
    try {
      hook();
    } catch (...) {
    }
  }
  auto* root = composeProgram(window, appWindow);
  // A port the composition left empty is a feature no user would ever reach.
  if (const QString empty = enforceFilledPorts(*root); !empty.isEmpty()) {
    fail(QStringLiteral("Composition FAILED → ") + empty);
    co_return;
  }
  l->replaceWidget(firstFrame, root);
  delete firstFrame;
  ::RootHost::install(window);
  // Whenever the window is resumed it is brought to the front.
  QObject::connect(appWindow, &platform::window::AppWindow::resumed, appWindow,
                   [appWindow] { appWindow->restoreWindow(); });
  Log::d(QStringLiteral("Main: root view shown"));
}
}  // namespace

RootView* composeProgram(QWidget* window, platform::window::AppWindow* appWindow) {
  // Before any service can open a connection.
  trustLoadedCertificates();
  installTokenPort();
  installServices(serviceSettingsFromEnvironment());
  // Usage reports carry the main window's size in physical pixels.
  segment_events::SegmentWindows::getInstance().setScreenSizeSource([w = QPointer<QWidget>(window)] {
    return w ? QSizeF(w->size()) * w->devicePixelRatioF() : QSizeF();
  });
  wireUserSession();
  wireLogging();
  wireAudioSettings();
  wireSettingsHub();
  wireCallSettings();
  wireProfile();
  wireSupport();
  wireEmergencyAddresses();
  wireVoicemailDrops();
  wireVoicemailPages();
  wireCrmSettings();
  wireCallSummary();
  wireCalls(window, appWindow);
  installSignedInShell(appWindow);
  installPresence();
  wireDeskPhone();
  auto* root = new RootView(window);
  wireTokenManager(root->holders().appBloc(), appWindow);
  return root;
}

QCoro::Task<QString> runGuarded(std::vector<EntryStep> steps) {
  for (auto& step : steps) {
    QString error;
    try {
      auto t = step.run();
      co_await std::move(t);
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    } catch (...) {
      error = QStringLiteral("unknown error");
    }
    if (qEnvironmentVariable("KQ_FAIL_STARTUP_STEP") == step.name && error.isEmpty())
      error = QStringLiteral("failed on request");
    if (!error.isEmpty()) {
      const QString line = step.name + QStringLiteral(" FAILED → ") + error;
      Log::e(QStringLiteral("Startup: ") + line);
      co_return line;
    }
  }
  co_return QString();
}

QWidget* startupErrorPage(const QString& error, std::function<void()> onClose) {
  return new ErrorPage(error, std::move(onClose));
}

void setUrlSchemeRegistration(std::function<void()> hook) { urlSchemeHook() = std::move(hook); }

static bool stdoutIsTerminal() {
#ifdef Q_OS_WIN
  return _isatty(_fileno(stdout)) != 0;
#else
  return ::isatty(STDOUT_FILENO) != 0;
#endif
}

int run(int argc, char** argv) {
  // Before any thread allocates: a long session's freed memory stays in a few arenas
  // instead of one per thread (see process_memory.h).
  process_memory::limitArenas();
  // A terminal gets the notices and errors; the rest is in the log files.
  loggers::setTraceOnStdout(loggers::traceOnStdoutFromEnvironment(stdoutIsTerminal()));
  // What the sign-in page's web view program prints (its engine's GL probing and start
  // parameters) is a trace like the program's own: in the log files, not on a terminal.
  web_view::setDiagnosticsSink([](const QString& line) { app_logger::Log::d(line); });
  core::prepareProcessEnvironment();
  // No Qt::AA_ShareOpenGLContexts here: it makes a GL context as the application starts
  // (a software renderer of tens of MiB on most desktops), which only the web view of the
  // sign-in pages needs; its module makes the shared context when it is loaded.
  QApplication qapp(argc, argv);
  // The media player's library reads numbers the C way only; QApplication has just set
  // the user's locale, and the locale is the process's, so it is set once, here.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QStringLiteral("kestrelio"));
  QApplication::setApplicationVersion(QStringLiteral(KQ_VERSION));
  QApplication::setQuitOnLastWindowClosed(false);
  sip::useApplicationLogs();
  Log::d(QStringLiteral("main: kestrelio " KQ_VERSION));
  // Before anything reads a setting or opens a connection.
  loadSettings();
  SignalPipe signals([](int) { shutdownApp(); });
  addDisposer([] { connectivity::ConnectionManager::stopInstance(); });

  const QStringList args = QApplication::arguments().mid(1);
  int exitCode = 0;
  QWidget* window = nullptr;
  std::unique_ptr<url_scheme::SingleInstanceLinkSource> linkSource;
  if (!args.isEmpty() && args[0] == QStringLiteral("multi_window")) {
    trustLoadedCertificates();
    QString error;
    const auto parsed = parseSecondWindowArgs(args, &error);
    if (!parsed) {
      Log::e(QStringLiteral("Main: second window: ") + error);
      loggers::MyLogPrinter::shutdown();
      return 2;
    }
    registerLogViewerPages();
    window = kestrelioMaterialApp(*parsed);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    applyWindowFrame(window, *parsed);
    window->show();
    // A window of the program ends with it, as a window of its process would.
    if (!parsed->channel.isEmpty()) {
      auto* channel = new WindowChannelClient(&qapp);
      if (channel->connectTo(parsed->channel)) {
        QObject::connect(channel, &WindowChannelClient::ownerGone, &qapp, [] { QApplication::quit(); });
      } else {
        Log::e(QStringLiteral("Main: second window: the opener's channel did not answer"));
      }
    }
    QApplication::setQuitOnLastWindowClosed(true);
  } else {
    // A second start hands its link over to the running instance and leaves.
    InstanceStart instance = claimInstance(QApplication::arguments());
    if (instance.handedOver) {
      loggers::MyLogPrinter::shutdown();
      return 0;
    }
    linkSource = std::move(instance.links);
    prepareCallEngine();
    stall_probe::installFromEnvironment();
    registerProbeActions();
    wireAppBloc(linkSource.get(), [&window] {
      if (!window) return;
      window->show();
      window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
      window->raise();
      window->activateWindow();
    });
    if (!urlSchemeHook()) setUrlSchemeRegistration(registerUrlSchemeInBackground);
    // Only the main window ends the helpers left by an earlier run: a second window
    // must not end the running program's own helpers.
    ensureCleanStartup();
    markUsableScreen();
    (void)startMain(&window, &exitCode);
  }
  const int rc = qapp.exec();
  delete window;
  loggers::MyLogPrinter::shutdown();
  return rc != 0 ? rc : exitCode;
}

}  // namespace app
