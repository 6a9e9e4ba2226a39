// The GraphQL service's answers as the client reads them: the bytes as an HTTP answer's
// body through HttpLink::readAnswer under each error policy, and as a text frame of the
// real-time link. Whatever they hold (nested as deep as they like, not UTF-8, not JSON),
// the outcome is an answer or a typed error, never a crash; what is read copies and
// writes out.

#include "services/client/http_link.h"
#include "services/realtime/appsync_realtime_link.h"

#include <QCoreApplication>

#include <cstdint>

namespace services {

// Feeds a frame as the socket does.
struct RealtimeFrameFeed {
  static void text(RealtimeSubscription& s, const QString& frame) { s.onText(frame); }
};

}  // namespace services

namespace {

services::RealtimeSubscription& subscription() {
  static services::AppSyncSubscriptionClient client = [] {
    services::ServiceSettings s;
    // Never reached: no event loop runs, so the socket only ever starts to connect.
    s.realtimeEndpoint = QUrl(QStringLiteral("ws://127.0.0.1:9/graphql/realtime"));
    s.graphqlEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9/graphql"));
    return services::AppSyncSubscriptionClient(s, nullptr);
  }();
  static auto* sub = [] {
    services::LinkRequest request;
    request.kind = services::LinkRequest::Kind::subscription;
    request.document = QStringLiteral("subscription { x }");
    return new services::RealtimeSubscription(client, request);
  }();
  return *sub;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  new QCoreApplication(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (const auto policy : {graphql::ErrorPolicy::none, graphql::ErrorPolicy::ignore, graphql::ErrorPolicy::all}) {
    const graphql::Answer a = services::HttpLink::readAnswer(200, body, policy);
    if (a.data) {
      const Json copy = *a.data;
      (void)core::toUtf8(copy);
    }
    if (a.error) (void)a.error->text();
  }
  services::RealtimeFrameFeed::text(subscription(), QString::fromUtf8(body));
  // No event loop runs here: the timers a frame replaces are deleted now, not never.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
