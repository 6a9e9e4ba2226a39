/*
 * Seeds a GraphQL test server with a fixed set of contacts and gives each test a client signed in
 * to it. Suite setup starts the OpenID provider, hands its issuer to the server and fetches one
 * access token per account; these are static and shared by the suite's tests. SetUp then puts the
 * contacts back, installs a new client over the token source and starts collecting printed lines.
 * A test changes user by swapping the token in that source, and TearDown undoes the client and the
 * static login state.
 */
#pragma once
// The contacts feature against the GraphQL test server with a contact store: the server
// checks every request's token against the OpenID provider and computes the answers
// with the rights of the token's user. Three signed-in users of one company: an
// administrator (admin1), an agent (agent1), both with CRM access, and an agent without
// it (nocrm1). Each test starts from the same store.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include "../../../services/support/service_fixture.h"
#include "entities/contact.h"
#include "loggers/my_log_printer.h"
#include "oidc_peer.h"
#include "temp_home.h"

namespace contacts::testing {

using namespace services::testing;

// The values index tokenOf through int(who), so they must start at 0 without gaps, and the array
// needs a slot for each.
enum class Who { admin, agent, noCrm };

// The number goes unchanged into the typed form, the E.164 form and phoneNumbers, so pass it as
// E.164 already. The company name derives from the last name: "Lovelace" gives "Lovelace Ltd".
inline Json storedContact(const char* id, const char* first, const char* last, const char* type, const char* entity,
                          const char* number, const char* createdBy, const char* customer = "customer-1") {
  return Json{{"id", id},
              {"firstName", first},
              {"lastName", last},
              {"type", type},
              {"entity", entity},
              {"customerId", customer},
              {"companyName", std::string(last) + " Ltd"},
              {"phones", Json::array({Json{{"name", "work"}, {"number", number}, {"e164number", number}}})},
              {"phoneNumbers", Json::array({number})},
              {"createdByUserId", createdBy},
              {"teamId", nullptr},
              {"createdOn", "2024-01-10T10:00:00.000Z"},
              {"updatedOn", "2024-01-10T10:00:00.000Z"}};
}

// CRM contacts and leads, private ones of two users, shared ones, two CRM contacts on one
// number, and a contact of another company.
inline Json contactStore() {
  // The order matters: the edits below pick contacts by index, so a new entry belongs at the end.
  Json contacts = Json::array({
      storedContact("crm-ada", "Ada", "Lovelace", "CRM", "Contact", "+15550101", "user-1"),
      storedContact("crm-alan", "Alan", "Turing", "CRM", "Lead", "+15550102", "user-admin"),
      storedContact("crm-grace", "Grace", "Hopper", "CRM", "Contact", "+15550177", "user-1"),
      storedContact("crm-brew", "Grace", "Brewster", "CRM", "Lead", "+15550177", "user-admin"),
      storedContact("own-pat", "Pat", "Private", "Private", "Local", "+15550103", "user-nocrm"),
      storedContact("own-paula", "Paula", "Adminson", "Private", "Local", "+15550105", "user-admin"),
      storedContact("shared-sam", "Sam", "100%_Shared", "Shared", "Local", "+15550104", "user-1"),
      storedContact("shared-kim", "Kim", "Team", "Shared", "Local", "+15550106", "user-admin"),
      storedContact("other-co", "Otto", "Elsewhere", "Shared", "Local", "+15550109", "user-2", "customer-2"),
  });
  contacts[1]["teamId"] = "team-a";
  contacts[6]["updatedOn"] = "2024-03-01T08:00:00.000Z";  // changed since it was made
  // Kim's two times stay equal: a newer contact, but not one changed since it was made, unlike Sam
  // above.
  contacts[7]["createdOn"] = "2024-02-20T08:00:00.000Z";
  contacts[7]["updatedOn"] = "2024-02-20T08:00:00.000Z";
  // The user keys are the ids used as createdByUserId above; user-2, the maker of other-co, has no
  // entry.
  return Json{{"contacts", contacts},
              {"entities", Json::array({"Contact", "Lead"})},
              {"users", Json{{"user-admin", Json{{"name", "Admin One"}, {"role", "ADMIN"}, {"crm", true}}},
                             {"user-1", Json{{"name", "Agent One"}, {"role", "AGENT"}, {"crm", true}}},
                             {"user-nocrm", Json{{"name", "No Crm"}, {"role", "AGENT"}, {"crm", false}}}}}};
}

class ContactStoreAppSync : public ::testing::Test {
 protected:
  // The provider comes first because the server needs its issuer. If it fails to start, server
  // stays null and the tokens stay empty, and SetUp reports that in each test.
  static void SetUpTestSuite() {
    provider = new kqtest::OidcPeer();
    if (!provider->error().isEmpty()) return;
    server = new graphql::testing::AppSyncTestServer({QStringLiteral("--issuer=") + provider->issuer()});
    for (const auto& [who, login] : {std::pair{Who::admin, "admin1"}, {Who::agent, "agent1"}, {Who::noCrm, "nocrm1"}})
      tokenOf[int(who)] = accessTokenFor(QString::fromLatin1(login));
  }
  // The pointers are cleared so that a later suite whose setup stops early meets a null server,
  // not a deleted one.
  static void TearDownTestSuite() {
    delete server;
    delete provider;
    server = nullptr;
    provider = nullptr;
  }
  // A failed ASSERT here skips the test body, but TearDown still runs, so it must cope with a
  // client and sink that were not made.
  void SetUp() override {
    ASSERT_TRUE(provider->error().isEmpty()) << provider->error().toStdString();
    ASSERT_TRUE(server && server->ok());
    for (const QString& t : tokenOf) ASSERT_FALSE(t.isEmpty()) << "no token from the provider";
    // Changes a test makes on the server, such as choosing a default contact, would otherwise show
    // in the next test.
    server->setContacts(contactStore());
    services::ServiceClient::setLoggedIn(true);
    services::ServiceSettings s;
    s.graphqlEndpoint = server->graphqlUrl();
    s.realtimeEndpoint = server->realtimeUrl();
    s.apiKey = QString::fromLatin1(graphql::testing::AppSyncTestServer::kApiKey);
    signInAs(Who::agent);
    client = std::make_unique<services::ServiceClient>(s, &tokens);
    client->install();
    sink = std::make_unique<loggers::ScopedConsoleSink>([this](const QString& line) { lines << line; });
  }
  void TearDown() override {
    // The sink goes first because its callback appends to lines, which is declared after it and
    // would be destroyed before it.
    sink.reset();
    client.reset();
    // The last user id and the login flag are set through static calls, so they outlast the client
    // and have to be reset by hand.
    services::ServiceClient::forgetLastUserId();
    services::ServiceClient::setLoggedIn(false);
  }
  // The client holds a pointer to tokens, so a test can change user midway without building a new
  // client.
  void signInAs(Who who) { tokens.token = tokenOf[int(who)]; }
  bool printedStartingWith(const QString& head) const {
    for (const QString& l : lines)
      if (l.startsWith(head)) return true;
    return false;
  }

  // A real access token of the account: its sign-in walked over HTTP, the code exchanged.
  static QString accessTokenFor(const QString& login) {
    // 18 characters repeated four times make 72, within the 43 to 128 that PKCE allows; one copy
    // would be too short.
    const QString verifier = QStringLiteral("contacts-verifier-").repeated(4);
    const QString code = provider->codeFor(login, verifier);
    if (code.isEmpty()) return {};
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    form.addQueryItem(QStringLiteral("code"), code);
    // OAuth ties a code to the client, redirect address and verifier it was requested with, so
    // these fields must agree with what codeFor used.
    form.addQueryItem(QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:4000/"));
    form.addQueryItem(QStringLiteral("client_id"), QStringLiteral("velmora-agent-app"));
    form.addQueryItem(QStringLiteral("code_verifier"), verifier);
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(provider->issuer() + QStringLiteral("/connect/token")));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // Declared after nam so that it is deleted first; nam is the reply's parent and would
    // otherwise delete it too.
    std::unique_ptr<QNetworkReply> reply(nam.post(req, form.toString(QUrl::FullyEncoded).toUtf8()));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // The HTTP status is not looked at: an error answer has no access_token and ends as an empty
    // string, which SetUp turns into a failure.
    const auto parsed = core::parseJson(reply->readAll());
    if (!parsed || !parsed->is_object() || !parsed->contains("access_token")) return {};
    return QString::fromStdString((*parsed)["access_token"].get<std::string>());
  }

  static QStringList idsOf(const std::vector<entities::Contact>& list) {
    QStringList out;
    for (const auto& c : list) out << c.id;
    return out;
  }

  static inline kqtest::OidcPeer* provider = nullptr;
  static inline graphql::testing::AppSyncTestServer* server = nullptr;
  static inline QString tokenOf[3];
  kqtest::TempHome home;
  // Declared after home, so it is destroyed while the directory it asks for still exists.
  loggers::MyLogPrinter::ScopedInstances printers{[this] { return home.documents(); }};
  services::testing::TestTokenSource tokens;
  std::unique_ptr<services::ServiceClient> client;
  std::unique_ptr<loggers::ScopedConsoleSink> sink;
  QStringList lines;
};

}  // namespace contacts::testing
