// Every query and subscription: its document head, its variables with absent
// arguments and fixed values, its request options and its result rule.

#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "recording_client.h"

#include <gtest/gtest.h>

#include <functional>

using namespace graphql;
using graphql::testing::await;
using graphql::testing::dataAnswer;
using graphql::testing::RecordingClient;

namespace {

// Runs the queries against a recording client and checks both directions: the document, variables
// and options that go out, and how an answer becomes a result or a failure. The fixture puts its
// client in place of the usual one and primes it with a network error, so tests of the sending
// side need no answer data: run() swallows the failure and the test then inspects the recorded
// request. Tests of the reading side set client.next before the call and await the operation
// themselves. Requests pile up in client.queries within a test, so one that counts from zero again
// must clear the list first.
Json j(const char* text) { return Json::parse(text); }
// The smallest usable selection, for calls that take one from the caller when only the head and
// variables matter. It must not be empty, because an empty selection fails to parse before
// anything is sent.
const Json kLeaf = Json::parse(R"({"id": true})");

// Drives an operation to its end for the sake of the request it records, dropping the result. Only
// OperationFailure is swallowed, as the primed network error is expected to raise it; anything
// else, such as a document::ParseError, still fails the test.
template <class T>
void run(QCoro::Task<T> task) {
  try {
    (void)await(std::move(task));
  } catch (const OperationFailure&) {
  }
}

// One query's expectations together with the call that produces the request. The texts are
// compared literally, so spacing and the order of names count.
struct QueryRow {
  const char* name;
  const char* declarations;  // as in the document head, empty for none
  // The same names as in the declarations, but as passed on to the field; also empty for none.
  const char* arguments;
  const char* variables;     // the variables sent when every argument is absent
  // Deferred, so that the query runs when the test's loop reaches it and not while the table is
  // built. It also hides the differing result types behind one signature.
  std::function<void()> call;
};

// One row per query, in the order of the Parts' tables.
std::vector<QueryRow> queryRows() {
  using std::nullopt;
  // An absent argument is still sent, as an explicit null, even where the declaration is non-null:
  // team sends id as null for an ID! variable. Where the operation supplies a value itself, the
  // row shows that value instead: usersList sends field as "role", contacts sends limit 3 and
  // offset 0, campaigns sends limit 100. Keys stand in declaration order, because the test
  // compares the order too.
  return {
      {"callLogs", "$input: LogsFilterInput!", "input: $input", R"({"input":null})", [] { run(Query::callLogs(nullopt)); }},
      {"queueLogs", "$input: LogsFilterInput!", "input: $input", R"({"input":null})", [] { run(Query::queueLogs(nullopt)); }},
      {"queueVoicemails", "$id: ID!", "id: $id", R"({"id":null})", [] { run(Query::queueVoicemails(nullopt, kLeaf)); }},
      {"callSummary", "$id: ID!, $contactId: String, $checkStatus: Boolean",
       "id: $id, contactId: $contactId, checkStatus: $checkStatus", R"({"id":null,"contactId":null,"checkStatus":null})",
       [] { run(Query::callSummary(nullopt, nullopt, nullopt)); }},
      {"callSummaryList", "$filter: CallSummaryFilterInput", "filter: $filter", R"({"filter":null})",
       [] { run(Query::callSummaryList(nullopt)); }},
      {"getCallRecordingUrl", "$callId: ID!", "callId: $callId", R"({"callId":null})",
       [] { run(Query::getCallRecordingUrl(nullopt)); }},
      {"findNoteBySessionId", "$sessionId: ID!", "sessionId: $sessionId", R"({"sessionId":null})",
       [] { run(Query::findNoteBySessionId(nullopt)); }},
      {"categories", "$input: CategoryInput", "input: $input", R"({"input":null})",
       [] { run(Query::categories(nullopt, kLeaf)); }},
      {"liveCalls", "$input: LiveCallInput!", "input: $input", R"({"input":null})",
       [] { run(Query::liveCalls(nullopt, kLeaf)); }},
      {"myCallBySipOrOrvixCallId", "$input: CallHeaderInput!", "input: $input", R"({"input":null})",
       [] { run(Query::myCallBySipOrOrvixCallId(nullopt, kLeaf)); }},
      {"company", "", "", "{}", [] { run(Query::company()); }},
      {"user", "$id: ID", "id: $id", R"({"id":null})", [] { run(Query::user(nullopt, kLeaf)); }},
      {"userPresenceStatus", "$ids: [ID!]!", "ids: $ids", R"({"ids":null})", [] { run(Query::userPresenceStatus(nullopt)); }},
      {"usersList", "$filter: UserFilterInput, $offset: Int, $limit: Int, $sort: Sort, $field: String",
       "filter: $filter, offset: $offset, limit: $limit, sort: $sort, field: $field",
       R"({"filter":null,"offset":null,"limit":null,"sort":null,"field":"role"})",
       [] { run(Query::usersList(nullopt, nullopt, nullopt, kLeaf)); }},
      {"teams", "$filter: TeamFilterInput", "filter: $filter", R"({"filter":null})", [] { run(Query::teams(nullopt)); }},
      {"team", "$id: ID!", "id: $id", R"({"id":null})", [] { run(Query::team(nullopt)); }},
      {"clientConnector", "$customerId: ID!", "customerId: $customerId", R"({"customerId":null})",
       [] { run(Query::clientConnector(nullopt)); }},
      {"getCrmSettings", "", "", "{}", [] { run(Query::getCrmSettings()); }},
      {"contact", "$id: ID!", "id: $id", R"({"id":null})", [] { run(Query::contact(nullopt)); }},
      {"contactsByPhoneNumber", "$phoneNumber: String!, $first: Int", "phoneNumber: $phoneNumber, first: $first",
       R"({"phoneNumber":null,"first":null})", [] { run(Query::contactsByPhoneNumber(nullopt, nullopt)); }},
      {"contacts", "$text: String, $limit: Int, $offset: Int", "text: $text, limit: $limit, offset: $offset",
       R"({"text":null,"limit":3,"offset":0})", [] { run(Query::contacts(nullopt)); }},
      {"contactsWithFilter", "$text: String, $limit: Int, $offset: Int, $filters: ContactsWithFiltersInput",
       "text: $text, limit: $limit, offset: $offset, filters: $filters",
       R"({"text":null,"limit":null,"offset":null,"filters":null})",
       [] { run(Query::contactsWithFilter(nullopt, nullopt, nullopt, nullopt)); }},
      {"contactTypeById", "$id: ID!", "id: $id", R"({"id":null})", [] { run(Query::contactTypeById(nullopt, kLeaf)); }},
      {"getContactEntities", "", "", "{}", [] { run(Query::getContactEntities(kLeaf)); }},
      {"contactMapByIds", "$ids: [ID!]!", "ids: $ids", R"({"ids":null})", [] { run(Query::contactMapByIds(nullopt, kLeaf)); }},
      {"voicemails", "$filter: VoicemailFilterInput, $after: String, $before: String, $limit: Int",
       "filter: $filter, after: $after, before: $before, limit: $limit",
       R"({"filter":null,"after":null,"before":null,"limit":null})",
       [] { run(Query::voicemails(nullopt, nullopt, kLeaf)); }},
      {"getUnreadVoicemailCount", "", "", "{}", [] { run(Query::getUnreadVoicemailCount()); }},
      {"listUserVoiceMailDrop", "$input: ListUserVoiceMailDropInput!", "input: $input", R"({"input":null})",
       [] { run(Query::listUserVoiceMailDrop(nullopt)); }},
      {"fetchVoiceMailDrop", "$input: FetchVoiceMailDropInput!", "input: $input", R"({"input":null})",
       [] { run(Query::fetchVoiceMailDrop(nullopt, kLeaf)); }},
      {"getSoundFile", "$input: InputGetSoundFile", "input: $input", R"({"input":null})",
       [] { run(Query::getSoundFile(nullopt, kLeaf)); }},
      {"campaigns", "$filter: CampaignsFilterInput, $limit: Int, $offset: Int, $field: String, $sort: Sort",
       "filter: $filter, limit: $limit, offset: $offset, field: $field, sort: $sort",
       R"({"filter":null,"limit":100,"offset":null,"field":null,"sort":null})",
       [] { run(Query::campaigns(nullopt, nullopt, kLeaf)); }},
      {"campaignCallList", "$filter: CampaignCallListFilterInput, $campaignId: ID!, $limit: Int, $offset: Int, $sort: Sort",
       "filter: $filter, campaignId: $campaignId, limit: $limit, offset: $offset, sort: $sort",
       R"({"filter":null,"campaignId":null,"limit":50,"offset":null,"sort":null})",
       [] { run(Query::campaignCallList(nullopt, nullopt, nullopt, kLeaf)); }},
      {"campaignUpcomingCallContacts", "$campaignId: ID!, $limit: Int, $offset: Int",
       "campaignId: $campaignId, limit: $limit, offset: $offset", R"({"campaignId":null,"limit":50,"offset":null})",
       [] { run(Query::campaignUpcomingCallContacts(nullopt, nullopt, kLeaf)); }},
      {"userLocations", "$filter: UserLocationsFilterInput!", "filter: $filter", R"({"filter":null})",
       [] { run(Query::userLocations(nullopt)); }},
      {"searchSuggestions", "$text: String!, $filterCountries: [String!]", "text: $text, filterCountries: $filterCountries",
       R"({"text":null,"filterCountries":null})", [] { run(Query::searchSuggestions(nullopt, nullopt)); }},
      {"place", "$placeId: String!", "placeId: $placeId", R"({"placeId":null})", [] { run(Query::place(nullopt)); }},
  };
}

// Builds the start of a document up to the point where the selection begins, including the two
// spaces before its first field. For team with $id: ID! and id: $id this gives "query team($id:
// ID!) {", a line break, "  team(id: $id) {", another line break and two spaces.
QString expectedHead(const char* kind, const char* name, const char* declarations, const char* arguments) {
  const QString n = QString::fromLatin1(name);
  // Without declarations neither the operation nor the field has parentheses, so the arguments
  // text is not looked at.
  if (!*declarations) return QString::fromLatin1(kind) + u' ' + n + QStringLiteral(" {\n  ") + n + QStringLiteral(" {\n  ");
  return QString::fromLatin1(kind) + u' ' + n + u'(' + QString::fromLatin1(declarations) + QStringLiteral(") {\n  ") + n +
         u'(' + QString::fromLatin1(arguments) + QStringLiteral(") {\n  ");
}

// Gives each test its own client with an empty record, as the framework creates a new fixture
// object per test.
class QueryOperations : public ::testing::Test {
 protected:
  // A failing answer suits queries of any result type, so the sending tests need no matching data
  // for each one. Tests that read a result must replace client.next, or they would only see this
  // error.
  void SetUp() override {
    OperationError e;
    e.kind = OperationError::Kind::network;
    e.message = QStringLiteral("offline");
    client.next.error = e;
  }
  RecordingClient client;
  // Declared after the client on purpose: members are destroyed in reverse order, so the override
  // ends while the client it points to still exists.
  ScopedClientOverride scope{&client};
};

TEST_F(QueryOperations, EveryQuerySendsItsHeadAndEveryDeclaredVariable) {
  const auto rows = queryRows();
  // The table and the operation count are held to the same number, so raising kOperationCount for
  // a new query fails here until a row is added.
  ASSERT_EQ(rows.size(), 36u);
  ASSERT_EQ(Query::kOperationCount, 36);
  for (const QueryRow& row : rows) {
    // Leaves only this row's request in the record, so that index 0 below belongs to it.
    client.queries.clear();
    row.call();
    // Must be an ASSERT: with no request recorded, the index below would be out of range. It ends
    // the whole test, so later rows are not tried.
    ASSERT_EQ(client.queries.size(), 1u) << row.name;
    const QString doc = client.queries[0].document;
    // Only the beginning and the end are compared, because the selection between them differs from
    // query to query.
    EXPECT_TRUE(doc.startsWith(expectedHead("query", row.name, row.declarations, row.arguments)))
        << row.name << ":\n" << doc.toStdString();
    EXPECT_TRUE(doc.endsWith(QStringLiteral("\n  }\n}\n"))) << row.name;
    EXPECT_EQ(client.queries[0].variables, j(row.variables)) << row.name;
    // Comparing the serialized text as well pins the order of the keys, for example filter,
    // offset, limit, sort, field for usersList.
    EXPECT_EQ(client.queries[0].variables.dump(), j(row.variables).dump()) << row.name << ": declaration order";
  }
}

TEST_F(QueryOperations, CallerOptionsAreCopiedAndFreshOnesLeaveTheClientDefaults) {
  CustomQueryOptions<Contact> mine;
  mine.fetchPolicy = FetchPolicy::networkOnly;
  mine.context = j(R"({"tag":1})");
  // Set to show that the operation puts its own document over the caller's, while the fetch policy
  // and context come through.
  mine.document = QStringLiteral("ignored");
  run(Query::contact(QStringLiteral("c1"), mine));
  // The same query again without options: nothing from the call before may leak into it.
  run(Query::contact(QStringLiteral("c1")));
  CustomQueryOptions<TeamListResult> teamOptions;
  teamOptions.fetchPolicy = FetchPolicy::cacheAndNetwork;
  // The second argument is the selection; leaving it out of play with nullopt keeps the stored
  // one, so only the options differ from the next call.
  run(Query::teams(InputTeamFilterInput(), std::nullopt, teamOptions));
  run(Query::teams(InputTeamFilterInput()));
  ASSERT_EQ(client.queries.size(), 4u);
  EXPECT_EQ(client.queries[0].fetchPolicy, FetchPolicy::networkOnly);
  EXPECT_EQ(client.queries[0].context, j(R"({"tag":1})"));
  EXPECT_TRUE(client.queries[0].document.startsWith(QStringLiteral("query contact(")));
  EXPECT_EQ(client.queries[0].variables, j(R"({"id":"c1"})"));
  // Left unset rather than filled with a policy, so the choice stays with the client.
  EXPECT_FALSE(client.queries[1].fetchPolicy.has_value());
  EXPECT_EQ(client.queries[1].context, Json::object());
  EXPECT_EQ(client.queries[2].fetchPolicy, FetchPolicy::cacheAndNetwork);
  EXPECT_FALSE(client.queries[3].fetchPolicy.has_value());
  // An input that is given but has no fields set goes out as an empty object, unlike an absent
  // one, which goes out as null.
  EXPECT_EQ(client.queries[3].variables, j(R"({"filter":{}})"));
}

TEST_F(QueryOperations, StoredOrCallerSelection) {
  // The fifth argument replaces the stored selection; the next call omits it and so falls back to
  // the stored one.
  run(Query::contactsWithFilter(std::nullopt, std::nullopt, std::nullopt, std::nullopt, fieldmaps::contactCount()));
  run(Query::contactsWithFilter(std::nullopt, std::nullopt, std::nullopt, std::nullopt));
  ASSERT_EQ(client.queries.size(), 2u);
  // The caller's map asks for total alone, so nothing else stands between the head and the closing
  // braces.
  EXPECT_TRUE(client.queries[0].document.endsWith(QStringLiteral("filters: $filters) {\n  total\n  }\n}\n")));
  // The lines after the first have no indentation, which marks the stored layout rather than that
  // of a caller's map.
  EXPECT_TRUE(client.queries[1].document.contains(QStringLiteral("{\n  __typename\ntotal\ncontacts { id\n")));
  // An empty caller's map does not fall back: the document fails to parse, nothing is sent.
  client.queries.clear();
  // An empty map renders as empty text and would leave a field with empty braces, which GraphQL
  // does not allow. The call is awaited directly, without run(), so that the exception reaches the
  // check.
  EXPECT_THROW(await(Query::teams(InputTeamFilterInput(), Json::object())), document::ParseError);
  EXPECT_THROW(await(Query::user(QStringLiteral("u"), Json::object())), document::ParseError);
  // Proves that parsing comes before sending: neither of the two failing calls reached the client.
  EXPECT_TRUE(client.queries.empty());
}

TEST_F(QueryOperations, SelectionsAsTheWireCarriesThem) {
  run(Query::contactsByPhoneNumber(QStringLiteral("+1 555"), 10));
  run(Query::getUnreadVoicemailCount());
  ASSERT_EQ(client.queries.size(), 2u);
  // The recorded document still has the layout of the renderers. Preparing it adds __typename at
  // the root and inside the field, evens out the indentation and drops the final line break.
  EXPECT_EQ(document::prepareForWire(client.queries[0].document),
            "query contactsByPhoneNumber($phoneNumber: String!, $first: Int) {\n  __typename\n"
            "  contactsByPhoneNumber(phoneNumber: $phoneNumber, first: $first) {\n    __typename\n    id\n    firstName\n"
            "    lastName\n    entity\n    phoneNumbers\n    emails\n    companyName\n    deeplinkUrl\n    defaultContact\n"
            "    defaultSetByFullName\n    externalContactId\n    updatedAt\n    lastSyncDate\n  }\n}");
  // Compared as recorded, without that preparation, so there is no __typename and count stands at
  // two spaces.
  EXPECT_EQ(client.queries[1].document,
            "query getUnreadVoicemailCount {\n  getUnreadVoicemailCount {\n  count\n  }\n}\n");
  // A query without variables sends an empty object, not null.
  EXPECT_EQ(client.queries[1].variables, Json::object());
}

TEST_F(QueryOperations, StoredSelectionDocumentsAreByteExact) {
  run(Query::callSummary(QStringLiteral("s1"), std::nullopt, std::nullopt));
  run(Query::listUserVoiceMailDrop(std::nullopt));
  run(Query::getCrmSettings());
  run(Query::place(QStringLiteral("p")));
  ASSERT_EQ(client.queries.size(), 4u);
  // Two of the three arguments were absent, yet all three are declared and passed on: the text
  // depends on the operation and its selection, not on the values given.
  EXPECT_EQ(client.queries[0].document,
            "query callSummary($id: ID!, $contactId: String, $checkStatus: Boolean) {\n"
            "  callSummary(id: $id, contactId: $contactId, checkStatus: $checkStatus) {\n"
            "  __typename\nstatus\nsummary\nkestrelioUserId\nid\ndirection\nlocalCallerIdNumber\nremoteCallerIdNumber\n"
            "recordingId\nduration\ncreatedAt\nparagraphs\n  }\n}\n");
  // The nested extension block comes last, so its closing brace and that of list end up on the
  // same line.
  EXPECT_EQ(client.queries[1].document,
            "query listUserVoiceMailDrop($input: ListUserVoiceMailDropInput!) {\n"
            "  listUserVoiceMailDrop(input: $input) {\n"
            "  totalCount\nlist { fileName\nvdRefKey\nteamId\naccountId\ncreatedOn\ncreatedBy\nlength\ncampaignIdList\n"
            "userId\nextension { data\ntype } }\n  }\n}\n");
  // Both special forms at once: no parentheses in the head, and a stored selection with a nested
  // block.
  EXPECT_EQ(client.queries[2].document,
            "query getCrmSettings {\n  getCrmSettings {\n  entities { name\nurl }\n  }\n}\n");
  EXPECT_EQ(client.queries[3].document,
            "query place($placeId: String!) {\n  place(placeId: $placeId) {\n  Place { Label\nSubRegion\nRegion\n"
            "Country\nPostalCode\nAddressNumber\nMunicipality\nStreet\nCategories\nSubMunicipality }\n  }\n}\n");
  EXPECT_EQ(client.queries[3].variables, j(R"({"placeId":"p"})"));
}

// Result rules, through operations of each rule.
TEST_F(QueryOperations, ResultRules) {
  // One answer and the expected outcome as text, so that objects, counts and failures fit the same
  // kind of table.
  struct Case {
    const char* name;
    const char* data;  // nullptr: no data at all
    const char* outcome;
  };
  // Turns a read into comparable text. Reading failures are told apart from other kinds, so a case
  // cannot pass because of, say, a leftover network error.
  auto outcome = [&](const std::function<QString()>& f) -> QString {
    try {
      return f();
    } catch (const OperationFailure& e) {
      return e.kind() == OperationError::Kind::reading ? QStringLiteral("reading error") : QStringLiteral("error");
    }
  };
  // The optional rule: absent data, an absent field and null all mean no result. Once a value is
  // there it must be complete, so a bare string fails, and so does a contact without __typename.
  const Case optionalCases[] = {
      {"absent data", nullptr, "null"},
      {"absent field", R"({})", "null"},
      {"null", R"({"contact": null})", "null"},
      {"object", R"({"contact": {"__typename": "Contact", "id": "c1"}})", "c1"},
      {"wrong kind", R"({"contact": "c1"})", "reading error"},
      {"required key missing", R"({"contact": {"id": "c1"}})", "reading error"},
  };
  for (const Case& c : optionalCases) {
    // Clears the error primed in SetUp along with the previous case's data; otherwise the cases
    // would end in an error before any data was read.
    client.next = {};
    // A null pointer leaves the data unset, which gives an answer with neither data nor error.
    if (c.data) client.next.data = j(c.data);
    const QString got = outcome([] {
      const auto r = await(Query::contact(QStringLiteral("c1")));
      return r ? r->id : QStringLiteral("null");
    });
    EXPECT_EQ(got, QString::fromLatin1(c.outcome)) << "optional: " << c.name;
  }
  // The strict rule: the three kinds of emptiness that the optional rule accepts are reading
  // errors here, and a list is not unwrapped even if it holds a single fitting object.
  const Case strictCases[] = {
      {"absent data", nullptr, "reading error"},
      {"absent field", R"({})", "reading error"},
      {"null", R"({"getUnreadVoicemailCount": null})", "reading error"},
      {"object", R"({"getUnreadVoicemailCount": {"count": 4}})", "4"},
      {"list instead of object", R"({"getUnreadVoicemailCount": [{"count": 4}]})", "reading error"},
  };
  for (const Case& c : strictCases) {
    client.next = {};
    if (c.data) client.next.data = j(c.data);
    const QString got = outcome([] {
      const auto r = await(Query::getUnreadVoicemailCount());
      // The count is itself optional, so an object without it would show as "none" and not be
      // mistaken for zero.
      return r.count ? QString::number(*r.count) : QStringLiteral("none");
    });
    EXPECT_EQ(got, QString::fromLatin1(c.outcome)) << "strict: " << c.name;
  }
  // The list rule: missing data or null reads as an empty list, but one bad item fails the whole
  // read. With the valid item "a" followed by null, the outcome is an error and not a list of one.
  const Case listCases[] = {
      {"absent data", nullptr, "0"},
      {"null", R"({"userPresenceStatus": null})", "0"},
      {"list", R"({"userPresenceStatus": [{"id": "a", "status": "away"}, {"id": "b", "status": "new", "unknownKey": 1}]})", "2"},
      {"null item", R"({"userPresenceStatus": [{"id": "a", "status": "away"}, null]})", "reading error"},
      {"text item", R"({"userPresenceStatus": ["a"]})", "reading error"},
      {"object instead of list", R"({"userPresenceStatus": {"id": "a"}})", "reading error"},
  };
  for (const Case& c : listCases) {
    client.next = {};
    if (c.data) client.next.data = j(c.data);
    const QString got = outcome([] {
      return QString::number(await(Query::userPresenceStatus(QStringList{QStringLiteral("a")})).size());
    });
    EXPECT_EQ(got, QString::fromLatin1(c.outcome)) << "list: " << c.name;
  }
}

TEST_F(QueryOperations, UnknownKeysAreIgnoredAndUnknownEnumerationNamesReadUnknown) {
  // Three surprises in one answer: an enumeration name the code does not know, an extra key in the
  // item and an extra field beside the list. None of them may cost the caller the item.
  client.next = dataAnswer(
      R"({"userPresenceStatus": [{"id": "a", "status": "onTheMoon", "extra": {"x": 1}}], "somethingElse": 1})");
  const auto got = await(Query::userPresenceStatus(QStringList{QStringLiteral("a")}));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].status, UserPresenceStatusEnum::Unknown);
}

TEST_F(QueryOperations, ErrorsFailWithAllMessagesAndReadingErrorsNameWhere) {
  client.next = {};
  // The data is valid by itself, so only the error beside it can make this call fail. An answer
  // that carries errors is not read, even if the data looks usable.
  client.next.data = j(R"({"contact": {"__typename": "Contact", "id": "c1"}})");
  client.next.error = OperationError::fromGraphQLErrors(
      j(R"([{"message": "first", "path": ["contact", 0]}, {"message": "second"}])"));
  try {
    (void)await(Query::contact(QStringLiteral("c1")));
    // Reached only if the call did not throw; without it the test would pass silently.
    ADD_FAILURE() << "partial data was read";
  } catch (const OperationFailure& e) {
    EXPECT_EQ(e.kind(), OperationError::Kind::graphql);
    ASSERT_EQ(e.error().errors.size(), 2);
    EXPECT_EQ(e.error().errors[1].message, QStringLiteral("second"));
    // Messages are joined by a semicolon in the order received. A path is written with dots, so
    // ["contact", 0] becomes contact.0, and the second error, which has no path, gets no such
    // note.
    EXPECT_STREQ(e.what(), "GraphQL error: first (at contact.0); second");
  }
  client.next = {};
  // The first item is sound and the second has a number where id must be text, so the failure has
  // to point at the second.
  client.next.data = j(R"({"userPresenceStatus": [{"id": "a", "status": "away"}, {"id": 5, "status": "away"}]})");
  try {
    (void)await(Query::userPresenceStatus(QStringList{}));
    ADD_FAILURE() << "a mistyped item was read";
  } catch (const OperationFailure& e) {
    EXPECT_EQ(e.kind(), OperationError::Kind::reading);
    // Positions count from zero, so [1] is the second item; the rest of the message must name the
    // key at fault.
    EXPECT_TRUE(e.error().message.startsWith(QStringLiteral("userPresenceStatus[1]: "))) << e.what();
    EXPECT_TRUE(e.error().message.contains(QStringLiteral("id"))) << e.what();
  }
  // An error without any data. Going by the data alone, a list query would read this as empty, so
  // the error has to be looked at first and its kind kept for the caller.
  OperationError signedOut;
  signedOut.kind = OperationError::Kind::notSignedIn;
  client.next = {};
  client.next.error = signedOut;
  try {
    (void)await(Query::categories(std::nullopt, fieldmaps::categories()));
    ADD_FAILURE() << "signed out read as an empty list";
  } catch (const OperationFailure& e) {
    EXPECT_EQ(e.kind(), OperationError::Kind::notSignedIn);
  }
}

}  // namespace
