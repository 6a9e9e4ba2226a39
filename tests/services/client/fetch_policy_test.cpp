// The five fetch policies against an empty cache and a cache that holds the
// answer, and the normalised store: one object shared by two answers, root fields
// by arguments, the fragment write, the reset at sign-out.

#include "services/client/normalized_cache.h"
#include "services/client/service_client.h"
#include "../support/raw_http_peer.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

using namespace services;
using graphql::Answer;
using graphql::ClientOptions;
using graphql::FetchPolicy;
using services::testing::RawHttpPeer;
using services::testing::TestTokenSource;

namespace {

// Sends one GraphQL query through a ServiceClient to an in-process peer and checks how many
// requests arrive, which name comes back and what a later cache-only read finds. await blocks on a
// nested event loop until the client's coroutine ends; its closure is a temporary, so calling it
// and waiting must stay in one expression, or the coroutine would outlive its captures. The
// signed-in flag is static state shared between tests, while peer, tokens and client are new for
// each fixture. The last test uses neither client nor network and works on a NormalizedCache
// directly.
Answer await(QCoro::Task<Answer> task) {
  std::optional<Answer> out;
  QCoro::waitFor([&]() -> QCoro::Task<> { out = co_await std::move(task); }());
  return std::move(*out);
}

constexpr const char* kDoc = "query U($id: ID!) { user(id: $id) { id name } }";

class FetchPolicyTest : public ::testing::Test {
 protected:
  FetchPolicyTest() { ServiceClient::setLoggedIn(true); }
  ~FetchPolicyTest() override { ServiceClient::setLoggedIn(false); }

  Answer ask(std::optional<FetchPolicy> policy, const char* id = "u1") {
    ClientOptions o;
    o.document = QString::fromUtf8(kDoc);
    o.variables = {{"id", id}};
    o.fetchPolicy = policy;
    return await(client.query(o));
  }
  // The answer is about u1, the default id of ask, and stands until the next call replaces it.
  // Type name and id let the cache file the object as User:u1.
  void serve(const char* name) {
    peer.answerJson({{"data", {{"__typename", "Query"}, {"user", {{"__typename", "User"}, {"id", "u1"}, {"name", name}}}}}});
  }

  // client must stay below peer and tokens: its initializer reads peer.url() and takes the address
  // of tokens, and members are destroyed in reverse order.
  RawHttpPeer peer;
  TestTokenSource tokens;
  ServiceClient client{[this] {
                         ServiceSettings s;
                         s.graphqlEndpoint = peer.url();
                         s.apiKey = QStringLiteral("k");
                         return s;
                       }(),
                       &tokens};
};

TEST_F(FetchPolicyTest, PoliciesAgainstCacheStates) {
  struct Case {
    const char* name;
    std::optional<FetchPolicy> policy;
    bool primed;             // the cache holds "Old" for u1 before the request
    // Counted from after the priming request, which is therefore not included.
    int requests;            // requests that reach the network
    const char* answerName;  // the name read; null when the request fails
    const char* cachedAfter; // what cache-only reads afterwards; null for a miss
  };
  // Take "no-cache hit": the cache is primed with "Old", the peer then serves "New", one request
  // goes out and returns "New", and the cache-only read afterwards still gives "Old".
  const Case cases[] = {
      {"default is cache-first, hit", std::nullopt, true, 0, "Old", "Old"},
      {"default is cache-first, miss", std::nullopt, false, 1, "New", "New"},
      {"cache-first hit", FetchPolicy::cacheFirst, true, 0, "Old", "Old"},
      {"cache-first miss", FetchPolicy::cacheFirst, false, 1, "New", "New"},
      {"cache-and-network hit: the network answer, cached", FetchPolicy::cacheAndNetwork, true, 1, "New", "New"},
      {"cache-and-network miss", FetchPolicy::cacheAndNetwork, false, 1, "New", "New"},
      {"network-only hit", FetchPolicy::networkOnly, true, 1, "New", "New"},
      {"network-only miss", FetchPolicy::networkOnly, false, 1, "New", "New"},
      {"cache-only hit", FetchPolicy::cacheOnly, true, 0, "Old", "Old"},
      {"cache-only miss", FetchPolicy::cacheOnly, false, 0, nullptr, nullptr},
      {"no-cache hit: not written", FetchPolicy::noCache, true, 1, "New", "Old"},
      {"no-cache miss: not written", FetchPolicy::noCache, false, 1, "New", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one client, so without this a miss row would find the name cached by the row
    // before.
    client.cache().reset();
    if (c.primed) {
      // Primed with network-only, which both goes to the peer and writes its answer to the cache.
      serve("Old");
      ASSERT_FALSE(ask(FetchPolicy::networkOnly).error);
    }
    // Served even in rows that expect no request, so a wrong trip to the network shows in the name
    // as well as in the count.
    serve("New");
    const auto before = peer.received().size();
    const Answer a = ask(c.policy);
    EXPECT_EQ(peer.received().size() - before, c.requests);
    if (c.answerName) {
      ASSERT_FALSE(a.error) << a.error->text().toStdString();
      EXPECT_EQ((*a.data)["user"]["name"], c.answerName);
    } else {
      ASSERT_TRUE(a.error);
      EXPECT_FALSE(a.data);
    }
    // Cache-only sends nothing, so the check itself cannot change what it looks at; a miss comes
    // back as an error.
    const Answer after = ask(FetchPolicy::cacheOnly);
    if (c.cachedAfter) {
      ASSERT_TRUE(after.data);
      EXPECT_EQ((*after.data)["user"]["name"], c.cachedAfter);
    } else {
      EXPECT_TRUE(after.error);
    }
  }
}

// The answer is cached first, so cache-first would have a hit to return; the notSignedIn error
// shows that the sign-in check comes before the cache.
TEST_F(FetchPolicyTest, SignedOutTheCacheAnswersNothing) {
  serve("Old");
  ASSERT_FALSE(ask(FetchPolicy::networkOnly).error);
  ServiceClient::setLoggedIn(false);
  const Answer a = ask(FetchPolicy::cacheFirst);
  ASSERT_TRUE(a.error);
  EXPECT_EQ(a.error->kind, graphql::OperationError::Kind::notSignedIn);
  client.resetAtSignOut();
  EXPECT_EQ(client.cache().size(), 0);
}

TEST(NormalizedCache, ObjectsAreSharedRootFieldsKeyedByArgumentsFragmentsWrite) {
  NormalizedCache cache;
  const QString list = QStringLiteral("query L($n: Int) { team(first: $n) { __typename id members { __typename id name } } }");
  cache.writeQuery(list, {{"n", 2}},
                   {{"team",
                     {{"__typename", "Team"},
                      {"id", "t1"},
                      {"members", {{{"__typename", "User"}, {"id", "u1"}, {"name", "Ann"}},
                                   {{"__typename", "User"}, {"id", "u2"}, {"name", "Bo"}}}}}}});
  // Another argument is another root entry: a miss.
  EXPECT_FALSE(cache.readQuery(list, {{"n", 3}}));
  // A later answer about u1 changes what the list reads.
  const QString one = QStringLiteral("query O { user(id: \"u1\") { __typename id name } }");
  // The id is a literal in the document here, so no variables are passed. The object is still
  // filed as User:u1, the entry the list refers to.
  cache.writeQuery(one, Json::object(), {{"user", {{"__typename", "User"}, {"id", "u1"}, {"name", "Anna"}}}});
  auto read = cache.readQuery(list, {{"n", 2}});
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)["team"]["members"][0]["name"], "Anna");
  EXPECT_EQ((*read)["team"]["members"][1]["name"], "Bo");
  // A field never fetched is a miss, not a null.
  EXPECT_FALSE(cache.readQuery(QStringLiteral("query O { user(id: \"u1\") { id email } }"), Json::object()));

  // The caller-ID fragment write reaches every answer that holds the user.
  cache.writeFragment(QStringLiteral("User"), QStringLiteral("u2"),
                      QStringLiteral("fragment CallerId on User { defaultOutboundCallerId }"),
                      {{"defaultOutboundCallerId", "+15550100"}});
  // An entry's key is type, colon, id. The write merges into the entry, so the name stored earlier
  // is still there beside the new field.
  EXPECT_EQ(cache.entry(QStringLiteral("User:u2"))["defaultOutboundCallerId"], "+15550100");
  EXPECT_EQ(cache.entry(QStringLiteral("User:u2"))["name"], "Bo");
  cache.reset();
  EXPECT_FALSE(cache.readQuery(list, {{"n", 2}}));
}

}  // namespace
