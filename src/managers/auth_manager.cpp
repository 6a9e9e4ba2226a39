/*
 * Asks the authentication service for tokens, builds a models::Token from the answer and gives it
 * to the TokenManager before returning a detached copy. Both flows stop at a failed answer, before
 * anything is stored. Only the refresh flow tells its caller whether the failure was a refusal.
 */
#include "managers/auth_manager.h"

#include "loggers/app_logger.h"
#include "managers/token_manager.h"
#include "services/auth_service.h"

namespace managers {

using app_logger::Log;

AuthManager& AuthManager::instance() {
  static AuthManager m;
  return m;
}

QCoro::Task<RefreshOutcome> AuthManager::recycleAccessTokenWithRefreshToken(QString refreshToken,
                                                                            std::optional<models::Token> previous) {
  services::AuthService service;
  const services::TokenAnswer answer = co_await service.refreshToken(refreshToken);  // named: see g++ 12 note
  // The refused flag is passed on as it came, so a caller can tell a refusal from another failure,
  // where the token is missing too but the flag is false.
  if (!answer.ok()) co_return RefreshOutcome{std::nullopt, answer.refused};
  Json body = answer.body;
  if (previous) {
    // Fills a field that is absent, null or an empty string; any other value from the server
    // stays. With "refresh_token": "" in the answer, the previous refresh token is put in its
    // place.
    auto keep = [&](const char* key, const QString& value) {
      auto it = body.find(key);
      if (it == body.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty()))
        body[key] = value.toStdString();
    };
    keep("refresh_token", previous->refreshToken());
    keep("id_token", previous->idToken());
  }
  // Built only after the gaps are filled, so the stored token carries the kept values too.
  models::Token token = models::Token::fromApi(body);
  co_await TokenManager::instance().setToken(token);
  Log::d(QStringLiteral("AuthManager: TOKEN REFRESHED → ") + token.minutesText() + QStringLiteral("m left (expires @ ") +
         token.expiryText() + QStringLiteral(")"));
  co_return RefreshOutcome{token.detached(), false};
}

QCoro::Task<std::optional<models::Token>> AuthManager::exchangeCodeForToken(QString code, QString codeVerifier) {
  services::AuthService service;
  const services::TokenAnswer answer = co_await service.exchangeCodeForToken(code, codeVerifier);
  if (!answer.ok()) co_return std::nullopt;
  models::Token token = models::Token::fromApi(answer.body);
  co_await TokenManager::instance().setToken(token);
  Log::d(QStringLiteral("AuthManager: TOKEN EXCHANGED → ") + token.minutesText() + QStringLiteral("m left (expires @ ") +
         token.expiryText() + QStringLiteral(")"));
  co_return token.detached();
}

}  // namespace managers
