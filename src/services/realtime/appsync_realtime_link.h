#pragma once
// The real-time link: one WebSocket per subscription in the AppSync dialect
// (subprotocol "graphql-ws"): connection_init, then the start message after
// connection_ack; "data" messages are events, "error" messages errors. Nothing
// reconnects here: a socket that cannot open, fails, falls silent or closes is
// reported on the subscription (an error, then ended) and its owner creates it again.

#include "core/time/clock.h"
#include "graphql/client.h"
#include "services/client/access_token_source.h"
#include "services/client/links.h"
#include "services/client/service_settings.h"

#include <QWebSocket>
#include <optional>

namespace services {

class AppSyncSubscriptionClient {
 public:
  AppSyncSubscriptionClient(ServiceSettings settings, AccessTokenSource* tokens)
      : settings_(std::move(settings)), tokens_(tokens) {}

  // The endpoint, "?header=", the base64 of {"host": host name, "x-api-key": key},
  // then "&payload=e30=".
  QString realtimeApiUrl() const;
  // {"host": the whole endpoint URL, "x-api-key": key}.
  Json connectionPayload() const;
  QString hostName() const;
  const ServiceSettings& settings() const { return settings_; }
  AccessTokenSource* tokens() const { return tokens_; }

  static constexpr int kPingIntervalMs = 5'000;
  static constexpr int kAckTimeoutMs = 30'000;
  static constexpr int kUnansweredPingsLost = 2;
  // The silence limit a connection_ack may set: whole milliseconds, 1 s to 10 min.
  static constexpr qint64 kMinConnectionTimeoutMs = 1'000;
  static constexpr qint64 kMaxConnectionTimeoutMs = 600'000;
  // The ack's "connectionTimeoutMs" when it is such a limit; none otherwise.
  static std::optional<qint64> connectionTimeoutOf(const Json& value);

 private:
  ServiceSettings settings_;
  AccessTokenSource* tokens_;
};

class RealtimeSubscription final : public graphql::ClientSubscription {
  Q_OBJECT
 public:
  RealtimeSubscription(const AppSyncSubscriptionClient& client, LinkRequest request);
  ~RealtimeSubscription() override;
  void cancel() override;

  enum class State { connecting, open, started, ended };
  State state() const { return state_; }
  // True once the server acknowledged the start ("start_ack").
  bool subscribed() const { return subscribed_; }

 private:
  friend struct RealtimeFrameFeed;  // the fuzz target feeds frames as the socket does

  QCoro::Task<> start();
  void onText(const QString& text);
  void onMessage(const Json& message);
  void fail(const QString& text);  // reports a network error and ends
  void parseFailure(const QString& text);
  void finish();
  void touch();  // any message from the server restarts the silence timer
  void onPingTick();

  AppSyncSubscriptionClient client_;
  LinkRequest request_;
  QWebSocket socket_;
  Json authorization_;
  State state_ = State::connecting;
  bool cancelled_ = false;
  bool subscribed_ = false;
  int unansweredPings_ = 0;
  qint64 silenceLimitMs_ = 0;  // from connection_ack; 0 (no limit) unless it gives a usable one
  core::time::Timer ackTimer_;
  core::time::Timer pingTimer_;
  core::time::Timer silenceTimer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The last link of the subscription branch.
class AppSyncWebSocketLink final : public Link {
 public:
  explicit AppSyncWebSocketLink(AppSyncSubscriptionClient client) : client_(std::move(client)) {}
  QCoro::Task<graphql::Answer> request(LinkRequest request, NextLink next) override;
  std::unique_ptr<graphql::ClientSubscription> subscribe(LinkRequest request, NextSubscriptionLink next) override;
  const AppSyncSubscriptionClient& client() const { return client_; }

 private:
  AppSyncSubscriptionClient client_;
};

}  // namespace services
