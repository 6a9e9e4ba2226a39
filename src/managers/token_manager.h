#pragma once
// The process-wide owner of the OAuth token: loads it at start-up, saves every new
// token to the secure storage, refreshes it in the background before it expires,
// holds saves and refreshes back while the desktop sleeps, and forgets it at sign-out.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "core/coro/lifetime.h"
#include "core/time/clock.h"
#include "managers/auth_manager.h"
#include "managers/sleep_source.h"
#include "models/token.h"
#include "platform/secure_storage/secure_storage.h"

namespace managers {

// What the manager calls outside itself; each has a working default.
struct TokenManagerPorts {
  std::shared_ptr<secure_storage::SecureStorage> storage;  // the platform's store
  QPointer<SleepSource> sleep;                             // none: never asleep
  std::function<QCoro::Task<bool>()> hasNetwork;           // NetworkUtil::hasNetwork
  std::function<QCoro::Task<RefreshOutcome>(QString, std::optional<models::Token>)> recycle;  // AuthManager
  std::function<QCoro::Task<>()> initializeSubscriptions;  // SubscriptionManager; none: nothing
};

class TokenManager : public QObject {
  Q_OBJECT
 public:
  static constexpr int kTickMs = 300'000;
  static constexpr qint64 kTimerRefreshBelowUs = 600'000'000;
  static constexpr int kCheckRefreshAtMinutes = 5;
  static constexpr int kLoadLimitMs = 1000;
  static constexpr int kWakeSettleMs = 600;
  static inline const QString kEntry = QStringLiteral("token");
  static inline const QString kService = QStringLiteral("Kestrelio");

  explicit TokenManager(TokenManagerPorts ports = {}, QObject* parent = nullptr);
  ~TokenManager() override;

  // The sleep state from now on (the desktop sleep tracker, set at start-up).
  void setSleepSource(SleepSource* source);
  // What runs after each saved token (the subscription manager, set at start-up).
  void setInitializeSubscriptions(std::function<QCoro::Task<>()> f) { ports_.initializeSubscriptions = std::move(f); }

  // The process-wide manager, made on first use; a test installs its own.
  static TokenManager& instance();
  static void setInstance(TokenManager* m);  // nullptr: back to the process's own

  QCoro::Task<std::optional<models::Token>> loadToken();
  QCoro::Task<> setToken(std::optional<models::Token> token);
  QCoro::Task<> clearToken();
  const std::optional<models::Token>& token() const { return token_; }
  QString accessToken() const { return token_ ? token_->accessToken() : QString(); }
  QString idToken() const { return token_ ? token_->idToken() : QString(); }
  const std::optional<models::Token>& pendingToken() const { return pending_; }

  void startTimer();
  void clearTimer() { timer_.cancel(); }
  bool timerRunning() const { return timer_.isActive(); }
  QCoro::Task<> checkAndRefreshTokenIfNeeded();
  // True when a token is held afterwards; false without one and after the server
  // refused the refresh token.
  QCoro::Task<bool> forceRefreshToken();
  // The application came back to the foreground.
  QCoro::Task<> onResumed();

  // Runs for every completed sign-out (the sign-out page calls it after clearToken);
  // later layers register their clean-ups here (the backup SIP credentials).
  void addSignOutHook(std::function<QCoro::Task<>()> hook) { signOutHooks_.push_back(std::move(hook)); }
  QCoro::Task<> runSignOutHooks();

 Q_SIGNALS:
  // The server refused the refresh token: the session is over (AppLogoutEvent).
  void refreshRefused();

 private:
  QCoro::Task<> attemptSaveToken(models::Token token);
  QCoro::Task<> tryPersistPendingToken();
  QCoro::Task<> dropSaveOfSignedOutUser(bool written);
  QCoro::Task<> refreshTokenWithSerialization();
  void onDesktopSleep();
  QCoro::Task<> onDesktopWokeUp();
  bool sleeping() const { return ports_.sleep && ports_.sleep->isSleeping(); }
  QCoro::Task<> initializeSubscriptions();

  TokenManagerPorts ports_;
  std::optional<models::Token> token_;
  std::optional<models::Token> pending_;
  bool paused_ = false;
  bool refreshing_ = false;
  bool lastRefreshRefused_ = false;
  // Sign-outs so far: a store answer asked for before the latest one belongs to the
  // signed-out user and is dropped.
  quint64 signOuts_ = 0;
  core::time::Timer timer_;
  std::vector<std::function<QCoro::Task<>()>> signOutHooks_;
  core::Lifetime lifetime_;  // last: ends first
};

}  // namespace managers
