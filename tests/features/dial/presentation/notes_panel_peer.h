#pragma once
// The notes panel's back end for page tests: the GraphQL test server with the notes
// and recording fixtures (answers by call-id prefix), the real client installed as
// the shared one with a token of the given customer ("vincere-co" has a Vincere
// integration), and the program's notes holder over the real request chain.

#include "../../../graphql/integration/appsync_test_server.h"
#include "../../../services/support/raw_http_peer.h"
#include "features/dial/presentation/blocs/notes_category/notes_category_bloc.h"
#include "features/dial/presentation/pages/notes_bottom_sheet.h"
#include "services/client/service_client.h"
#include "services/category_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>

namespace kqtest {

class NotesPeer {
 public:
  explicit NotesPeer(const char* customer = "c1")
      : server({QStringLiteral("--fixtures=" KQ_TEST_PEERS_DIR "/appsync/notes_recording.json")}) {
    tokens.token = services::testing::makeJwt({{"userId", "u1"}, {"customerId", customer}});
    services::ServiceClient::setLoggedIn(true);
    services::ServiceSettings s;
    s.graphqlEndpoint = server.graphqlUrl();
    s.realtimeEndpoint = server.realtimeUrl();
    s.apiKey = QString::fromLatin1(graphql::testing::AppSyncTestServer::kApiKey);
    client = std::make_unique<services::ServiceClient>(s, &tokens);
    client->install();
    bloc = std::make_unique<notes_category::NotesCategoryBloc>(notes_category::NotesCategoryPorts{
        [this] { return restricted; }, [this](const QString& e) { tracked << e; },
        [this](const QString& m) { toasts << m; }});
  }
  ~NotesPeer() {
    bloc.reset();
    client.reset();
    services::ServiceClient::forgetLastUserId();
    services::ServiceClient::setLoggedIn(false);
  }

  // The panel's ports over `call` (read when the panel asks).
  dial::NotesPanelPorts ports() {
    dial::NotesPanelPorts p;
    p.currentCall = [this] { return call; };
    p.crmIntegrationName = []() -> QCoro::Task<std::optional<QString>> {
      services::CategoryService service;
      std::optional<QString> name = co_await service.getCrmIntegrationName();
      co_return name;
    };
    p.ownLiveFeed = [] { return std::optional<notes_category::OwnLiveFeedEntry>(); };
    p.track = [this](const QString& e) { tracked << e; };
    p.close = [this] { ++closed; };
    return p;
  }

  static bool waitFor(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }

  graphql::testing::AppSyncTestServer server;
  services::testing::TestTokenSource tokens;
  std::unique_ptr<services::ServiceClient> client;
  std::optional<bool> restricted = false;
  QStringList tracked;
  QStringList toasts;
  int closed = 0;
  notes_category::NotesCall call;
  std::unique_ptr<notes_category::NotesCategoryBloc> bloc;
};

// A confirmed call with one participant.
inline notes_category::NotesCall confirmedNotesCall(const QString& platformId) {
  notes_category::NotesCall c;
  c.present = true;
  c.confirmed = true;
  c.platformCallId = platformId;
  c.contactId = QStringLiteral("contact-1");
  c.participantNumber = QStringLiteral("+12125550100");
  c.participantEntity = QStringLiteral("candidate");
  return c;
}

}  // namespace kqtest
