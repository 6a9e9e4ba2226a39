// The link chain and the HTTP link against an in-process HTTP peer: what goes on
// the wire, the signed-in check, every kind of unusable answer as a typed error,
// the time limit on the virtual clock, UNAUTHORIZED and the forced refresh, and the
// token's claims.

#include "core/time/virtual_clock.h"
#include "loggers/log_output.h"
#include "services/client/normalized_cache.h"
#include "services/client/request_logging.h"
#include "services/client/service_client.h"
#include "../support/raw_http_peer.h"
#include "await_task.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSemaphore>
#include <gtest/gtest.h>

using namespace services;
using graphql::Answer;
using graphql::ClientOptions;
using graphql::OperationError;
using services::testing::makeJwt;
using services::testing::RawHttpPeer;
using services::testing::TestTokenSource;

namespace {

// Runs operations through a ServiceClient against a raw HTTP peer in the same process and looks at
// both ends: the bytes the peer received and the Answer the caller gets. A test sets the peer's
// answer, awaits the operation while the event loop runs, then reads the peer's requests, the
// token source's refresh count and the captured console lines. The signed-in flag and the last
// user id are static, so the fixture sets and clears them around each test. The RequestLoggingText
// tests call the formatting functions directly, without a client.
ClientOptions options(const char* document, Json variables = Json::object()) {
  ClientOptions o;
  o.document = QString::fromUtf8(document);
  o.variables = std::move(variables);
  return o;
}

// Written without __typename; the client adds it before sending, as the first test checks on the
// wire.
constexpr const char* kUserQuery = "query User($id: ID!) { user(id: $id) { id name } }";

class ServiceClientTest : public ::testing::Test {
 protected:
  ServiceClientTest() {
    ServiceClient::setLoggedIn(true);
    tokens.token = makeJwt({{"userId", "u1"}, {"customerId", "c1"}});
  }
  // Both are class-wide: a user id remembered by the claims test would otherwise answer userId()
  // in a later test that has no token.
  ~ServiceClientTest() override {
    ServiceClient::setLoggedIn(false);
    ServiceClient::forgetLastUserId();
  }
  ServiceSettings settings() {
    ServiceSettings s;
    s.graphqlEndpoint = peer.url();
    s.apiKey = QStringLiteral("abc-0123456789abcdefghijklmnop");
    return s;
  }
  // No fetch policy is set, so the cache-first default applies and a repeated query that succeeded
  // before may never reach the peer. Tests that need a request each time ask for network-only.
  Answer run(const char* document, Json variables = Json::object()) {
    return kqtest::awaitTask(client->query(options(document, std::move(variables))));
  }

  RawHttpPeer peer;
  TestTokenSource tokens;
  // Held by pointer so that a test can replace the client with other settings or destroy it in
  // mid-request. It needs peer and tokens, declared above it.
  std::unique_ptr<ServiceClient> client = std::make_unique<ServiceClient>(settings(), &tokens);
  QStringList console;
  // Declared after console, so it is destroyed first and cannot write to a list that is already
  // gone.
  loggers::ScopedConsoleSink sink{[this](const QString& l) { console.append(l); }};
};

TEST_F(ServiceClientTest, PostsTheStandardBodyWithTheApiKeyAndTheBareToken) {
  peer.answerJson({{"data", {{"user", {{"__typename", "User"}, {"id", "u1"}, {"name", "Ann"}}}}}});
  const Answer a = run(kUserQuery, {{"id", "u1"}});
  ASSERT_FALSE(a.error) << a.error->text().toStdString();
  EXPECT_EQ((*a.data)["user"]["name"], "Ann");
  ASSERT_EQ(peer.received().size(), 1);
  const auto& r = peer.received()[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/graphql");
  EXPECT_EQ(r.headers.value("x-api-key"), "abc-0123456789abcdefghijklmnop");
  const QByteArray sentToken = r.headers.value("x-access-token");
  EXPECT_EQ(QString::fromUtf8(sentToken), tokens.token) << tokens.token.size();  // no "Bearer"
  const Json body = Json::parse(r.body.toStdString());
  EXPECT_EQ(body["variables"], Json({{"id", "u1"}}));
  EXPECT_EQ(body["operationName"], "User");
  // The posted document is not the source text: type names are added, which the cache needs to
  // file objects.
  EXPECT_NE(body["query"].get<std::string>().find("__typename"), std::string::npos);

  // With no token loaded the header goes out empty; the API key still goes.
  tokens.token.clear();
  // A mutation, because repeating the user query would be answered from the cache and the count
  // would stay at 1.
  const Answer b = kqtest::awaitTask(client->mutate(options("mutation M { ping }")));
  // The peer still replies with the user object and not with ping; an answer without the selected
  // field is no error for a mutation.
  EXPECT_FALSE(b.error);
  ASSERT_EQ(peer.received().size(), 2);
  // Both checks are needed: value() gives an empty result for an absent header too.
  EXPECT_TRUE(peer.received()[1].headers.contains("x-access-token"));
  EXPECT_EQ(peer.received()[1].headers.value("x-access-token"), "");
  EXPECT_EQ(peer.received()[1].headers.value("x-api-key"), "abc-0123456789abcdefghijklmnop");
}

TEST_F(ServiceClientTest, SignedOutNothingIsSentAndEveryOperationFailsAsNotSignedIn) {
  peer.answerJson({{"data", {{"user", nullptr}}}});
  ServiceClient::setLoggedIn(false);
  EXPECT_EQ(run(kUserQuery, {{"id", "u1"}}).error->kind, OperationError::Kind::notSignedIn);
  EXPECT_EQ(kqtest::awaitTask(client->mutate(options("mutation M { ping }"))).error->kind, OperationError::Kind::notSignedIn);
  // A subscription has no Answer to carry its error, so it reports through signals. They are
  // connected after subscribe returns, which works because the failure is delivered later, from
  // the event loop run below.
  auto sub = client->subscribe(options("subscription S { ping }"));
  std::optional<OperationError> err;
  bool ended = false;
  QObject::connect(sub.get(), &graphql::ClientSubscription::error, [&](const OperationError& e) { err = e; });
  QObject::connect(sub.get(), &graphql::ClientSubscription::ended, [&] { ended = true; });
  QCoreApplication::processEvents();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind, OperationError::Kind::notSignedIn);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(peer.received().isEmpty());
}

// raw is the whole HTTP response, status line and headers included; messageHas needs to be only a
// part of the error's text.
struct BadAnswer {
  const char* name;
  QByteArray raw;
  OperationError::Kind kind;
  const char* messageHas;
};

// The length is counted in bytes, so it also fits bodies that are not valid text. extra goes
// between two header lines and must therefore end with its own CRLF.
QByteArray http(int status, const QByteArray& body, const QByteArray& type = "application/json",
                const QByteArray& extra = {}) {
  return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type +
         "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extra + "Connection: close\r\n\r\n" + body;
}

TEST_F(ServiceClientTest, UnusableAnswersAreTypedErrorsWithStatusAndExcerpt) {
  using K = OperationError::Kind;
  // The kind depends on how far the answer gets. A wrong status, encoding or shape is a network
  // error, even where the 401 body holds a well-formed error list; a 200 with a proper "errors"
  // list is a graphql error.
  const std::vector<BadAnswer> cases = {
      {"not JSON", http(200, "hello there"), K::network, "HTTP 200: the answer is no JSON object: hello there"},
      {"not UTF-8", http(200, "{\"data\":{\"a\":\"\xff\xfe\"}}"), K::network, "not UTF-8"},
      {"HTML 502", http(502, "<html><body>Bad Gateway</body></html>", "text/html"), K::network,
       "HTTP 502: <html><body>Bad Gateway"},
      {"redirect", http(302, "", "text/plain", "Location: http://127.0.0.1:1/elsewhere\r\n"), K::network,
       "HTTP 302 redirect not followed"},
      {"401 UNAUTHORIZED", http(401, R"({"errors":[{"message":"UNAUTHORIZED"}]})"), K::network, "HTTP 401"},
      {"neither data nor errors", http(200, R"({"extensions":{}})"), K::network, "neither data nor errors"},
      {"errors not a list", http(200, R"({"errors":{"message":"x"}})"), K::network, "\"errors\" is not a list"},
      {"data not an object", http(200, R"({"data":[1,2]})"), K::network, "\"data\" is not an object"},
      {"GraphQL errors", http(200, R"({"data":{"user":null},"errors":[{"message":"boom","path":["user"]}]})"),
       K::graphql, "GraphQL error: boom (at user)"},
  };
  for (const BadAnswer& c : cases) {
    SCOPED_TRACE(c.name);
    peer.answerWith(c.raw);
    // Network-only makes each row send its own request, which the count after the loop relies on.
    const Answer a = kqtest::awaitTask(client->query([] {
      ClientOptions o = options(kUserQuery, {{"id", "u1"}});
      o.fetchPolicy = graphql::FetchPolicy::networkOnly;
      return o;
    }()));
    ASSERT_TRUE(a.error);
    EXPECT_EQ(a.error->kind, c.kind);
    EXPECT_TRUE(a.error->text().contains(QString::fromUtf8(c.messageHas))) << a.error->text().toStdString();
    // This holds for the "GraphQL errors" row too, where the peer did send a data object: with
    // errors present it is dropped.
    EXPECT_FALSE(a.data);  // errors and no data
  }
  // The redirect was not followed: every case made exactly one request.
  EXPECT_EQ(peer.received().size(), static_cast<qsizetype>(cases.size()));
  EXPECT_EQ(tokens.refreshes, 0);  // the 401 body says UNAUTHORIZED, but it is a transport failure
}

TEST_F(ServiceClientTest, AnAnswerAboveTheLimitFails) {
  // The limit is read from the settings given at construction, so the fixture's client is
  // replaced. The body is 5,017 bytes: 5,000 letters and 17 of JSON around them.
  ServiceSettings s = settings();
  s.maxAnswerBytes = 1000;
  client = std::make_unique<ServiceClient>(s, &tokens);
  peer.answer(200, "{\"data\":{\"x\":\"" + QByteArray(5000, 'a') + "\"}}");
  const Answer a = run("{ x }");
  ASSERT_TRUE(a.error);
  EXPECT_EQ(a.error->kind, OperationError::Kind::network);
  EXPECT_TRUE(a.error->message.contains(QLatin1String("larger than 1000 bytes")));
}

// A 200 KB answer nested 100,000 deep fails that request (it used to overflow the stack
// where the answer is copied); 512 levels in all are still read, and the client goes on.
TEST_F(ServiceClientTest, AnAnswerNestedDeeperThan512LevelsFailsThatRequestOnly) {
  // Builds an answer of exactly the given depth. For 512 that is two objects and 510 arrays, for
  // 513 one array more, so the two calls below sit on either side of the limit.
  const auto nested = [](int levels) {
    // {"data":{"x": ...}} is two levels; the rest are arrays.
    return "{\"data\":{\"x\":" + QByteArray(levels - 2, '[') + QByteArray(levels - 2, ']') + "}}";
  };
  peer.answer(200, nested(100'000));
  const Answer deep = run("{ x }");
  ASSERT_TRUE(deep.error);
  EXPECT_EQ(deep.error->kind, OperationError::Kind::network);
  EXPECT_EQ(deep.error->message, QStringLiteral("HTTP 200: the answer nests deeper than 512 levels"));
  EXPECT_FALSE(deep.data);

  // The same query reaches the peer again, although the default policy is cache-first, because the
  // failed answer left nothing in the cache to hit.
  peer.answer(200, nested(513));
  const Answer justOver = run("{ x }");
  ASSERT_TRUE(justOver.error);
  EXPECT_TRUE(justOver.error->message.contains(QLatin1String("deeper than 512 levels")));

  peer.answer(200, nested(512));
  const Answer atTheLimit = run("{ x }");
  ASSERT_FALSE(atTheLimit.error) << atTheLimit.error->text().toStdString();
  EXPECT_TRUE((*atTheLimit.data)["x"].is_array());
}

TEST_F(ServiceClientTest, AStalledAnswerTimesOutAfterThirtySecondsOnTheClock) {
  core::time::VirtualClock clock;
  // Installed before the request starts, so that its time limit runs on the virtual clock and the
  // test need not wait thirty real seconds.
  core::time::ScopedClock scoped(clock);
  peer.answerWith({});  // reads the request, never answers
  std::optional<Answer> out;
  // A named closure: the coroutine reaches `out` through it after the first suspension.
  auto body = [&]() -> QCoro::Task<> { out = co_await client->query(options("{ x }")); };
  // The coroutine runs at once up to its first suspension; the task object is kept until the end
  // of the test.
  auto task = body();
  // Measures real time, since the virtual clock moves only when advanced. It keeps a request that
  // never arrives or never ends from hanging the test: the loops give up after ten seconds.
  QElapsedTimer guard;
  guard.start();
  while (peer.received().isEmpty() && guard.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // The clock may move only once the request is out; otherwise the time could pass before the
  // request is waiting for its answer.
  ASSERT_EQ(peer.received().size(), 1);
  // One millisecond short of the limit the request must still be pending; the single millisecond
  // added below makes 30,000 and ends it.
  clock.advance(std::chrono::milliseconds(29'999));
  QCoreApplication::processEvents();
  EXPECT_FALSE(out);
  clock.advance(std::chrono::milliseconds(1));
  while (!out && guard.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->error);
  EXPECT_EQ(out->error->kind, OperationError::Kind::timeout);
}

// A client that goes (sign-out, a client replaced) while a request's body is still being
// written on the request thread: the request fails as a closed connection, nothing is
// sent, and nothing resumes into the client that went.
TEST_F(ServiceClientTest, AClientGoneWhileItsRequestIsWrittenFailsItAsClosedAndSendsNothing) {
  peer.answerJson({{"data", {{"x", 1}}}});
  // started tells that the blocking job is running, hold keeps it there. With the request thread
  // occupied, the writing of the body has to queue behind it, which makes the order of events
  // certain.
  QSemaphore started;
  QSemaphore hold;
  HttpLink::requestThread().start([&] {
    started.release();
    hold.acquire();
  });
  // Without this wait the request could be written before the blocking job gets the thread.
  started.acquire();
  std::optional<Answer> out;
  auto body = [&]() -> QCoro::Task<> { out = co_await client->query(options("{ x }")); };
  auto task = body();
  // The task has already called query(), as it starts at once, so the client goes while its
  // request is queued. Releasing the thread before this line would let the request go out.
  client.reset();
  hold.release();
  QElapsedTimer guard;
  guard.start();
  while (!out && guard.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(out) << "the request never ended";
  ASSERT_TRUE(out->error);
  EXPECT_EQ(out->error->kind, OperationError::Kind::network);
  EXPECT_TRUE(out->error->message.contains(QLatin1String("closed"))) << out->error->message.toStdString();
  // A few more rounds of the event loop, so that a request sent late would still be noticed.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(peer.received().isEmpty());
}

// A bulk request's variables are handed along, not copied, on their way to the wire and
// back to the cache: the body still carries every record unchanged, in the standard
// order, and the answer is filed under the variables that were sent.
TEST_F(ServiceClientTest, ABulkMutationGoesOutWholeAndIsFiledUnderTheVariablesSent) {
  // Texts that need escaping or look like syntax: multi-byte characters, quotes, a line break, a
  // tab, a backslash, and braces with a variable name.
  const char* const names[] = {"Zoë", "O'Brien \"Bob\"", "李\n小龙", "Ærøskøbing\t\\ 😀", "}{ $input"};
  Json contacts = Json::array();
  for (int i = 0; i < 5000; ++i) {
    // Last name and number differ in each record, so a lost, doubled or moved one breaks the
    // comparison. Record 7 has names[2], "Nr. 7" and "+15551000007".
    contacts.push_back({{"firstName", names[i % 5]}, {"lastName", "Nr. " + std::to_string(i)},
                        {"phones", {{{"number", "+1555" + std::to_string(1000000 + i)}}}}});
  }
  const Json variables = {{"input", {{"contacts", contacts}}}};
  peer.answerJson({{"data", {{"bulk", {{"success", true}}}}}});
  const Answer a = kqtest::awaitTask(client->mutate(
      options("mutation Bulk($input: BulkInput!) { bulk(input: $input) { success } }", variables)));
  ASSERT_FALSE(a.error) << a.error->text().toStdString();
  ASSERT_EQ(peer.received().size(), 1);
  const QByteArray& raw = peer.received()[0].body;
  const Json body = Json::parse(raw.toStdString());
  ASSERT_EQ(body["variables"]["input"]["contacts"].size(), 5000u);
  EXPECT_EQ(body["variables"], variables);
  // The query text is taken from the body itself, since the client rewrites it. What this compares
  // is the order of the three keys and the exact text of the variables.
  const Json expected = {{"query", body["query"]}, {"variables", variables}, {"operationName", "Bulk"}};
  EXPECT_EQ(raw.toStdString(), expected.dump()) << "the body's keys and text, byte for byte";

  // The cache keys the mutation's root field by its arguments, the variables filled in.
  const nlohmann::json args = {{"input", nlohmann::json::parse(variables["input"].dump())}};
  const std::string key = "bulk(" + args.dump() + ")";
  const Json root = client->cache().entry(QString::fromLatin1(NormalizedCache::kRootMutation));
  ASSERT_TRUE(root.is_object());
  // Must stop the test on failure: root is const, and operator[] with an absent key is undefined
  // there.
  ASSERT_TRUE(root.contains(key)) << root.dump().substr(0, 200);
  EXPECT_EQ(root[key]["success"], true);
}

TEST_F(ServiceClientTest, UnauthorizedStartsOneRefreshAndIsPassedOnOtherCasesStartNone) {
  struct Case {
    const char* message;
    int refreshes;
  };
  // The message alone decides, compared exactly and with case. errorType is "Unauthorized" in each
  // row and starts no refresh by itself.
  const Case cases[] = {{"UNAUTHORIZED", 1}, {"Unauthorized", 0}, {"unauthorized", 0}, {"Something else", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Counter and console outlast a row and are cleared, or the first row's refresh and log line
    // would count for the next ones.
    tokens.refreshes = 0;
    console.clear();
    peer.answerJson({{"data", nullptr}, {"errors", {{{"message", c.message}, {"errorType", "Unauthorized"}}}}});
    const Answer a = kqtest::awaitTask(client->mutate(options("mutation M { ping }")));
    ASSERT_TRUE(a.error);
    EXPECT_EQ(a.error->kind, OperationError::Kind::graphql);
    // The refresh does not swallow the error: the caller gets the server's message whether or not
    // one was started.
    EXPECT_EQ(a.error->errors.value(0).message, QString::fromUtf8(c.message));
    EXPECT_EQ(tokens.refreshes, c.refreshes);
    const bool logged = console.join(u'\n').contains(QString::fromUtf8(ErrorHandlingLink::kTokenExpiredLine));
    EXPECT_EQ(logged, c.refreshes == 1);  // logged whatever the switch says
  }
}

TEST_F(ServiceClientTest, ClaimsOfTheToken) {
  const QString jwt = makeJwt({{"userId", "u-42"}, {"customerId", "c-7"}});
  ASSERT_FALSE(jwt.contains(u'='));  // unpadded base64url middle part
  EXPECT_EQ(ServiceClient::parseJwt(jwt)["userId"], "u-42");
  EXPECT_EQ(ServiceClient::parseJwt(std::nullopt), Json::object());
  // A try block because the text of the exception is checked as well as its type.
  try {
    ServiceClient::parseJwt(QStringLiteral("a.b"));
    ADD_FAILURE() << "one dot was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Invalid token");
  }

  // No token and nothing read before: the console line and null.
  tokens.token.clear();
  console.clear();
  // The fixture's token was never read for a user id, so there is no remembered one to fall back
  // on.
  EXPECT_EQ(kqtest::awaitTask(client->userId()), std::nullopt);
  EXPECT_TRUE(console.contains(QStringLiteral("Token is null user is not found")));
  // After one good read the id outlives the token, until sign-out forgets it.
  tokens.token = jwt;
  EXPECT_EQ(kqtest::awaitTask(client->userId()), QStringLiteral("u-42"));
  EXPECT_EQ(kqtest::awaitTask(client->customerId()), QStringLiteral("c-7"));
  tokens.token.clear();
  EXPECT_EQ(kqtest::awaitTask(client->userId()), QStringLiteral("u-42"));
  // Only the user id is remembered. Without a token the customer id has no claim to come from, so
  // the call throws.
  EXPECT_THROW(kqtest::awaitTask(client->customerId()), std::invalid_argument);
  client->resetAtSignOut();
  EXPECT_EQ(kqtest::awaitTask(client->userId()), std::nullopt);
}

// --- logging ---

struct LogCase {
  bool on;
  LoggingLevel level;
  bool queryLogged;     // "GraphQL Query: " line for the query
  bool mutationLine;    // a line for the mutation
  const char* mutationPrefix;
  bool errorsLogged;
};

// The levels are not simply cumulative: info logs queries, mutations and errors, warn logs
// mutations alone and under another prefix, error logs errors alone.
TEST_F(ServiceClientTest, RequestLoggingFollowsTheSwitchAndLevel) {
  const LogCase cases[] = {
      {true, LoggingLevel::info, true, true, "GraphQL Query: mutation", true},
      {true, LoggingLevel::warn, false, true, "GraphQL Mutation: mutation", false},
      {true, LoggingLevel::error, false, false, "", true},
      {true, LoggingLevel::none, false, false, "", false},
      {false, LoggingLevel::info, false, false, "", false},
      {false, LoggingLevel::error, false, false, "", false},
  };
  peer.answerJson({{"data", nullptr}, {"errors", {{{"message", "nope"}}}}});
  for (const LogCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.level) * 10 + c.on);
    // Scoped to the row, so the switch and level set here end with it.
    ScopedRequestLogging logging(c.on, c.level);
    console.clear();
    // The line breaks and the spaces in the variable show the two formats: the document's runs of
    // whitespace shrink to one space, while a variable's spaces vanish, "two words" becoming
    // "twowords".
    ClientOptions q = options("query Q($t: String) {\n  find(text: $t) {\n    id\n  }\n}", {{"t", "two words"}});
    q.fetchPolicy = graphql::FetchPolicy::networkOnly;
    kqtest::awaitTask(client->query(q));
    kqtest::awaitTask(client->mutate(options("mutation M($password: String, $file: String) { save(p: $password, f: $file) }",
                                 {{"password", "hunter2 secret"}, {"file", std::string(5000, 'B')}})));
    const QString all = console.join(u'\n');
    EXPECT_EQ(all.contains(QLatin1String("GraphQL Query: query Q($t: String) { __typename find(text: $t) { __typename id } } | "
                                         "Variables: {\"t\":\"twowords\"}")),
              c.queryLogged)
        << all.toStdString();
    if (c.mutationLine) {
      EXPECT_TRUE(all.contains(QString::fromUtf8(c.mutationPrefix))) << all.toStdString();
    } else {
      EXPECT_FALSE(all.contains(QLatin1String("mutation M")));
    }
    // Two, because the query and the mutation both get the "nope" answer.
    EXPECT_EQ(all.count(QStringLiteral("GraphQL error caught: GraphQL error: nope")), c.errorsLogged ? 2 : 0);
    // The secret never reaches the log, and a long value is cut.
    EXPECT_FALSE(all.contains(QLatin1String("hunter2")));
    // One character more than the limit: a run this long in the log would mean that the
    // 5,000-character value was not cut.
    EXPECT_FALSE(all.contains(QString(RequestLogging::kMaxLoggedValueChars + 1, u'B')));
    if (c.mutationLine) {
      EXPECT_TRUE(all.contains(QLatin1String("\"password\":\"***\""))) << all.toStdString();
    }
  }
}

TEST(RequestLoggingText, EmptyVariablesAndNestedSecrets) {
  EXPECT_EQ(RequestLogging::variablesText(Json::object()), "{}");
  // Masking reaches into nested objects and keeps the key. The harmless neighbour is still shown,
  // without its space.
  EXPECT_EQ(RequestLogging::variablesText(Json{{"input", {{"accessToken", "t"}, {"name", "a b"}}}}),
            "{\"input\":{\"accessToken\":\"***\",\"name\":\"ab\"}}");
  EXPECT_EQ(RequestLogging::documentText(QStringLiteral("  query\n\t Q {\n a }  ")), "query Q { a }");
  // Only the header parameter's value is replaced; the payload parameter stays as it is.
  EXPECT_EQ(RequestLogging::maskedUrl(QStringLiteral("wss://h/graphql/realtime?header=eyJ4&payload=e30=")),
            "wss://h/graphql/realtime?header=***&payload=e30=");
}

// Keys named like a secret, in any case and at any depth, never show their value;
// other keys do.
TEST(RequestLoggingText, KeysNamedLikeASecretAreMaskedInAnyCase) {
  struct Case {
    const char* key;
    bool masked;
  };
  const Case cases[] = {{"accessKey", true},     {"ACCESSKEY", true},    {"access_key", true}, {"key", true},
                        {"x-api-key", true},     {"apiKey", true},       {"privateKey", true}, {"clientSecret", true},
                        {"SECRET", true},        {"Password", true},     {"refresh_token", true},
                        {"Authorization", true}, {"name", false},        {"number", false},    {"contactId", false},
                        {"storageId", false}};
  for (const Case& c : cases) {
    // The key sits inside an object, a list and another object, so a check of the top-level names
    // alone would not find it.
    const Json vars = {{"input", {{"items", Json::array({Json{{c.key, "s3cr3t"}}})}}}};
    const QString text = RequestLogging::variablesText(vars);
    EXPECT_EQ(text.contains(QLatin1String("s3cr3t")), !c.masked) << c.key << ": " << text.toStdString();
    // The mask itself must appear, so leaving the whole key out of the text would fail as well.
    EXPECT_EQ(text.contains(QLatin1String("\"***\"")), c.masked) << c.key;
  }
}

}  // namespace
