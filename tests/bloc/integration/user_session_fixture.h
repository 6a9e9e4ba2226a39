/*
 * Sets up and drives a complete user session for integration tests. The provider and the server
 * start once per test suite from the seed written here, while storage, client and blocs are
 * rebuilt for each test. A test signs in to get a token, makes a session and sends it events;
 * since results arrive asynchronously, it waits with the event loop running. States, app events,
 * analytics calls and log lines are recorded as plain strings to compare, and the teardown
 * searches the log lines for secrets.
 */
#pragma once
// The user session against the real peers: the GraphQL test server seeded with three
// accounts (user-1 and user-3 of customer-1, user-2 of customer-2) and checking every
// token against the OpenID provider, tokens got by a scripted code flow, the user
// files in a temporary home, a connectivity source set by hand, and AppBloc's events
// recorded.

#include "../../app_storage/app_storage_fixture.h"
#include "../../graphql/integration/appsync_test_server.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "bloc/service_client_flag.h"
#include "bloc/user_bloc.h"
#include "loggers/log_output.h"
#include "managers/auth_manager.h"
#include "managers/credentials_manager.h"
#include "managers/token_access_source.h"
#include "managers/token_manager.h"
#include "oidc_peer.h"
#include "services/auth_settings.h"
#include "services/client/service_client.h"
#include "sip/connectivity_source.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace usersession_test {

using bloc::UserBloc;
using bloc::UserState;

// Secrets the log capture must never show.
inline const QString kSipSecrets[] = {QStringLiteral("sip-secret-user-1-windows"), QStringLiteral("sip-secret-user-1-android"),
                                      QStringLiteral("sip-secret-user-3"), QStringLiteral("sip-secret-user-2-ios")};

inline Json credential(const char* user, const char* password, const char* device, bool urls) {
  Json c = {{"username", user}, {"password", password}, {"deviceType", device}};
  // With urls the list holds one address and one null, so whatever reads it meets a null element.
  // Without urls the key is still present, with the value null.
  c["urls"] = urls ? Json::array({"wss://sip.example/ws", nullptr}) : Json();
  return c;
}

// A number without a name gets an explicit JSON null instead of a missing key; n3 of user-1 is
// such a case.
inline Json phoneNumber(const char* id, std::optional<const char*> name, const char* number, bool active = true) {
  return {{"id", id},           {"active", active},       {"name", name ? Json(*name) : Json()},
          {"number", number},   {"routingType", "EXTENSION"}, {"createdAt", "2024-05-06T07:08:09.000Z"},
          {"ownershipType", "PRIVATE"}};
}

// The seed of the test server with the three accounts answered by who asks.
inline QString writeSeed(const QString& folder) {
  // The macro has to expand to a string literal, because it is joined with the path at compile
  // time.
  QFile in(QStringLiteral(KQ_TEST_PEERS_DIR "/appsync/seed.json"));
  if (!in.open(QIODevice::ReadOnly)) return {};
  Json seed = Json::parse(in.readAll().toStdString());
  const Json base = seed["query"]["user"];
  // Each account starts as a copy of the seed file's user, so fields not set here keep the values
  // from that file.
  const auto user = [&](const char* id, const char* first, const char* role, const char* product, Json credentials,
                        const char* callerId, bool crm) {
    Json u = base;
    u["id"] = id;
    u["firstName"] = first;
    u["role"] = role;
    u["extension"] = std::string("ext-") + id;
    u["productName"] = product;
    u["product"]["name"] = product;
    u["product"]["id"] = std::string("product-") + product;
    u["credentials"] = std::move(credentials);
    // All accounts get the same password here. It is one of the listed secrets, so the log check
    // in TearDown covers it too.
    u["sipCredentials"] = {{"username", std::string("sip-") + id}, {"password", "sip-secret-user-1-windows"}};
    u["defaultOutboundCallerId"] = callerId;
    u["userSettings"]["accessToCRMContacts"] = crm;
    // The list inside the user record is left empty; the numbers come from the separate
    // usersPhoneNumbers answer below.
    u["phoneNumbers"] = Json::array();
    return u;
  };
  Json users = Json::object();
  users["user-1"] = user("user-1", "One", "AGENT", "Basic",
                         Json::array({credential("sip-user-1-android", "sip-secret-user-1-android", "android", false),
                                      credential("sip-user-1-windows", "sip-secret-user-1-windows", "windows", true)}),
                         "+15550102", true);
  users["user-3"] = user("user-3", "Three", "SUPERVISOR", "Pro",
                         Json::array({credential("sip-user-3", "sip-secret-user-3", "windows", false)}), "+15550301", true);
  users["user-2"] = user("user-2", "Two", "ADMIN", "Basic",
                         Json::array({credential("sip-user-2-ios", "sip-secret-user-2-ios", "ios", false)}), "+15550201",
                         false);
  users["user-4"] = user("user-4", "Four", "AGENT", "Basic",
                         Json::array({credential("sip-user-4", "sip-secret-user-3", "windows", false)}), "+15550401", false);
  // The answer is selected by the id in the request, so one server can serve several accounts in
  // the same test.
  seed["query"]["user"] = {{"$by", "id"}, {"values", users}};

  const Json companyBase = seed["query"]["company"];
  Json c1 = companyBase;
  c1["id"] = "customer-1";
  c1["name"] = "Customer One";
  c1["locale"] = "de-DE";
  Json c2 = companyBase;
  c2["id"] = "customer-2";
  c2["name"] = "Customer Two";
  c2["settings"]["mwbSettings"]["enabled"] = false;
  // The company is selected by a claim in the caller's token, not by a request argument, so
  // signing in as another account is enough to get another customer.
  seed["query"]["company"] = {{"$by", "claim:customerId"}, {"values", {{"customer-1", c1}, {"customer-2", c2}}}};

  Json numbers = Json::object();
  // The answer is a list of users, each with its own numbers, so even a single user's numbers are
  // wrapped in an outer array.
  numbers["user-1"] = Json::array({{{"id", "user-1"},
                                    {"phoneNumbers", Json::array({phoneNumber("n1", "Sales", "+15550101"),
                                                                  phoneNumber("n2", "Office", "+15550102"),
                                                                  phoneNumber("n3", std::nullopt, "+15550103")})}}});
  numbers["user-3"] = Json::array({{{"id", "user-3"}, {"phoneNumbers", Json::array({phoneNumber("n31", "Main", "+15550301")})}}});
  numbers["user-2"] = Json::array({{{"id", "user-2"}, {"phoneNumbers", Json::array({phoneNumber("n21", "HQ", "+15550201")})}}});
  seed["query"]["usersPhoneNumbers"] = {{"$by", "ids"}, {"values", numbers}};

  const QString path = folder + QStringLiteral("/seed.json");
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return {};
  out.write(QByteArray::fromStdString(seed.dump()));
  // The file is flushed and closed when out goes out of scope here, before the caller starts the
  // server with this path.
  return path;
}

// Waits by running the event loop, because replies, timers and coroutines make progress only
// there; a plain sleep would block them.
inline bool waitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // The condition is checked once more, so one that became true during the last slice of events
  // still counts after the time has run out.
  return done();
}
// The condition is never met, so the full time passes. It gives late events a chance to arrive
// before a test checks that nothing more happened.
inline void settle(int ms = 300) { waitFor([] { return false; }, ms); }

class UserSessionTest : public storage_test::StorageTest {
 protected:
  static void SetUpTestSuite() {
    seedDir = new QTemporaryDir;
    provider = new kqtest::OidcPeer(3600);
    // The server needs the provider's issuer address, so it is not started when the provider
    // failed. The pointer then stays null and SetUp reports the provider's error.
    if (provider->error().isEmpty()) {
      server = new graphql::testing::AppSyncTestServer(
          {QStringLiteral("--issuer=") + provider->issuer(), QStringLiteral("--seed=") + writeSeed(seedDir->path())});
    }
  }
  static void TearDownTestSuite() {
    // The server goes before the provider it checks tokens against, and the folder holding its
    // seed goes last.
    delete server;
    delete provider;
    delete seedDir;
    // Suites derived from this class share these statics, so they are cleared and the next suite
    // cannot pick up a deleted peer.
    server = nullptr;
    provider = nullptr;
    seedDir = nullptr;
  }

  void SetUp() override {
    // A failed assertion only leaves this function. A derived SetUp must check HasFatalFailure
    // after calling it, or it would go on without a client or storage.
    ASSERT_TRUE(provider->error().isEmpty()) << provider->error().toStdString();
    ASSERT_TRUE(server && server->ok());
    services::AuthSettings a;
    a.baseUrl = provider->issuer();
    a.allowInsecureTransports = true;
    // These settings and the token manager instance set next are process-wide, which is why
    // TearDown undoes both.
    services::AuthSettings::set(a);
    managers::TokenManager::setInstance(&tokenManager);
    // Recording begins before storage, client and blocs exist, so the lines they print while
    // starting are searched for secrets as well.
    sink = std::make_unique<loggers::ScopedConsoleSink>([this](const QString& l) { lines << l; });
    storage = start();
    scopedStorage = std::make_unique<app_storage::AppStorage::ScopedInstance>(*storage);
    services::ServiceSettings s;
    s.graphqlEndpoint = server->graphqlUrl();
    s.realtimeEndpoint = server->realtimeUrl();
    s.apiKey = QString::fromLatin1(graphql::testing::AppSyncTestServer::kApiKey);
    client = std::make_unique<services::ServiceClient>(s, &tokenSource);
    client->install();
    credentials = std::make_unique<managers::CredentialsManager>(managers::CredentialsManager::Ports{
        backupStore, [this]() -> QCoro::Task<std::optional<QString>> { co_return co_await client->userId(); }});
    // Initialising is a coroutine; this runs the event loop until it has finished, so the tests
    // start with a ready manager.
    QCoro::waitFor(credentials->initialize());
    appBloc = std::make_unique<bloc::AppBloc>(bloc::AppBlocPorts{}, &nav);
    QObject::connect(&appBloc->stream(), &bloc::AppEventStream::event, [this](const bloc::AppEventEnvelope& e) {
      if (e.as<bloc::AppReadyToDialEvent>()) appEvents << QStringLiteral("AppReadyToDialEvent");
      if (e.as<bloc::AppStartContactSyncEvent>()) appEvents << QStringLiteral("AppStartContactSyncEvent");
      if (const auto* p = e.as<bloc::AppProductTypeChangedEvent>())
        appEvents << QStringLiteral("AppProductTypeChangedEvent:") + p->productType;
      if (e.as<bloc::AppLogoutEvent>()) appEvents << QStringLiteral("AppLogoutEvent");
      // A count is added for each event, including kinds not named above. Its positions match
      // those of appEvents only as long as no other kind has arrived.
      eventUserCalls << int(server->calls("user").size());
    });
    // This is the login flag class in the bloc namespace, not the services::ServiceClient built
    // above.
    bloc::ServiceClient::setLoggedIn(true);
  }

  void TearDown() override {
    // Requests still in flight end first: a reply dropped with the client would leave
    // its handler suspended for good.
    settle(500);
    // The order matters: the session holds pointers to the app bloc and the credentials manager,
    // so it goes first, and the scoped instance must be released before the storage it refers to.
    userBloc.reset();
    appBloc.reset();
    client.reset();
    // The remembered user id outlives the client object, so it is cleared to keep it from reaching
    // the next test.
    services::ServiceClient::forgetLastUserId();
    bloc::ServiceClient::setLoggedIn(false);
    scopedStorage.reset();
    storage.reset();
    managers::TokenManager::setInstance(nullptr);
    services::AuthSettings::reset();
    // No scenario may print a SIP password or any of the tokens.
    const QString all = lines.join(u'\n');
    for (const QString& secret : kSipSecrets) EXPECT_FALSE(all.contains(secret)) << secret.toStdString();
    // The failure message leaves the token out, so it does not end up in the test output.
    for (const QString& token : seenTokens) EXPECT_FALSE(all.contains(token)) << "a token reached the log";
    sink.reset();
  }

  // Signs the account in at the provider through the code flow; the token manager
  // holds the token.
  void signIn(const QString& account) {
    // A PKCE code verifier must have 43 to 128 characters; 50 is within that range. The exchange
    // below has to present the same verifier the code was requested with.
    const QString verifier = QStringLiteral("v").repeated(50);
    const QString code = provider->codeFor(account, verifier);
    ASSERT_FALSE(code.isEmpty()) << provider->lines().join(u'\n').toStdString();
    const auto token = QCoro::waitFor(managers::AuthManager::instance().exchangeCodeForToken(code, verifier));
    ASSERT_TRUE(token);
    seenTokens << token->accessToken();
    // Short values are left out of the search: an empty refresh token would be found in any text,
    // and a few characters could match by chance.
    if (token->refreshToken().size() > 8) seenTokens << token->refreshToken();
  }

  // A session as the root view makes it, over the fixture's peers.
  UserBloc& makeSession() {
    // The old session is destroyed before the new one is built, so two sessions never work on the
    // same storage and peers at once.
    userBloc.reset();
    bloc::UserBlocPorts ports;
    ports.connectivity = &connectivity;
    // The flag is read at each call, so a test can go offline or online in the middle of a
    // session.
    ports.isConnected = [this] { return online; };
    ports.credentials = credentials.get();
    ports.analyticsInitialize = [this](const auth::User& u) { analytics << QStringLiteral("initialize:") + u.id; };
    ports.analyticsIdentify = [this] { analytics << QStringLiteral("identify"); };
    ports.analyticsTrack = [this](const QString& e) { analytics << QStringLiteral("track:") + e; };
    userBloc = std::make_unique<UserBloc>(appBloc.get(), std::make_shared<services::UserService>(), std::move(ports));
    states.clear();
    // A state is written as its kind, then the user id, the presence status and the SIP username,
    // joined by colons. Absent parts are left out, and the presence appears only for the fetched
    // and update kinds.
    userBloc->listen(userBloc.get(), [this](const UserState& s) {
      QString d = kindName(s.kind);
      if (s.user) d += u':' + s.user->id;
      if (s.kind == UserState::Kind::UserFetchedState || s.kind == UserState::Kind::UserUpdateState)
        d += u':' + bloc::toString(s.presenceStatus);
      if (s.credentials) d += u':' + s.credentials->username.value_or(QString());
      states << d;
    });
    return *userBloc;
  }

  // One application start over the same home: new files handle, new session.
  void restart() {
    // The session goes first because it works on the storage being replaced. Client, token,
    // credentials manager and app bloc live on, and no new session is made here: the test has to
    // call makeSession afterwards.
    userBloc.reset();
    scopedStorage.reset();
    storage = start();
    scopedStorage = std::make_unique<app_storage::AppStorage::ScopedInstance>(*storage);
    appEvents.clear();
    eventUserCalls.clear();
  }

  bool storedWith(const QString& id, const QString& customer) const {
    const auto u = storage->getUser();
    return u && u->id() == id && u->customerId() == customer;
  }
  std::optional<QString> storedStatus() const {
    const auto u = storage->getUser();
    return u ? u->status() : std::nullopt;
  }
  int userCalls() { return int(server->calls("user").size()); }
  // Compares the end of each line, so a prefix added by the logger does not matter. It returns the
  // first match or -1, which lets a test compare the order of two messages by their positions.
  int indexOf(const QString& tail) const {
    for (int i = 0; i < lines.size(); ++i)
      if (lines[i].endsWith(tail) || lines[i] == tail) return i;
    return -1;
  }
  bool logged(const QString& tail) const { return indexOf(tail) >= 0; }

  // A complete first sign-in of the account on empty files.
  void firstSignIn(const QString& account, const QString& userId) {
    signIn(account);
    UserBloc& b = makeSession();
    b.add(bloc::StartUserInit{});
    // The user and the phone numbers load separately, so the wait covers the fetched user, its
    // stored status and the loaded list. Stopping at the first would let the rest run into the
    // test.
    ASSERT_TRUE(waitFor([&] {
      return b.state().isFetched() && b.state().user && b.state().user->id == userId && storedStatus() == "AVAILABLE" &&
             b.phoneNumbersBloc().state().kind == bloc::UserPhoneNumbersState::Kind::UserPhoneNumbersLoaded;
    })) << states.join(u' ').toStdString() << "\n" << lines.join(u'\n').toStdString();
    // Lets the remaining events of the sign-in arrive here, so they do not mix with what the test
    // records next.
    settle();
  }

  static kqtest::OidcPeer* provider;
  static graphql::testing::AppSyncTestServer* server;
  static QTemporaryDir* seedDir;

  // Declared before the token manager, whose initialiser reads it; members are initialised in
  // declaration order.
  std::shared_ptr<secure_storage::MemorySecureStorage> tokenStore = std::make_shared<secure_storage::MemorySecureStorage>();
  managers::TokenManager tokenManager{
      managers::TokenManagerPorts{tokenStore, nullptr, []() -> QCoro::Task<bool> { co_return true; }, {}, {}}};
  managers::TokenAccessSource tokenSource;
  std::shared_ptr<secure_storage::MemorySecureStorage> backupStore = std::make_shared<secure_storage::MemorySecureStorage>();
  std::unique_ptr<managers::CredentialsManager> credentials;
  std::unique_ptr<app_storage::AppStorage> storage;
  std::unique_ptr<app_storage::AppStorage::ScopedInstance> scopedStorage;
  std::unique_ptr<services::ServiceClient> client;
  // Declared before the app bloc, which keeps a pointer to it, so it is destroyed later.
  bloc::BottomNavCubit nav;
  std::unique_ptr<bloc::AppBloc> appBloc;
  std::unique_ptr<UserBloc> userBloc;
  // Declared after userBloc and so destroyed before it; the session's pointer to it stays valid
  // because TearDown resets the session first.
  sip::ManualConnectivitySource connectivity;
  bool online = true;
  QStringList states;
  QStringList appEvents;
  QStringList analytics;
  QList<int> eventUserCalls;  // the server's user queries so far, at each AppBloc event
  QStringList lines;
  QStringList seenTokens;
  std::unique_ptr<loggers::ScopedConsoleSink> sink;
};

// Inline definitions let several test sources include this header without defining the statics
// twice.
inline kqtest::OidcPeer* UserSessionTest::provider = nullptr;
inline graphql::testing::AppSyncTestServer* UserSessionTest::server = nullptr;
inline QTemporaryDir* UserSessionTest::seedDir = nullptr;

}  // namespace usersession_test
