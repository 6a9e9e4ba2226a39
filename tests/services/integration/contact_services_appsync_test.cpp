// The contact service and the lookup, mapping and call-id services against the
// GraphQL test server: filter objects, restricted callers, totals, signed-out and
// offline values; the contact choice rules; the mapping mutation's own document;
// the call record lookup.

#include "../support/service_fixture.h"
#include "services/contact_lookup_service.h"
#include "services/contact_service.h"
#include "services/user_service.h"
#include "graphql/document/document.h"
#include "utils/phone_number_formatter.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace services;
using namespace services::testing;

namespace {

using ContactAppSync = ServiceAppSync;

// Builds an answer for setNext with n copies of the seeded contact, ids c0 to c(n-1). total is set
// apart from n, and may be null, so a case can tell the back end's total from the number of
// contacts: contactPage(3, 900) holds three contacts and claims 900.
Json contactPage(int n, Json total) {
  Json page = seed("query", "contactsWithFilter");
  // A copy, not a reference: the array it comes from is replaced on the next line.
  const Json one = page["contacts"][0];
  page["contacts"] = Json::array();
  for (int i = 0; i < n; ++i) {
    Json c = one;
    c["id"] = "c" + std::to_string(i);
    page["contacts"].push_back(c);
  }
  page["total"] = total;
  return {{"value", page}};
}

TEST_F(ContactAppSync, FilterObjectsAndTotalsTable) {
  struct Row {
    const char* name;
    // Held as a function so that the request starts inside the loop, after the server was given
    // the row's answer. A task in the table would start at once, as these tasks run eagerly.
    std::function<QCoro::Task<ContactsResponse>()> call;
    Json answer;
    Json variables;  // what the server receives
    qint64 total;
    size_t count;
  };
  ContactService s;
  // The restricted caller gets the types Private and Shared, loses the entities, and has its total
  // taken from the page (3, not 900). An unrestricted caller gets the back end's 900; empty lists
  // are left out of the filter. A null total becomes 0, and so does the 900 that comes with an
  // empty page. An unset text is sent as an empty string when restricted and as null otherwise.
  const std::vector<Row> rows = {
      {"restricted, empty types: private and shared, no entities, the page's count",
       [&] { return s.fetchContactWithMoreFilters({}, {"candidate"}, true, 50, 0, std::nullopt, {}, {}); },
       contactPage(3, 900),
       Json::parse(R"({"text":"","limit":50,"offset":0,"filters":{"types":["Private","Shared"]}})"), 3, 3},
      {"unrestricted, every list empty: an empty filter object, the back end's total",
       [&] { return s.fetchContactWithMoreFilters({}, {}, false, 50, 100, std::nullopt, {}, {}); }, contactPage(2, 900),
       Json::parse(R"({"text":null,"limit":50,"offset":100,"filters":{}})"), 900, 2},
      {"unrestricted with lists",
       [&] { return s.fetchContactWithMoreFilters({"u1"}, {"lead"}, false, 20, 0, QStringLiteral("an"), {"t1"}, {"Shared"}); },
       contactPage(1, nullptr),
       Json::parse(R"({"text":"an","limit":20,"offset":0,"filters":{"createdByUserIds":["u1"],"teamIdList":["t1"],)"
                   R"("types":["Shared"],"entities":["lead"]}})"),
       0, 1},
      {"an empty page is total 0 whatever the back end says",
       [&] { return s.fetchContactWithMoreFilters({}, {}, false, 50, 0, std::nullopt, {}, {}); }, contactPage(0, 900),
       Json::parse(R"({"text":null,"limit":50,"offset":0,"filters":{}})"), 0, 0},
      {"periodic", [&] { return s.fetchContactPeriodically("2024-01-01T00:00:00.000Z", 40, "2024-01-01T00:00:00.000Z"); },
       contactPage(2, 5),
       Json::parse(R"({"text":null,"limit":20,"offset":40,"filters":{"dateFilters":{"createdOnFromUtc":)"
                   R"("2024-01-01T00:00:00.000Z","updatedFromUtc":"2024-01-01T00:00:00.000Z"}}})"),
       5, 2},
      {"full sync page", [&] { return s.syncContactsWithFilter(50); }, contactPage(1, 7),
       Json::parse(R"({"text":null,"limit":50,"offset":50,"filters":null})"), 7, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    server->setNext("contactsWithFilter", r.answer);
    const ContactsResponse got = await(r.call());
    EXPECT_EQ(server->received("contactsWithFilter"), r.variables);
    EXPECT_EQ(got.total, r.total);
    // Fatal, because the access to contacts[0] below relies on it; the empty page has no such
    // entry and skips that check.
    ASSERT_EQ(got.contacts.size(), r.count);
    if (r.count) {
      EXPECT_EQ(got.contacts[0].id, "c0");
    }
    EXPECT_EQ(got.toJson()["contacts"].size(), r.count);
  }
}

TEST_F(ContactAppSync, ListsCountsAndOneContact) {
  ContactService s;
  server->setNext("contactsWithFilter", contactPage(2, 2));
  // The types are added by the service itself; of the lists passed, only the non-empty one, t1,
  // reaches the filter.
  EXPECT_EQ(await(s.fetchPrivateOrSharedContacts(50, 0, "", {}, {}, {"t1"})).size(), 2u);
  EXPECT_EQ(server->received("contactsWithFilter")["filters"], Json::parse(R"({"teamIdList":["t1"],"types":["Private","Shared"]})"));
  await(s.fetchContacts(false, 20, QStringLiteral("bo")));
  EXPECT_EQ(server->received("contactsWithFilter"), Json::parse(R"({"text":"bo","limit":20,"offset":20,"filters":null})"));
  await(s.fetchContacts(true, 0, std::nullopt));
  EXPECT_EQ(server->received("contactsWithFilter"),
            Json::parse(R"({"text":"","limit":20,"offset":0,"filters":{"types":["Private","Shared"]}})"));

  server->setNext("contactsWithFilter", {{"value", {{"total", 41}, {"contacts", Json::array()}}}});
  // The count is the total of an answer without contacts, 41 here. The paged calls above would
  // turn the same empty list into 0.
  EXPECT_EQ(await(s.fetchContactCount(true)), 41);
  EXPECT_EQ(server->received("contactsWithFilter")["filters"], Json::parse(R"({"types":["Private","Shared"]})"));
  server->setNext("contactsWithFilter", {{"value", {{"total", nullptr}, {"contacts", Json::array()}}}});
  // A null total means the count is unknown, so the default stands in for it; 0 would say that
  // there are no contacts.
  EXPECT_EQ(await(s.fetchContactCount(false)), ContactService::kDefaultCount);
  EXPECT_EQ(server->received("contactsWithFilter"),
            Json::parse(R"({"text":null,"limit":null,"offset":null,"filters":{}})"));

  // A failed page is raised: an empty page would make a sync drop what is stored.
  server->setNext("contactsWithFilter", "error");
  EXPECT_FALSE(failureOf(s.syncContactsWithFilter(0)).isEmpty());

  Json one = seed("query", "contact");
  one["id"] = "k1";
  server->setNext("contact", {{"value", one}});
  EXPECT_EQ(await(s.getContactByContactId("k1"))->id, "k1");
  lines.clear();
  // An unknown id and a failed request both give no contact; they differ only in the log, so it is
  // cleared first.
  server->setNext("contact", {{"value", nullptr}});
  EXPECT_FALSE(await(s.getContactByContactId("nobody")));
  EXPECT_TRUE(lines.isEmpty()) << "an unknown id is no error";
  server->setNext("contact", "error");
  EXPECT_FALSE(await(s.getContactByContactId("k1")));
  EXPECT_TRUE(printedStartingWith(QStringLiteral("Error fetching contact from GraphQL: ")));
}

TEST_F(ContactAppSync, SignedOutOrOfflineNothingIsSent) {
  ContactService s;
  const size_t before = server->calls("contactsWithFilter").size();
  // The offline case comes first and on its own; the empty function then removes the check, so
  // that the results further down come from being signed out.
  ContactService::setConnectionCheck([] { return false; });
  EXPECT_EQ(await(s.syncContactsWithFilter(0)).total, 0);
  ContactService::setConnectionCheck({});
  ServiceClient::setLoggedIn(false);
  EXPECT_TRUE(await(s.fetchPrivateOrSharedContacts(50, 0, "", {})).empty());
  EXPECT_TRUE(await(s.fetchContactWithMoreFilters({}, {}, false, 50, 0, std::nullopt, {}, {})).contacts.empty());
  EXPECT_EQ(await(s.fetchContactPeriodically("a", 0, "b")).total, 0);
  EXPECT_EQ(await(s.fetchContactCount(false)), ContactService::kDefaultCount);
  EXPECT_TRUE(await(s.fetchContacts(false, 0, std::nullopt)).empty());
  EXPECT_EQ(await(s.syncContactsWithFilter(0)).total, 0);
  EXPECT_FALSE(await(s.getContactByContactId("k")));
  EXPECT_EQ(server->calls("contactsWithFilter").size(), before);
}

// A seeded contact with the fields that the two tables below vary. An unset entity is written as
// JSON null, not left as the seed has it.
Json candidate(const char* id, std::optional<const char*> entity, bool isDefault, const char* external = "x") {
  Json c = seed("query", "contactsByPhoneNumber")[0];
  c["id"] = id;
  c["entity"] = entity ? Json(*entity) : Json();
  c["defaultContact"] = isDefault;
  c["externalContactId"] = external;
  return c;
}

// The id and the data are given apart because the tests depend on the difference: an id inside
// data goes ahead of the participant's own.
models::Participant participant(std::optional<QString> id, std::optional<Json> data,
                                models::ParticipantTypeEnum type = models::ParticipantTypeEnum::Contact) {
  return models::Participant("+15550100", "A", "B", "+1 555 0100", id, type, std::nullopt, std::nullopt, std::nullopt,
                             data);
}

TEST_F(ContactAppSync, ContactChoiceRulesTable) {
  const Json list = Json::array({candidate("crm-default", "Salesforce Lead", true), candidate("shared", "Shared", false),
                                 candidate("picked", "HubSpot", false), candidate("no-entity", std::nullopt, false)});
  struct Row {
    const char* name;
    bool outbound;
    std::optional<QString> contactId;
    bool restricted;
    std::vector<models::Participant> participants;
    std::optional<QString> chosen;
  };
  // Inbound follows the given contact id, else the default. Outbound follows the participants: an
  // id from data that is not on the list falls back to crm-default, whereas the same id held only
  // by the participant gives none, and so does an empty list of participants. The restricted
  // caller gets shared, although crm-default comes first and is flagged as default.
  const std::vector<Row> rows = {
      {"restricted: never the CRM default", false, std::nullopt, true, {}, QStringLiteral("shared")},
      {"inbound with a contact id", false, QStringLiteral("picked"), false, {}, QStringLiteral("picked")},
      {"inbound: the default", false, std::nullopt, false, {}, QStringLiteral("crm-default")},
      {"outbound, data id on the list", true, std::nullopt, false,
       {participant(QStringLiteral("picked"), Json{{"id", "picked"}})}, QStringLiteral("picked")},
      {"outbound, data id not on the list: the default", true, std::nullopt, false,
       {participant(QStringLiteral("gone"), Json{{"id", "gone"}})}, QStringLiteral("crm-default")},
      {"outbound, id only on the participant: no fallback", true, std::nullopt, false,
       {participant(QStringLiteral("gone"), std::nullopt)}, std::nullopt},
      {"outbound, no participant: null", true, std::nullopt, false, {}, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    server->setNext("contactsByPhoneNumber", {{"value", list}});
    LiveCall call;
    call.outbound = r.outbound;
    call.remoteIdentity = QStringLiteral("0044 20 7946 0000");
    call.participants = r.participants;
    const auto got = await(ContactLookupService().findContactByPhoneNumber(call, r.contactId, r.restricted));
    EXPECT_EQ(got ? std::optional<QString>(got->id) : std::nullopt, r.chosen);
    const Json sent = server->received("contactsByPhoneNumber");
    EXPECT_EQ(sent["first"], 0);
    if (r.outbound) {
      const QString normalised = utils::PhoneNumberFormatter::processNumberForDestination(call.remoteIdentity);
      ASSERT_NE(normalised, call.remoteIdentity) << "the case needs a number the normalising changes";
      EXPECT_EQ(QString::fromStdString(sent["phoneNumber"].get<std::string>()), normalised);
    } else {
      EXPECT_EQ(sent["phoneNumber"], "0044 20 7946 0000");
    }
  }
  EXPECT_TRUE(printedStartingWith(QStringLiteral("Unable to do contact lookup ")));
}

TEST_F(ContactAppSync, LookupByNumberWithExternalIdsAndLocalOnly) {
  const Json list = Json::array({candidate("crm", "Salesforce", false, "ext-1"), candidate("bare", std::nullopt, false, "ext-2"),
                                 candidate("local", "Local", false, "ext-3"), candidate("default", "HubSpot", true, "ext-4")});
  struct Row {
    const char* name;
    // In order: an external id (empty for none), the fetch policy, and whether only local contacts
    // are allowed.
    ContactLookupService::PhoneLookup options;
    std::optional<QString> chosen;
  };
  // With an external id, that contact is the answer or there is none: blocking ext-1 does not fall
  // back to local. The contact without entity, ext-2, passes as allowed. Without an external id,
  // local-only skips the first two entries and takes local, and otherwise the default flag wins
  // over the order.
  const std::vector<Row> rows = {
      {"external id of a CRM contact, local only: blocked", {"ext-1", graphql::FetchPolicy::networkOnly, true}, std::nullopt},
      {"external id of a contact without entity", {"ext-2", graphql::FetchPolicy::networkOnly, true}, QStringLiteral("bare")},
      {"external id, CRM allowed", {"ext-1", graphql::FetchPolicy::networkOnly, false}, QStringLiteral("crm")},
      {"local only", {"", graphql::FetchPolicy::networkOnly, true}, QStringLiteral("local")},
      {"the default", {"", graphql::FetchPolicy::networkOnly, false}, QStringLiteral("default")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    lines.clear();
    server->setNext("contactsByPhoneNumber", {{"value", list}});
    const auto got = await(ContactLookupService().fetchContactByPhoneNumber("+44 20 7946 0000", r.options));
    EXPECT_EQ(got ? std::optional<QString>(got->id) : std::nullopt, r.chosen);
    EXPECT_EQ(server->received("contactsByPhoneNumber")["phoneNumber"], "+44 20 7946 0000");
  }
  // Each row cleared the log, so this sees only the last row, which allows CRM contacts and blocks
  // nothing.
  EXPECT_FALSE(printed(QStringLiteral("ContactLookupService: Blocking CRM contact (entity: Salesforce) for user without CRM access")));
  server->setNext("contactsByPhoneNumber", {{"value", list}});
  // Blocked again, this time to be found in the log. The network answer for +1 also fills the
  // cache, which the cache-only lookup below reads; +999 was not asked before and finds nothing.
  await(ContactLookupService().fetchContactByPhoneNumber("+1", {"ext-1", graphql::FetchPolicy::networkOnly, true}));
  EXPECT_TRUE(printed(QStringLiteral("ContactLookupService: Blocking CRM contact (entity: Salesforce) for user without CRM access")));
  // The cache alone answers a cache-only lookup: nothing is sent.
  const size_t sent = server->calls("contactsByPhoneNumber").size();
  EXPECT_EQ(await(ContactLookupService().fetchContactByPhoneNumber("+1", {"", graphql::FetchPolicy::cacheOnly, false}))->id,
            "default");
  EXPECT_FALSE(await(ContactLookupService().fetchContactByPhoneNumber("+999", {"", graphql::FetchPolicy::cacheOnly, false})));
  EXPECT_EQ(server->calls("contactsByPhoneNumber").size(), sent);
}

TEST_F(ContactAppSync, ContactIdOfACallRecord) {
  EXPECT_EQ(await(ContactLookupService().queryContactIdWithCallId("rec-1")), "contactId text");
  EXPECT_EQ(server->received("contactMapByIds"), Json::parse(R"({"ids":["rec-1"]})"));
  lines.clear();
  server->setNext("contactMapByIds", {{"value", Json::array()}});
  EXPECT_FALSE(await(ContactLookupService().queryContactIdWithCallId("rec-2")));
  EXPECT_TRUE(lines.filter(QStringLiteral("fqueryContactIdWithCallId")).isEmpty()) << "no mapping is no failure";
  Json empty = seed("query", "contactMapByIds");
  // Unlike the empty list above, a mapping that exists but names no contact is logged as a
  // failure; the caller gets nothing either way.
  empty[0]["contacts"] = Json::array();
  server->setNext("contactMapByIds", {{"value", empty}});
  EXPECT_FALSE(await(ContactLookupService().queryContactIdWithCallId("rec-3")));
  EXPECT_FALSE(lines.filter(QStringLiteral("GraphQL: fqueryContactIdWithCallId Unable to query contact by ID ")).isEmpty());
}

TEST_F(ContactAppSync, TheMappingNeedsTheBackEndsYes) {
  ContactMappingService m;
  EXPECT_TRUE(await(m.saveContactMappingWithCallId("rec-1", "k1")));
  EXPECT_EQ(server->received("saveContactMapping"), Json::parse(R"({"input":{"callId":"rec-1","contactId":"k1"}})"));
  // A refusal and a failed request both come back as false from this method; saveContactMapping
  // below raises on a refusal instead.
  server->setNext("saveContactMapping", {{"value", {{"success", false}}}});
  EXPECT_FALSE(await(m.saveContactMappingWithCallId("rec-1", "k1")));
  server->setNext("saveContactMapping", "error");
  EXPECT_FALSE(await(m.saveContactMappingWithCallId("rec-1", "k1")));

  LiveCall call;
  call.outbound = true;
  // Two different ids, so the request shows which one is used: the id in data goes before the
  // participant's own. Once data is gone, p-id is sent.
  call.participants = {participant(QStringLiteral("p-id"), Json{{"id", "data-id"}})};
  lines.clear();
  await(m.saveContactMapping(call));
  EXPECT_EQ(server->received("saveContactMapping"), Json::parse(R"({"input":{"callId":null,"contactId":"data-id"}})"))
      << "both keys, the record id still unknown";
  EXPECT_TRUE(printedStartingWith(QStringLiteral("saveContactMapping ok ")));
  call.callRecordId = QStringLiteral("rec-9");
  call.participants = {participant(QStringLiteral("p-id"), std::nullopt)};
  await(m.saveContactMapping(call));
  EXPECT_EQ(server->received("saveContactMapping"), Json::parse(R"({"input":{"callId":"rec-9","contactId":"p-id"}})"));

  const size_t sent = server->calls("saveContactMapping").size();
  call.participants = {participant(QStringLiteral("tm"), std::nullopt, models::ParticipantTypeEnum::Teammate)};
  EXPECT_EQ(failureOf(m.saveContactMapping(call)), "") << "a teammate is no contact: nothing to map";
  // A call with nobody in it raises, unlike the teammate, who is passed over quietly. Neither
  // sends a request.
  call.participants.clear();
  EXPECT_FALSE(failureOf(m.saveContactMapping(call)).isEmpty());
  EXPECT_EQ(server->calls("saveContactMapping").size(), sent);

  call.participants = {participant(QStringLiteral("p-id"), std::nullopt)};
  server->setNext("saveContactMapping", {{"value", {{"success", false}}}});
  EXPECT_TRUE(failureOf(m.saveContactMapping(call)).startsWith(QStringLiteral("Failed to save contact mapping: ")));
  ServiceClient::setLoggedIn(false);
  EXPECT_FALSE(await(m.saveContactMappingWithCallId("rec-1", "k1"))) << "nothing reached the back end";
  EXPECT_TRUE(failureOf(m.saveContactMapping(call)).startsWith(QStringLiteral("Failed to save contact mapping: ")));
  // One more than before: only the refused save in this stretch reached the server. The teammate,
  // the empty call and the two signed-out saves sent nothing.
  EXPECT_EQ(server->calls("saveContactMapping").size(), sent + 1);
}

TEST_F(ContactAppSync, CallRecordLookupTable) {
  struct Row {
    const char* name;
    bool outbound;
    std::optional<QString> sip;
    QString orvix;
    Json sent;  // null: nothing is sent
  };
  // The SIP id abc-twc-1 stops the lookup even with a platform id at hand, and an empty SIP id
  // counts as none. When the SIP id is missing its key is left out, so the inbound row sends only
  // two members.
  const std::vector<Row> rows = {
      {"twc SIP call id", true, QStringLiteral("abc-twc-1"), QStringLiteral("o1"), nullptr},
      {"neither id", false, std::nullopt, QString(), nullptr},
      {"empty SIP id, no platform id", false, QString(), QString(), nullptr},
      {"outbound with both", true, QStringLiteral("sip-1"), QStringLiteral("o1"),
       Json::parse(R"({"direction":"OUTBOUND","orvixCallId":"o1","sipCallId":"sip-1"})")},
      {"inbound, platform id only", false, std::nullopt, QStringLiteral("o2"),
       Json::parse(R"({"direction":"INBOUND","orvixCallId":"o2"})")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Taken per row, as calls add up and the first three rows must not add to them.
    const size_t before = server->calls("myCallBySipOrOrvixCallId").size();
    LiveCall call;
    call.outbound = r.outbound;
    call.sipCallId = r.sip;
    call.orvixCallId = r.orvix;
    const auto got = await(CallIdService().queryCallData(call));
    if (r.sent.is_null()) {
      EXPECT_FALSE(got);
      EXPECT_EQ(server->calls("myCallBySipOrOrvixCallId").size(), before);
    } else {
      ASSERT_TRUE(got);
      EXPECT_EQ(got->id, "id text");
      EXPECT_EQ(server->received("myCallBySipOrOrvixCallId")["input"], r.sent);
    }
  }
  server->setNext("myCallBySipOrOrvixCallId", "error");
  LiveCall call;
  call.orvixCallId = QStringLiteral("o3");
  // A failed request is caught and logged and gives no record, the same result as a call without
  // ids.
  EXPECT_FALSE(await(CallIdService().queryCallData(call)));
  EXPECT_TRUE(printedStartingWith(QStringLiteral("Error querying call data: ")));
}

// Hands the two documents to a Node script as a JSON file and reads its verdict, one object with
// an errors list per document, from standard output. It needs node on the path.
TEST(ServiceDocuments, TheServicesOwnDocumentsAreValidAgainstTheSchema) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Each entry has a name, the document as prepareForWire makes it for sending, and sample
  // variables; callId is null there, as a save may go out before the record id is known.
  const Json list = Json::array(
      {{{"name", "getUsersPhoneNumbers"},
        {"document", graphql::document::prepareForWire(UserService::kPhoneNumbersDocument).toStdString()},
        {"variables", Json::parse(R"({"ids":["u1"],"includeSharedNumbers":true})")}},
       {{"name", "saveContactMapping"},
        {"document", graphql::document::prepareForWire(ContactMappingService::kDocument).toStdString()},
        {"variables", Json::parse(R"({"input":{"callId":null,"contactId":"k"}})")}}});
  const QString file = dir.filePath(QStringLiteral("documents.json"));
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QByteArray::fromStdString(list.dump()));
  // Closed before the process starts, so that the buffered text is on disk when the script reads
  // it.
  out.close();
  QProcess node;
  node.start(QStringLiteral("node"), {QStringLiteral(KQ_TEST_PEERS_DIR "/graphql/validate.js"),
                                      QStringLiteral(KQ_SOURCE_DIR "/src/graphql/schema/schema.graphql"), file});
  ASSERT_TRUE(node.waitForFinished(60000));
  // Checked before parsing: after a failed run the output may be no JSON, and the parser would
  // throw and hide the script's own message.
  ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
  const Json result = Json::parse(node.readAllStandardOutput().toStdString());
  // Without this, an empty result would pass the loop below unchecked.
  ASSERT_EQ(result.size(), 2u);
  for (const Json& r : result) EXPECT_TRUE(r["errors"].empty()) << r.dump();
}

}  // namespace
