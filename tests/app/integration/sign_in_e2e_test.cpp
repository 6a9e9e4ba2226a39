// Sign-in and sign-out end to end, headless: the real root view and router, the
// web view engine (offscreen, in its own child process), the OpenID provider on
// 127.0.0.1 and gnome-keyring in a private D-Bus session. The test types into the
// provider's login form inside the web view; exchanges and end-session calls are
// counted at the provider, and the engine's processes are looked for after each page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "app/root_view.h"
#include "app/sign_in_wiring.h"
#include "bloc/app_bloc.h"
#include "core/json.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/logout_screen.h"
#include "loggers/log_output.h"
#include "managers/token_manager.h"
#include "oidc_peer.h"
#include "process_tree.h"
#include "platform/secure_storage/secure_storage.h"
#include "platform/web_view/web_view_factory.h"
#include "secret_service_peer.h"
#include "services/auth_settings.h"
#include "temp_home.h"

using managers::TokenManager;

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

bool engineMapped() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  return maps.readAll().contains("libQt6WebEngineCore");
}

// The desktop's address-book libraries come with the contact import only.
bool addressBookMapped() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libebook-1.2");
}

// The processes below this one that hold the browser engine (the web view's program and
// the engine's helpers), by their executable's name.
QStringList engineProcesses() {
  QStringList out;
  for (qint64 pid : kqtest::processTree(QCoreApplication::applicationPid())) {
    const QString exe = kqtest::executableName(pid);
    if (exe == QStringLiteral("kq_web_view_host") || exe.startsWith(QStringLiteral("QtWebEngineProcess")))
      out << QStringLiteral("%1 %2").arg(pid).arg(exe);
  }
  return out;
}

// None of them left, waited for a while (the engine closes its helpers as it ends).
bool noEngineProcessLeft() {
  return waitFor([] { return engineProcesses().isEmpty(); }, 10000);
}

// The page's script result, waited for.
QString run(web_view::WebView* view, const QString& script) {
  QString out;
  bool done = false;
  view->runJavaScript(script, [&](const QString& r) {
    out = r;
    done = true;
  });
  waitFor([&] { return done; }, 10000);
  return out;
}

// The platform keychain, whose deletes can be made to fail.
class RefusableKeychain final : public secure_storage::SecureStorage {
 public:
  QCoro::Task<secure_storage::SecretRead> read(QString name) override { return inner.read(std::move(name)); }
  QCoro::Task<QString> write(QString name, QByteArray value) override {
    return inner.write(std::move(name), std::move(value));
  }
  QCoro::Task<QString> remove(QString name) override {
    if (refuseRemove) co_return QStringLiteral("the keychain refused the delete");
    const QString err = co_await inner.remove(name);
    co_return err;
  }
  bool refuseRemove = false;
  secure_storage::KeychainSecureStorage inner{TokenManager::kService};
};

class SignInEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new kqtest::TempHome();
    keyring_ = new kqtest::SecretServicePeer();
    provider_ = new kqtest::OidcPeer();
  }
  static void TearDownTestSuite() {
    delete provider_;
    delete keyring_;
    delete home_;
  }
  void SetUp() override {
    ASSERT_TRUE(keyring_->error().isEmpty()) << keyring_->error().toStdString();
    ASSERT_TRUE(provider_->error().isEmpty()) << provider_->error().toStdString();
    services::AuthSettings s;
    s.baseUrl = provider_->issuerByName();
    s.allowInsecureTransports = true;
    services::AuthSettings::set(s);
    TokenManager::setInstance(&manager);
  }
  void TearDown() override {
    window.reset();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    TokenManager::setInstance(nullptr);
    services::AuthSettings::reset();
  }

  // The main window as start-up builds it.
  void start() {
    app::installTokenPort();
    window = std::make_unique<QWidget>();
    auto* l = new QVBoxLayout(window.get());
    l->setContentsMargins(0, 0, 0, 0);
    root = new app::RootView(window.get());
    l->addWidget(root);
    app::wireTokenManager(root->holders().appBloc(), nullptr);
    QObject::connect(&root->holders().appBloc()->stream(), &bloc::AppEventStream::event,
                     [this](const bloc::AppEventEnvelope& e) {
                       if (e.as<bloc::AppLoggedInEvent>()) ++loggedInEvents;
                       if (e.as<bloc::AppLoggedOutCompleteEvent>()) ++logoutCompleteEvents;
                     });
    window->resize(400, 700);
    window->show();
  }
  QString location() const { return root->router()->location(); }
  auth::LoginScreen* loginPage() const { return qobject_cast<auth::LoginScreen*>(root->router()->topPage()); }

  // Waits for the provider's login form inside the sign-in page's web view.
  web_view::WebView* waitForForm() {
    web_view::WebView* view = nullptr;
    const bool shown = waitFor([&] {
      auto* page = loginPage();
      if (!page || !page->flow()->loginPage() || !page->flow()->webView()) return false;
      view = page->flow()->webView();
      return run(view, QStringLiteral("document.querySelector('input[name=login]') ? 'form' : ''")) ==
             QLatin1String("form");
    });
    return shown ? view : nullptr;
  }
  // Types the account into the provider's login form and submits it, then confirms
  // the provider's consent page if it shows one, until the page signs in.
  void signInThroughForm(web_view::WebView* view, const QString& account) {
    connect(view);
    const QString step = QStringLiteral(
        "(function() {"
        "  var login = document.querySelector('input[name=login]');"
        "  if (login) {"
        "    login.value = '%1';"
        "    document.querySelector('input[name=password]').value = 'secret';"
        "    document.querySelector('form').submit();"
        "    return 'login';"
        "  }"
        "  var consent = document.querySelector('input[name=prompt][value=consent]');"
        "  if (consent) { consent.form.submit(); return 'consent'; }"
        "  return '';"
        "})()").arg(account);
    QString last;
    QElapsedTimer t;
    t.start();
    const int before = loggedInEvents;
    while (loggedInEvents == before && t.elapsed() < 30000) {
      auto* page = loginPage();
      if (page && page->flow()->webView() == view && page->flow()->loginPage()) {
        const QString did = run(view, step);
        if (!did.isEmpty()) steps << did;
      }
      waitFor([&] { return loggedInEvents > before; }, 300);
    }
  }
  // The main window, signed in through the provider's form, the token in the keychain.
  void startSignedIn(const QString& account) {
    start();
    web_view::WebView* view = waitForForm();
    ASSERT_TRUE(view);
    loggedInEvents = 0;
    logoutCompleteEvents = 0;
    signInThroughForm(view, account);
    ASSERT_TRUE(waitFor([&] { return loggedInEvents == 1; })) << console.join(u'\n').toStdString();
    ASSERT_TRUE(storedEntry().is_object());
  }
  void connect(web_view::WebView* view) {
    QObject::connect(view, &web_view::WebView::urlChanged, [this](const QUrl& u) {
      const QString code = QUrlQuery(u).queryItemValue(QStringLiteral("code"));
      if (!code.isEmpty()) codes << code;
    });
  }
  Json storedEntry() {
    secure_storage::KeychainSecureStorage store(TokenManager::kService);
    const auto read = QCoro::waitFor(store.read(TokenManager::kEntry));
    if (read.status != secure_storage::SecretRead::Status::Found) return Json();
    return Json::parse(read.value.toStdString(), nullptr, false);
  }

  static kqtest::TempHome* home_;
  static kqtest::SecretServicePeer* keyring_;
  static kqtest::OidcPeer* provider_;
  QStringList console;
  loggers::ScopedConsoleSink sink{[this](const QString& l) { console << l; }};
  std::shared_ptr<RefusableKeychain> keychain = std::make_shared<RefusableKeychain>();
  TokenManager manager{managers::TokenManagerPorts{keychain, nullptr,
      []() -> QCoro::Task<bool> { co_return true; }, {}, {}}};
  std::unique_ptr<QWidget> window;
  app::RootView* root = nullptr;
  int loggedInEvents = 0;
  int logoutCompleteEvents = 0;
  QStringList codes;
  QStringList steps;  // what the test did in the provider's pages
};
kqtest::TempHome* SignInEndToEnd::home_ = nullptr;
kqtest::SecretServicePeer* SignInEndToEnd::keyring_ = nullptr;
kqtest::OidcPeer* SignInEndToEnd::provider_ = nullptr;

// First: nothing here has asked for a web view yet.
TEST_F(SignInEndToEnd, AStartWithAStoredTokenNeverLoadsTheWebEngine) {
  ASSERT_FALSE(engineMapped()) << "the test program must not link the engine";
  const models::Token t(QStringLiteral("acc"), QStringLiteral("ref"), QStringLiteral("idt"), 3600,
                        core::DateTime::now().add(std::chrono::hours(2)), QStringLiteral("prod"));
  QCoro::waitFor(manager.setToken(t));
  ASSERT_TRUE(storedEntry().is_object());
  start();
  ASSERT_TRUE(waitFor([&] { return loggedInEvents == 1; }, 10000));
  waitFor([] { return false; }, 500);
  EXPECT_EQ(location(), QStringLiteral("/splash"));
  EXPECT_TRUE(engineProcesses().isEmpty());
  EXPECT_FALSE(engineMapped());
  EXPECT_FALSE(addressBookMapped());
  QCoro::waitFor(manager.clearToken());
}

TEST_F(SignInEndToEnd, SignInInTheWebViewThenSignOutAtTheProvider) {
  ASSERT_FALSE(storedEntry().is_object());
  start();
  // No token: "/login" (through "/logout", which has nothing to end at the provider).
  web_view::WebView* view = waitForForm();
  ASSERT_TRUE(view) << location().toStdString() << "\n" << console.join(u'\n').toStdString();
  // The engine runs beside this process, never inside it.
  EXPECT_FALSE(engineProcesses().isEmpty());
  EXPECT_FALSE(engineMapped());
  EXPECT_EQ(location(), QStringLiteral("/login"));
  EXPECT_EQ(provider_->endSessionCalls(), 0);
  const int exchangesBefore = provider_->tokenCalls(QStringLiteral("authorization_code"));
  loggedInEvents = 0;
  logoutCompleteEvents = 0;

  signInThroughForm(view, QStringLiteral("agent1"));
  ASSERT_TRUE(waitFor([&] { return loggedInEvents >= 1; })) << steps.join(u',').toStdString() << "\n"
                                                            << console.join(u'\n').toStdString();
  EXPECT_EQ(steps.value(0), QStringLiteral("login")) << "the form was filled in the web view";
  waitFor([] { return false; }, 500);
  EXPECT_EQ(loggedInEvents, 1);
  EXPECT_EQ(provider_->tokenCalls(QStringLiteral("authorization_code")), exchangesBefore + 1);
  // The keypad replaces the sign-in page once the phone is ready (no call manager here:
  // the test moves on as the application holder would); the engine goes with the page.
  EXPECT_FALSE(engineProcesses().isEmpty());
  root->router()->go(QStringLiteral("/dialpad"));
  EXPECT_TRUE(noEngineProcessLeft()) << engineProcesses().join(u',').toStdString();
  const Json entry = storedEntry();
  ASSERT_TRUE(entry.is_object());
  ASSERT_EQ(entry.size(), 6u) << entry.dump();
  for (const auto& [k, v] : entry.items()) EXPECT_TRUE(v.is_string()) << k;
  const QString access = QString::fromStdString(entry.value("access_token", ""));
  const QString refresh = QString::fromStdString(entry.value("refresh_token", ""));
  const QString idToken = QString::fromStdString(entry.value("id_token", ""));
  ASSERT_FALSE(access.isEmpty());
  ASSERT_FALSE(idToken.isEmpty());
  ASSERT_FALSE(codes.isEmpty());

  // Sign-out: one end-session request with the hint, one completion, entry gone,
  // and the next sign-in shows the provider's form again.
  root->holders().appBloc()->add(bloc::AppLogoutEvent{});
  ASSERT_TRUE(waitFor([&] { return logoutCompleteEvents >= 1; })) << console.join(u'\n').toStdString();
  ASSERT_TRUE(waitFor([&] { return provider_->endSessionCalls() >= 1; }, 10000));
  web_view::WebView* again = waitForForm();
  ASSERT_TRUE(again) << location().toStdString();
  EXPECT_EQ(location(), QStringLiteral("/login"));
  EXPECT_EQ(logoutCompleteEvents, 1);
  // One request from the client, with the hint; the provider's own confirmation page
  // (posted by its script) and success page may follow it in the hidden view.
  QStringList requests;
  for (const QString& l : provider_->lines())
    if (l.contains(QStringLiteral("\"event\":\"endsession\"")) && l.contains(QStringLiteral("\"method\":\"GET\"")) &&
        l.contains(QStringLiteral("\"hint\":\"present\"")))
      requests << l;
  EXPECT_EQ(requests.size(), 1) << provider_->lines().join(u'\n').toStdString();
  EXPECT_FALSE(storedEntry().is_object());
  EXPECT_EQ(loggedInEvents, 1);

  // Signed in again: once more no engine is left behind, nor in this process.
  signInThroughForm(again, QStringLiteral("agent1"));
  ASSERT_TRUE(waitFor([&] { return loggedInEvents >= 2; })) << console.join(u'\n').toStdString();
  root->router()->go(QStringLiteral("/dialpad"));
  EXPECT_TRUE(noEngineProcessLeft()) << engineProcesses().join(u',').toStdString();
  EXPECT_FALSE(engineMapped());

  // Nothing secret reached a log line.
  const QString log = console.join(u'\n');
  for (const QString& secret : QStringList{access, refresh, idToken} + codes) {
    if (secret.isEmpty()) continue;
    EXPECT_FALSE(log.contains(secret)) << secret.left(12).toStdString();
  }
}

TEST_F(SignInEndToEnd, AFailingKeychainDeleteStillReachesTheLoginPage) {
  ASSERT_NO_FATAL_FAILURE(startSignedIn(QStringLiteral("agent2")));
  // The keychain refuses the delete. (With gnome-keyring stopped or its collection
  // locked, the Secret Service client reports a delete as an absent entry, that is as
  // done, so the refusal is made here.)
  keychain->refuseRemove = true;
  console.clear();
  root->holders().appBloc()->add(bloc::AppLogoutEvent{});
  ASSERT_TRUE(waitFor([&] { return logoutCompleteEvents == 1; })) << console.join(u'\n').toStdString();
  EXPECT_TRUE(console.join(u'\n').contains(QStringLiteral("Logout cleanup error: "))) << console.join(u'\n').toStdString();
  ASSERT_TRUE(waitForForm()) << location().toStdString();
  EXPECT_EQ(location(), QStringLiteral("/login"));
}

// A new token whose save was put off while the desktop slept is still owed when the
// user signs out; waking and coming back to the foreground must not write it to the
// keyring, nor hold it.
TEST_F(SignInEndToEnd, ATokenSavePutOffWhileAsleepStaysOutOfTheKeyringAfterTheSignOut) {
  ASSERT_NO_FATAL_FAILURE(startSignedIn(QStringLiteral("agent3")));

  managers::ManualSleepSource sleep;
  manager.setSleepSource(&sleep);
  sleep.setSleeping(true);
  const models::Token later(QStringLiteral("access-later"), QStringLiteral("refresh-later"), manager.idToken(), 3600,
                            core::DateTime::now().add(std::chrono::hours(1)), QStringLiteral("prod"));
  QCoro::waitFor(manager.setToken(later));
  ASSERT_TRUE(manager.pendingToken().has_value()) << "the save is put off while asleep";

  root->holders().appBloc()->add(bloc::AppLogoutEvent{});
  ASSERT_TRUE(waitFor([&] { return logoutCompleteEvents == 1; })) << console.join(u'\n').toStdString();
  ASSERT_TRUE(waitForForm()) << location().toStdString();
  EXPECT_FALSE(storedEntry().is_object());

  sleep.setSleeping(false);
  core::spawn(manager.onResumed());
  waitFor([] { return false; }, 1500);  // the wake settles for 600 ms, then checks and reloads
  EXPECT_FALSE(storedEntry().is_object()) << storedEntry().dump();
  EXPECT_EQ(manager.accessToken(), QString());
  EXPECT_FALSE(manager.pendingToken().has_value());
  EXPECT_EQ(location(), QStringLiteral("/login"));
  manager.setSleepSource(nullptr);
}

}  // namespace
