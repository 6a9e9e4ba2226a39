// Every mutation against the GraphQL test server over real HTTP: the document and
// variables are accepted, the answer is read into its record, null answers give no
// record or an error as each mutation's rule says, and a change shows in a later
// query.

#include "../operations/all_documents.h"
#include "appsync_test_server.h"

#include <gtest/gtest.h>

using namespace graphql;
using graphql::testing::allMutations;
using graphql::testing::AppSyncTestServer;
using graphql::testing::await;
using graphql::testing::HttpTestClient;

// The suite also runs through the program's own client (tests/services/integration).
#ifndef KQ_ROUND_TRIP_CLIENT
#define KQ_ROUND_TRIP_CLIENT HttpTestClient
#endif

namespace {

// One server serves the whole suite, while each test gets a new client and makes it the current
// one through the scope. Changes that a test makes on the server can therefore be seen by the
// tests after it, as nothing here resets the server in between.
class AppSyncMutations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new AppSyncTestServer(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use a
  // server that did not start.
  void SetUp() override { ASSERT_TRUE(server && server->ok()) << "the GraphQL test server is not running"; }

  // Turns a call into one text that the tests can compare: whatever f returns, or "graphql: " or
  // "other: " followed by the message when the operation fails. Only OperationFailure is caught;
  // another exception leaves this function and fails the test.
  static QString outcome(const std::function<QString()>& f) {
    try {
      return f();
    } catch (const OperationFailure& e) {
      return (e.kind() == OperationError::Kind::graphql ? QStringLiteral("graphql: ") : QStringLiteral("other: ")) +
             e.error().message;
    }
  }

  static AppSyncTestServer* server;
  // Members are built before SetUp runs, so the null check on server is needed here as well. The
  // client must stay declared ahead of the scope, which takes its address: it is then built first
  // and destroyed last.
  KQ_ROUND_TRIP_CLIENT client{server ? server->graphqlUrl() : QUrl()};
  ScopedClientOverride scope{&client};
};

AppSyncTestServer* AppSyncMutations::server = nullptr;

// Mutations for which a null answer means "no record". A mutation that is not listed here is
// expected to fail on null, so a new one with an optional result has to be added.
const char* const kOptional[] = {"transcribe", "updateVoicemailDrop", "deleteVoicemailDrop", "playVoicemailDrop",
                                 "synthesize", "createCallCategory", "createQueueCategory", "createDeskPhoneCall"};

bool isOptional(const QString& name) {
  for (const char* n : kOptional) {
    if (name == QLatin1String(n)) return true;
  }
  return false;
}

TEST_F(AppSyncMutations, EveryMutationIsAcceptedAndItsAnswerRead) {
  const auto all = allMutations();
  // Pins the size of the shared list, so a mutation added to or lost from allMutations shows here
  // and the number has to be changed on purpose.
  ASSERT_EQ(all.size(), 39u);
  for (const auto& m : all) {
    EXPECT_EQ(outcome(m.run), QStringLiteral("record")) << m.name.toStdString();
  }
  // The variables arrived as the wire form of the inputs.
  EXPECT_EQ(server->received("modifyMWB"), Json::parse(R"({"input":{"managerId":"m1","destCallId":"c9","mode":"WHISPER"}})"));
  EXPECT_EQ(server->received("updateUserPermissions"),
            Json::parse(R"({"input":{"voicemail":{"enabled":true,"type":"AUDIO","audioFile":"greeting.mp3"}}})"));
  EXPECT_EQ(server->received("createDeskPhoneCall")["input"]["origin"], "softphone");
  // The input of this mutation is a list even for a single user.
  EXPECT_EQ(server->received("updateUserPresenceStatus"), Json::parse(R"({"input":[{"id":"u1","status":"away"}]})"));
  EXPECT_EQ(server->received("deleteAllSoundfiles"),
            Json::parse(R"({"input":{"userId":"u1","type":"voicemailGreeting","isGetAll":true}})"));
}

TEST_F(AppSyncMutations, NullAnswersGiveNoRecordOrAnError) {
  for (const auto& m : allMutations()) {
    // The null is set for this mutation's name right before its run, so every pass through the
    // loop prepares its own answer.
    server->setNext(m.name.toStdString().c_str(), "null");
    const QString got = outcome(m.run);
    if (isOptional(m.name)) {
      EXPECT_EQ(got, QStringLiteral("none")) << m.name.toStdString();
    } else {
      // The schema declares the result non-null: the server itself refuses the null.
      EXPECT_TRUE(got.startsWith(QStringLiteral("graphql: "))) << m.name.toStdString() << ": " << got.toStdString();
    }
  }
}

TEST_F(AppSyncMutations, AFailedChangeIsReturnedWholeAndAServerErrorFails) {
  // An answer with success false is still an answer: await returns the record with both errors in
  // their order and throws nothing. Only the GraphQL error set further down makes the operation
  // itself fail.
  server->setNext("updateVoicemail",
                  Json{{"value", Json::parse(R"({"__typename":"MutationVoicemailResult","success":false,"id":"v1",
                        "errors":[{"code":"NOT_FOUND","message":"no such voicemail"},{"code":"BAD_REQUEST","message":"b"}]})")}});
  const auto r = await(Mutation::updateVoicemail(InputUpdateVoicemailInput({.id = QStringLiteral("v1"), .isRead = true})));
  EXPECT_FALSE(r.success);
  ASSERT_TRUE(r.errors.has_value());
  ASSERT_EQ(r.errors->size(), 2u);
  EXPECT_EQ((*r.errors)[0].code, ResultErrorCode::NOT_FOUND);
  EXPECT_EQ((*r.errors)[0].message, QStringLiteral("no such voicemail"));
  server->setNext("startCampaign", "error");
  // If the call came back normally, the lambda would give the success flag as "0" or "1", which
  // cannot start with "graphql: ", so the check below would fail.
  const QString failed =
      outcome([] { return QString::number(await(Mutation::startCampaign(QStringLiteral("k1"))).success); });
  EXPECT_TRUE(failed.startsWith(QStringLiteral("graphql: ")) && failed.contains(QStringLiteral("startCampaign failed on purpose")))
      << failed.toStdString();
}

TEST_F(AppSyncMutations, MarkingTheSeedVoicemailReadShowsInLaterQueries) {
  // The starting state is checked first, one voicemail and unread, because without it the zero
  // counts at the end would prove nothing about the change.
  const auto before = await(Query::voicemails(std::nullopt, 20, fieldmaps::voicemailPage()));
  ASSERT_EQ(before.items.size(), 1u);
  EXPECT_EQ(before.items[0].isRead, false);
  EXPECT_EQ(await(Query::getUnreadVoicemailCount()).count, 1);
  // The id comes from the query's answer, so the test does not depend on the seed's id.
  const auto marked = await(Mutation::updateVoicemail(InputUpdateVoicemailInput({.id = before.items[0].id, .isRead = true})));
  EXPECT_TRUE(marked.success);
  const auto after = await(Query::voicemails(std::nullopt, 20, fieldmaps::voicemailPage()));
  ASSERT_EQ(after.items.size(), 1u);
  EXPECT_EQ(after.items[0].isRead, true);
  EXPECT_EQ(after.unread, 0);
  // The unread count is read in two ways, from the page and from its own query, and both must drop
  // from 1 to 0.
  EXPECT_EQ(await(Query::getUnreadVoicemailCount()).count, 0);
}

TEST_F(AppSyncMutations, ABulkImportOfThousandsOfContactsArrivesIntact) {
  std::vector<InputNonCrmCreateContactInput> contacts;
  // Names that break careless escaping: accents, quotes, a line break, a tab and a backslash, an
  // emoji that needs two UTF-16 units, and braces with a $ that look like GraphQL itself.
  const QString names[] = {QStringLiteral("Zoë"), QStringLiteral("O'Brien \"Bob\""), QStringLiteral("李\n小龙"),
                           QStringLiteral("Ærøskøbing\t\\ 😀"), QStringLiteral("}{ $input")};
  for (int i = 0; i < 3000; ++i) {
    // The names repeat every five contacts, so index 2 gets the name with the line break, as do 7,
    // 12 and so on; the number makes each contact distinct.
    contacts.push_back(graphql::testing::sampleContact(names[i % 5], QStringLiteral("Nr. %1").arg(i)));
  }
  const InputNonCrmBulkImportContactsInput input({.contacts = contacts});
  const auto r = await(Mutation::nonCrmBulkImportContact(input));
  EXPECT_TRUE(r.success);
  const Json got = server->received("nonCrmBulkImportContact");
  // Stops the test before the lines below read a missing key. The dump is cut to 300 characters,
  // since a full one could hold thousands of contacts.
  ASSERT_TRUE(got.contains("input")) << got.dump().substr(0, 300);
  ASSERT_EQ(got["input"]["contacts"].size(), 3000u);
  // Compares all 3000 contacts with the wire form of what was sent; the next line checks one name
  // against a literal, so an error shared by both sides would still be noticed.
  EXPECT_EQ(got["input"], input.toWireJson());
  EXPECT_EQ(got["input"]["contacts"][2]["firstName"], "李\n小龙");
}

}  // namespace
