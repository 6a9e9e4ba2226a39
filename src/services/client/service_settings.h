#pragma once
// Where the back end is and how the client reaches it. The values come from the
// build's configuration; tests point them at their own servers.

#include <QString>
#include <QUrl>
#include <QtGlobal>

namespace services {

struct ServiceSettings {
  QUrl graphqlEndpoint;   // ".../graphql"
  QUrl realtimeEndpoint;  // ".../graphql/realtime"
  QString apiKey;
  // Answers and pushed messages larger than this fail instead of being read.
  qint64 maxAnswerBytes = 16 * 1024 * 1024;
  // A query or mutation with no answer within this time fails.
  int requestTimeoutMs = 30'000;
};

}  // namespace services
