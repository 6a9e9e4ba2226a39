/*
 * Runs one GraphQL subscription over its own WebSocket, from the handshake to the teardown. The
 * constructor wires the socket's signals and spawns start(), which waits for a token, fixes the
 * authorization and opens the socket; once connected the init message goes out, and its
 * acknowledgement makes onMessage() send the start message. Incoming text passes through onText()
 * to onMessage(), which turns it into events or errors. The handlers share state_, cancelled_ and
 * three timers: a network failure ends everything through fail() and finish(), while a message
 * that cannot be read is reported and the connection stays up.
 */
#include "services/realtime/appsync_realtime_link.h"

#include "core/coro/lifetime.h"
#include "core/json_depth.h"
#include "loggers/app_logger.h"
#include "loggers/log_output.h"

#include <QUuid>
#include <QWebSocketHandshakeOptions>

namespace services {

using graphql::Answer;
using graphql::OperationError;

QString AppSyncSubscriptionClient::hostName() const { return settings_.realtimeEndpoint.host(); }

Json AppSyncSubscriptionClient::connectionPayload() const {
  return Json{{"host", settings_.realtimeEndpoint.toString().toStdString()}, {"x-api-key", settings_.apiKey.toStdString()}};
}

QString AppSyncSubscriptionClient::realtimeApiUrl() const {
  const Json header = {{"host", hostName().toStdString()}, {"x-api-key", settings_.apiKey.toStdString()}};
  // Standard base64, not URL-encoded: the service reads it as it is.
  const QByteArray b = QByteArray::fromStdString(header.dump()).toBase64();
  // RemoveQuery drops a query the configured endpoint may carry, so that the appended "?header="
  // begins the query string.
  return settings_.realtimeEndpoint.toString(QUrl::RemoveQuery) + QStringLiteral("?header=") + QString::fromLatin1(b) +
         QStringLiteral("&payload=e30=");
}

std::optional<qint64> AppSyncSubscriptionClient::connectionTimeoutOf(const Json& value) {
  // A text, a fraction or a number out of range (the timer takes an int) keeps the
  // default rather than a limit that would end the link at once or never.
  qint64 ms = 0;
  // Unsigned comes first because is_number_integer() is true for unsigned values too, and one
  // beyond the signed range must be refused before the cast. So 300000 is returned, 600001 stops
  // at the check below, and 300000.0 gives nullopt because it is held as a float.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > std::uint64_t(kMaxConnectionTimeoutMs)) return std::nullopt;
    ms = static_cast<qint64>(u);
  } else if (value.is_number_integer()) {
    ms = value.get<std::int64_t>();
  } else {
    return std::nullopt;
  }
  if (ms < kMinConnectionTimeoutMs || ms > kMaxConnectionTimeoutMs) return std::nullopt;
  return ms;
}

RealtimeSubscription::RealtimeSubscription(const AppSyncSubscriptionClient& client, LinkRequest request)
    : client_(client), request_(std::move(request)) {
  // Both limits are needed: a message may arrive in several frames, so a frame limit alone would
  // not bound their sum.
  socket_.setMaxAllowedIncomingMessageSize(static_cast<quint64>(client_.settings().maxAnswerBytes));
  socket_.setMaxAllowedIncomingFrameSize(static_cast<quint64>(client_.settings().maxAnswerBytes));
  connect(&socket_, &QWebSocket::connected, this, [this] {
    state_ = State::open;
    // The silence limit is still 0 here, so this starts no timer; until the acknowledgement it is
    // ackTimer_ that bounds the wait.
    touch();
    socket_.sendTextMessage(QString::fromStdString(
        Json{{"type", "connection_init"}, {"payload", client_.connectionPayload()}}.dump()));
  });
  connect(&socket_, &QWebSocket::textMessageReceived, this, &RealtimeSubscription::onText);
  connect(&socket_, &QWebSocket::binaryMessageReceived, this,
          [this](const QByteArray&) { parseFailure(QStringLiteral("a binary frame")); });
  // A pong proves the socket, not the subscription: only the server's own
  // messages (ka above all) hold off the silence limit.
  connect(&socket_, &QWebSocket::pong, this, [this] { unansweredPings_ = 0; });
  connect(&socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this](QAbstractSocket::SocketError) {
    fail(QStringLiteral("WebSocket error: ") + socket_.errorString());
  });
  // An error is often followed by a disconnect. Whichever signal comes first reports it, since
  // fail() sets the ended state and drops these connections.
  connect(&socket_, &QWebSocket::disconnected, this, [this] {
    if (state_ == State::ended || cancelled_) return;
    const auto code = socket_.closeCode();
    fail(QStringLiteral("WebSocket closed (%1%2)")
             .arg(static_cast<int>(code))
             .arg(socket_.closeReason().isEmpty() ? QString() : QStringLiteral(": ") + socket_.closeReason()));
  });
  // Must stay after the connects: a QCoro task starts running at once, so without a token source
  // start() gets as far as opening the socket inside this constructor.
  core::spawn(start(), "RealtimeSubscription::start");
}

RealtimeSubscription::~RealtimeSubscription() {
  *alive_ = false;
  cancelled_ = true;
  // Disconnected first, because abort() can make the socket emit disconnected, which would run a
  // handler on an object under destruction.
  socket_.disconnect(this);
  socket_.abort();
}

QCoro::Task<> RealtimeSubscription::start() {
  std::weak_ptr<bool> alive = alive_;
  QString token;
  if (client_.tokens()) token = co_await client_.tokens()->accessToken();
  // The wait for the token can outlast this object. The weak pointer lives in the coroutine frame,
  // so it is tested before the members, which may be gone.
  if (alive.expired() || cancelled_ || state_ == State::ended) co_return;
  // Built now: a token renewed later does not reach this subscription.
  authorization_ = {{"x-access-token", token.toStdString()},
                    {"host", client_.hostName().toStdString()},
                    {"x-api-key", client_.settings().apiKey.toStdString()}};
  // Started before the socket opens, so the 30 s cover the handshake as well as the
  // acknowledgement, but not the wait for the token.
  ackTimer_ = core::time::singleShot(std::chrono::milliseconds(AppSyncSubscriptionClient::kAckTimeoutMs), this, [this] {
    if (state_ != State::started) fail(QStringLiteral("No connection_ack within 30 s"));
  });
  QWebSocketHandshakeOptions handshake;
  // Set once: the raw "sec-websocket-protocol" header as well would send it twice.
  handshake.setSubprotocols({QStringLiteral("graphql-ws")});
  socket_.open(QNetworkRequest(QUrl(client_.realtimeApiUrl())), handshake);
}

void RealtimeSubscription::touch() {
  // Without a usable limit from the acknowledgement no silence timer runs, and a link gone quiet
  // shows through its unanswered pings.
  if (silenceLimitMs_ <= 0) return;
  silenceTimer_ = core::time::singleShot(std::chrono::milliseconds(silenceLimitMs_), this,
                                         [this] { fail(QStringLiteral("The connection fell silent")); });
}

void RealtimeSubscription::onPingTick() {
  // Without a pong, the ticks 5 s and 10 s after the acknowledgement send a ping each and raise
  // the count to 2; the tick at 15 s then ends the link. A pong in between sets the count back to
  // 0.
  if (unansweredPings_ >= AppSyncSubscriptionClient::kUnansweredPingsLost) {
    fail(QStringLiteral("Two keep-alive pings went unanswered"));
    return;
  }
  ++unansweredPings_;
  socket_.ping();
}

void RealtimeSubscription::onText(const QString& text) {
  if (cancelled_ || state_ == State::ended) return;
  // Comes before parsing, so even an unreadable message counts as a sign of life.
  touch();
  const QByteArray utf8 = text.toUtf8();
  // Measured on the raw bytes, so a message over the limit never becomes a Json value that later
  // steps would have to walk.
  if (core::nestsTooDeep(utf8)) {
    parseFailure(QStringLiteral("the message nests deeper than %1 levels").arg(core::kMaxJsonDepth));
    return;
  }
  const std::optional<Json> message = core::parseJson(utf8);
  if (!message) {
    parseFailure(QStringLiteral("the message is not JSON: ") + text.left(120));
    return;
  }
  // Wrong shapes found by onMessage() and failed accesses in the JSON library both arrive here as
  // exceptions. They become a reading error, so they do not travel up into the Qt signal that made
  // the call.
  try {
    onMessage(*message);
  } catch (const std::exception& e) {
    parseFailure(QString::fromUtf8(e.what()));
  }
}

void RealtimeSubscription::onMessage(const Json& m) {
  if (!m.is_object()) throw std::runtime_error("the message is no JSON object");
  const auto typeIt = m.find("type");
  const std::string type = typeIt != m.end() && typeIt->is_string() ? typeIt->get<std::string>() : std::string();
  if (type == "connection_ack") {
    ackTimer_.cancel();
    const auto payload = m.find("payload");
    if (payload != m.end() && payload->is_object()) {
      const auto t = payload->find("connectionTimeoutMs");
      if (t != payload->end()) {
        if (const auto limit = AppSyncSubscriptionClient::connectionTimeoutOf(*t)) {
          silenceLimitMs_ = *limit;
        } else {
          app_logger::Log::d(QStringLiteral("RealtimeSubscription: connectionTimeoutMs ") +
                             loggers::escapeControls(QString::fromStdString(t->dump()).left(40)) +
                             QStringLiteral(" is not a whole number of milliseconds from 1000 to 600000; ignored"));
        }
      }
    }
    // The touch() in onText() ran before the limit was known, so this call is the one that starts
    // the first silence timer.
    touch();
    unansweredPings_ = 0;
    pingTimer_ = core::time::repeating(std::chrono::milliseconds(AppSyncSubscriptionClient::kPingIntervalMs), this,
                                       [this] { onPingTick(); });
    // The operation travels as text: data.dump() below puts a string containing JSON into the
    // payload, not a nested object.
    const Json data = {{"query", request_.document.trimmed().toStdString()}, {"variables", request_.variables}};
    const Json start = {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                        {"payload", {{"data", data.dump()}, {"extensions", {{"authorization", authorization_}}}}},
                        {"type", "start"}};
    state_ = State::started;
    socket_.sendTextMessage(QString::fromStdString(start.dump()));
  } else if (type == "error") {
    const Json p = m.contains("payload") ? m["payload"] : Json();
    OperationError e;
    e.kind = OperationError::Kind::graphql;
    if (p.is_object() && p.contains("errors") && p["errors"].is_array()) {
      const Json& errors = p["errors"];
      // An errors list that is empty or does not start with an object is passed over without a
      // report.
      if (errors.empty() || !errors[0].is_object()) return;
      const auto msg = errors[0].find("message");
      e.message = msg != errors[0].end() && msg->is_string() ? core::qstr(*msg) : QStringLiteral("Unknown error");
      e.errors = OperationError::fromGraphQLErrors(errors).errors;
      if (e.errors.size() > 0) e.errors[0].message = e.message;
    } else {
      e.message = core::toQString(p);
    }
    // Sent without ended(): an error message from the server leaves the socket and its timers
    // running.
    Q_EMIT error(e);
  } else if (type == "data") {
    const auto payload = m.find("payload");
    if (payload == m.end() || !payload->is_object()) throw std::runtime_error("the data payload is no object");
    const auto data = payload->find("data");
    const auto errors = payload->find("errors");
    Answer a;
    // Errors win over data: a payload with both gives an answer holding the error alone, so a
    // receiver never sees the two together.
    if (errors != payload->end() && errors->is_array() && !errors->empty())
      a.error = OperationError::fromGraphQLErrors(*errors);
    if (data != payload->end() && !data->is_null()) {
      if (!data->is_object()) throw std::runtime_error("the data is no object");
      if (!a.error) a.data = *data;
    }
    // Null data with no errors, or with an empty errors list, is not an event.
    if (!a.data && !a.error) return;
    Q_EMIT eventReceived(a);
  }
  else if (type == "start_ack") {
    subscribed_ = true;
  }
  // "ka", "complete" and anything else: nothing more.
}

void RealtimeSubscription::parseFailure(const QString& text) {
  OperationError e;
  e.kind = OperationError::Kind::reading;
  e.message = QStringLiteral("Failed to parse response: ") + text;
  Q_EMIT error(e);
}

void RealtimeSubscription::fail(const QString& text) {
  if (state_ == State::ended || cancelled_) return;
  // Ends the state before anything is emitted, so a handler already sees State::ended and a second
  // failure stops at the check above.
  finish();
  OperationError e;
  e.kind = OperationError::Kind::network;
  e.message = text;
  // A handler of error() may delete or cancel this subscription. The local weak pointer can still
  // be tested after that, and in both cases ended() is not emitted.
  std::weak_ptr<bool> alive = alive_;
  Q_EMIT error(e);
  if (alive.expired() || cancelled_) return;
  Q_EMIT ended();
}

void RealtimeSubscription::finish() {
  state_ = State::ended;
  ackTimer_.cancel();
  pingTimer_.cancel();
  silenceTimer_.cancel();
  socket_.disconnect(this);
  socket_.abort();
}

void RealtimeSubscription::cancel() {
  if (cancelled_) return;
  // Set before finish(), and also what a start() still waiting for its token checks, so no socket
  // is opened afterwards. Cancelling emits neither error nor ended.
  cancelled_ = true;
  finish();
}

QCoro::Task<Answer> AppSyncWebSocketLink::request(LinkRequest request, NextLink next) {
  // Thrown inside the coroutine, so the caller meets it when awaiting the task.
  if (!next) throw std::logic_error("AppSyncWebSocketLink only handles subscription operations");
  co_return co_await next(std::move(request));
}

std::unique_ptr<graphql::ClientSubscription> AppSyncWebSocketLink::subscribe(LinkRequest request, NextSubscriptionLink) {
  // The subscription keeps its own copy of the client and so does not depend on this link. The
  // token source in that copy is a plain pointer and must stay valid until start() has its token.
  return std::make_unique<RealtimeSubscription>(client_, std::move(request));
}

}  // namespace services
