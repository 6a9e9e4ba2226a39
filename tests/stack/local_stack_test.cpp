// The local service stack, started through the same script as ./run.sh: every service
// answers as the client will use it (the client's own settings loader reads the
// configuration the stack wrote, and the CA it names is what makes the wss connection
// trusted), and nothing the stack started outlives it. Then the ways it must refuse to
// start: a port in use, a package missing, a schema the simulator refuses, a second start.

#include "app/config_file.h"
#include "child_process.h"
#include "managers/token_manager.h"
#include "models/token.h"
#include "platform/secure_storage/secure_storage.h"
#include "secret_service_peer.h"
#include "stack_sign_in.h"
#include "stack_run.h"
#include "system_program.h"
#include "sip/ice_servers_setting.h"
#include "../sip/integration/tone_stack.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <csignal>
#include <gio/gio.h>
#include <pwd.h>
#include <unistd.h>

namespace {

using kqtest::jwtPayload;
using kqtest::Reply;
using kqtest::send;
using kqtest::signIn;
using kqtest::waitUntil;

// The demo account as the README gives it.
const QString kDemoLogin = QStringLiteral("demo");
const QString kDemoPassword = QStringLiteral("kestrelio-demo");

using kqtest::processesNaming;
using kqtest::randomBase;
using kqtest::Recorded;
using kqtest::StackRun;
using kqtest::startTimeOf;

std::unique_ptr<StackRun> startStack(QProcessEnvironment extra = {}) {
  QString error;
  auto run = kqtest::startStack(20000, &error, std::move(extra));
  if (!run) ADD_FAILURE() << error.toStdString();
  return run;
}

// The client's settings of the stack in `state`, as the program reads them. The
// environment wins over the file, so what an earlier stack of this process set goes first.
app::ConfigFileResult applyStackSettings(const QString& state) {
  const QString path = state + QStringLiteral("/client.conf");
  QFile file(path);
  if (file.open(QIODevice::ReadOnly))
    for (const QByteArray& line : file.readAll().split('\n'))
      if (line.startsWith("KQ_") && line.contains('=')) qunsetenv(line.left(line.indexOf('=')).constData());
  return app::applyConfigFile(path);
}

// The media service's test controls open to this test alone.
const QByteArray kControlSecret = "control-secret-of-this-test-0123456789";

TEST(LocalStack, EveryServiceAnswersAndNothingOutlivesTheStack) {
  auto run = startStack([] {
    QProcessEnvironment e;
    e.insert(QStringLiteral("KQ_STACK_MEDIA_CONTROL_SECRET"), QString::fromLatin1(kControlSecret));
    return e;
  }());
  ASSERT_TRUE(run);
  const QString state = run->state();
  const std::vector<Recorded> recorded = run->recorded();
  ASSERT_EQ(recorded.size(), 8u);
  for (const auto& r : recorded) EXPECT_EQ(startTimeOf(r.pid), r.startTime) << r.name.toStdString() << " is not running";

  // The state folder is the owner's alone; the configuration is read by the client's loader.
  EXPECT_EQ(QFile::permissions(state) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
            QFileDevice::Permissions());
  const app::ConfigFileResult conf = applyStackSettings(state);
  ASSERT_TRUE(conf.found);
  EXPECT_TRUE(conf.problems.isEmpty()) << conf.problems.join(QLatin1Char('\n')).toStdString();
  for (const char* name : {"KQ_OIDC_BASE_URL", "KQ_GRAPHQL_URL", "KQ_GRAPHQL_API_KEY", "KQ_SIP_WEBSOCKET_URL", "KQ_TRUSTED_CA_FILE",
                           "KQ_MEDIA_URL"})
    EXPECT_TRUE(conf.applied.contains(QString::fromLatin1(name))) << name;
  EXPECT_EQ(qEnvironmentVariable("KQ_SIP_WEBSOCKET_URL"), QStringLiteral("wss://127.0.0.1:%1/ws").arg(run->base()));
  EXPECT_EQ(qEnvironmentVariable("KQ_OIDC_CLIENT_ID"), QStringLiteral("velmora-agent-app"));
  // The sign-in page's redirect in the stack's own block: stacks side by side each have theirs.
  EXPECT_EQ(qEnvironmentVariable("KQ_OIDC_REDIRECT_URI").toStdString(),
            QStringLiteral("http://127.0.0.1:%1/").arg(run->base() + 60).toStdString());

  // A second start on the same state folder says so and starts nothing.
  {
    StackRun second(run->base(), [&] {
      QProcessEnvironment e;
      e.insert(QStringLiteral("KQ_STACK_DIR"), state);
      return e;
    }());
    ASSERT_TRUE(second.waitExit());
    EXPECT_EQ(second.process().exitCode(), 4);
    ASSERT_EQ(second.errorLines().size(), 1) << second.err().toStdString();
    EXPECT_TRUE(second.errorLines()[0].startsWith(QStringLiteral("local stack: a local stack runs already (pid ")))
        << second.err().toStdString();
  }
  EXPECT_EQ(run->recorded().size(), 8u);

  // OpenID Connect: the discovery document, then the demo account through the provider's form.
  QNetworkAccessManager nam;
  const QString oidc = qEnvironmentVariable("KQ_OIDC_BASE_URL");
  const Reply discovery = send(nam, QUrl(oidc + QStringLiteral("/.well-known/openid-configuration")), "GET");
  ASSERT_EQ(discovery.status, 200);
  const QJsonObject doc = QJsonDocument::fromJson(discovery.body).object();
  EXPECT_EQ(doc[QStringLiteral("issuer")].toString(), oidc);
  EXPECT_TRUE(doc[QStringLiteral("authorization_endpoint")].toString().endsWith(QStringLiteral("/connect/authorize")));
  EXPECT_TRUE(doc[QStringLiteral("code_challenge_methods_supported")].toArray().contains(QJsonValue(QStringLiteral("S256"))));
  EXPECT_EQ(signIn(oidc, kDemoLogin, QStringLiteral("not-the-password")), (QJsonObject{{"refused", true}}));
  const QJsonObject token = signIn(oidc, kDemoLogin, kDemoPassword);
  ASSERT_TRUE(token.contains(QStringLiteral("access_token"))) << QJsonDocument(token).toJson().toStdString();
  EXPECT_TRUE(token.contains(QStringLiteral("refresh_token")));
  const QJsonObject claims = jwtPayload(token[QStringLiteral("access_token")].toString());
  // The same ids as the GraphQL user, which the session compares with the token's.
  EXPECT_EQ(claims[QStringLiteral("userId")].toString(), QStringLiteral("demo-user"));
  EXPECT_EQ(claims[QStringLiteral("customerId")].toString(), QStringLiteral("demo-customer"));

  // GraphQL, with the demo account's access token as the client sends it: the demo user,
  // with the SIP credentials the softphone registers with.
  const QByteArray accessToken = token[QStringLiteral("access_token")].toString().toUtf8();
  const QByteArray everything =
      R"({"query":"{ user { id firstName sipCredentials { username password } } contacts { firstName lastName phoneNumbers } voicemails { items { id } } }"})";
  const Reply user = send(nam, QUrl(qEnvironmentVariable("KQ_GRAPHQL_URL")), "POST", everything,
                          {{"content-type", "application/json"}, {"x-api-key", qgetenv("KQ_GRAPHQL_API_KEY")},
                           {"x-access-token", accessToken}});
  ASSERT_EQ(user.status, 200) << user.body.toStdString();
  const QJsonObject data = QJsonDocument::fromJson(user.body).object()[QStringLiteral("data")].toObject();
  EXPECT_EQ(data[QStringLiteral("user")][QStringLiteral("id")].toString(), QStringLiteral("demo-user"));
  const QString sipUser = data[QStringLiteral("user")][QStringLiteral("sipCredentials")][QStringLiteral("username")].toString();
  const QString sipPassword = data[QStringLiteral("user")][QStringLiteral("sipCredentials")][QStringLiteral("password")].toString();
  EXPECT_EQ(sipUser, QStringLiteral("demo"));
  EXPECT_GE(sipPassword.size(), 20);
  bool echoContact = false;
  for (const auto& c : data[QStringLiteral("contacts")].toArray()) {
    const QJsonObject o = c.toObject();
    if (o[QStringLiteral("firstName")].toString() + QLatin1Char(' ') + o[QStringLiteral("lastName")].toString() ==
        QLatin1String("Echo test"))
      echoContact = o[QStringLiteral("phoneNumbers")].toArray().contains(QJsonValue(QStringLiteral("600")));
  }
  EXPECT_TRUE(echoContact) << "no contact \"Echo test\" with the number 600";
  EXPECT_GE(data[QStringLiteral("contacts")].toArray().size(), 24);
  EXPECT_FALSE(data[QStringLiteral("voicemails")][QStringLiteral("items")].toArray().isEmpty());
  // The simulator checks the key and the token, as the service does.
  const Reply wrongKey = send(nam, QUrl(qEnvironmentVariable("KQ_GRAPHQL_URL")), "POST", R"({"query":"{ user { id } }"})",
                              {{"content-type", "application/json"}, {"x-api-key", "wrong"}, {"x-access-token", accessToken}});
  EXPECT_FALSE(wrongKey.body.contains("demo-user")) << wrongKey.body.toStdString();
  const Reply noToken = send(nam, QUrl(qEnvironmentVariable("KQ_GRAPHQL_URL")), "POST", R"({"query":"{ user { id } }"})",
                             {{"content-type", "application/json"}, {"x-api-key", qgetenv("KQ_GRAPHQL_API_KEY")}});
  EXPECT_FALSE(noToken.body.contains("demo-user")) << noToken.body.toStdString();
  EXPECT_TRUE(noToken.body.contains("UNAUTHORIZED")) << noToken.body.toStdString();

  // SIP: the CA of the configuration makes the secure WebSocket trusted; the demo user
  // registers, and the echo extension plays our own tone back through rtpengine.
  QString caError;
  ASSERT_GT(app::trustConfiguredCertificates(&caError), 0) << caError.toStdString();
  {
    kqtest::Stack demo(qEnvironmentVariable("KQ_SIP_WEBSOCKET_URL"), QStringLiteral("127.0.0.1"), std::nullopt, sipUser,
                       sipPassword, 440);
    demo.echoCancellation = false;  // the extension echoes our own tone
    ASSERT_TRUE(waitUntil([&] { return demo.ua->isRegistered(); }, 15000))
        << "no registration; " << QFile(state + QStringLiteral("/logs/kamailio.log")).fileName().toStdString();
    demo.call(QStringLiteral("600"));
    ASSERT_TRUE(waitUntil([&] { return demo.seen.contains(QStringLiteral("confirmed")); }, 15000))
        << demo.seen.join(QLatin1Char(',')).toStdString();
    kqtest::expectHears(demo, 440, 880, "the echo extension");
    demo.session->terminate();
    EXPECT_TRUE(demo.seen.contains(QStringLiteral("ended local")));
    kqtest::pump(50);
  }
  EXPECT_TRUE(run->running());

  // The media upload service: a bearer token or nothing, and an upload kept under its key.
  {
    const QUrl upload(qEnvironmentVariable("KQ_MEDIA_URL") + QStringLiteral("/media/voicemail/greetings/wav"));
    const QByteArray form = "--b0\r\nContent-Disposition: form-data; name=\"file\"; filename=\"hello.m4a\"\r\n"
                            "Content-Type: application/octet-stream\r\n\r\nnot audio\r\n--b0--\r\n";
    const Reply refused = send(nam, upload, "POST", form, {{"content-type", "multipart/form-data; boundary=b0"}});
    EXPECT_EQ(refused.status, 401) << refused.body.toStdString();
    const Reply kept = send(nam, upload, "POST", form,
                            {{"content-type", "multipart/form-data; boundary=b0"}, {"authorization", "Bearer " + accessToken}});
    EXPECT_EQ(kept.status, 200) << kept.body.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(kept.body).object()[QStringLiteral("uploadedKey")].toString(),
              QStringLiteral("greetings/hello.m4a"));

    // Only the provider's own access tokens: not any text, not one whose signature is altered.
    QByteArray altered = accessToken;
    altered[altered.size() - 2] = altered[altered.size() - 2] == 'A' ? 'B' : 'A';
    const QByteArray unsignedHeader = QByteArray(R"({"alg":"none","typ":"JWT"})").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QByteArray noSignature = unsignedHeader + accessToken.mid(accessToken.indexOf('.'), accessToken.lastIndexOf('.') - accessToken.indexOf('.') + 1);
    for (const QByteArray& bearer : {QByteArray("anything"), altered, noSignature}) {
      const Reply forged = send(nam, upload, "POST", form,
                                {{"content-type", "multipart/form-data; boundary=b0"}, {"authorization", "Bearer " + bearer}});
      EXPECT_EQ(forged.status, 401) << bearer.left(40).toStdString() << ": " << forged.body.toStdString();
    }

    // What the service made is served under its signed link only, by both servers of the folder.
    const QString media = qEnvironmentVariable("KQ_MEDIA_URL");
    const QString recordings = QStringLiteral("https://127.0.0.1:%1").arg(run->base() + 34);
    QDir().mkpath(state + QStringLiteral("/run/media/converted"));
    QFile made(state + QStringLiteral("/run/media/converted/made.mp3"));
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.write("ID3 not really");
    made.close();
    for (const QString& link : {media + QStringLiteral("/greetings/hello.m4a"), media + QStringLiteral("/converted/made.mp3"),
                                media + QStringLiteral("/converted/made.mp3?X-Expires=4102444800&X-Signature=00"),
                                recordings + QStringLiteral("/converted/made.mp3"),
                                recordings + QStringLiteral("/converted/made.mp3?X-Expires=4102444800&X-Signature=00"),
                                recordings + QStringLiteral("/./converted/made.mp3")}) {
      const Reply refused = send(nam, QUrl(link), "GET");
      EXPECT_EQ(refused.status, 403) << link.toStdString();
    }
    EXPECT_EQ(send(nam, QUrl(recordings + QStringLiteral("/voicemail.wav")), "GET").status, 200);

    // The next answer is scripted only with the test's secret.
    const QUrl control(media + QStringLiteral("/control/next"));
    const QByteArray plan = R"({"path":"/media/voicemail/greetings/wav","status":503,"body":"{}"})";
    EXPECT_EQ(send(nam, control, "POST", plan, {{"content-type", "application/json"}}).status, 403);
    EXPECT_EQ(send(nam, control, "POST", plan, {{"content-type", "application/json"}, {"x-control-secret", kControlSecret + "x"}}).status,
              403);
    const Reply bearerOnly = send(nam, control, "POST", plan,
                                  {{"content-type", "application/json"}, {"authorization", "Bearer " + accessToken}});
    EXPECT_EQ(bearerOnly.status, 403);
    EXPECT_EQ(send(nam, upload, "POST", form,
                   {{"content-type", "multipart/form-data; boundary=b0"}, {"authorization", "Bearer " + accessToken}})
                  .status,
              200)
        << "a refused plan changed the next answer";
    EXPECT_EQ(send(nam, control, "POST", plan, {{"content-type", "application/json"}, {"x-control-secret", kControlSecret}}).status,
              200);
    EXPECT_EQ(send(nam, upload, "POST", form,
                   {{"content-type", "multipart/form-data; boundary=b0"}, {"authorization", "Bearer " + accessToken}})
                  .status,
              503);

    // A client that connects and says nothing holds up nobody else.
    QTcpSocket silentToRecordings, silentToMedia;
    silentToRecordings.connectToHost(QHostAddress::LocalHost, quint16(run->base() + 34));
    silentToMedia.connectToHost(QHostAddress::LocalHost, quint16(run->base() + 35));
    ASSERT_TRUE(silentToRecordings.waitForConnected(5000) && silentToMedia.waitForConnected(5000));
    kqtest::pump(200);
    QNetworkAccessManager fresh;  // no connection kept from above
    EXPECT_EQ(send(fresh, QUrl(recordings + QStringLiteral("/voicemail.wav")), "GET").status, 200);
    EXPECT_EQ(send(fresh, QUrl(media + QStringLiteral("/drops/none.wav")), "GET").status, 404);
  }

  // No secret reached a log or the script's output: the services' logs after a sign-in,
  // a registration and a call, and what the script printed.
  const QString apiKey = qEnvironmentVariable("KQ_GRAPHQL_API_KEY");
  const std::vector<std::pair<const char*, QString>> secrets{{"the SIP password", sipPassword},
                                                             {"the API key", apiKey},
                                                             {"the demo password", kDemoPassword},
                                                             {"the access token", token[QStringLiteral("access_token")].toString()}};
  QStringList texts{run->out(), run->err()};
  QStringList logNames;
  for (const QFileInfo& log : QDir(state + QStringLiteral("/logs")).entryInfoList(QDir::Files)) {
    QFile f(log.filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    texts << QString::fromUtf8(f.readAll());
    logNames << log.fileName();
  }
  EXPECT_TRUE(logNames.contains(QStringLiteral("kamailio.log")) && logNames.contains(QStringLiteral("oidc.log")))
      << logNames.join(QLatin1Char(' ')).toStdString();
  for (const auto& [what, value] : secrets) {
    ASSERT_GE(value.size(), 8) << what;
    for (const QString& text : texts) EXPECT_FALSE(text.contains(value)) << what << " is in a log or the output";
  }
  // Secrets and settings are the owner's alone.
  for (const QString& file : {QStringLiteral("/client.conf"), QStringLiteral("/secrets/sip_password"),
                              QStringLiteral("/secrets/graphql_api_key"), QStringLiteral("/ca/ca.key"),
                              QStringLiteral("/run/accounts.json"), QStringLiteral("/run/seed.json")})
    EXPECT_EQ(QFile::permissions(state + file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions())
        << file.toStdString();

  run->stop();
  EXPECT_FALSE(run->running());
  for (const auto& r : recorded) EXPECT_NE(startTimeOf(r.pid), r.startTime) << r.name.toStdString() << " outlived the stack";
  EXPECT_EQ(processesNaming(state), QStringList());

  // The next start keeps the sign-in: the refresh token from before still works.
  QProcessEnvironment sameState;
  sameState.insert(QStringLiteral("KQ_STACK_DIR"), state);
  StackRun again(run->base(), sameState);
  ASSERT_TRUE(again.waitReady()) << again.err().toStdString();
  QUrlQuery refresh;
  refresh.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
  refresh.addQueryItem(QStringLiteral("refresh_token"), token[QStringLiteral("refresh_token")].toString());
  refresh.addQueryItem(QStringLiteral("client_id"), QStringLiteral("velmora-agent-app"));
  QNetworkAccessManager nam2;
  const Reply refreshed = send(nam2, QUrl(oidc + QStringLiteral("/connect/token")), "POST",
                               refresh.toString(QUrl::FullyEncoded).toUtf8());
  EXPECT_EQ(refreshed.status, 200) << refreshed.body.toStdString();
  EXPECT_TRUE(QJsonDocument::fromJson(refreshed.body).object().contains(QStringLiteral("access_token")));
  again.stop();
  EXPECT_EQ(processesNaming(state), QStringList());
}

// As ./run.sh runs it: the client gets the stack's settings file and, without a desktop
// session bus, a private one whose Secret Service keeps what it stores; the client's exit
// code is the script's, and its end stops everything.
TEST(LocalStack, ClientRunsOnTheStackAndItsEndStopsIt) {
  QTemporaryDir dir;
  const QString seen = dir.filePath(QStringLiteral("seen"));
  const QString client = QStringLiteral(
      "grep -q '^KQ_SIP_WEBSOCKET_URL=wss://127.0.0.1:' \"$KQ_CONFIG_FILE\" && echo settings >> '%1'; "
      "printf v1 | secret-tool store --label=kq-test kq-test-entry one && "
      "[ \"$(secret-tool lookup kq-test-entry one)\" = v1 ] && echo stored >> '%1'; "
      "cp \"$KQ_STACK_DIR/run/pids\" '%2'; exit 7").arg(seen, dir.filePath(QStringLiteral("pids")));
  QProcessEnvironment env;
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString());
  for (int attempt = 0; attempt < 6; ++attempt) {
    StackRun run(randomBase(23000), env, {QStringLiteral("/bin/sh"), QStringLiteral("-c"), client});
    ASSERT_TRUE(run.waitExit(120000));
    if (run.process().exitCode() == 3) continue;
    EXPECT_EQ(run.process().exitCode(), 7) << run.err().toStdString();
    QFile f(seen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << run.err().toStdString() << run.out().toStdString();
    EXPECT_EQ(f.readAll(), QByteArray("settings\nstored\n"));
    // The stack's services, the session bus and the keyring among them, are gone.
    const std::vector<Recorded> recorded = kqtest::recordedIn(dir.filePath(QStringLiteral("pids")));
    ASSERT_FALSE(recorded.empty());
    QStringList names;
    for (const Recorded& r : recorded) {
      names << r.name;
      EXPECT_NE(startTimeOf(r.pid), r.startTime) << r.name.toStdString() << " outlived the stack";
    }
    EXPECT_TRUE(names.contains(QStringLiteral("session-bus")) && names.contains(QStringLiteral("keyring")))
        << names.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(processesNaming(run.state()), QStringList());
    return;
  }
  FAIL() << "no free block of ports for the stack";
}

// The real program on the stack, started as ./run.sh starts it, with the demo account
// signed in before (the token in the Secret Service, the grant kept by the provider across
// the restart): it goes from the splash to the keypad, fetching the demo user from the
// simulator with its access token; stopping the stack ends it.
TEST(LocalStack, TheClientStartsSignedInOnTheStack) {
  kqtest::SecretServicePeer secrets;
  ASSERT_TRUE(secrets.error().isEmpty()) << secrets.error().toStdString();
  QTemporaryDir home;
  QProcessEnvironment env;
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QString error;
  std::unique_ptr<StackRun> first = kqtest::startStack(26000, &error, env);
  ASSERT_TRUE(first) << error.toStdString();
  const app::ConfigFileResult conf = applyStackSettings(first->state());
  ASSERT_TRUE(conf.found);
  const QJsonObject answer = signIn(qEnvironmentVariable("KQ_OIDC_BASE_URL"), kDemoLogin, kDemoPassword);
  ASSERT_TRUE(answer.contains(QStringLiteral("access_token")));
  Json stored = models::Token::fromApi(Json::parse(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString()))
                    .toStorageJson();
  stored["env"] = "prod";
  secure_storage::KeychainSecureStorage storage(managers::TokenManager::kService);
  const QByteArray text = QByteArray::fromStdString(stored.dump());
  ASSERT_EQ(QCoro::waitFor(storage.write(managers::TokenManager::kEntry, text)), QString());
  // That write went over GLib's shared session-bus connection, which ends the whole
  // process when its bus goes (exit on close); the peer's bus goes with this test, and
  // the tests after it would be killed once the loop noticed.
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
  }
  first->stop();

  QProcessEnvironment same = env;
  same.insert(QStringLiteral("KQ_STACK_DIR"), first->state());
  StackRun run(first->base(), same, {QStringLiteral(KQ_APP_BINARY)});
  ASSERT_TRUE(run.waitReady()) << run.err().toStdString();
  auto said = [&] { return run.out() + run.err(); };
  // Either page settles it: the keypad, or the sign-in page of a start that lost the token.
  ASSERT_TRUE(waitUntil([&] {
    return said().contains(QStringLiteral("Router: STATE CHANGED → /dialpad")) ||
           said().contains(QStringLiteral("Router: STATE CHANGED → /login")) || !run.running();
  }, 60000)) << said().right(4000).toStdString();
  EXPECT_TRUE(said().contains(QStringLiteral("Router: STATE CHANGED → /dialpad"))) << said().right(4000).toStdString();
  EXPECT_FALSE(said().contains(QStringLiteral("Router: STATE CHANGED → /login")));
  // The user came from the simulator, which checked the client's access token.
  EXPECT_TRUE(waitUntil([&] { return said().contains(QStringLiteral("product-demo")); }, 30000))
      << said().right(4000).toStdString();
  // The fetched user's SIP credentials register the program's call side with Kamailio.
  const QRegularExpression registered(QStringLiteral("(?s)SIP/2\\.0 200 OK.{0,1500}?CSeq: \\d+ REGISTER"));
  EXPECT_TRUE(waitUntil([&] { return said().contains(registered); }, 30000)) << said().right(4000).toStdString();
  EXPECT_TRUE(said().contains(QStringLiteral("starting CallManager for user: demo")));
  run.stop();
  EXPECT_FALSE(run.running());
  EXPECT_EQ(processesNaming(first->state()), QStringList());
}

using kqtest::LoginUser;

QString quoted(const QString& text) {
  return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// Every folder above `path` lets others through: a user made by the test can read it.
QString unreachableFolder(const QString& path) {
  for (QFileInfo f(path); !f.isRoot(); f = QFileInfo(f.absolutePath()))
    if (!(f.permissions() & QFileDevice::ExeOther)) return f.absoluteFilePath();
  return {};
}

// ./run.sh as a user runs it: a normal user's login shell, whose PATH lacks the sbin
// folders where Kamailio lives, starts the stack and the program on it; the stack's
// services run as that user, the STUN server among them answers and is the client's
// ICE server, a call to the echo extension through it comes back, and nothing of it
// outlives the stack.
TEST(LocalStack, ANormalUserWithALoginPathRunsTheStackAndTheProgram) {
  for (const QString& path : {QStringLiteral(KQ_SOURCE_DIR), QStringLiteral(KQ_APP_BINARY)})
    ASSERT_EQ(unreachableFolder(path), QString()) << "a normal user cannot reach " << path.toStdString()
                                                  << ": check out and build where other users may read";
  LoginUser user;
  ASSERT_TRUE(user.ok()) << "no normal user: " << user.error().toStdString();
  {
    QProcess path;
    const QStringList echo = user.shell(QStringLiteral("echo \"$PATH\""));
    path.start(echo.first(), echo.mid(1));
    ASSERT_TRUE(path.waitForFinished(30000));
    const QString loginPath = QString::fromUtf8(path.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(loginPath.isEmpty());
    ASSERT_FALSE(loginPath.contains(QStringLiteral("sbin"))) << "not the PATH of a normal login: " << loginPath.toStdString();
  }
  const QString state = user.home() + QStringLiteral("/kq-stack-state");
  std::unique_ptr<QProcess> stack;
  quint16 base = 0;
  QString out;
  const auto said = [&] {
    out += QString::fromUtf8(stack->readAllStandardOutput());
    return out;
  };
  for (int attempt = 0; attempt < 6 && !stack; ++attempt) {
    base = randomBase(26000);
    const QString command =
        // The sign-in page's loopback listener is on a port of this stack's block (its
        // client configuration's redirect): this program only goes as far as that page.
        QStringLiteral("cd %1 && QT_QPA_PLATFORM=offscreen KQ_STACK_DIR=%2 "
                       "KQ_STACK_PORT_BASE=%3 exec scripts/local_stack.sh up -- %4")
            .arg(quoted(QStringLiteral(KQ_SOURCE_DIR)), quoted(state), QString::number(base),
                 quoted(QStringLiteral(KQ_APP_BINARY)));
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::MergedChannels);
    kqtest::endWithTestProcess(*p);
    const QStringList run = user.shell(command);
    p->start(run.first(), run.mid(1));
    stack = std::move(p);
    out.clear();
    waitUntil([&] { return said().contains(QStringLiteral("local stack: ready")) || stack->state() == QProcess::NotRunning; },
              120000);
    if (said().contains(QStringLiteral("local stack: ready"))) break;
    stack->waitForFinished(30000);
    if (stack->exitCode() != 3) FAIL() << "the stack did not start for a normal user: " << said().toStdString();
    stack.reset();
  }
  ASSERT_TRUE(stack) << "no free block of ports for the stack";
  // Whatever way the test ends, the stack goes before its user: by its own stop, which
  // ends the supervisor by its recorded id (the login shell does not pass every signal on).
  const auto stopStack = [&] {
    QProcess stop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KQ_STACK_DIR"), state);
    stop.setProcessEnvironment(env);
    stop.start(QStringLiteral("/bin/bash"), {kqtest::kLocalStackScript, QStringLiteral("stop")});
    stop.waitForFinished(30000);
    stack->waitForFinished(30000);
  };
  struct AtEnd {
    std::function<void()> run;
    ~AtEnd() { run(); }
  } atEnd{stopStack};

  // The services are the user's, and the program started on the stack's settings.
  QStringList names;
  for (const Recorded& r : kqtest::recordedIn(state + QStringLiteral("/run/pids"))) {
    names << r.name;
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1").arg(r.pid)).ownerId(), user.uid()) << r.name.toStdString();
  }
  for (const char* service : {"kamailio", "rtpengine", "sipp", "oidc", "graphql", "media", "media-rest", "stun"})
    EXPECT_TRUE(names.contains(QString::fromLatin1(service))) << service << " not started: " << names.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(waitUntil([&] { return said().contains(QStringLiteral("Router: STATE CHANGED → /login")) || stack->state() == QProcess::NotRunning; },
                        60000))
      << said().right(4000).toStdString();
  EXPECT_TRUE(said().contains(QStringLiteral("Router: STATE CHANGED → /login"))) << said().right(4000).toStdString();

  // The client's ICE server is the stack's own STUN server, and it answers.
  const app::ConfigFileResult conf = applyStackSettings(state);
  ASSERT_TRUE(conf.found);
  EXPECT_EQ(qEnvironmentVariable("KQ_ICE_SERVERS"), QStringLiteral("stun:127.0.0.1:%1").arg(base + 44));
  QProcess probe;
  probe.start(QStringLiteral("node"), {QStringLiteral(KQ_SOURCE_DIR "/scripts/local_stack/probe.js"), QStringLiteral("stun"),
                                       QString::number(base + 44)});
  ASSERT_TRUE(probe.waitForFinished(10000));
  EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();

  // A call to the echo extension through this stack, with its STUN server as the ICE server.
  QString caError;
  ASSERT_GT(app::trustConfiguredCertificates(&caError), 0) << caError.toStdString();
  QFile secret(state + QStringLiteral("/secrets/sip_password"));
  ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
  {
    kqtest::Stack demo(qEnvironmentVariable("KQ_SIP_WEBSOCKET_URL"), QStringLiteral("127.0.0.1"), std::nullopt,
                       QStringLiteral("demo"), QString::fromUtf8(secret.readAll()).trimmed(), 440);
    demo.echoCancellation = false;
    demo.iceServers = sip::parseIceServers(qEnvironmentVariable("KQ_ICE_SERVERS"));
    ASSERT_TRUE(waitUntil([&] { return demo.ua->isRegistered(); }, 15000)) << said().right(3000).toStdString();
    demo.call(QStringLiteral("600"));
    ASSERT_TRUE(waitUntil([&] { return demo.seen.contains(QStringLiteral("confirmed")); }, 15000))
        << demo.seen.join(QLatin1Char(',')).toStdString();
    kqtest::expectHears(demo, 440, 880, "the echo extension");
    demo.session->terminate();
    kqtest::pump(50);
  }

  stopStack();
  EXPECT_EQ(stack->state(), QProcess::NotRunning);
  EXPECT_EQ(processesNaming(state), QStringList());
}

// ./run.sh starts the stack only when the client has no service of its own.
TEST(LocalStack, RunShStartsTheStackOnlyWithoutAConfiguredService) {
  QTemporaryDir home;
  QTemporaryDir homeWithFile;
  ASSERT_TRUE(QDir(homeWithFile.path()).mkpath(QStringLiteral(".config/kestrelio")));
  QFile conf(homeWithFile.filePath(QStringLiteral(".config/kestrelio/kestrelio.conf")));
  ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
  conf.close();
  struct Case {
    const char* name;
    QString home;
    std::vector<std::pair<QString, QString>> env;
    bool stack;
  };
  const std::vector<Case> cases{
      {"nothing configured", home.path(), {}, true},
      {"a settings file in the user's folder", homeWithFile.path(), {}, false},
      {"KQ_CONFIG_FILE", home.path(), {{"KQ_CONFIG_FILE", "/nonexistent/x.conf"}}, false},
      {"a GraphQL endpoint", home.path(), {{"KQ_GRAPHQL_URL", "https://api.example.com/graphql"}}, false},
      {"a SIP endpoint", home.path(), {{"KQ_SIP_WEBSOCKET_URL", "wss://sip.example.com:19306/ws"}}, false},
      {"a provider", home.path(), {{"KQ_OIDC_BASE_URL", "https://login.example.com"}}, false},
      {"KQ_LOCAL_STACK=1 over an endpoint", home.path(), {{"KQ_LOCAL_STACK", "1"}, {"KQ_GRAPHQL_URL", "https://x"}}, true},
      {"KQ_LOCAL_STACK=0", home.path(), {{"KQ_LOCAL_STACK", "0"}}, false},
  };
  for (const Case& c : cases) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"KQ_CONFIG_FILE", "KQ_GRAPHQL_URL", "KQ_SIP_WEBSOCKET_URL", "KQ_OIDC_BASE_URL", "KQ_LOCAL_STACK",
                             "XDG_CONFIG_HOME"})
      env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), c.home);
    for (const auto& [k, v] : c.env) env.insert(k, v);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), QStringLiteral("source '" KQ_SOURCE_DIR
                                                                               "/scripts/common.sh' && kq_service_configured")});
    ASSERT_TRUE(p.waitForFinished(10000)) << c.name;
    EXPECT_EQ(p.exitCode() != 0, c.stack) << c.name << ": " << p.readAllStandardError().toStdString();
  }
}

// Bad input: each stops the script with one line naming the cause and leaves nothing behind.
TEST(LocalStack, PortInUseIsNamed) {
  QTcpServer squatter;
  quint16 base = 0;
  for (int i = 0; i < 20 && !squatter.isListening(); ++i) {
    base = randomBase(29000, 9);
    squatter.listen(QHostAddress::LocalHost, base + 24);
  }
  ASSERT_TRUE(squatter.isListening());
  StackRun run(base);
  ASSERT_TRUE(run.waitExit());
  EXPECT_EQ(run.process().exitCode(), 3);
  ASSERT_EQ(run.errorLines().size(), 1) << run.err().toStdString();
  EXPECT_TRUE(run.errorLines()[0].startsWith(
      QStringLiteral("local stack: port %1/tcp (the OpenID Connect provider) is in use").arg(base + 24)))
      << run.err().toStdString();
  EXPECT_EQ(processesNaming(run.state()), QStringList());
}

TEST(LocalStack, ARtpengineLogLevelOutOfRangeIsNamed) {
  for (const char* level : {"0", "8", "debug"}) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("KQ_STACK_RTPENGINE_LOG_LEVEL"), QString::fromLatin1(level));
    StackRun run(randomBase(29000, 9), env);
    ASSERT_TRUE(run.waitExit()) << level;
    EXPECT_EQ(run.process().exitCode(), 1) << level;
    ASSERT_EQ(run.errorLines().size(), 1) << run.err().toStdString();
    EXPECT_EQ(run.errorLines()[0],
              QStringLiteral("local stack: KQ_STACK_RTPENGINE_LOG_LEVEL must be a log level from 1 to 7, not \"%1\"")
                  .arg(QString::fromLatin1(level)))
        << run.err().toStdString();
    EXPECT_EQ(processesNaming(run.state()), QStringList()) << level;
  }
}

TEST(LocalStack, MissingPackageIsNamed) {
  // A PATH with every tool the script uses but SIPp.
  QTemporaryDir bin;
  for (const char* tool : {"dirname", "kamailio", "rtpengine", "node", "openssl", "sqlite3", "python3", "ss", "setpriv",
                           "setsid", "flock", "cat", "mkdir", "chmod", "grep", "sed", "head", "seq", "sleep", "awk", "rm",
                           "tr", "cut", "mv", "env", "tail", "pgrep"}) {
    const QString path = kqtest::systemProgram(QString::fromLatin1(tool));
    ASSERT_FALSE(path.isEmpty()) << tool;
    ASSERT_TRUE(QFile::link(path, bin.filePath(QString::fromLatin1(tool))));
  }
  QProcessEnvironment env;
  env.insert(QStringLiteral("PATH"), bin.path());
  StackRun run(randomBase(29000, 9), env);
  ASSERT_TRUE(run.waitExit());
  EXPECT_EQ(run.process().exitCode(), 5);
  ASSERT_EQ(run.errorLines().size(), 1) << run.err().toStdString();
  EXPECT_TRUE(run.errorLines()[0].startsWith(QStringLiteral("local stack: missing package sip-tester (no command \"sipp\")")))
      << run.err().toStdString();
  EXPECT_EQ(processesNaming(run.state()), QStringList());
}

TEST(LocalStack, SchemaTheSimulatorRefusesIsNamedAndStopsEverything) {
  QTemporaryDir dir;
  const QString schema = dir.filePath(QStringLiteral("schema.graphql"));
  {
    QFile f(schema);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("type Query { broken: NoSuchType }\ntype Mutation { x: Int }\ntype Subscription { y: Int }\n");
  }
  QProcessEnvironment env;
  env.insert(QStringLiteral("KQ_STACK_SCHEMA"), schema);
  for (int attempt = 0; attempt < 6; ++attempt) {
    StackRun run(randomBase(26000), env);
    ASSERT_TRUE(run.waitExit(120000));
    if (run.process().exitCode() == 3) continue;
    EXPECT_EQ(run.process().exitCode(), 1);
    ASSERT_EQ(run.errorLines().size(), 1) << run.err().toStdString();
    EXPECT_TRUE(run.errorLines()[0].startsWith(QStringLiteral("local stack: the GraphQL simulator stopped while starting: ")))
        << run.err().toStdString();
    EXPECT_TRUE(run.errorLines()[0].contains(QStringLiteral("NoSuchType"))) << run.err().toStdString();
    EXPECT_EQ(processesNaming(run.state()), QStringList());
    return;
  }
  FAIL() << "no free block of ports for the stack";
}

}  // namespace
