#pragma once
// What the end-to-end tests on the local stack share: the demo account the stack
// seeds, screenshots taken from the X server, scripts run in the sign-in page, and the
// fixture that starts the stack and points the client at it.

#include "app/call_wiring.h"
#include "app/config_file.h"
#include "app/home_wiring.h"
#include "app/platform_wiring.h"
#include "app/root_view.h"
#include "app/services_wiring.h"
#include "app/sign_in_wiring.h"
#include "app/user_wiring.h"
#include "app_storage/app_storage.h"
#include "features/auth/presentation/login_screen.h"
#include "loggers/log_output.h"
#include "platform/window/qt_app_window.h"
#include "platform/web_view/web_view.h"
#include "secret_service_peer.h"
#include "temp_home.h"
#include "../stack_run.h"

#include "../../sip/event_wait.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QVBoxLayout>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace kqtest {

inline const QString kDemoLogin = QStringLiteral("demo");
inline const QString kDemoPassword = QStringLiteral("kestrelio-demo");

inline void screenshot(QWidget* window, const QString& name) {
  const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  // From the X server: what is on screen, the web view's own surface included.
  const QPixmap shot = window->screen()->grabWindow(window->winId());
  EXPECT_TRUE(shot.save(dir + u'/' + name + QStringLiteral(".png")));
}

inline QString runScript(web_view::WebView* view, const QString& script) {
  QString out;
  bool done = false;
  view->runJavaScript(script, [&](const QString& r) {
    out = r;
    done = true;
  });
  waitUntil([&] { return done; }, 10000);
  return out;
}

// Start-up as the program runs it, with the call side wired to `window`: the root view
// filling the window, returned.
inline app::RootView* startProgram(QWidget& window, platform::window::QtAppWindow& appWindow) {
  app::wireAppBloc(nullptr, [] {});
  app::installTokenPort();
  app::installServices(app::serviceSettingsFromEnvironment());
  app::wireUserSession();
  QCoro::waitFor(app::initializeCredentials());
  QCoro::waitFor(app_storage::AppStorage::instance().createDatabases());
  app::wireCalls(&window);
  appWindow.initialize();
  app::installSignedInShell(&appWindow);
  auto* l = new QVBoxLayout(&window);
  l->setContentsMargins(0, 0, 0, 0);
  auto* root = new app::RootView(&window);
  l->addWidget(root);
  app::wireTokenManager(root->holders().appBloc(), &appWindow);
  return root;
}

// The sign-in page's web view once it shows the provider's form; null when it does not
// within a minute.
inline web_view::WebView* signInForm(app::RootView* root) {
  web_view::WebView* view = nullptr;
  waitUntil(
      [&] {
        auto* page = qobject_cast<auth::LoginScreen*>(root->router()->topPage());
        if (!page || !page->flow()->loginPage() || !page->flow()->webView()) return false;
        view = page->flow()->webView();
        return runScript(view, QStringLiteral("document.querySelector('input[name=password]') ? 'form' : ''")) ==
               QLatin1String("form");
      },
      60000);
  return view;
}

// Types the account into the provider's form and sends it.
inline void submitSignIn(web_view::WebView* view, const QString& login, const QString& password) {
  runScript(view, QStringLiteral("document.querySelector('input[name=login]').value = '%1';"
                                 "document.querySelector('input[name=password]').value = '%2';"
                                 "document.querySelector('form').submit(); 'sent'")
                      .arg(login, password));
}

// A fresh home with its own keyring, the console kept, and the stack started through
// its script on a free block of ports; the client then reads the settings the stack
// wrote and trusts its CA, as the program does first.
class StackClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(keyring.error().isEmpty()) << keyring.error().toStdString();
    for (int attempt = 0; attempt < 6 && !stack; ++attempt) {
      auto run = std::make_unique<StackRun>(randomBase(23000));
      if (run->waitReady()) stack = std::move(run);
      else if (run->waitExit() && run->process().exitCode() != 3) FAIL() << run->err().toStdString();
    }
    ASSERT_TRUE(stack) << "no free block of ports for the stack";
    ASSERT_TRUE(app::applyConfigFile(stack->state() + QStringLiteral("/client.conf")).found);
    QString caError;
    ASSERT_GT(app::trustConfiguredCertificates(&caError), 0) << caError.toStdString();
  }
  // Enough of the console to follow a whole sign-in when a wait fails.
  std::string said() const { return console.join(u'\n').right(40000).toStdString(); }

  TempHome home;
  SecretServicePeer keyring;
  QStringList console;
  loggers::ScopedConsoleSink sink{[this](const QString& l) { console << l; }};
  std::unique_ptr<StackRun> stack;
};

}  // namespace kqtest
