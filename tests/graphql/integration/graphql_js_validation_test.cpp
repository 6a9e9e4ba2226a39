// Every document the operations send is valid against our schema, as the
// reference implementation (graphql-js, installed under tests/peers) judges it.

#include "../operations/all_documents.h"
#include "graphql_js.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "child_process.h"

namespace {

using graphql::testing::allDocuments;

TEST(GraphQLJsValidation, EveryQueryAndSubscriptionDocumentIsValid) {
  const auto docs = allDocuments();
  ASSERT_EQ(docs.size(), 44u);  // 36 queries, 3 of them in two forms, and 5 subscriptions
  Json list = Json::array();
  for (const auto& d : docs) {
    // What the client sends: the parsed document with __typename, printed again.
    list.push_back({{"name", d.name.toStdString()},
                    {"document", graphql::document::prepareForWire(d.text).toStdString()}});
  }
  const Json result = graphql::testing::graphqlJsVerdicts(list);
  ASSERT_EQ(result.size(), docs.size());
  for (const Json& r : result) {
    EXPECT_TRUE(r["errors"].empty()) << r["name"].get<std::string>() << ": " << r["errors"].dump(2);
  }
}

TEST(GraphQLJsValidation, EveryMutationDocumentIsValid) {
  const auto docs = graphql::testing::allMutationDocuments();
  ASSERT_EQ(docs.size(), 39u);
  Json list = Json::array();
  for (const auto& d : docs) {
    list.push_back({{"name", d.name.toStdString()},
                    {"document", graphql::document::prepareForWire(d.text).toStdString()},
                    {"variables", d.variables}});
  }
  const Json result = graphql::testing::graphqlJsVerdicts(list);
  ASSERT_EQ(result.size(), docs.size());
  for (const Json& r : result) {
    EXPECT_TRUE(r["errors"].empty()) << r["name"].get<std::string>() << ": " << r["errors"].dump(2);
  }
}

// The validator is no rubber stamp: a field the schema lacks and a wrong variable
// type are reported.
TEST(GraphQLJsValidation, FaultyDocumentsAreRejected) {
  const Json result = graphql::testing::graphqlJsVerdicts(Json::parse(
      R"([{"name":"unknown field","document":"query company { company { nope } }"},)"
      R"({"name":"wrong type","document":"query contact($id: Int!) { contact(id: $id) { id } }"}])"));
  ASSERT_EQ(result.size(), 2u);
  EXPECT_FALSE(result[0]["errors"].empty());
  EXPECT_FALSE(result[1]["errors"].empty());
}

}  // namespace

namespace {

// The test server answers from tests/peers/appsync/seed.json, made from the schema by
// make_seed.js; a schema change without a new seed would test yesterday's answers.
TEST(GraphQLTestServerSeed, SeedFileIsCurrentWithTheSchema) {
  QProcess node;
  kqtest::endWithTestProcess(node);
  node.start(QStringLiteral("node"), {QStringLiteral(KQ_TEST_PEERS_DIR "/appsync/make_seed.js"),
                                      QStringLiteral(KQ_SOURCE_DIR "/src/graphql/schema/schema.graphql")});
  ASSERT_TRUE(node.waitForFinished(60000));
  ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
  QFile committed(QStringLiteral(KQ_TEST_PEERS_DIR "/appsync/seed.json"));
  ASSERT_TRUE(committed.open(QIODevice::ReadOnly));
  EXPECT_TRUE(node.readAllStandardOutput() == committed.readAll())
      << "run: node tests/peers/appsync/make_seed.js src/graphql/schema/schema.graphql > tests/peers/appsync/seed.json";
}

}  // namespace
