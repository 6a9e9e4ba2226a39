#pragma once
// The client of the OpenID Connect server's token endpoint: the refresh-token and
// authorization-code grants as form posts. Stateless; made afresh per request.

#include <QCoro/QCoroTask>
#include <QString>

#include "core/json.h"

namespace services {

// The decoded answer (an empty object when there is none) and whether the server
// refused the grant: a 4xx answer carrying an OAuth "error", as for a rotated-away
// refresh token. Anything else that fails (5xx, lost connection, unreadable answer,
// time-out, a 200 without a usable access token) is not a refusal.
struct TokenAnswer {
  Json body = Json::object();
  bool refused = false;
  bool ok() const { return !body.empty(); }
};

class AuthService {
 public:
  // The exchange's limit; the refresh gets the same one so a hung request cannot
  // hold the single-flight refresh forever.
  static constexpr int kRequestLimitMs = 15000;
  // The most of an answer that is read; a token answer is a few kilobytes.
  static constexpr qint64 kMaxAnswerBytes = 256 * 1024;

  QCoro::Task<TokenAnswer> refreshToken(QString refreshToken);
  QCoro::Task<TokenAnswer> exchangeCodeForToken(QString code, QString codeVerifier);
};

}  // namespace services
