#pragma once
// Turns token-endpoint answers into held and saved tokens.

#include <QCoro/QCoroTask>
#include <optional>

#include "models/token.h"

namespace managers {

struct RefreshOutcome {
  std::optional<models::Token> token;
  bool refused = false;  // the server refused the refresh token (sign out)
};

class AuthManager {
 public:
  static AuthManager& instance();

  // A refresh answer without a refresh or ID token keeps the previous ones
  // (RFC 6749 §6): `previous` is the token being refreshed.
  QCoro::Task<RefreshOutcome> recycleAccessTokenWithRefreshToken(QString refreshToken,
                                                                std::optional<models::Token> previous = {});
  // None when the server refused or could not be reached; nothing is stored then.
  QCoro::Task<std::optional<models::Token>> exchangeCodeForToken(QString code, QString codeVerifier);
};

}  // namespace managers
