#pragma once
// The token manager as the GraphQL client's source of access tokens.

#include "managers/token_manager.h"
#include "services/client/access_token_source.h"

namespace managers {

class TokenAccessSource final : public services::AccessTokenSource {
 public:
  QCoro::Task<QString> accessToken() override { co_return TokenManager::instance().accessToken(); }
  void forceRefreshToken() override {
    core::spawn([]() -> QCoro::Task<> {
      const bool held = co_await TokenManager::instance().forceRefreshToken();
      (void)held;
    }(), "TokenAccessSource");
  }
};

}  // namespace managers
