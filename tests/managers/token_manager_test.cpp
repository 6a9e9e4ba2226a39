// The token manager on the virtual clock, with the secure storage in memory and the
// token endpoint replaced by a scripted grant (the real endpoint is exercised
// against the OpenID provider in the integration tests).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/coro/lifetime.h"
#include "core/time/virtual_clock.h"
#include "loggers/log_output.h"
#include "managers/token_access_source.h"
#include "managers/token_manager.h"

using managers::RefreshOutcome;
using managers::TokenManager;
using models::Token;
using namespace std::chrono_literals;

namespace {

// Both fixtures start their virtual clock at this fixed value, so each expiry and each tick is
// counted from the same moment in every run.
constexpr qint64 kStart = 1'700'000'000'000'000LL;

// The expiry is counted from the current time of the clock seam, so a ScopedClock must be in place
// before this is called. A negative `left` gives a token that has already expired. The refresh and
// id values are fixed, so tokens are told apart by `access`.
Token tokenWithLeft(std::chrono::seconds left, const QString& access = QStringLiteral("access-1")) {
  const core::DateTime expire = core::DateTime::now().add(std::chrono::duration_cast<core::Micros>(left));
  return Token(access, QStringLiteral("refresh-1"), QStringLiteral("id-1"), left.count(), expire, QStringLiteral("prod"));
}

// Runs the task detached and hands back a shared slot. The outer optional stays empty while the
// task is suspended and is filled when it ends. For a T that is itself optional, `**slot` is the
// task's answer, which may be empty too.
template <typename T>
std::shared_ptr<std::optional<T>> start(QCoro::Task<T> task) {
  auto out = std::make_shared<std::optional<T>>();
  // The lambda captures nothing and takes the task and the slot as parameters, because coroutine
  // parameters are kept in the coroutine's own frame. Captures would live in this temporary
  // closure, which is gone once the statement ends, while the coroutine may still be suspended.
  core::spawn([](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<> {
    *o = co_await std::move(t);
  }(std::move(task), out));
  return out;
}

// With no value to hand back there is no slot here. Callers judge the outcome by the manager, the
// storage or the log.
void start(QCoro::Task<> task) { core::spawn(std::move(task)); }

// The value of a task that finishes without the clock moving.
template <typename T>
T now(QCoro::Task<T> task) {
  auto r = start(std::move(task));
  // An EXPECT is used because ASSERT macros need a function returning void. A task still waiting
  // fails the test here, and the default value lets the test body go on.
  EXPECT_TRUE(r->has_value()) << "still running";
  return r->has_value() ? std::move(**r) : T{};
}

// The ports' callbacks capture `this` and work on the members below, so the manager is declared
// last. It is built after everything it uses and destroyed before it.
class TokenManagerTest : public ::testing::Test {
 protected:
  TokenManagerTest() {
    managers::TokenManagerPorts ports;
    ports.storage = storage;
    ports.sleep = &sleep;
    // The flag is read at each call, so a test can go offline between two ticks.
    ports.hasNetwork = [this]() -> QCoro::Task<bool> { co_return online; };
    // The scripted grant counts and records the request before it waits, so a request in flight
    // already shows in `grants`. The outcome is chosen after the delay, `refuse` being looked at
    // before `fail`. The second field of the outcome is true for a refusal and false for a failure
    // that may be tried again.
    ports.recycle = [this](QString refreshToken, std::optional<Token> previous) -> QCoro::Task<RefreshOutcome> {
      ++grants;
      grantedWith << refreshToken;
      if (grantDelay.count() > 0) co_await core::time::sleep(grantDelay);
      if (refuse) co_return RefreshOutcome{std::nullopt, true};
      if (fail) co_return RefreshOutcome{std::nullopt, false};
      // The name follows the count of requests: the first grant after a reset gives access-2, next
      // to the access-1 of the sign-in. Failed requests count too, so a success after one failure
      // gives access-3.
      Token fresh = tokenWithLeft(3600s, QStringLiteral("access-%1").arg(grants + 1));
      (void)previous;
      co_await manager->setToken(fresh);  // as the refresh grant does
      co_return RefreshOutcome{fresh, false};
    };
    ports.initializeSubscriptions = [this]() -> QCoro::Task<> {
      ++subscriptionStarts;
      co_return;
    };
    manager = std::make_unique<TokenManager>(ports);
    // TokenAccessSource is built without being given a manager in the tracker test below, so the
    // manager has to be registered as the instance.
    TokenManager::setInstance(manager.get());
  }
  // The destructor body runs before the members are destroyed, so the instance is unset while the
  // manager still exists.
  ~TokenManagerTest() override { TokenManager::setInstance(nullptr); }

  void store(const Json& entry) { storage->entries[TokenManager::kEntry] = core::toUtf8(entry); }
  // Call this once an entry with valid JSON has been saved, because the parse result is
  // dereferenced directly.
  Json stored() const { return *core::parseJson(storage->entries.value(TokenManager::kEntry)); }
  // Holds a token as the sign-in leaves it: saved, read back, timer running.
  void signIn(std::chrono::seconds left) {
    // With no delays set, the save, the read-back and a refresh by the first check all end inside
    // this call. The counters are reset afterwards, so a test counts just what follows the
    // sign-in.
    start(manager->setToken(tokenWithLeft(left)));
    grants = 0;
    storage->writes = 0;
    subscriptionStarts = 0;
    console.clear();
  }
  // This looks for part of the text, so a test can give the start of a line and leave out the part
  // that varies, such as an expiry time.
  bool logged(const QString& line) const { return console.join(u'\n').contains(line); }

  core::time::VirtualClock clock{kStart};
  // Installs the clock above for the life of the fixture. Time then moves by `clock.advance`, with
  // no real waiting.
  core::time::ScopedClock scoped{clock};
  QStringList console;
  loggers::ScopedConsoleSink sink{[this](const QString& l) { console << l; }};
  // Shared, so that a second manager built inside a test can read what the first one saved.
  std::shared_ptr<secure_storage::MemorySecureStorage> storage = std::make_shared<secure_storage::MemorySecureStorage>();
  managers::ManualSleepSource sleep;
  bool online = true;
  bool refuse = false;
  bool fail = false;
  std::chrono::milliseconds grantDelay{0};
  int grants = 0;
  QStringList grantedWith;
  int subscriptionStarts = 0;
  std::unique_ptr<TokenManager> manager;
};

// A forced refresh needs a held token: with none it answers false and sends no request.
TEST_F(TokenManagerTest, WithoutATokenNothingIsHeldOrRefreshed) {
  EXPECT_EQ(now(manager->loadToken()), std::nullopt);
  EXPECT_EQ(manager->accessToken(), QString());
  EXPECT_EQ(manager->idToken(), QString());
  EXPECT_EQ(now(manager->forceRefreshToken()), false);
  EXPECT_FALSE(manager->timerRunning());
  EXPECT_EQ(grants, 0);
}

TEST_F(TokenManagerTest, ASavedTokenIsWrittenReadBackTimedAndResubscribes) {
  // One save leads through the whole chain: write the entry, read it back, start the timer, start
  // the subscriptions. The assertions below look at each link.
  start(manager->setToken(tokenWithLeft(3600s)));
  EXPECT_EQ(storage->writes, 1);
  EXPECT_EQ(stored()["access_token"], "access-1");
  ASSERT_TRUE(manager->token().has_value()) ;
  EXPECT_EQ(manager->accessToken(), QStringLiteral("access-1"));
  EXPECT_EQ(manager->token()->env(), QStringLiteral("prod")) << "read back from the entry";
  EXPECT_TRUE(manager->timerRunning());
  EXPECT_EQ(subscriptionStarts, 1);
  EXPECT_TRUE(logged(QStringLiteral("TokenManager: 🔄loadToken → 60m left (expires @ ")));

  // A new manager (a restart) finds it; clearToken forgets it everywhere.
  TokenManager later(managers::TokenManagerPorts{storage, nullptr, {}, {}, {}});
  // Loading needs just the storage; the other ports are left empty to show that.
  EXPECT_EQ(now(later.loadToken())->accessToken(), QStringLiteral("access-1"));
  start(manager->clearToken());
  EXPECT_FALSE(storage->entries.contains(TokenManager::kEntry));
  EXPECT_FALSE(manager->timerRunning());
  EXPECT_EQ(now(manager->loadToken()), std::nullopt);
}

// Two results are kept apart here: what loadToken returns and what the manager holds afterwards.
// The entry of another env is held but not returned, and it starts no timer. A null `log` means
// that the row makes no claim about the log.
TEST_F(TokenManagerTest, StoredEntriesThatCannotBeUsed) {
  struct Case {
    const char* name;
    QByteArray entry;
    bool held;
    const char* log;
  };
  const Case cases[] = {
      {"not JSON", "{oops", false, "TokenManager: loadToken unexpected error: "},
      {"a JSON array", "[1,2]", false, "TokenManager: loadToken unexpected error: "},
      {"a JSON string", "\"token\"", false, "TokenManager: loadToken unexpected error: "},
      {"no expire_time", R"({"access_token":"a","env":"prod"})", false, nullptr},
      {"null expire_time", R"({"access_token":"a","expire_time":null,"env":"prod"})", false, nullptr},
      {"another env", R"({"access_token":"a","expire_time":"2030-01-01T00:00:00.000","env":"dev"})", true, nullptr},
  };
  for (const auto& c : cases) {
    // A manager per row, so that a token held from one row can't pass for the result of the next.
    TokenManager m(managers::TokenManagerPorts{storage, nullptr, {}, {}, {}});
    storage->entries[TokenManager::kEntry] = c.entry;
    console.clear();
    EXPECT_EQ(now(m.loadToken()), std::nullopt) << c.name;
    EXPECT_EQ(m.token().has_value(), c.held) << c.name;
    EXPECT_FALSE(m.timerRunning()) << c.name;
    if (c.log) {
      EXPECT_TRUE(logged(QString::fromUtf8(c.log))) << c.name;
    }
  }
}

// A store that never answers: the load gives up after 1 s of the time seam.
class HungStorage final : public secure_storage::SecureStorage {
 public:
  QCoro::Task<secure_storage::SecretRead> read(QString) override {
    // The hour is virtual, and the test advances one second in all, so the answer below is not
    // reached.
    co_await core::time::sleep(std::chrono::hours(1));
    co_return secure_storage::SecretRead{secure_storage::SecretRead::Status::Found, "{}", {}, 0};
  }
  QCoro::Task<QString> write(QString, QByteArray) override { co_return QString(); }
  QCoro::Task<QString> remove(QString) override { co_return QString(); }
};

TEST_F(TokenManagerTest, ALoadSlowerThanOneSecondIsAbandoned) {
  TokenManager m(managers::TokenManagerPorts{std::make_shared<HungStorage>(), nullptr, {}, {}, {}});
  auto result = start(m.loadToken());
  // The two steps fix the limit exactly: still waiting at 999 ms, given up at 1000 ms.
  clock.advance(999ms);
  EXPECT_FALSE(result->has_value());
  clock.advance(1ms);
  ASSERT_TRUE(result->has_value());
  // The first dereference is the slot and the second the task's answer: the load did finish, and
  // it found no token.
  EXPECT_EQ(**result, std::nullopt);
  EXPECT_TRUE(logged(QStringLiteral("TokenManager: Token loading timed out after 1 second")));
}

// Two rules meet here. The check made when a token is taken in counts whole minutes and refreshes
// at five or fewer, so 359 s counts as 5 and 360 s as 6. The tick 300 s later compares seconds
// with 600: 899 s has come down to 599 and refreshes, 901 s to 601 and does not.
TEST_F(TokenManagerTest, TheCheckRefreshesAtFiveWholeMinutesAndTheTickBelowTenMinutes) {
  struct Case {
    std::chrono::seconds left;
    int afterCheck;
    int afterFirstTick;
  };
  const Case cases[] = {
      {359s, 1, 1},   // 5:59 → the check at start refreshes
      {360s, 0, 1},   // 6:00 → not the check; 300 s later 1:00 left, the tick does
      {899s, 0, 1},   // 14:59 → the tick at 9:59 left (under 600 s)
      {901s, 0, 0},   // 15:01 → 10:01 left at the tick
      {-30s, 1, 1},   // expired
  };
  for (const auto& c : cases) {
    storage->entries.clear();
    // The timer and the token of the row before are dropped first. A tick left from that row would
    // otherwise be counted in this one.
    manager->clearTimer();
    start(manager->clearToken());
    // `grants` runs on through all rows, so each row compares the difference. `afterFirstTick`
    // includes the request made by the check: 1 and 1 means one refresh in all.
    const int before = grants;
    start(manager->setToken(tokenWithLeft(c.left)));
    EXPECT_EQ(grants - before, c.afterCheck) << c.left.count();
    // The refreshed token has an hour; no further refresh at the tick.
    clock.advance(300s);
    EXPECT_EQ(grants - before, c.afterFirstTick) << c.left.count();
  }
}

// The grant saves the token itself through setToken, and the manager then gets the same token in
// the outcome. It must recognise it and skip the second save, which is why `writes` stays at 1.
TEST_F(TokenManagerTest, ARefreshWritesTheNewTokenOnceAndLogsTheDuplicate) {
  signIn(3600s);
  EXPECT_TRUE(now(manager->forceRefreshToken()));
  EXPECT_EQ(grants, 1);
  EXPECT_EQ(grantedWith.last(), QStringLiteral("refresh-1"));
  EXPECT_EQ(storage->writes, 1);
  EXPECT_EQ(manager->accessToken(), QStringLiteral("access-2"));
  EXPECT_EQ(subscriptionStarts, 1);
  EXPECT_TRUE(logged(QStringLiteral("TokenManager: retrieved new token (serialized) 60m left")));
  EXPECT_TRUE(logged(QStringLiteral("TokenManager: duplicate token from recycle flow — skipping save")));
}

TEST_F(TokenManagerTest, TwoForcedRefreshesAtOnceMakeOneRequest) {
  signIn(3600s);
  // The delay keeps the first request in flight while the second call is made. Without it the
  // first would be finished before the second began, and nothing would overlap.
  grantDelay = 50ms;
  auto first = start(manager->forceRefreshToken());
  auto second = start(manager->forceRefreshToken());
  ASSERT_TRUE(second->has_value()) << "the second returns at once";
  // The second caller gets true without waiting for the grant, so true does not mean that a new
  // token is already held.
  EXPECT_TRUE(**second);
  EXPECT_FALSE(first->has_value());
  clock.advance(50ms);
  ASSERT_TRUE(first->has_value());
  EXPECT_TRUE(**first);
  EXPECT_EQ(grants, 1);
}

TEST_F(TokenManagerTest, ARefusedRefreshSignsOutOnceAndAnswersFalse) {
  signIn(3600s);
  int refusals = 0;
  // Connected before the refusal is scripted, so the signal of the one refused request is counted.
  QObject::connect(manager.get(), &TokenManager::refreshRefused, [&] { ++refusals; });
  refuse = true;
  // A refusal answers false, unlike the failed request in the next test, which answers true. The
  // manager announces the refusal and leaves the held token alone.
  EXPECT_FALSE(now(manager->forceRefreshToken()));
  EXPECT_EQ(refusals, 1);
  EXPECT_TRUE(logged(QStringLiteral("TokenManager: failed to retrieve new token")));
  EXPECT_EQ(manager->accessToken(), QStringLiteral("access-1")) << "held until the sign-out clears it";
}

TEST_F(TokenManagerTest, AFailedOrOfflineRefreshKeepsTheTokenAndRetriesAtTheNextTick) {
  signIn(500s);  // under 600 s: each tick wants a refresh; 8 minutes: the check does not
  int refusals = 0;
  QObject::connect(manager.get(), &TokenManager::refreshRefused, [&] { ++refusals; });
  fail = true;
  // A failure that is no refusal still answers true: the token is kept and the next tick tries
  // again.
  EXPECT_TRUE(now(manager->forceRefreshToken()));
  EXPECT_EQ(grants, 1);
  online = false;
  // First tick: 200 s are left, under the 600 s limit, so a refresh is wanted, but the
  // connectivity check stops it before the grant.
  clock.advance(300s);
  EXPECT_EQ(grants, 1) << "offline: no request";
  EXPECT_TRUE(logged(QStringLiteral("TokenManager: connectivity check failed")));
  online = true;
  fail = false;
  // Second tick, 600 s after the sign-in: the 500 s token has been expired for 100 s and is still
  // refreshed. The failed request was number 1, so this one is number 2 and gives access-3.
  clock.advance(300s);
  EXPECT_EQ(grants, 2);
  EXPECT_EQ(refusals, 0);
  EXPECT_EQ(manager->accessToken(), QStringLiteral("access-3"));
}

TEST_F(TokenManagerTest, WhileAsleepNothingIsWrittenOrRefreshedAndWakeCatchesUp) {
  signIn(3600s);
  sleep.setSleeping(true);
  EXPECT_FALSE(manager->timerRunning());
  EXPECT_TRUE(logged(QStringLiteral("TokenManager: Desktop sleeping/locked - pausing refresh")));
  // While asleep the token is kept as pending instead of being written, so the count of writes
  // stays at 0.
  start(manager->setToken(tokenWithLeft(200s, QStringLiteral("access-asleep"))));
  EXPECT_EQ(storage->writes, 0);
  EXPECT_TRUE(logged(QStringLiteral("TokenManager: device sleeping - deferring save")));
  ASSERT_TRUE(manager->pendingToken());
  EXPECT_EQ(now(manager->forceRefreshToken()), true);
  EXPECT_EQ(grants, 1) << "a forced refresh still asks";
  // The forced refresh has used up a number and brought its own token. Resetting the counters and
  // setting the 200 s token again gives the wake a known start, with access-2 as the next name.
  grants = 0;
  storage->writes = 0;
  start(manager->setToken(tokenWithLeft(200s, QStringLiteral("access-asleep"))));
  // Long enough for ten ticks of 300 s, and for the 200 s token to expire before the wake.
  clock.advance(3000s);
  EXPECT_EQ(grants, 0) << "no tick while asleep";

  subscriptionStarts = 0;
  console.clear();
  sleep.setSleeping(false);
  // The pending token is written first; reading it back restarts the timer, whose
  // check at once refreshes the token that expired meanwhile.
  const QString log = console.join(u'\n');
  EXPECT_LT(log.indexOf(QStringLiteral("TokenManager: trying to persist pending token on resume/wake")),
            log.indexOf(QStringLiteral("TokenManager: retrieved new token (serialized)")));
  EXPECT_FALSE(manager->pendingToken());
  EXPECT_EQ(grants, 1);
  // One write for the pending token and one for the token that the refresh brought.
  EXPECT_EQ(storage->writes, 2);
  EXPECT_EQ(manager->accessToken(), QStringLiteral("access-2"));
  // The wake may already have started subscriptions by itself, so the step after the settling time
  // is measured from this count. It must come at 600 ms and not at 599.
  const int subscribedBeforeSettle = subscriptionStarts;
  clock.advance(599ms);
  EXPECT_EQ(subscriptionStarts, subscribedBeforeSettle);
  clock.advance(1ms);
  EXPECT_EQ(subscriptionStarts, subscribedBeforeSettle + 1) << "600 ms after waking: check, reload, re-subscribe";
  EXPECT_EQ(grants, 1) << "the fresh token needs no second refresh";
  EXPECT_TRUE(manager->timerRunning());
}

TEST_F(TokenManagerTest, AFailedWriteIsPendingAndWrittenOnResume) {
  // A failing store leaves the token pending just as sleep does, and onResumed is the second way,
  // next to the wake, by which it gets written.
  storage->failing = true;
  start(manager->setToken(tokenWithLeft(3600s)));
  EXPECT_TRUE(manager->pendingToken());
  EXPECT_TRUE(logged(QStringLiteral("TokenManager: _attemptSaveToken PlatformException: ")));
  storage->failing = false;
  start(manager->onResumed());
  EXPECT_FALSE(manager->pendingToken());
  EXPECT_EQ(stored()["access_token"], "access-1");
}

TEST_F(TokenManagerTest, NoLogLineHoldsATokenValue) {
  // With 100 s left the first check refreshes during the sign-in, and signIn then clears the
  // console. The lines searched below come from a forced refresh, a refused one and the clearing
  // of the token.
  signIn(100s);
  start(manager->forceRefreshToken());
  refuse = true;
  start(manager->forceRefreshToken());
  start(manager->clearToken());
  const QString all = console.join(u'\n');
  // The prefix `access-` matches the access token of the sign-in and those of the grants; the
  // refresh and id values are the same in each token of this fixture.
  for (const QString& secret : {QStringLiteral("access-"), QStringLiteral("refresh-1"), QStringLiteral("id-1")})
    EXPECT_FALSE(all.contains(secret)) << secret.toStdString();
}

}  // namespace

namespace {

// Holds one listener at a time, which is enough for the single source built on it. That is why the
// id is a constant and removal ignores it.
class ScriptedTracker final : public core::lifecycle::SleepStateSource {
 public:
  core::lifecycle::DesktopLifecycleState currentDesktopState() const override { return state; }
  ListenerId addEventListener(Listener l) override {
    listener = std::move(l);
    return 1;
  }
  void removeEventListener(ListenerId) override { listener = {}; }
  void set(core::lifecycle::DesktopLifecycleState s) {
    // The state is stored before the listener runs, so a listener that asks for the current state
    // sees the new one.
    state = s;
    if (listener) listener(s);
  }
  core::lifecycle::DesktopLifecycleState state = core::lifecycle::DesktopLifecycleState::active;
  Listener listener;
};

TEST_F(TokenManagerTest, TheDesktopTrackerPausesAndResumesTheManagerAndTheClientReadsItsToken) {
  ScriptedTracker tracker;
  managers::TrackerSleepSource source(tracker);
  // Takes the place of the fixture's manual source, so the sleep and the wake now reach the
  // manager through the tracker's listener.
  manager->setSleepSource(&source);
  signIn(3600s);
  managers::TokenAccessSource tokens;
  EXPECT_EQ(now(tokens.accessToken()), QStringLiteral("access-1"));
  tracker.set(core::lifecycle::DesktopLifecycleState::sleep);
  EXPECT_FALSE(manager->timerRunning());
  tracker.set(core::lifecycle::DesktopLifecycleState::active);
  // Lets the 600 ms settling after the wake pass before the timer is looked at. The token has
  // nearly an hour left, so the wake adds no request to `grants`.
  clock.advance(600ms);
  EXPECT_TRUE(manager->timerRunning());
  tokens.forceRefreshToken();
  EXPECT_EQ(grants, 1);
  EXPECT_EQ(now(tokens.accessToken()), QStringLiteral("access-2"));
}

}  // namespace

namespace {

// The platform's store as it is while it talks to the keyring: an answer takes a while
// on the time seam. A read takes its value when asked and hands it over later; a write
// lands when its time is up, or fails then.
class SlowStorage final : public secure_storage::SecureStorage {
 public:
  QCoro::Task<secure_storage::SecretRead> read(QString name) override {
    // The value is taken before the wait, so a delete during the delay does not change the answer.
    // This is how a read-back can deliver a token that has been removed in the meantime.
    auto answer = co_await memory->read(name);
    if (readDelay.count() > 0) co_await core::time::sleep(readDelay);
    co_return answer;
  }
  QCoro::Task<QString> write(QString name, QByteArray value) override {
    if (writeDelay.count() > 0) co_await core::time::sleep(writeDelay);
    // Looked at after the wait: what counts is the flag at the moment the write would land, not
    // when it was asked for.
    if (failWrites) co_return QStringLiteral("the keyring refused the write");
    co_return co_await memory->write(name, value);
  }
  // A delete is not delayed, so it can overtake a write still under way.
  QCoro::Task<QString> remove(QString name) override { return memory->remove(std::move(name)); }

  std::shared_ptr<secure_storage::MemorySecureStorage> memory = std::make_shared<secure_storage::MemorySecureStorage>();
  std::chrono::milliseconds readDelay{0};
  std::chrono::milliseconds writeDelay{0};
  bool failWrites = false;
};

// Declared ahead because OwedSave's function takes the fixture, and the fixture in turn is
// parameterised by OwedSave.
struct SignOutWithASaveOwed;

// How the save of the next token is left owed or unfinished when the user signs out.
struct OwedSave {
  const char* name;
  // A plain function pointer, so the lambdas in the list below can't capture anything and reach
  // all they need through the fixture.
  void (*owe)(SignOutWithASaveOwed&, const Token& next);
  bool pendingAtSignOut;  // the manager holds it as pending when the user signs out
};
// GoogleTest finds this by the type's namespace and prints the case name in place of the raw bytes
// of the struct.
void PrintTo(const OwedSave& c, std::ostream* os) { *os << c.name; }

// A token whose save is owed or unfinished when the user signs out must never come
// back: neither at the next resume or wake nor by a read-back that was under way.
struct SignOutWithASaveOwed : ::testing::TestWithParam<OwedSave> {
  SignOutWithASaveOwed() {
    managers::TokenManagerPorts ports;
    ports.storage = storage;
    ports.sleep = &sleep;
    ports.hasNetwork = []() -> QCoro::Task<bool> { co_return true; };
    // This grant succeeds each time and saves its token, so a signed-out token that gets refreshed
    // shows both in `grants` and in the store.
    ports.recycle = [this](QString, std::optional<Token>) -> QCoro::Task<RefreshOutcome> {
      ++grants;
      Token fresh = tokenWithLeft(3600s, QStringLiteral("access-refreshed"));
      co_await manager->setToken(fresh);
      co_return RefreshOutcome{fresh, false};
    };
    manager = std::make_unique<TokenManager>(ports);
    TokenManager::setInstance(manager.get());
    // Both delays are still zero, so the sign-in is saved and held before a case slows the store
    // down.
    start(manager->setToken(tokenWithLeft(3600s, QStringLiteral("access-signed-in"))));
  }
  ~SignOutWithASaveOwed() override { TokenManager::setInstance(nullptr); }

  // Looks straight into the memory behind the slow store, so the delays have no effect on the
  // answer.
  bool stored() const { return storage->memory->entries.contains(TokenManager::kEntry); }

  core::time::VirtualClock clock{kStart};
  core::time::ScopedClock scoped{clock};
  loggers::ScopedConsoleSink sink{[](const QString&) {}};
  std::shared_ptr<SlowStorage> storage = std::make_shared<SlowStorage>();
  managers::ManualSleepSource sleep;
  int grants = 0;
  std::unique_ptr<TokenManager> manager;
};

TEST_P(SignOutWithASaveOwed, NothingComesBackAfterTheSignOut) {
  const OwedSave& c = GetParam();
  ASSERT_TRUE(stored());
  const Token next = tokenWithLeft(3600s, QStringLiteral("access-next"));
  // The case leaves its save unfinished before the sign-out begins. Afterwards `pendingToken`
  // tells whether the manager already holds the token as pending or the outcome is still open.
  c.owe(*this, next);
  EXPECT_EQ(manager->pendingToken().has_value(), c.pendingAtSignOut);

  // The delete reaches the store at once. In the late-landing case the write follows 100 ms later
  // and puts the entry back, so one delete is not enough to pass.
  start(manager->clearToken());
  sleep.setSleeping(false);
  // Twice the 100 ms delay that the cases use.
  clock.advance(200ms);  // whatever was under way lands
  storage->writeDelay = storage->readDelay = 0ms;
  // Writes have to work from here on: an owed token that is tried again should land and be seen,
  // not be hidden by a failing store.
  storage->failWrites = false;
  // Everything that could write an owed token back: a resume, a sleep and a wake, and
  // long enough for the refresh of a token that came back.
  start(manager->onResumed());
  // Longer than the 600 ms settling after a wake, so the reload belonging to it has run as well.
  clock.advance(1s);
  sleep.setSleeping(true);
  sleep.setSleeping(false);
  clock.advance(1s);
  // An hour takes a 3600 s token past the ten-minute limit of the tick, so one still held would
  // ask for a refresh and raise `grants`.
  clock.advance(3600s);

  EXPECT_FALSE(stored()) << "the keyring holds the signed-out user's token";
  EXPECT_EQ(manager->accessToken(), QString());
  EXPECT_FALSE(manager->token().has_value());
  EXPECT_FALSE(manager->pendingToken().has_value());
  EXPECT_FALSE(manager->timerRunning());
  EXPECT_EQ(grants, 0) << "a refresh ran for a token that should be gone";
}

// The last argument makes each test's name from the case name, so the names must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Owed, SignOutWithASaveOwed,
    ::testing::Values(
        OwedSave{"PutOffWhileAsleep",
                 [](SignOutWithASaveOwed& f, const Token& next) {
                   // The manager is left asleep; the test wakes it after the sign-out, when the
                   // pending save would otherwise be made.
                   f.sleep.setSleeping(true);
                   start(f.manager->setToken(next));
                 },
                 true},
        OwedSave{"Failed",
                 [](SignOutWithASaveOwed& f, const Token& next) {
                   f.storage->failWrites = true;
                   start(f.manager->setToken(next));
                   // With no delay the write has already failed inside setToken. The flag is taken
                   // back at once, so a later retry would succeed.
                   f.storage->failWrites = false;
                 },
                 true},
        OwedSave{"StillBeingWrittenThenFailing",
                 [](SignOutWithASaveOwed& f, const Token& next) {
                   f.storage->writeDelay = 100ms;
                   // The flag stays set, because the write looks at it 100 ms later, after the
                   // sign-out. Until then the save has not failed, so nothing is pending yet.
                   f.storage->failWrites = true;
                   start(f.manager->setToken(next));
                 },
                 false},
        OwedSave{"StillBeingWrittenThenLandingAfterTheDelete",
                 [](SignOutWithASaveOwed& f, const Token& next) {
                   // This write succeeds, but after the delete: asked for at 0 ms, deleted at 0
                   // ms, landing at 100 ms.
                   f.storage->writeDelay = 100ms;
                   start(f.manager->setToken(next));
                 },
                 false},
        OwedSave{"WrittenAndBeingReadBack",
                 [](SignOutWithASaveOwed& f, const Token& next) {
                   // The write lands at once and the read-back takes its value before the delete,
                   // then hands it over 100 ms later, when the user is already signed out.
                   f.storage->readDelay = 100ms;
                   start(f.manager->setToken(next));
                 },
                 false},
        OwedSave{"PutOffWhileAsleepThenBeingWrittenAtTheWake",
                 [](SignOutWithASaveOwed& f, const Token& next) {
                   f.sleep.setSleeping(true);
                   start(f.manager->setToken(next));
                   // Set between the save and the wake: the write made by the wake is then caught
                   // half done. The token stays pending until that write ends, hence the true
                   // below.
                   f.storage->writeDelay = 100ms;
                   f.sleep.setSleeping(false);
                 },
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
