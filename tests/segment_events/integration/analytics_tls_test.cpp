// Usage reports captured over TLS by an HTTPS server in the test (certificate from
// a test CA made with openssl, trusted by the client): the track, screen and
// identify bodies key by key before and after a user is set, the status rule, and
// nothing sent without a host, a key or HTTPS.

#include "../../services/support/raw_http_peer.h"
#include "loggers/log_output.h"
#include "segment_events/analytics_service.h"
#include "segment_events/device_info.h"
#include "segment_events/segment_windows.h"
#include "services/client/service_client.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace segment_events;

namespace {

// Turns the event loop in slices of up to 20 ms until the condition holds or `ms` runs out. The
// HTTPS server lives on this same thread, so it can only answer while events are processed here; a
// plain sleep would stall both ends. The condition is asked once more at the end, so one that came
// true in the last slice still counts.
bool waitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Runs a task to its end from plain test code, with the event loop turning meanwhile. The result
// travels through an optional, so T needs no default constructor. The lambda captures by
// reference, which holds because waitFor returns only after the coroutine has finished.
template <class T>
T await(QCoro::Task<T> task) {
  std::optional<T> out;
  QCoro::waitFor([&]() -> QCoro::Task<> { out = co_await std::move(task); }());
  return std::move(*out);
}

// Tasks without a result need their own overload, as there is no optional of void.
void await(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

// Runs openssl inside `dir`, so the bare file names in `args` resolve there. False when it cannot
// start, takes longer than 30 s or exits with anything but 0.
bool run(const QString& dir, const QStringList& args) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(QStringLiteral("openssl"), args);
  return p.waitForFinished(30000) && p.exitCode() == 0;
}

// One request as the server received it. `path` is only the part after /v1/, such as "track"; a
// body that is not JSON is kept as a discarded value, because the parse is told not to throw.
struct Captured {
  QString path;
  Json body;
  QByteArray contentType;
};

class FixedDevice : public DeviceInfoReader {
 public:
  std::optional<DeviceInfo> read() override {
    return DeviceInfo{"build-host", "ann", 12, 60100, 0, "Debian GNU/Linux 12 (bookworm)", hashedMachineId("machine-1")};
  }
};

class AnalyticsTls : public ::testing::Test {
 protected:
  // Makes the certificates once for the whole suite, since generating RSA keys is slow. The
  // outcome is kept in `ready`, which SetUp asserts before each test.
  static void SetUpTestSuite() {
    dir = new QTemporaryDir();
    const QString d = dir->path();
    QFile ext(d + QStringLiteral("/san.ext"));
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    // Closing flushes the text to disk before openssl reads it.
    ext.close();
    // The order matters: first the self-signed CA, then the server's key and signing request, then
    // the request signed by that CA with the extension file. A failing step skips the ones after
    // it and leaves `ready` false.
    ready = run(d, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                    "-subj", "/CN=Test analytics CA"}) &&
            run(d, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                    "/CN=127.0.0.1"}) &&
            run(d, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                    "server.pem", "-days", "2", "-extfile", "san.ext"});
  }
  static void TearDownTestSuite() {
    // Deleting the QTemporaryDir also removes the keys and certificates from disk.
    delete dir;
    dir = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(ready) << "openssl could not make the test certificates";
    const QString d = dir->path();
    QFile certFile(d + QStringLiteral("/server.pem")), keyFile(d + QStringLiteral("/server.key")),
        caFile(d + QStringLiteral("/ca.pem"));
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly) && caFile.open(QIODevice::ReadOnly));
    // TLS is set up before listen(), so the port speaks it from the first connection.
    server.sslSetup(QSslCertificate(certFile.readAll()), QSslKey(keyFile.readAll(), QSsl::Rsa));
    // Records the request, then answers with whatever `status` holds at that moment, so a test can
    // change the answer between two calls. It runs from this thread's event loop, which is why
    // `captured` needs no lock.
    server.route(QStringLiteral("/v1/<arg>"), [this](const QString& kind, const QHttpServerRequest& request) {
      captured.push_back({kind, Json::parse(request.body().toStdString(), nullptr, false), request.value("content-type")});
      return QHttpServerResponse(QByteArray("{}"), status);
    });
    // No port is given, so the system picks a free one; 0 means listening failed. The settings
    // below need the number, so this comes before them.
    port = server.listen(QHostAddress::LocalHost);
    ASSERT_NE(port, 0);

    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // Replaces the CA list rather than adding to it: these reports trust the test CA alone.
    ssl.setCaCertificates(QSslCertificate::fromData(caFile.readAll()));
    windows.setSslConfiguration(ssl);
    windows.setSettings({QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("abcdefghijklmnopqrstuvwxyz012345"), {}});
    windows.setAppInfoSource([] { return std::optional<AppInfo>(AppInfo{"Kestrelio", "com.kestrelio.desktop", "2.4.1", "311"}); });
    windows.setScreenSizeSource([] { return QSizeF(1080, 1920); });

    // Two claims show up in the bodies: customerId as kqCustomerId, even before a user is set, and
    // idp as the authType of a login.
    tokens.token = services::testing::makeJwt({{"userId", "u1"}, {"customerId", "cust-9"}, {"idp", "google"}});
    client = std::make_unique<services::ServiceClient>(services::ServiceSettings{}, &tokens);
    client->install();
    sink = std::make_unique<loggers::ScopedConsoleSink>([this](const QString& l) { lines << l; });
  }
  void TearDown() override {
    // Reports still on their way would outlive the reporter.
    EXPECT_TRUE(waitFor([&] { return windows.inFlight() == 0; }));
    // Ended here because `lines` is declared after `sink` and would be destroyed before it, while
    // the sink's callback still appends to it.
    sink.reset();
    client.reset();
  }

  // Waits for the n-th request, counted from 1, and returns its body, or a null Json on timeout.
  // Requests are kept in arrival order, so tests wait for one report before sending the next.
  Json waitForBody(size_t n) {
    EXPECT_TRUE(waitFor([&] { return captured.size() >= n; }));
    return captured.size() >= n ? captured[n - 1].body : Json();
  }

  static auth::User user() {
    auth::User u;
    u.id = QStringLiteral("u1");
    u.firstName = QStringLiteral("Ann");
    u.lastName = QStringLiteral("Lee");
    u.email = QStringLiteral("ann@example.com");
    u.role = QStringLiteral("ADMIN");
    u.companyName = QStringLiteral("Acme");
    return u;
  }

  // The context as the service builds it; the platform's own values (time zone,
  // locale, address) are taken from what was sent.
  Json expectedContext(const Json& sent, const char* userId, const char* email, const char* first, const char* last,
                       bool deviceRead = true) {
    // The computer name appears twice, as the device's model and as the os name. With `deviceRead`
    // false both are null, like the other values from the reader, while the fixed ones such as
    // "linux" stay.
    const Json dev = deviceRead ? Json("build-host") : Json();
    return Json{{"app", {{"build", "311"}, {"name", "Kestrelio"}, {"namespace", "com.kestrelio.desktop"}, {"version", "2.4.1"}}},
                {"device", {{"manufacturer", "Linux"}, {"model", dev}, {"type", "linux"}}},
                {"ip", sent["ip"]},
                {"library", {{"name", "http"}}},
                {"locale", QLocale::system().name().toStdString()},
                {"network", {{"cellular", false}, {"wifi", true}}},
                {"os",
                 {{"type", "linux"},
                  {"name", dev},
                  {"userName", deviceRead ? Json("ann") : Json()},
                  {"version", deviceRead ? Json(12) : Json()},
                  {"buildNumber", deviceRead ? Json(60100) : Json()},
                  {"platformId", deviceRead ? Json(0) : Json()},
                  {"productName", deviceRead ? Json("Debian GNU/Linux 12 (bookworm)") : Json()},
                  {"deviceId", deviceRead ? Json(hashedMachineId("machine-1").toStdString()) : Json()}}},
                {"screen", {{"height", 1920.0}, {"width", 1080.0}}},
                {"timezone", sent["timezone"]},
                {"traits", {{"app_version", "2.4.1"}, {"email", email}, {"firstName", first}, {"id", userId}, {"lastName", last}}}};
  }

  static QTemporaryDir* dir;
  static bool ready;
  QHttpServer server;
  quint16 port = 0;
  QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;
  std::vector<Captured> captured;
  SegmentWindows windows{std::make_unique<FixedDevice>()};
  services::testing::TestTokenSource tokens;
  std::unique_ptr<services::ServiceClient> client;
  std::unique_ptr<loggers::ScopedConsoleSink> sink;
  QStringList lines;
};
QTemporaryDir* AnalyticsTls::dir = nullptr;
bool AnalyticsTls::ready = false;

TEST_F(AnalyticsTls, BodiesBeforeAndAfterAUserIsSet) {
  // Without this call the device values in the context would be null.
  windows.readDeviceInfo();
  AnalyticsService analytics(&windows);

  // Nobody stored yet.
  analytics.track(QStringLiteral("keypad_open"));
  Json sent = waitForBody(1);
  EXPECT_EQ(captured[0].path, "track");
  EXPECT_EQ(captured[0].contentType, "text/plain; charset=utf-8");
  // With no user the top-level ids are empty strings, but the user's entries in `properties` are
  // null. Comparing dumps also tells 1920.0 from 1920, which Json equality would not.
  const Json anonymous = {{"writeKey", "abcdefghijklmnopqrstuvwxyz012345"},
                          {"userId", ""},
                          {"event", "keypad_open"},
                          {"anonymousId", ""},
                          {"context", expectedContext(sent["context"], "", "", "", "")},
                          {"integrations", Json::object()},
                          {"type", "track"},
                          {"properties",
                           {{"kqUserId", nullptr}, {"email", nullptr}, {"role", nullptr}, {"kqCustomerId", "cust-9"},
                            {"kqCustomerName", nullptr}}}};
  EXPECT_EQ(sent.dump(), anonymous.dump()) << "key order and values";

  // The user stored, a login with the token's identity provider.
  analytics.setUser(user());
  // The page source argument wins over the caller's "old" and takes its place in the properties,
  // while "extra" passes through.
  analytics.track(QStringLiteral("login"), QStringLiteral("signIn"), Json{{"pageSource", "old"}, {"extra", 1}});
  sent = waitForBody(2);
  const Json login = {{"writeKey", "abcdefghijklmnopqrstuvwxyz012345"},
                      {"userId", "u1"},
                      {"event", "login"},
                      {"anonymousId", "u1"},
                      {"context", expectedContext(sent["context"], "u1", "ann@example.com", "", "")},
                      {"integrations", Json::object()},
                      {"type", "track"},
                      {"properties",
                       {{"pageSource", "signIn"},
                        {"extra", 1},
                        {"kqUserId", "u1"},
                        {"email", "ann@example.com"},
                        {"role", "ADMIN"},
                        {"kqCustomerId", "cust-9"},
                        {"kqCustomerName", "Acme"},
                        {"authType", "google"}}}};
  EXPECT_EQ(sent.dump(), login.dump());

  // An empty page source keeps the caller's; no other event carries authType.
  analytics.track(QStringLiteral("history_open"), {}, Json{{"pageSource", "allHistory"}});
  sent = waitForBody(3);
  EXPECT_EQ(sent["properties"]["pageSource"], "allHistory");
  EXPECT_FALSE(sent["properties"].contains("authType"));

  analytics.screen(QStringLiteral("Contacts"));
  sent = waitForBody(4);
  EXPECT_EQ(captured[3].path, "screen");
  // A screen report carries less than a track: the context's traits name the user's id but leave
  // the email empty, and the properties are an empty object.
  const Json screen = {{"writeKey", "abcdefghijklmnopqrstuvwxyz012345"},
                       {"name", "Contacts"},
                       {"userId", "u1"},
                       {"anonymousId", "u1"},
                       {"context", expectedContext(sent["context"], "u1", "", "", "")},
                       {"integrations", Json::object()},
                       {"type", "screen"},
                       {"properties", Json::object()}};
  EXPECT_EQ(sent.dump(), screen.dump());

  await(analytics.identify());
  sent = waitForBody(5);
  EXPECT_EQ(captured[4].path, "identify");
  // Only here do the traits hold the first and last name. The same traits are expected again at
  // the top level, with app_version "2.4.1", whereas the properties add the build: "2.4.1(311)".
  const Json ctx = expectedContext(sent["context"], "u1", "ann@example.com", "Ann", "Lee");
  const Json identify = {{"writeKey", "abcdefghijklmnopqrstuvwxyz012345"},
                         {"userId", "u1"},
                         {"anonymousId", "u1"},
                         {"context", ctx},
                         {"integrations", Json::object()},
                         {"traits", ctx["traits"]},
                         {"type", "identify"},
                         {"properties",
                          {{"email", "ann@example.com"},
                           {"firstName", "Ann"},
                           {"id", "u1"},
                           {"lastName", "Lee"},
                           {"app_version", "2.4.1(311)"}}}};
  EXPECT_EQ(sent.dump(), identify.dump()) << "no phone without a default caller id";
  EXPECT_TRUE(lines.filter(QStringLiteral("SegmentWindows")).isEmpty()) << lines.join(u'\n').toStdString();
}

TEST_F(AnalyticsTls, DeviceValuesAreNullUntilRead) {
  // Builds the body without sending it, and readDeviceInfo() is deliberately not called first.
  const Json body = windows.screenBody(QStringLiteral("u1"), QStringLiteral("Keypad"));
  EXPECT_EQ(body["context"].dump(), expectedContext(body["context"], "u1", "", "", "", false).dump());
}

TEST_F(AnalyticsTls, OnlyStatus200IsSuccessAndOnlyFailuresPrint) {
  EXPECT_TRUE(await(windows.track(QStringLiteral("u1"), QStringLiteral("a"), Json::object())));
  status = QHttpServerResponder::StatusCode::Created;
  EXPECT_FALSE(await(windows.track(QStringLiteral("u1"), QStringLiteral("a"), Json::object())));
  // The 201 did reach the server; it is only the result that counts as unsuccessful.
  EXPECT_EQ(captured.size(), 2u);
  EXPECT_TRUE(lines.isEmpty()) << "a 201 is no failure to print";

  // A certificate the client does not trust is a failure.
  SegmentWindows untrusting(std::make_unique<FixedDevice>());
  // Only the settings are carried over, not the TLS configuration, so the test CA is unknown to
  // this instance. The handshake fails before any request is sent, and the count stays at 2.
  untrusting.setSettings(windows.settings());
  EXPECT_FALSE(await(untrusting.screen(QStringLiteral("u1"), QStringLiteral("a"))));
  EXPECT_EQ(captured.size(), 2u);
  // Asserted rather than expected, because the next line indexes the list.
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("SegmentWindows: _screenApi failed, "))) << lines[0].toStdString();
}

TEST_F(AnalyticsTls, NothingIsSentWithoutHostKeyOrHttps) {
  windows.setSettings({QString(), QStringLiteral("abcdefghijklmnopqrstuvwxyz012345"), {}});
  EXPECT_FALSE(await(windows.track(QStringLiteral("u1"), QStringLiteral("a"), Json::object())));
  windows.setSettings({QStringLiteral("127.0.0.1:%1").arg(port), QString(), {}});
  EXPECT_FALSE(await(windows.identify(QStringLiteral("u1"), Json::object())));
  windows.setSettings({QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("k"), {}});
  EXPECT_FALSE(await(windows.track(QStringLiteral("u1"), QStringLiteral("a"), Json::object())));
  EXPECT_TRUE(captured.empty());
}

TEST(AnalyticsDevice, TheMachineIdLeavesOnlyAsAKeyedHash) {
  const QString h = hashedMachineId("0123456789abcdef0123456789abcdef");
  // 64 hex digits are 32 bytes. The checks below want the hash stable for the same id, different
  // from its bare SHA-256, and empty for an empty id.
  EXPECT_EQ(h.size(), 64);
  EXPECT_FALSE(h.contains(QStringLiteral("0123456789abcdef")));
  EXPECT_EQ(h, hashedMachineId("0123456789abcdef0123456789abcdef"));
  EXPECT_NE(h, QString::fromLatin1(QCryptographicHash::hash("0123456789abcdef0123456789abcdef", QCryptographicHash::Sha256).toHex()))
      << "keyed, not a plain digest anyone can recompute";
  EXPECT_TRUE(hashedMachineId({}).isEmpty());
  // The real reader, run on the machine the test runs on, so only properties that hold on
  // differing machines are checked.
  const auto device = LinuxDeviceInfoReader().read();
  ASSERT_TRUE(device);
  EXPECT_FALSE(device->computerName.isEmpty());
  EXPECT_NE(device->machineId, QString::fromLatin1(QSysInfo::machineUniqueId()));
  struct Row {
    const char* kernel;
    int packed;
  };
  // Packed as major * 10000 + minor * 100 + patch: 5.15.13 gives 50000 + 1500 + 13 = 51513. A
  // fourth number and any suffix are ignored, a missing patch counts as 0 (4.19 gives 41900), and
  // text without a version gives 0.
  for (const Row& r : {Row{"6.1.0-18-amd64", 60100}, Row{"5.15.13.1-microsoft", 51513}, Row{"4.19", 41900}, Row{"x", 0}}) {
    EXPECT_EQ(packedKernelVersion(QString::fromLatin1(r.kernel)), r.packed) << r.kernel;
  }
}

}  // namespace
