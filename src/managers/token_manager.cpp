/*
 * Holds one OAuth token in memory and in the secure storage, and renews it before it expires. A
 * new token goes through attemptSaveToken, which writes it, reads it back with loadToken and then
 * runs the subscriptions hook; a save that fails or falls in a sleep waits in pending_ for the
 * next wake or resume. The repeating timer and the one-off check both lead to
 * refreshTokenWithSerialization, where refreshing_ lets one refresh run at a time. A coroutine
 * that uses members after a co_await tests its lifetime guard first, and loading and saving also
 * compare signOuts_ to notice a sign-out in between.
 */
#include "managers/token_manager.h"

#include "core/coro/lifetime.h"
#include "core/coro/with_limit.h"
#include "loggers/app_logger.h"
#include "platform/network_probe/network_util.h"

namespace managers {

using app_logger::Log;
using models::Token;

namespace {

// Not owned: setInstance takes over no ownership, and whoever installs a manager deletes it.
TokenManager* g_installed = nullptr;

QString mAndE(const std::optional<Token>& t) {
  if (!t) return QStringLiteral("nullm left (expires @ null)");
  return t->minutesText() + QStringLiteral("m left (expires @ ") + t->expiryText() + QStringLiteral(")");
}

}  // namespace

TokenManager::TokenManager(TokenManagerPorts ports, QObject* parent) : QObject(parent), ports_(std::move(ports)) {
  if (!ports_.storage) ports_.storage = std::make_shared<secure_storage::KeychainSecureStorage>(kService);
  if (!ports_.hasNetwork) ports_.hasNetwork = [] { return network::NetworkUtil::hasNetwork(); };
  if (!ports_.recycle)
    ports_.recycle = [](QString refreshToken, std::optional<Token> previous) {
      return AuthManager::instance().recycleAccessTokenWithRefreshToken(refreshToken, previous);
    };
  // The source is in ports_ already; this call is what connects its signal.
  if (ports_.sleep) setSleepSource(ports_.sleep);
  Log::d(QStringLiteral("TokenManager: init"));
}

void TokenManager::setSleepSource(SleepSource* source) {
  // Without this an earlier source would go on pausing and waking the manager, and setting the
  // same source twice would handle each change twice.
  if (ports_.sleep) disconnect(ports_.sleep, nullptr, this, nullptr);
  ports_.sleep = source;
  if (!source) return;
  connect(source, &SleepSource::sleepingChanged, this, [this](bool sleeping) {
    if (sleeping)
      onDesktopSleep();
    else
      core::spawn(onDesktopWokeUp(), "TokenManager wake");
  });
}

TokenManager::~TokenManager() {
  // Coroutines still suspended find their guard false from here on and return without touching the
  // members.
  lifetime_.end();
  // Cleared only when it points here, so that instance() never hands out a destroyed manager and
  // another installed one stays in place.
  if (g_installed == this) g_installed = nullptr;
}

TokenManager& TokenManager::instance() {
  if (g_installed) return *g_installed;
  static TokenManager* own = new TokenManager();
  return *own;
}

void TokenManager::setInstance(TokenManager* m) { g_installed = m; }

// An empty result does not mean that no token is held: after a timeout, a failed read, a missing
// entry or bad JSON, token_ stays as it was.
QCoro::Task<std::optional<Token>> TokenManager::loadToken() {
  auto alive = lifetime_.guard();
  auto storage = ports_.storage;
  const quint64 signOutsBefore = signOuts_;
  std::function<QCoro::Task<secure_storage::SecretRead>()> read = [storage] { return storage->read(kEntry); };
  const core::Limited<secure_storage::SecretRead> r = co_await core::withLimit(read, core::time::Millis(kLoadLimitMs));
  if (!alive) co_return std::nullopt;
  if (signOuts_ != signOutsBefore) {
    // Read before the user signed out: the entry was theirs, holding it would sign them in again.
    Log::d(QStringLiteral("TokenManager: loadToken - signed out meanwhile, the entry read is dropped"));
    co_return std::nullopt;
  }
  if (r.timedOut) {
    Log::e(QStringLiteral("TokenManager: Token loading timed out after 1 second"));
    co_return std::nullopt;
  }
  if (!r.value) {
    Log::e(QStringLiteral("TokenManager: loadToken unexpected error: ") + r.error);
    co_return std::nullopt;
  }
  const secure_storage::SecretRead& read_ = *r.value;
  if (read_.status == secure_storage::SecretRead::Status::Failed) {
    Log::e(QStringLiteral("TokenManager: loadToken PlatformException: ") + QString::number(read_.code) + u' ' +
           read_.error);
    co_return std::nullopt;
  }
  if (read_.status == secure_storage::SecretRead::Status::Missing) co_return std::nullopt;
  const auto parsed = core::parseJson(read_.value);
  if (!parsed || !parsed->is_object()) {
    Log::e(QStringLiteral("TokenManager: loadToken unexpected error: FormatException: the stored token is not a JSON "
                          "object"));
    co_return std::nullopt;
  }
  auto it = parsed->find("expire_time");
  if (it != parsed->end() && !it->is_null()) {
    token_ = Token::fromStorage(*parsed);
  } else {
    // An entry without its expiry is not trusted; the token in hand is written over it.
    const std::optional<Token> held = token_;
    // With no token in hand, setToken writes nothing and the stored entry stays.
    co_await setToken(held);
    if (!alive) co_return std::nullopt;
  }
  if (!token_ || token_->env() != QLatin1String("prod")) co_return std::nullopt;
  startTimer();
  Log::d(QStringLiteral("TokenManager: 🔄loadToken → ") + mAndE(token_));
  co_return token_->detached();
}

// An empty token clears the memory and stops the timer but leaves the stored entry alone;
// clearToken is the one that deletes it.
QCoro::Task<> TokenManager::setToken(std::optional<Token> token) {
  auto alive = lifetime_.guard();
  Log::d(QStringLiteral("TokenManager: setToken → ") + mAndE(token));
  token_ = token;
  // An older token still owed to the store would otherwise be written over this one at the next
  // wake. attemptSaveToken fills pending_ again if this save has to wait.
  pending_.reset();
  if (token) {
    const Token given = *token;
    co_await attemptSaveToken(given);
    if (!alive) co_return;
  }
  startTimer();
}

QCoro::Task<> TokenManager::attemptSaveToken(Token token) {
  auto alive = lifetime_.guard();
  Log::d(QStringLiteral("TokenManager: attemptSaveToken"));
  const QByteArray entry = core::toUtf8(token.toStorageJson());
  if (sleeping()) {
    Log::d(QStringLiteral("TokenManager: device sleeping - deferring save"));
    pending_ = token;
    co_return;
  }
  const quint64 signOutsBefore = signOuts_;
  const QString err = co_await ports_.storage->write(kEntry, entry);
  if (!alive) co_return;
  // Tested before the error, so that a failed write does not put the signed-out user's token into
  // pending_.
  if (signOuts_ != signOutsBefore) {
    co_await dropSaveOfSignedOutUser(err.isEmpty());
    co_return;
  }
  if (!err.isEmpty()) {
    Log::e(QStringLiteral("TokenManager: _attemptSaveToken PlatformException: ") + err);
    pending_ = token;
    co_return;
  }
  Log::d(QStringLiteral("✅ TokenManager: _attemptSaveToken → ") + mAndE(token));
  try {
    // Named: g++ 12 destroys a discarded awaited result twice.
    const auto reloaded = co_await loadToken();
    if (!alive || signOuts_ != signOutsBefore) co_return;
    co_await initializeSubscriptions();
    if (!alive) co_return;
  } catch (const std::exception& e) {
    if (!alive || signOuts_ != signOutsBefore) co_return;
    Log::e(QStringLiteral("TokenManager: _attemptSaveToken unexpected error: ") + QString::fromUtf8(e.what()));
    // The entry is already written here, but the reload or the subscriptions hook threw; keeping
    // the token as owed repeats the whole sequence at the next wake or resume.
    pending_ = token;
    co_return;
  }
  // Compared because a newer token may have been put off while this save was suspended, and that
  // one is still owed.
  if (pending_ && pending_->accessToken() == token.accessToken()) pending_.reset();
}

// A save that was under way when the user signed out: the token is not kept as owed,
// and when it reached the store after the sign-out's delete it is deleted again, unless
// someone has signed in since (their own save follows).
QCoro::Task<> TokenManager::dropSaveOfSignedOutUser(bool written) {
  auto alive = lifetime_.guard();
  Log::d(QStringLiteral("TokenManager: signed out during the save - the token is dropped"));
  if (!written || token_ || pending_) co_return;
  const QString err = co_await ports_.storage->remove(kEntry);
  if (alive && !err.isEmpty())
    Log::e(QStringLiteral("TokenManager: the token saved during the sign-out could not be deleted: ") + err);
}

QCoro::Task<> TokenManager::initializeSubscriptions() {
  if (ports_.initializeSubscriptions) co_await ports_.initializeSubscriptions();
}

void TokenManager::startTimer() {
  // Comes before the test for a token, so that a call without one also stops a running timer. With
  // one, the next tick is a full five minutes away again.
  timer_.cancel();
  if (!token_) return;
  Log::d(QStringLiteral("TokenManager: ⏱️Timer started → ") + mAndE(token_));
  timer_ = core::time::repeating(core::time::Millis(kTickMs), this, [this] {
    if (!token_) return;
    // Needed although onDesktopSleep cancels the timer: startTimer does not look at paused_, so a
    // load finishing during the sleep can start it again.
    if (paused_) {
      Log::d(QStringLiteral("TokenManager: Timer.periodic skipped - refresh paused"));
      return;
    }
    if (sleeping()) {
      Log::d(QStringLiteral("TokenManager: Timer.periodic skipped - device is sleeping"));
      return;
    }
    if (refreshing_) {
      Log::d(QStringLiteral("TokenManager: Timer.periodic skipped - refresh already in progress"));
      return;
    }
    Log::d(QStringLiteral("TokenManager: Timer.periodic token → ") + mAndE(token_));
    const qint64 leftUs = token_->expireTime().microsecondsSinceEpoch() - core::time::nowMicros();
    // The limit is two ticks long. With 12 minutes left a tick does nothing, and the next one sees
    // 7 and refreshes.
    if (leftUs < kTimerRefreshBelowUs) {
      Log::d(QStringLiteral("🔄 Token Refresh Needed → ") + mAndE(token_));
      core::spawn(refreshTokenWithSerialization(), "TokenManager tick");
    }
  });
  // Covers the time up to the first tick. With 5:30 left it refreshes now; with 6:30 left it
  // counts 6 minutes and leaves it to the tick, which comes with 1:30 left.
  core::spawn(checkAndRefreshTokenIfNeeded(), "TokenManager check");
}

QCoro::Task<> TokenManager::checkAndRefreshTokenIfNeeded() {
  if (!token_) co_return;
  if (paused_) {
    Log::d(QStringLiteral("TokenManager: checkAndRefreshTokenIfNeeded skipped - refresh paused"));
    co_return;
  }
  if (sleeping()) {
    Log::d(QStringLiteral("TokenManager: checkAndRefreshTokenIfNeeded skipped - device sleeping"));
    co_return;
  }
  // Whole minutes, truncated toward zero: 5:59 counts as 5, an expired token as 0 or less.
  const qint64 minutes = (token_->expireTime().microsecondsSinceEpoch() - core::time::nowMicros()) / 60'000'000;
  if (minutes <= kCheckRefreshAtMinutes) co_await refreshTokenWithSerialization();
}

QCoro::Task<> TokenManager::refreshTokenWithSerialization() {
  // A second caller returns at once and does not wait for the running refresh. This also stops a
  // loop: saving the new token reloads it, which starts the timer and its check while refreshing_
  // is still set.
  if (refreshing_) co_return;
  auto alive = lifetime_.guard();
  refreshing_ = true;
  lastRefreshRefused_ = false;
  struct ClearFlag {
    TokenManager* m;
    core::LifetimeGuard alive;
    // Clears the flag on every way out, exceptions included; left set, it would block all later
    // refreshes. The guard covers a manager destroyed during the refresh.
    ~ClearFlag() {
      if (alive) m->refreshing_ = false;
    }
  } clearFlag{this, alive};
  if (!token_) co_return;
  try {
    const bool online = co_await ports_.hasNetwork();
    if (!alive) co_return;
    if (!online) {
      Log::d(QStringLiteral("TokenManager: connectivity check failed (hasNetwork: false) - token kept, refresh "
                            "retried at the next check"));
      co_return;
    }
    const QString refreshToken = token_->refreshToken();
    const std::optional<Token> previous = token_;
    const RefreshOutcome outcome = co_await ports_.recycle(refreshToken, previous);
    if (!alive) co_return;
    if (!outcome.token) {
      Log::d(QStringLiteral("TokenManager: failed to retrieve new token"));
      // Only a refusal is signalled. Any other failure keeps the token, and a later check or tick
      // tries again.
      if (outcome.refused) {
        lastRefreshRefused_ = true;
        Q_EMIT refreshRefused();
      }
      co_return;
    }
    Log::d(QStringLiteral("TokenManager: retrieved new token (serialized) ") + mAndE(outcome.token));
    if (token_ && token_->accessToken() == outcome.token->accessToken()) {
      Log::d(QStringLiteral("TokenManager: duplicate token from recycle flow — skipping save"));
      co_return;
    }
    token_ = outcome.token->detached();
    const Token fresh = *outcome.token;
    co_await attemptSaveToken(fresh);
  } catch (const core::OwnerGone&) {
    // Passed on to the caller instead of being logged as a failed refresh.
    throw;
  } catch (const std::exception& e) {
    if (alive)
      Log::e(QStringLiteral("TokenManager: _refreshTokenWithSerialization error: ") + QString::fromUtf8(e.what()));
  }
}

QCoro::Task<bool> TokenManager::forceRefreshToken() {
  if (!token_) co_return false;
  auto alive = lifetime_.guard();
  const bool wasRunning = refreshing_;
  co_await refreshTokenWithSerialization();
  if (!alive) co_return false;
  // If a refresh was already running, the call above returned without waiting and the refused flag
  // does not yet tell its outcome, so only the held token counts. Being offline also gives true
  // while a token is held.
  if (!wasRunning && lastRefreshRefused_) co_return false;
  co_return token_.has_value();
}

void TokenManager::onDesktopSleep() {
  Log::d(QStringLiteral("TokenManager: Desktop sleeping/locked - pausing refresh"));
  paused_ = true;
  clearTimer();
}

QCoro::Task<> TokenManager::onDesktopWokeUp() {
  auto alive = lifetime_.guard();
  Log::d(QStringLiteral("TokenManager: Desktop woke up"));
  // Must come before the check below, which does nothing while paused_ is set.
  paused_ = false;
  // The owed token is written before loadToken runs, because loadToken replaces token_ with the
  // stored entry and would bring back the older one.
  co_await tryPersistPendingToken();
  if (!alive) co_return;
  co_await core::time::sleep(core::time::Millis(kWakeSettleMs));
  if (!alive) co_return;
  co_await checkAndRefreshTokenIfNeeded();
  if (!alive) co_return;
  const auto reloaded = co_await loadToken();
  if (!alive) co_return;
  startTimer();
  co_await initializeSubscriptions();
}

// Leaves paused_ alone, so the check is skipped if the desktop has not reported its wake yet. The
// subscriptions hook runs only if a token gets saved.
QCoro::Task<> TokenManager::onResumed() {
  auto alive = lifetime_.guard();
  co_await tryPersistPendingToken();
  if (!alive) co_return;
  co_await checkAndRefreshTokenIfNeeded();
  if (!alive) co_return;
  const auto reloaded = co_await loadToken();
}

QCoro::Task<> TokenManager::tryPersistPendingToken() {
  if (!pending_) co_return;
  Log::d(QStringLiteral("TokenManager: trying to persist pending token on resume/wake"));
  const Token pending = *pending_;
  co_await attemptSaveToken(pending);
}

QCoro::Task<> TokenManager::clearToken() {
  // Counter and memory change before the delete suspends, so a load or save under way sees the
  // sign-out whenever it resumes.
  ++signOuts_;
  token_.reset();
  pending_.reset();
  clearTimer();
  const QString err = co_await ports_.storage->remove(kEntry);
  // Thrown to the caller; by now the token is gone from memory and the timer is stopped, only the
  // stored entry may remain.
  if (!err.isEmpty()) throw std::runtime_error(("the token could not be deleted: " + err).toStdString());
}

QCoro::Task<> TokenManager::runSignOutHooks() {
  // Works on a copy, so a hook that registers another one cannot invalidate the loop; the new one
  // runs at the next sign-out. Hooks run one after another in the order they were added, and one
  // that throws does not stop the rest.
  auto hooks = signOutHooks_;
  for (auto& h : hooks) {
    try {
      co_await h();
    } catch (const std::exception& e) {
      Log::e(QStringLiteral("TokenManager: sign-out clean-up failed: ") + QString::fromUtf8(e.what()));
    }
  }
}

}  // namespace managers
