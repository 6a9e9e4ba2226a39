// The whole document every stored selection produces, written out by hand: the
// operation's head, the stored fields one per line with nested sets opening on their
// field's line, and the closing lines. Compared byte for byte with what the operation
// hands the client, so a field dropped, reordered or re-nested in the stored tables,
// or a change of the renderer's whitespace, shows up here.

#include "all_documents.h"
#include "graphql/operations.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace graphql;

namespace {

// Pins the exact text of the stored queries and subscriptions by comparing what the operations
// build with hand-written rows. Each row is used twice: expectGolden looks up the built document
// by the row's name and compares the bytes, while expectCoversTable uses the row's key and root
// field to check that the rows and the stored table list the same entries. The built documents
// come from two separate maps, one for queries and one for subscriptions. A new stored entry
// therefore needs a row here and a document under the same name in the matching map.
struct Golden {
  // For a subscription row this is the key used in builtSubscriptionDocuments() instead. It must
  // match to the letter, so a suffix such as " (stored)" is part of the lookup.
  const char* document;  // name in allDocuments()
  // Used by the coverage check alone; a wrong key leaves the byte comparison passing and fails
  // GoldenTextsCoverEveryStoredEntry.
  const char* key;       // operation key in the stored table
  // The single name under the key in the stored table. Together they form the coverage id, for
  // example "OnCallCreated/callCreated".
  const char* rootField;
  // Whitespace counts here: the first field follows two spaces, later fields start at column zero,
  // and the text ends with a newline after the last brace. Reindenting the raw strings breaks the
  // comparison, hence the formatter is switched off around both arrays.
  const char* text;
};

// clang-format off
const Golden kQueries[] = {
{"team", "Team", "team", R"gql(query team($id: ID!) {
  team(id: $id) {
  id
name
  }
}
)gql"},
{"teams (stored)", "Teams", "teams", R"gql(query teams($filter: TeamFilterInput) {
  teams(filter: $filter) {
  data { id
name }
  }
}
)gql"},
{"userPresenceStatus", "UserPresenceStatus", "userPresenceStatus", R"gql(query userPresenceStatus($ids: [ID!]!) {
  userPresenceStatus(ids: $ids) {
  id
status
  }
}
)gql"},
{"getUnreadVoicemailCount", "GetUnreadVoicemailCount", "getUnreadVoicemailCount", R"gql(query getUnreadVoicemailCount {
  getUnreadVoicemailCount {
  count
  }
}
)gql"},
{"callSummary", "CallSummary", "callSummary", R"gql(query callSummary($id: ID!, $contactId: String, $checkStatus: Boolean) {
  callSummary(id: $id, contactId: $contactId, checkStatus: $checkStatus) {
  __typename
status
summary
kestrelioUserId
id
direction
localCallerIdNumber
remoteCallerIdNumber
recordingId
duration
createdAt
paragraphs
  }
}
)gql"},
{"clientConnector", "ClientConnector", "clientConnector", R"gql(query clientConnector($customerId: ID!) {
  clientConnector(customerId: $customerId) {
  clientConfiguration { integrationName }
  }
}
)gql"},
{"callSummaryList", "CallSummaryList", "callSummaryList", R"gql(query callSummaryList($filter: CallSummaryFilterInput) {
  callSummaryList(filter: $filter) {
  data { status
summary
kestrelioUserId
agent { firstName
lastName }
contact { firstName
lastName }
id
direction
localCallerIdNumber
remoteCallerIdNumber
recordingId
duration
createdAt }
  }
}
)gql"},
{"findNoteBySessionId", "FindNoteBySessionId", "findNoteBySessionId", R"gql(query findNoteBySessionId($sessionId: ID!) {
  findNoteBySessionId(sessionId: $sessionId) {
  callCategory
createdDateTime
contactId
sessionId
notes
contact { firstName
lastName
id }
  }
}
)gql"},
{"contacts", "Contacts", "contacts", R"gql(query contacts($text: String, $limit: Int, $offset: Int) {
  contacts(text: $text, limit: $limit, offset: $offset) {
  id
firstName
lastName
entity
defaultContact
phoneNumbers
emails
companyName
defaultSetByUserId
defaultSetByFullName
deeplinkUrl
updatedAt
isInContactGroup
lastSyncDate
customerId
phones { name
number
strippedNumber
e164number
nationalNumber
dialCountryCode }
updatedOn
countryCode
type
createdByUserId
updatedByUserId
createdOn
externalContactId
department
address { address1
address2
city
zipCode }
company
instanceId
clientConnectorId
owner
createdByUserName
updatedByUserName
emailAddress
title
teamId
  }
}
)gql"},
{"contactsWithFilter (stored)", "ContactsWithFilter", "contactsWithFilter", R"gql(query contactsWithFilter($text: String, $limit: Int, $offset: Int, $filters: ContactsWithFiltersInput) {
  contactsWithFilter(text: $text, limit: $limit, offset: $offset, filters: $filters) {
  __typename
total
contacts { id
firstName
customerId
lastName
entity
phones { name
number
strippedNumber
e164number
nationalNumber
dialCountryCode }
updatedOn
countryCode
type
createdByUserId
updatedByUserId
createdOn
externalContactId
department
address { address1
address2
city
zipCode }
company
companyName
instanceId
clientConnectorId
deeplinkUrl
owner
createdByUserName
updatedByUserName
teamId
title
emailAddress }
  }
}
)gql"},
{"contact", "Contact", "contact", R"gql(query contact($id: ID!) {
  contact(id: $id) {
  id
firstName
lastName
entity
phoneNumbers
emails
companyName
deeplinkUrl
defaultContact
defaultSetByFullName
updatedAt
lastSyncDate
phones { name
number
strippedNumber
e164number
nationalNumber
dialCountryCode }
owner
type
createdByUserId
updatedByUserId
createdByUserName
updatedByUserName
createdOn
teamId
countryCode
updatedOn
externalContactId
department
address { address1
address2
city
zipCode }
company
instanceId
clientConnectorId
emailAddress
title
  }
}
)gql"},
{"contactsByPhoneNumber", "ContactsByPhoneNumber", "contactsByPhoneNumber", R"gql(query contactsByPhoneNumber($phoneNumber: String!, $first: Int) {
  contactsByPhoneNumber(phoneNumber: $phoneNumber, first: $first) {
  id
firstName
lastName
entity
phoneNumbers
emails
companyName
deeplinkUrl
defaultContact
defaultSetByFullName
externalContactId
updatedAt
lastSyncDate
  }
}
)gql"},
{"getCallRecordingUrl", "GetCallRecordingUrl", "getCallRecordingUrl", R"gql(query getCallRecordingUrl($callId: ID!) {
  getCallRecordingUrl(callId: $callId) {
  __typename
url
  }
}
)gql"},
{"userLocations", "UserLocations", "userLocations", R"gql(query userLocations($filter: UserLocationsFilterInput!) {
  userLocations(filter: $filter) {
  id
accountId
type
name
e911Number
addressData { address1
address2
city
state
country
postalCode }
isActive
isE911
  }
}
)gql"},
{"searchSuggestions", "SearchSuggestions", "searchSuggestions", R"gql(query searchSuggestions($text: String!, $filterCountries: [String!]) {
  searchSuggestions(text: $text, filterCountries: $filterCountries) {
  Summary { Text
MaxResults
DataSource }
Results { Text
PlaceId }
  }
}
)gql"},
{"place", "Place", "place", R"gql(query place($placeId: String!) {
  place(placeId: $placeId) {
  Place { Label
SubRegion
Region
Country
PostalCode
AddressNumber
Municipality
Street
Categories
SubMunicipality }
  }
}
)gql"},
{"listUserVoiceMailDrop", "ListUserVoiceMailDrop", "listUserVoiceMailDrop", R"gql(query listUserVoiceMailDrop($input: ListUserVoiceMailDropInput!) {
  listUserVoiceMailDrop(input: $input) {
  totalCount
list { fileName
vdRefKey
teamId
accountId
createdOn
createdBy
length
campaignIdList
userId
extension { data
type } }
  }
}
)gql"},
{"getCrmSettings", "GetCrmSettings", "getCrmSettings", R"gql(query getCrmSettings {
  getCrmSettings {
  entities { name
url }
  }
}
)gql"},
};

// The table keys carry an "On" prefix that the document names and root fields do not have.
// smsCreated has no row because its selection is a field map passed in by the caller, not an entry
// of the stored table.
const Golden kSubscriptions[] = {
{"callCreated", "OnCallCreated", "callCreated", R"gql(subscription callCreated($customerId: String) {
  callCreated(customerId: $customerId) {
  __typename
id
callId
status
recorded
localCallerIdNumber
localCallerIdName
remoteCallerIdNumber
remoteCallerIdName
createdAt
direction
duration
contactName
contactId
recordingDuration
customerId
userId
answeredAt
interactionId
monitorWhisperBarge { managerId
mode
action
destCallId }
campaignCallOutcome
campaignName
campaignId
deviceType
phoneType
callType
accessType
selectedUsers
teamSupervisor
queueName
queueNumber
user { role
id
userSettings { callAndSmsLogsAccess { accessType
userIds } } }
  }
}
)gql"},
{"deskphoneCallCreated", "OnDeskphoneCallCreated", "deskphoneCallCreated", R"gql(subscription deskphoneCallCreated($customerId: String) {
  deskphoneCallCreated(customerId: $customerId) {
  __typename
id
callId
status
userId
customerId
duration
direction
localCallerIdNumber
localCallerIdName
remoteCallerIdNumber
remoteCallerIdName
callerPhoneNumber
calleePhoneNumber
contactId
contactName
deviceType
createdAt
answeredAt
accessType
selectedUsers
teamSupervisor
user { role
id
userSettings { callAndSmsLogsAccess { accessType
userIds } } }
  }
}
)gql"},
{"voicemailCreated", "OnVoicemailCreated", "voicemailCreated", R"gql(subscription voicemailCreated($userId: ID) {
  voicemailCreated(userId: $userId) {
  __typename
id
userId
isDeleted
callerId
callerIdName
contactName
contactId
createdAt
updatedAt
fileSize
storageId
duration
  }
}
)gql"},
{"presenceUpdated", "OnPresenceUpdated", "presenceUpdated", R"gql(subscription presenceUpdated($customerId: String) {
  presenceUpdated(customerId: $customerId) {
  __typename
id
userId
status
customerId
actionMessage
  }
}
)gql"},
};
// clang-format on

std::map<QString, QString> builtQueryDocuments() {
  std::map<QString, QString> out;
  // Should two documents share a name, the later one wins. Documents without a golden row may sit
  // in the map too: the lookup goes from row to map, so they are never compared.
  for (const auto& d : graphql::testing::allDocuments()) out[d.name] = d.text;
  return out;
}

// Built apart from the queries, so a broken query table cannot hide these.
std::map<QString, QString> builtSubscriptionDocuments() {
  graphql::testing::RecordingClient client;
  // Declared after the client so that it is destroyed first, and the override never outlasts the
  // object it points to.
  ScopedClientOverride scope(&client);
  // One value serves as customer id and as user id. It travels in the variables, and the document
  // only names $customerId or $userId, so its content cannot affect the comparison.
  const QString id = QStringLiteral("c");
  // Only document() is read and nothing calls listen(), so no subscription is opened on the
  // client.
  return {{QStringLiteral("callCreated"), Subscription::callCreated(id).document()},
          {QStringLiteral("deskphoneCallCreated"), Subscription::deskphoneCallCreated(id).document()},
          {QStringLiteral("voicemailCreated"), Subscription::voicemailCreated(id).document()},
          {QStringLiteral("presenceUpdated"), Subscription::presenceUpdated(id).document()}};
}

// Shows the first differing line, so a failure names the field rather than dumping
// two long documents.
std::string firstDifference(const QString& built, const QString& golden) {
  // split() keeps empty pieces, so the newline that ends a document yields one last empty line,
  // and a missing final newline shows up as a difference too.
  const QStringList a = built.split(u'\n');
  const QStringList b = golden.split(u'\n');
  // Runs to the longer of the two, so that surplus lines at the end of either side are reported.
  // With "id, name" built and "id, name, status" expected, the third step compares "<end>" with
  // "status".
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
    const QString x = i < a.size() ? a[i] : QStringLiteral("<end>");
    const QString y = i < b.size() ? b[i] : QStringLiteral("<end>");
    if (x != y)
      return "line " + std::to_string(i + 1) + ": built \"" + x.toStdString() + "\", expected \"" + y.toStdString() + "\"";
  }
  // Reached only when both lists have the same length and content.
  return "same lines";
}

// Checks one row. The trace adds the document's name to each failure, since all rows run through
// the same assertions.
void expectGolden(const std::map<QString, QString>& built, const Golden& g) {
  SCOPED_TRACE(g.document);
  const auto it = built.find(QString::fromLatin1(g.document));
  // The fatal form is needed because the iterator is dereferenced below. It leaves this function
  // only, so the caller's loop still goes on to the remaining rows.
  ASSERT_NE(it, built.end()) << "no document built for " << g.document;
  const QString golden = QString::fromUtf8(g.text);
  // Compares as std::string so that the test framework can print both sides. The streamed message
  // is evaluated on failure only, so matching documents cost no line split.
  EXPECT_EQ(it->second.toStdString(), std::string(g.text)) << firstDifference(it->second, golden);
}

// Every entry of a stored table has its golden text, and no golden text names an
// entry the table lacks (such a query would render an empty selection).
template <size_t N>
void expectCoversTable(const Json& table, const Golden (&golden)[N]) {
  // Sets make the comparison independent of order, and repeated ids collapse into one. The order
  // of fields inside a document is the byte comparison's concern.
  std::set<std::string> inTable;
  // Two levels: the operation key outside, the root field inside. An entry with two root fields
  // would give two ids and so need two golden rows.
  for (const auto& [key, entry] : table.items())
    for (const auto& [root, tree] : entry.items()) inTable.insert(key + "/" + root);
  std::set<std::string> inGolden;
  for (const Golden& g : golden) inGolden.insert(std::string(g.key) + "/" + g.rootField);
  // Equality works in both directions: a table entry without a row and a row without a table entry
  // both fail, and the printed sets show which id is left over.
  EXPECT_EQ(inTable, inGolden);
}

// The map is built once and shared by all rows; a row whose document is missing or different does
// not stop the others from being checked.
TEST(StoredSelectionDocuments, EveryStoredQuerySendsItsDocumentByteForByte) {
  const auto built = builtQueryDocuments();
  for (const Golden& g : kQueries) expectGolden(built, g);
}

// Uses its own map, so it gives a result even when building the query documents fails.
TEST(StoredSelectionDocuments, EveryStoredSubscriptionSendsItsDocumentByteForByte) {
  const auto built = builtSubscriptionDocuments();
  for (const Golden& g : kSubscriptions) expectGolden(built, g);
}

// Guards the two tests above, which walk the golden rows and so could not notice a stored entry
// that has none.
TEST(StoredSelectionDocuments, GoldenTextsCoverEveryStoredEntry) {
  expectCoversTable(Query::predefinedQueries(), kQueries);
  expectCoversTable(Subscription::predefinedSubscriptions(), kSubscriptions);
}

}  // namespace
