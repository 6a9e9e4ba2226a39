#pragma once
// What the end-to-end tests on the local stack share: the demo account the stack
// seeds, screenshots taken from the X server, scripts run in the sign-in page, and the
// fixture that starts the stack and points the client at it.

#include "app/app_router.h"
#include "core/json.h"
#include "app/call_wiring.h"
#include "app/config_file.h"
#include "app/entry.h"
#include "app/platform_wiring.h"
#include "app/root_view.h"
#include "app/user_wiring.h"
#include "app_storage/app_storage.h"
#include "components/root_host.h"
#include "features/auth/presentation/login_screen.h"
#include "features/dial/presentation/widgets/call_button/call_button.h"
#include "loggers/log_output.h"
#include "platform/web_view/web_view.h"
#include "secret_service_peer.h"
#include "sip/app_log_wiring.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"
#include "sip/ua.h"
#include "temp_home.h"
#include "widgets/keypad_widget.h"
#include "../stack_run.h"

#include "../../sip/event_wait.h"

#include <QAbstractItemView>
#include <QDir>
#include <QRegularExpression>
#include <QNetworkReply>
#include <QNetworkAccessManager>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QString>
#include <QVBoxLayout>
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
  QPixmap shot = window->screen()->grabWindow(window->winId());
  // A call ringing in raises the window, which may leave the X server without a picture
  // of it for a moment: the widgets' own rendering then.
  if (shot.isNull()) shot = window->grab();
  EXPECT_TRUE(shot.save(dir + u'/' + name + QStringLiteral(".png"))) << name.toStdString();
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

// The sign-in page's web view once it shows the provider's form; none after `ms`.
inline web_view::WebView* providerForm(app::AppRouter* router, int ms = 60000) {
  web_view::WebView* view = nullptr;
  const bool shown = waitUntil(
      [&] {
        auto* page = qobject_cast<auth::LoginScreen*>(router->topPage());
        if (!page || !page->flow()->loginPage() || !page->flow()->webView()) return false;
        view = page->flow()->webView();
        return runScript(view, QStringLiteral("document.querySelector('input[name=password]') ? 'form' : ''")) ==
               QLatin1String("form");
      },
      ms);
  return shown ? view : nullptr;
}

// Types an account into the provider's form and sends it.
inline void submitSignIn(web_view::WebView* view, const QString& login, const QString& password) {
  runScript(view, QStringLiteral("document.querySelector('input[name=login]').value = '%1';"
                                 "document.querySelector('input[name=password]').value = '%2';"
                                 "document.querySelector('form').submit(); 'sent'")
                      .arg(login, password));
}

// Fills the provider's form with the README's demo account and sends it.
inline void submitDemoAccount(web_view::WebView* view) { submitSignIn(view, kDemoLogin, kDemoPassword); }

// Start-up as the program runs it, composed into `window`: the root view filling the
// window, returned.
inline app::RootView* startProgram(QWidget& window, platform::window::QtAppWindow& appWindow) {
  sip::useApplicationLogs();  // the SIP log file, as the program's entry starts it
  app::wireAppBloc(nullptr, [] {});
  QCoro::waitFor(app::initializeCredentials());
  QCoro::waitFor(app_storage::AppStorage::instance().createDatabases());
  appWindow.initialize();
  auto* l = new QVBoxLayout(&window);
  l->setContentsMargins(0, 0, 0, 0);
  app::RootView* root = app::composeProgram(&window, &appWindow);
  l->addWidget(root);
  ::RootHost::install(&window);  // as the program's entry does: sheets, menus and dialogs open over the window
  return root;
}

// The program's call side, with no ICE servers (no internet here).
inline sip::CallManager& callSide(app::CallSession& session) {
  session.callManager().iceServers = Json::array();
  return session.callManager();
}

// The desktop's file manager replaced, for this process, by a script in `bin` that writes
// down each path it is asked to open; answers the file it writes to (empty on failure).
inline QString recordFileManager(const QTemporaryDir& bin) {
  const QString record = bin.filePath(QStringLiteral("opened.txt"));
  QFile script(bin.filePath(QStringLiteral("xdg-open")));
  if (!script.open(QIODevice::WriteOnly)) return {};
  script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(record).toUtf8());
  script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
  qputenv("PATH", (bin.path() + u':' + qEnvironmentVariable("PATH")).toUtf8());
  return record;
}

// Whether the recorded file manager was asked to open `path`.
inline bool fileManagerOpened(const QString& record, const QString& path) {
  QFile f(record);
  return f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains(path);
}

// Presses each of `digits` on the keypad as a user clicks them.
inline ::testing::AssertionResult pressKeys(KeypadWidget* keypad, const QString& digits) {
  if (!keypad) return ::testing::AssertionFailure() << "no keypad";
  for (QChar c : digits) {
    QWidget* key = keypad->key(QString(c));
    if (!key) return ::testing::AssertionFailure() << "no key " << QString(c).toStdString();
    QTest::mousePress(key, Qt::LeftButton);
    QTest::qWait(80);
    QTest::mouseRelease(key, Qt::LeftButton);
    QTest::qWait(80);
  }
  return ::testing::AssertionSuccess();
}

// Dials what the keypad holds, as a user does: once the call button of `dialPad` is
// enabled, clicks it.
inline ::testing::AssertionResult pressCallButton(QWidget* dialPad) {
  auto* button = dialPad ? dialPad->findChild<dial::CallButton*>() : nullptr;
  if (!button) return ::testing::AssertionFailure() << "no call button";
  if (!waitUntil([&] { return button->bloc().state() == dial::CallButtonState::CallButtonEnabled; }, 10000))
    return ::testing::AssertionFailure() << "the call button stayed disabled";
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
  return ::testing::AssertionSuccess();
}

// The port of the stack's GraphQL simulator's control endpoint, from its log's first lines.
inline int graphqlControlPort(const QString& state) {
  QFile log(state + QStringLiteral("/logs/graphql.log"));
  if (!log.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : log.readAll().split('\n')) {
    const QList<QByteArray> parts = line.trimmed().split(' ');
    if (parts.size() == 4 && parts[0] == "graphql" && parts[2] == "control") return parts[3].toInt();
  }
  return 0;
}

// One request to the simulator's control endpoint ("/calls", "/received", "/publish"):
// its answer's body, none when the simulator is not there or refused it.
inline std::optional<QByteArray> toSimulator(const QString& state, const char* path, const Json& body) {
  const int port = graphqlControlPort(state);
  if (port == 0) return std::nullopt;
  QNetworkAccessManager nam;
  QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path))));
  req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  std::unique_ptr<QNetworkReply> reply(nam.post(req, QByteArray::fromStdString(body.dump())));
  waitUntil([&] { return reply->isFinished(); }, 10000);
  if (!reply->isFinished() || reply->error() != QNetworkReply::NoError) return std::nullopt;
  return reply->readAll();
}
inline std::optional<Json> askSimulator(const QString& state, const char* path, const char* field) {
  const auto body = toSimulator(state, path, Json{{"field", field}});
  return body ? core::parseJson(*body) : std::nullopt;
}
// Pushes one event of a Subscription field over the simulator's real-time link.
inline bool publishOnSimulator(const QString& state, const char* field, const Json& set) {
  return toSimulator(state, "/publish", Json{{"field", field}, {"set", set}}).has_value();
}

// The arguments of every call of one root field the simulator got so far.
inline Json simulatorCalls(const QString& state, const char* field) {
  const auto calls = askSimulator(state, "/calls", field);
  return calls && calls->is_array() ? *calls : Json::array();
}

// What the simulator's resolver of one field last received (null when it was not called).
inline Json receivedByServer(const QString& state, const char* field) {
  return askSimulator(state, "/received", field).value_or(Json());
}

// The stored contacts (those `filter` picks), read in one read of their file: the program
// stores contacts on a worker meanwhile, and a conversion read one statement at a time can
// find a row the worker's commit has just deleted.
inline std::vector<entities::Contact> storedContacts(const std::optional<object_db::Filter>& filter = std::nullopt) {
  std::vector<entities::Contact> out;
  app_storage::AppStorage& storage = app_storage::AppStorage::instance();
  storage.contactsRealm().readTogether([&] {
    const auto all = storage.getContacts();
    for (const auto& r : (filter ? all.where(*filter) : all).list()) out.push_back(r.toContact());
  });
  return out;
}
inline std::optional<entities::Contact> storedContactWithId(const QString& id) {
  const auto found = storedContacts(object_db::Filter::equals(QStringLiteral("id"), id));
  if (found.empty()) return std::nullopt;
  return found.front();
}

// Whether a painted colleague row shows the colleague's picture in its round avatar, which
// stands `avatarLeft` from the row's left edge and is `avatarSize` wide: the centre of the
// avatar as drawn on screen is compared with the centre of the picture (the initials' light
// ground would differ from it).
inline ::testing::AssertionResult rowShowsPicture(QAbstractItemView* list, const QModelIndex& row, const QImage& picture,
                                                  int avatarLeft, int avatarSize) {
  if (picture.isNull()) return ::testing::AssertionFailure() << "no picture";
  const QRect rect = list->visualRect(row);
  if (!rect.isValid()) return ::testing::AssertionFailure() << "the row is not laid out";
  const QImage shown = list->viewport()->grab(rect).toImage();
  const double dpr = shown.devicePixelRatio();
  const QColor centre = shown.pixelColor(QPoint(int((avatarLeft + avatarSize / 2) * dpr), int(rect.height() / 2 * dpr)));
  const QColor expected = picture.pixelColor(picture.width() / 2, picture.height() / 2);
  const int distance = std::abs(centre.red() - expected.red()) + std::abs(centre.green() - expected.green()) +
                       std::abs(centre.blue() - expected.blue());
  if (distance < 60) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the avatar's centre is " << centre.name().toStdString()
                                       << ", the picture's " << expected.name().toStdString();
}

// A fresh home with its own keyring, the console kept, and the stack started through
// its script on a free block of ports; the client then reads the settings the stack
// wrote and trusts its CA, as the program does first.
class StackClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(keyring.error().isEmpty()) << keyring.error().toStdString();
    QString error;
    if (stackAsNormalUser()) {
      stackUser = std::make_unique<LoginUser>();
      ASSERT_TRUE(stackUser->ok()) << "no normal user: " << stackUser->error().toStdString();
    }
    stack = startStack(23000, &error, {}, stackUser.get());
    ASSERT_TRUE(stack) << error.toStdString();
    ASSERT_TRUE(useStackSettings(*stack, &error)) << error.toStdString();
  }
  // A test whose peers must work for a normal user (no capabilities, a normal PATH) runs
  // the stack as one made for it.
  virtual bool stackAsNormalUser() const { return false; }
  // Enough of the console to follow a whole sign-in when a wait fails.
  std::string said() const { return console.join(u'\n').right(40000).toStdString(); }

  // Signs in as `login` (the demo password) in the provider's form on the sign-in
  // page, and waits for the KEYPAD tab.
  ::testing::AssertionResult signIn(app::RootView* root, const QString& login = kDemoLogin) const {
    web_view::WebView* view = providerForm(root->router());
    if (!view)
      return ::testing::AssertionFailure() << "no sign-in form at " << root->router()->location().toStdString() << "\n"
                                           << said();
    submitSignIn(view, login, kDemoPassword);
    if (!waitUntil([&] { return root->router()->location() == QStringLiteral("/dialpad"); }, 45000))
      return ::testing::AssertionFailure() << "signed in as " << login.toStdString() << " but at "
                                           << root->router()->location().toStdString() << "\n" << said();
    return ::testing::AssertionSuccess();
  }
  // The call side's first call established (its 2xx answered and acknowledged).
  ::testing::AssertionResult established(sip::CallManager& calls, int ms = 20000) const {
    if (waitUntil([&] { return !calls.callList.empty() && calls.callList.front()->session &&
                               calls.callList.front()->session->isEstablished(); }, ms))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no established call\n" << said();
  }
  // The call side registered with the stack's Kamailio.
  ::testing::AssertionResult registered(sip::CallManager& calls) const {
    if (waitUntil([&] { return calls.ua() && calls.ua()->isRegistered(); }, 30000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not registered\n" << said();
  }

  TempHome home;
  SecretServicePeer keyring;
  QStringList console;
  loggers::ScopedConsoleSink sink{[this](const QString& l) { console << l; }};
  std::unique_ptr<LoginUser> stackUser;  // declared first: the stack goes before its user
  std::unique_ptr<StackRun> stack;
};

}  // namespace kqtest
