// The five subscriptions, the stored selection tables and the callers' field maps.

#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "recording_client.h"

#include <gtest/gtest.h>

using namespace graphql;
using graphql::testing::dataAnswer;
using graphql::testing::RecordingClient;

namespace {

// Checks the subscriptions from document text to delivered events, then the shape of the stored
// selections and field maps. An operation is first built as a stream object whose document and
// variables can be read without any traffic; listen() then opens a subscription on the recording
// client, and the test plays the server by pushing answers into it. ScopedClientOverride has to be
// in place before the operations are built and used. The selection tests need no client: they
// flatten each tree into text rows with rows() and count the names in them.
Json j(const char* text) { return Json::parse(text); }

// Fields of every selection set, root first: "(root): a b c", "user: x y".
QStringList rows(const Json& tree, const QString& path = QStringLiteral("(root)")) {
  // Names of this set alone, including those that open a nested set. The tree {id, user: {role,
  // id}} gives "(root): id user" and then "user: role id".
  QStringList names;
  QStringList nested;
  for (const auto& [k, v] : tree.items()) {
    names << QString::fromStdString(k);
    if (v.is_object()) {
      // The root's marker is dropped from its children's paths, which gives "user" and below it
      // "user.userSettings" rather than "(root).user.userSettings".
      const QString sub = path == u"(root)" ? QString::fromStdString(k) : path + u'.' + QString::fromStdString(k);
      nested << rows(v, sub);
    }
  }
  // A set's own row comes before the rows of its nested sets, so index 0 of the result is always
  // the root set.
  return QStringList{path + QStringLiteral(": ") + names.join(u' ')} + nested;
}

TEST(SubscriptionOperations, HeadsAndDocuments) {
  RecordingClient client;
  ScopedClientOverride scope(&client);
  // The list below has one entry per operation. A changed count stops the test here, which signals
  // that the list needs the new operation as well.
  ASSERT_EQ(Subscription::kOperationCount, 5);
  // The order matters: docs[0] (callCreated) and docs[4] (smsCreated) are picked by index further
  // down.
  const std::vector<std::pair<QString, const char*>> docs = {
      {Subscription::callCreated(QStringLiteral("c")).document(),
       "subscription callCreated($customerId: String) {\n  callCreated(customerId: $customerId) {\n  "},
      {Subscription::deskphoneCallCreated(QStringLiteral("c")).document(),
       "subscription deskphoneCallCreated($customerId: String) {\n  deskphoneCallCreated(customerId: $customerId) {\n  "},
      {Subscription::presenceUpdated(QStringLiteral("c")).document(),
       "subscription presenceUpdated($customerId: String) {\n  presenceUpdated(customerId: $customerId) {\n  "},
      {Subscription::voicemailCreated(QStringLiteral("u")).document(),
       "subscription voicemailCreated($userId: ID) {\n  voicemailCreated(userId: $userId) {\n  "},
      {Subscription::smsCreated(QStringLiteral("u"), fieldmaps::smsCreated()).document(),
       "subscription smsCreated($userId: ID) {\n  smsCreated(userId: $userId) {\n  "},
  };
  // Heads stop right before the first field, and the tail starts right after the last one, so this
  // loop holds whatever the selection contains.
  for (const auto& [doc, head] : docs) {
    EXPECT_TRUE(doc.startsWith(QString::fromUtf8(head))) << doc.toStdString();
    EXPECT_TRUE(doc.endsWith(QStringLiteral("\n  }\n}\n"))) << doc.toStdString();
  }
  // A field map is rendered with later fields indented by four spaces, while stored selections put
  // them at column zero. The twelve fields also show that document() itself adds no __typename.
  EXPECT_EQ(Subscription::smsCreated(QStringLiteral("u"), fieldmaps::smsCreated()).document(),
            "subscription smsCreated($userId: ID) {\n  smsCreated(userId: $userId) {\n  userId\n    customerId\n"
            "    conversationId\n    direction\n    message\n    messageId\n    messageTo\n    messageFrom\n    date\n"
            "    time\n    contactId\n    contactName\n  }\n}\n");
  // On the wire: no __typename beside the root field; exactly one at the head of its set.
  const QString wire = document::prepareForWire(docs[0].first);
  // The wire form is laid out anew: the first field moves to four spaces and stands on a line of
  // its own.
  EXPECT_TRUE(wire.startsWith(QStringLiteral(
      "subscription callCreated($customerId: String) {\n  callCreated(customerId: $customerId) {\n    __typename\n    id\n")))
      << wire.toStdString();
  // The stored root set already has a __typename of its own. Adding one to each of the five sets
  // without merging that one would give 6.
  EXPECT_EQ(wire.count(QStringLiteral("__typename")), 5);  // the set, monitorWhisperBarge, user, userSettings, access
  // This map holds no __typename at all, so here the one at the head has to come from
  // prepareForWire.
  EXPECT_TRUE(document::prepareForWire(docs[4].first)
                  .startsWith(QStringLiteral("subscription smsCreated($userId: ID) {\n  smsCreated(userId: $userId) {\n"
                                             "    __typename\n    userId\n")));
  // A missing user id is sent as an explicit null; the key is not left out.
  EXPECT_EQ(Subscription::voicemailCreated(std::nullopt).variables(), j(R"({"userId":null})"));
  EXPECT_TRUE(client.subscriptions.empty()) << "nothing is subscribed before listen()";
}

// Plays one stream from first event to end. The listeners append to a shared list, so the final
// comparison checks the order of delivery as well as the content.
TEST(SubscriptionOperations, EventsByTheOptionalRuleAndErrorsLeaveTheStreamOpen) {
  RecordingClient client;
  ScopedClientOverride scope(&client);
  const auto stream = Subscription::voicemailCreated(QStringLiteral("u1"));
  QStringList seen;
  // The handle stays in scope to the end of the test. The client gave ownership of the
  // subscription away in subscribe() and keeps just a raw pointer in opened, which is used below.
  auto handle = stream.listen(
      [&](const std::optional<VoicemailSubscription>& v) {
        // An empty optional is a valid event meaning null, and is told apart here from a decoded
        // voicemail, which shows its duration.
        seen << (v ? QStringLiteral("voicemail ") + QString::number(v->duration) : QStringLiteral("null"));
      },
      [&](const OperationError& e) { seen << QStringLiteral("error ") + QString::number(int(e.kind)); },
      [&] { seen << QStringLiteral("end"); });
  // Empty callbacks are accepted. No event is pushed into this subscription; it serves to show
  // that one stream can be listened to more than once.
  auto second = stream.listen({}, {});
  // Fatal, because the lines below index into opened and subscriptions.
  ASSERT_EQ(client.opened.size(), 2u) << "each listen opens its own subscription";
  EXPECT_EQ(client.subscriptions[0].variables, j(R"({"userId":"u1"})"));
  EXPECT_FALSE(client.subscriptions[0].fetchPolicy.has_value());
  auto* s = client.opened[0];
  // Without its duration the voicemail cannot be decoded, so it arrives at the error callback as
  // "error 4" instead of as a value.
  s->push(dataAnswer(R"({"voicemailCreated": {"__typename": "Voicemail", "id": "v1"}})"));  // no duration
  s->push(dataAnswer(R"({"voicemailCreated": {"__typename": "Voicemail", "duration": 12}})"));
  s->push(dataAnswer(R"({"voicemailCreated": null})"));
  // A missing root field is delivered like an explicit null, so this push and the one before it
  // each add "null".
  s->push(dataAnswer(R"({})"));
  Answer failed;
  failed.error = OperationError::fromGraphQLErrors(j(R"([{"message": "boom"}])"));
  // An error carried inside an answer goes to the error callback as "error 1", and no value is
  // delivered for it.
  s->push(failed);
  OperationError link;
  link.kind = OperationError::Kind::network;
  // This error comes through the subscription's own error signal rather than inside an answer, and
  // is listed as "error 0".
  s->fail(link);
  // Three errors of different origin have passed by now; this event still arrives, so none of them
  // closed the stream.
  s->push(dataAnswer(R"({"voicemailCreated": {"__typename": "Voicemail", "duration": 3}})"));
  s->end();
  // A listener that throws does not take the stream (or the event loop) down.
  auto throwing = stream.listen([](const auto&) { throw std::runtime_error("listener fault"); },
                                [](const OperationError&) { throw std::runtime_error("listener fault"); });
  // back() is the subscription of the throwing listener. The first push decodes and hits the
  // throwing value callback; the next lacks its duration and hits the throwing error callback.
  client.opened.back()->push(dataAnswer(R"({"voicemailCreated": {"__typename": "Voicemail", "duration": 1}})"));
  client.opened.back()->push(dataAnswer(R"({"voicemailCreated": {"__typename": "Voicemail"}})"));
  // The numbers are the integer values of OperationError::Kind, so reordering that enum changes
  // this list. The throwing listener adds nothing, as its callbacks do not touch the list.
  EXPECT_EQ(seen, (QStringList{QStringLiteral("error 4"), QStringLiteral("voicemail 12"), QStringLiteral("null"),
                               QStringLiteral("null"), QStringLiteral("error 1"), QStringLiteral("error 0"),
                               QStringLiteral("voicemail 3"), QStringLiteral("end")}));
}

TEST(StoredSelections, TablesHoldExactlyTheirEntries) {
  const Json& queries = Query::predefinedQueries();
  // Fatal, since the loop below uses the position in the table as an index into the 18 pairs.
  ASSERT_EQ(queries.size(), 18u);
  const char* keys[][2] = {
      {"Team", "team"}, {"Teams", "teams"}, {"UserPresenceStatus", "userPresenceStatus"},
      {"GetUnreadVoicemailCount", "getUnreadVoicemailCount"}, {"CallSummary", "callSummary"},
      {"ClientConnector", "clientConnector"}, {"CallSummaryList", "callSummaryList"},
      {"FindNoteBySessionId", "findNoteBySessionId"}, {"Contacts", "contacts"},
      {"ContactsWithFilter", "contactsWithFilter"}, {"Contact", "contact"},
      {"ContactsByPhoneNumber", "contactsByPhoneNumber"}, {"GetCallRecordingUrl", "getCallRecordingUrl"},
      {"UserLocations", "userLocations"}, {"SearchSuggestions", "searchSuggestions"}, {"Place", "place"},
      {"ListUserVoiceMailDrop", "listUserVoiceMailDrop"}, {"GetCrmSettings", "getCrmSettings"}};
  size_t i = 0;
  // Compares position by position, so the table has to keep its insertion order. With sorted keys
  // "CallSummary" would come first instead of "Team".
  for (const auto& [k, v] : queries.items()) {
    EXPECT_EQ(k, keys[i][0]);
    EXPECT_EQ(v.size(), 1u);
    EXPECT_TRUE(v.contains(keys[i][1])) << k;
    ++i;
  }
  const Json& subs = Subscription::predefinedSubscriptions();
  // One fewer than the number of operations: smsCreated gets its selection as an argument.
  ASSERT_EQ(subs.size(), 4u);
  // Compares addresses, not contents: repeated calls must return the same object.
  EXPECT_EQ(&Query::predefinedQueries(), &queries) << "built once";
}

// Rows of the selection tables, as the Parts give them (counts of fields per set).
TEST(StoredSelections, SetsHoldTheirFieldsInOrder) {
  struct Case {
    const char* name;
    // A reference, so the trees are not copied and must live as long as the array of cases.
    const Json& tree;
    std::vector<std::pair<const char*, int>> sets;  // path, number of fields
  };
  const Json& q = Query::predefinedQueries();
  const Json& s = Subscription::predefinedSubscriptions();
  // A field that opens a nested set counts in its parent as well. For callSummaryList, "data" has
  // 12 names, among them agent and contact, which then have rows of their own. Sets that are not
  // listed here are not counted.
  const Case cases[] = {
      {"callCreated", s["OnCallCreated"]["callCreated"],
       {{"(root)", 32}, {"monitorWhisperBarge", 4}, {"user", 3}, {"user.userSettings", 1},
        {"user.userSettings.callAndSmsLogsAccess", 2}}},
      {"deskphoneCallCreated", s["OnDeskphoneCallCreated"]["deskphoneCallCreated"],
       {{"(root)", 23}, {"user", 3}, {"user.userSettings", 1}, {"user.userSettings.callAndSmsLogsAccess", 2}}},
      {"voicemailCreated", s["OnVoicemailCreated"]["voicemailCreated"], {{"(root)", 13}}},
      {"presenceUpdated", s["OnPresenceUpdated"]["presenceUpdated"], {{"(root)", 6}}},
      {"callSummary", q["CallSummary"]["callSummary"], {{"(root)", 12}}},
      {"callSummaryList", q["CallSummaryList"]["callSummaryList"],
       {{"(root)", 1}, {"data", 12}, {"data.agent", 2}, {"data.contact", 2}}},
      {"findNoteBySessionId", q["FindNoteBySessionId"]["findNoteBySessionId"], {{"(root)", 6}, {"contact", 3}}},
      {"contacts", q["Contacts"]["contacts"], {{"(root)", 34}, {"phones", 6}, {"address", 4}}},
      {"contactsWithFilter", q["ContactsWithFilter"]["contactsWithFilter"],
       {{"(root)", 3}, {"contacts", 26}, {"contacts.phones", 6}, {"contacts.address", 4}}},
      {"contact", q["Contact"]["contact"], {{"(root)", 31}, {"phones", 6}, {"address", 4}}},
      {"contactsByPhoneNumber", q["ContactsByPhoneNumber"]["contactsByPhoneNumber"], {{"(root)", 13}}},
      {"userLocations", q["UserLocations"]["userLocations"], {{"(root)", 8}, {"addressData", 6}}},
      {"searchSuggestions", q["SearchSuggestions"]["searchSuggestions"], {{"(root)", 2}, {"Summary", 3}, {"Results", 2}}},
      {"place", q["Place"]["place"], {{"(root)", 1}, {"Place", 10}}},
      {"listUserVoiceMailDrop", q["ListUserVoiceMailDrop"]["listUserVoiceMailDrop"],
       {{"(root)", 2}, {"list", 10}, {"list.extension", 2}}},
      {"callLogs map", fieldmaps::callLogs(), {{"(root)", 2}, {"items", 33}}},
      {"queueLogs map", fieldmaps::queueLogs(), {{"(root)", 3}, {"items", 34}}},
      {"company map", fieldmaps::company(), {{"(root)", 6}, {"settings", 16}}},
      {"signed-in user map", fieldmaps::signedInUser(),
       {{"(root)", 25}, {"defaultPhoneNumber", 9}, {"image", 2}, {"phoneNumbers", 10}, {"product", 10},
        {"product.smsAllowance", 2}, {"product.smsAllowance.national", 3}, {"product.smsAllowance.international", 3},
        {"product.callsAllowance", 2}, {"product.callsAllowance.national", 3},
        {"product.callsAllowance.international", 3}, {"credentials", 3}, {"sipCredentials", 2}, {"permissions", 1},
        {"userSettings", 28}}},
      {"user profile map", fieldmaps::userProfile(),
       {{"(root)", 16}, {"defaultPhoneNumber", 9}, {"image", 2}, {"phoneNumbers", 10}}},
      {"teammate map", fieldmaps::teammates(),
       {{"(root)", 1}, {"items", 16}, {"items.image", 1}, {"items.defaultPhoneNumber", 9}, {"items.phoneNumbers", 9}}},
      {"live calls map", fieldmaps::liveCalls(),
       {{"(root)", 2}, {"items", 23}, {"items.caller", 4}, {"items.callee", 4}, {"items.user", 4}}},
      {"voicemail page map", fieldmaps::voicemailPage(),
       {{"(root)", 3}, {"items", 20}, {"items.contactMapping", 2}, {"page", 2}}},
      {"campaign page map", fieldmaps::campaignPage(), {{"(root)", 2}, {"data", 25}}},
      {"campaign call map", fieldmaps::campaignCalls(), {{"(root)", 4}, {"data", 14}}},
      {"upcoming contact map", fieldmaps::upcomingContacts(), {{"(root)", 4}, {"data", 10}}},
      {"sms map", fieldmaps::smsCreated(), {{"(root)", 12}}},
  };
  for (const Case& c : cases) {
    const QStringList got = rows(c.tree);
    for (const auto& [path, count] : c.sets) {
      // The colon keeps a path from matching longer ones: "user: " does not match the row
      // "user.userSettings: callAndSmsLogsAccess".
      const QString prefix = QString::fromLatin1(path) + QStringLiteral(": ");
      bool found = false;
      for (const QString& row : got) {
        if (!row.startsWith(prefix)) continue;
        found = true;
        // With the path cut off, the names are counted by their separating spaces: "role id
        // userSettings" gives 3.
        EXPECT_EQ(row.mid(prefix.size()).split(u' ').size(), count) << c.name << " " << path;
      }
      // Without this a path missing from the tree would pass unnoticed, as no row would ever reach
      // the count.
      EXPECT_TRUE(found) << c.name << " has no set " << path;
    }
  }
  // The counts above say nothing about order, so this row is compared as text.
  EXPECT_EQ(rows(Query::predefinedQueries()["ContactsByPhoneNumber"]["contactsByPhoneNumber"])[0],
            "(root): id firstName lastName entity phoneNumbers emails companyName deeplinkUrl defaultContact "
            "defaultSetByFullName externalContactId updatedAt lastSyncDate");
}

}  // namespace
