#pragma once
// The GraphQL test server (tests/peers/appsync/server.js: the AppSync simulator
// over our schema, on 127.0.0.1) started for one test fixture, and a small HTTP
// client of the operations' seam that talks to it until the real client lands.

#include "graphql/client.h"
#include "graphql/document/document.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "child_process.h"

namespace graphql::testing {

class AppSyncTestServer {
 public:
  static constexpr const char* kApiKey = "test-api-key";

  // Starts the server; fails the test (and leaves ok() false) when it cannot.
  // `options`: "--issuer=<url>" (tokens checked against that provider), "--port=<n>".
  explicit AppSyncTestServer(const QStringList& options = {}) {
    kqtest::endWithTestProcess(process_);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QStringLiteral("node"), QStringList{QStringLiteral(KQ_TEST_PEERS_DIR "/appsync/server.js"),
                                                       QStringLiteral(KQ_SOURCE_DIR "/src/graphql/schema/schema.graphql"),
                                                       QString::fromLatin1(kApiKey)} +
                                               options);
    if (!process_.waitForStarted(10000)) {
      ADD_FAILURE() << "node did not start: " << process_.errorString().toStdString();
      return;
    }
    QByteArray line;
    while (!line.contains('\n')) {
      if (!process_.waitForReadyRead(60000)) {
        ADD_FAILURE() << "the GraphQL test server did not come up: "
                      << process_.readAllStandardError().toStdString();
        return;
      }
      line += process_.readAllStandardOutput();
    }
    const QList<QByteArray> parts = line.trimmed().split(' ');
    if (parts.size() != 4 || parts[0] != "graphql" || parts[2] != "control") {
      ADD_FAILURE() << "unexpected first line: " << line.toStdString();
      return;
    }
    graphqlPort_ = parts[1].toInt();
    controlPort_ = parts[3].toInt();
  }

  ~AppSyncTestServer() {
    if (process_.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  bool ok() const { return graphqlPort_ > 0; }
  int graphqlPort() const { return graphqlPort_; }
  QUrl graphqlUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/graphql").arg(graphqlPort_)); }
  QUrl realtimeUrl() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/graphql/realtime").arg(graphqlPort_)); }

  // Pushes one event of a Subscription field: its seed event with `set` merged in.
  void publish(const char* field, const Json& set) { control("/publish", {{"field", field}, {"set", set}}); }

  // Sets the next answer of one root field: "seed", "null", "error", "partial",
  // "oversize" or {"value": X}.
  void setNext(const char* field, const Json& answer) { control("/next", {{"field", field}, {"answer", answer}}); }

  // Gives the server a contact store {"contacts", "entities", "users"}: the contact
  // queries and writes are computed from it from now on (tests/peers/appsync/contacts.js).
  void setContacts(const Json& store) { control("/contacts", store); }

  // Gives the server a teammate store {"users", "teams", "presence"}, or {"generate": n}
  // for n made-up users: usersList, teams and userPresenceStatus are computed from it
  // from now on (tests/peers/appsync/teammates.js).
  void setTeammates(const Json& store) { control("/teammates", store); }

  // Queues the next answers of one root field, one per request, in order.
  void setNextAnswers(const char* field, const Json& answers) {
    control("/next", {{"field", field}, {"answers", answers}});
  }

  // The arguments the server's resolver of one root field last got (null if none).
  Json received(const char* field) { return ask("/received", field); }
  // The arguments of every call of one root field so far, in order.
  Json calls(const char* field) { return ask("/calls", field); }

 private:
  Json ask(const char* path, const char* field) {
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(controlPort_).arg(QLatin1String(path))));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(nam.post(req, QByteArray::fromStdString(Json{{"field", field}}.dump())));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const auto parsed = core::parseJson(reply->readAll());
    return parsed ? *parsed : Json("unreadable answer");
  }

  void control(const char* path, const Json& body) {
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(controlPort_).arg(QLatin1String(path))));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(nam.post(req, QByteArray::fromStdString(body.dump())));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 204)
        << reply->readAll().toStdString();
  }

  QProcess process_;
  int graphqlPort_ = 0;
  int controlPort_ = 0;
};

// One subscription over the AppSync real-time protocol (subprotocol "graphql-ws"):
// connection_init, then start with the document and variables; "data" messages are
// events, "error" messages errors, "complete" or a closed socket the end.
class WsTestSubscription : public ClientSubscription {
 public:
  WsTestSubscription(const QUrl& realtime, const ClientOptions& options) {
    const QByteArray host = QStringLiteral("127.0.0.1:%1").arg(realtime.port()).toUtf8();
    auth_ = {{"host", host.toStdString()}, {"x-api-key", AppSyncTestServer::kApiKey}};
    QUrl url = realtime;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("header"), QString::fromLatin1(QByteArray::fromStdString(auth_.dump()).toBase64()));
    query.addQueryItem(QStringLiteral("payload"), QStringLiteral("e30="));
    url.setQuery(query);
    start_ = {{"id", "1"},
              {"type", "start"},
              {"payload",
               {{"data", Json{{"query", document::prepareForWire(options.document).toStdString()},
                              {"variables", options.variables}}
                             .dump()},
                {"extensions", {{"authorization", auth_}}}}}};
    QObject::connect(&socket_, &QWebSocket::connected, this,
                     [this] { socket_.sendTextMessage(QStringLiteral(R"({"type":"connection_init"})")); });
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, this, &WsTestSubscription::onMessage);
    QObject::connect(&socket_, &QWebSocket::disconnected, this, [this] {
      if (!cancelled_) Q_EMIT ended();
    });
    QWebSocketHandshakeOptions handshake;
    handshake.setSubprotocols({QStringLiteral("graphql-ws")});
    socket_.open(QNetworkRequest(url), handshake);
  }
  void cancel() override {
    cancelled_ = true;
    socket_.sendTextMessage(QStringLiteral(R"({"id":"1","type":"stop"})"));
    socket_.close();
  }
  bool started() const { return started_; }

 private:
  void onMessage(const QString& text) {
    const auto m = core::parseJson(text);
    if (!m || !m->is_object() || cancelled_) return;
    const std::string type = m->value("type", "");
    if (type == "connection_ack") {
      socket_.sendTextMessage(QString::fromStdString(start_.dump()));
    } else if (type == "start_ack") {
      started_ = true;
    } else if (type == "data") {
      const Json& payload = (*m)["payload"];
      Answer a;
      if (payload.contains("data") && payload["data"].is_object()) a.data = payload["data"];
      if (payload.contains("errors") && payload["errors"].is_array() && !payload["errors"].empty()) {
        a.error = OperationError::fromGraphQLErrors(payload["errors"]);
        a.data.reset();
      }
      Q_EMIT eventReceived(a);
    } else if (type == "error") {
      const Json& payload = (*m)["payload"];
      Q_EMIT error(OperationError::fromGraphQLErrors(payload.is_object() ? payload.value("errors", Json::array())
                                                                         : Json::array()));
    } else if (type == "complete") {
      Q_EMIT ended();
    }
  }

  QWebSocket socket_;
  Json auth_;
  Json start_;
  bool started_ = false;
  bool cancelled_ = false;
};

// Queries and mutations over HTTP POST, as the service expects them: the printed
// document with __typename and the variables, the API key in "x-api-key".
class HttpTestClient : public Client {
 public:
  explicit HttpTestClient(QUrl url, QUrl realtime = {}) : url_(std::move(url)), realtime_(std::move(realtime)) {}

  QCoro::Task<Answer> query(ClientOptions options) override { return send(std::move(options)); }
  QCoro::Task<Answer> mutate(ClientOptions options) override { return send(std::move(options)); }
  std::unique_ptr<ClientSubscription> subscribe(ClientOptions options) override {
    auto s = std::make_unique<WsTestSubscription>(realtime_, options);
    opened.push_back(s.get());
    return s;
  }
  std::vector<WsTestSubscription*> opened;

  std::vector<Json> sentBodies;

 private:
  QCoro::Task<Answer> send(ClientOptions options) {
    QNetworkRequest req(url_);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    req.setRawHeader("x-api-key", AppSyncTestServer::kApiKey);
    const Json body = {{"query", document::prepareForWire(options.document).toStdString()},
                       {"variables", options.variables}};
    sentBodies.push_back(body);
    const QByteArray payload = QByteArray::fromStdString(body.dump());
    std::unique_ptr<QNetworkReply> reply(nam_.post(req, payload));
    co_await qCoro(reply.get()).waitForFinished();
    Answer answer;
    const QByteArray raw = reply->readAll();
    const auto parsed = core::parseJson(raw);
    if (!parsed || !parsed->is_object()) {
      OperationError e;
      e.kind = OperationError::Kind::network;
      e.message = reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                           : QStringLiteral("an answer that is no JSON object");
      answer.error = e;
      co_return answer;
    }
    if (const auto d = parsed->find("data"); d != parsed->end() && d->is_object()) answer.data = *d;
    if (const auto errs = parsed->find("errors"); errs != parsed->end() && errs->is_array() && !errs->empty()) {
      answer.error = OperationError::fromGraphQLErrors(*errs);
      answer.data.reset();  // errors with data: the errors and no data
    }
    co_return answer;
  }

  QUrl url_;
  QUrl realtime_;
  QNetworkAccessManager nam_;
};

}  // namespace graphql::testing
