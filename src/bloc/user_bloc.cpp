/*
 * Keeps the user in step between the server, the local store and the view, by events handled one
 * after another or overlapping at their waits. StartUserInit reads the stored user or fetches one;
 * a fetch queues SetupOfflineStorageEvent and then WriteUserToRealmEvent, and the write holds back
 * its state until pendingSetups_ is zero. presence_status_ is the presence in use, needsResync_
 * makes a returning connection fetch again, and fetchStream_ announces fetches and finished
 * setups. Handlers that wait take a lifetime guard, as the holder may go away meanwhile.
 */
#include "bloc/user_bloc.h"

#include "bloc/service_client_flag.h"
#include "cache/product_cache.h"
#include "app_storage/realm_storage/users/models/r_user.h"
#include "loggers/app_logger.h"
#include "loggers/log_output.h"
#include "managers/token_manager.h"
#include "services/client/service_client.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <coroutine>

namespace bloc {

using app_logger::Log;

namespace {

// A plain pointer that owns nothing: create() and setInstance() set it, and the destructor clears
// it when it points to the object being destroyed.
UserBloc* g_instance = nullptr;
using LifetimeGuardRef = core::LifetimeGuard;

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The last field joins milliseconds and microseconds into six digits: 7 ms and 45 µs give 7045,
// written as 007045.
QString localTimeText() {
  const core::DateTime now = core::DateTime::now();
  const auto f = now.fields();
  return QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
      .arg(f.year, 4, 10, QChar(u'0'))
      .arg(f.month, 2, 10, QChar(u'0'))
      .arg(f.day, 2, 10, QChar(u'0'))
      .arg(f.hour, 2, 10, QChar(u'0'))
      .arg(f.minute, 2, 10, QChar(u'0'))
      .arg(f.second, 2, 10, QChar(u'0'))
      .arg(f.millisecond * 1000 + f.microsecond, 6, 10, QChar(u'0'));
}

// Resumes the coroutine on a later turn, behind the events already posted.
struct NextTurn {
  // Suspends even when nothing is pending, since giving up the turn is the purpose.
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const {
    // Posted to the application object, so the coroutine goes on in that object's thread. The
    // handle is resumed even if the holder has been destroyed, so the caller must test its guard
    // before it touches a member.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}
};

// A value other than available and busy is stored as OFFLINE, including one this program does not
// know.
QString presenceText(graphql::UserPresenceStatusEnum p) {
  if (p == graphql::UserPresenceStatusEnum::available) return QStringLiteral("AVAILABLE");
  if (p == graphql::UserPresenceStatusEnum::busy) return QStringLiteral("BUSY");
  return QStringLiteral("OFFLINE");
}

// Counts only a GraphQL failure whose first error message contains the word; a failure of another
// kind, or the word in a later error, does not trigger a token refresh.
bool isUnauthorized(const std::exception& e) {
  const auto* failure = dynamic_cast<const graphql::OperationFailure*>(&e);
  if (!failure || failure->kind() != graphql::OperationError::Kind::graphql) return false;
  const auto& errors = failure->error().errors;
  return !errors.isEmpty() && errors.first().message.contains(QStringLiteral("UNAUTHORIZED"));
}

// No list stays none, while a list of nulls becomes an empty list; the saved credentials keep that
// difference.
std::optional<QStringList> presentUrls(const auth::Credentials& c) {
  if (!c.urls) return std::nullopt;
  QStringList out;
  for (const auto& u : *c.urls)
    if (u) out << *u;
  return out;
}

QString productJson(const std::optional<graphql::Product>& p) {
  return p ? QString::fromStdString(p->toLogJson().dump()) : QStringLiteral("null");
}
QString productJson(const std::optional<entities::Product>& p) {
  return p ? QString::fromStdString(p->toJson().dump()) : QStringLiteral("null");
}

}  // namespace

QString toString(UserPresenceStatusEnum s) {
  switch (s) {
    case UserPresenceStatusEnum::AVAILABLE: return QStringLiteral("AVAILABLE");
    case UserPresenceStatusEnum::BUSY: return QStringLiteral("BUSY");
    case UserPresenceStatusEnum::OFFLINE: return QStringLiteral("OFFLINE");
    case UserPresenceStatusEnum::NONE: return QStringLiteral("NONE");
  }
  // Reached only by a value outside the enum, which gives a null string.
  return {};
}

QString kindName(UserState::Kind kind) {
  switch (kind) {
    case UserState::Kind::UserInitial: return QStringLiteral("UserInitial");
    case UserState::Kind::UserLoading: return QStringLiteral("UserLoading");
    case UserState::Kind::UserFetchedState: return QStringLiteral("UserFetchedState");
    case UserState::Kind::UserUpdateState: return QStringLiteral("UserUpdateState");
  }
  return {};
}

// A server value without a counterpart becomes NONE rather than a guessed presence.
UserPresenceStatusEnum UserBloc::fromServerPresence(graphql::UserPresenceStatusEnum s) {
  switch (s) {
    case graphql::UserPresenceStatusEnum::available: return UserPresenceStatusEnum::AVAILABLE;
    case graphql::UserPresenceStatusEnum::busy: return UserPresenceStatusEnum::BUSY;
    case graphql::UserPresenceStatusEnum::offline: return UserPresenceStatusEnum::OFFLINE;
    default: return UserPresenceStatusEnum::NONE;
  }
}

// NONE has no server value and is sent as offline, so it does not survive a round trip: NONE goes
// out as offline and comes back as OFFLINE.
graphql::UserPresenceStatusEnum UserBloc::toServerPresence(UserPresenceStatusEnum s) {
  switch (s) {
    case UserPresenceStatusEnum::AVAILABLE: return graphql::UserPresenceStatusEnum::available;
    case UserPresenceStatusEnum::BUSY: return graphql::UserPresenceStatusEnum::busy;
    default: return graphql::UserPresenceStatusEnum::offline;
  }
}

// The use cases and the phone number holder are built from the service_ member, not from the
// moved-from argument, so service_ must be declared before them in the class. The body then fills
// the empty ports it has defaults for, so that the handlers can call those without a check.
UserBloc::UserBloc(AppBloc* appBloc, std::shared_ptr<services::UserService> service, Ports ports)
    : Bloc(UserState::initial()),
      appBloc_(appBloc),
      service_(std::move(service)),
      ports_(std::move(ports)),
      phoneNumbersBloc_(std::make_unique<UserPhoneNumbersBloc>(app_storage::AppStorage::instance(), service_)),
      saveUseCase_(std::make_shared<auth::UserRepositoryImpl>(app_storage::AppStorage::instance(), service_)),
      getUseCase_(std::make_shared<auth::UserRepositoryImpl>(app_storage::AppStorage::instance(), service_)),
      storage_(app_storage::AppStorage::instance()) {
  cache::ProductCache::install();
  if (!ports_.userId) {
    ports_.userId = []() -> QCoro::Task<std::optional<QString>> {
      services::ServiceClient* client = services::ServiceClient::instance();
      // No client means no claim, which the readers of this port treat as a mismatch or a failure
      // rather than as a match.
      if (!client) co_return std::nullopt;
      co_return co_await client->userId();
    };
  }
  if (!ports_.customerId) {
    ports_.customerId = []() -> QCoro::Task<std::optional<QString>> {
      services::ServiceClient* client = services::ServiceClient::instance();
      if (!client) co_return std::nullopt;
      co_return co_await client->customerId();
    };
  }
  if (!ports_.forceRefreshToken) {
    // Started and left to run: the caller does not learn the outcome. The inner lambda captures
    // nothing, so its coroutine does not depend on the closure, which is gone by the time it
    // resumes.
    ports_.forceRefreshToken = [] { core::spawn([]() -> QCoro::Task<> { co_await managers::TokenManager::instance().forceRefreshToken(); }()); };
  }
  if (!ports_.credentials) ports_.credentials = &managers::CredentialsManager::instance();
  // Without a port the program counts as online, so missing phone numbers are still requested.
  if (!ports_.isConnected) ports_.isConnected = [] { return true; };
  if (ports_.connectivity) {
    connectivity_ = QObject::connect(ports_.connectivity, &sip::ConnectivitySource::statusChanged, this, [this](bool online) {
      // A repeated status is ignored, so one return of the connection starts at most one fetch
      // here.
      if (lastConnectivity_ && *lastConnectivity_ == online) return;
      lastConnectivity_ = online;
      Log::d(QStringLiteral("UserBloc: Connection status changed - has internet: ") + boolText(online));
      // Only a failed fetch sets needsResync_; a connection that drops and returns after a good
      // fetch does not load the user again.
      if (online && needsResync_) {
        Log::d(QStringLiteral("UserBloc: Internet connection restored, user needs a resync"));
        add(FetchUserEvent{true});
      }
    });
  }
  registerHandlers();
}

UserBloc::~UserBloc() {
  // Another holder may have been set by setInstance(), and that pointer must survive this
  // destruction.
  if (g_instance == this) g_instance = nullptr;
}

UserBloc& UserBloc::create(AppBloc* appBloc, std::shared_ptr<services::UserService> service, Ports ports) {
  // Later calls return the existing holder and ignore their arguments, even a different service or
  // other ports.
  if (!g_instance) g_instance = new UserBloc(appBloc, std::move(service), std::move(ports));
  return *g_instance;
}
UserBloc* UserBloc::instance() { return g_instance; }
void UserBloc::setInstance(UserBloc* bloc) { g_instance = bloc; }

void UserBloc::onClose() {
  // Cut first, so that a status change can no longer queue a fetch while the holder closes.
  QObject::disconnect(connectivity_);
  phoneNumbersBloc_->close();
}

void UserBloc::setFetchedUserValue(UserFetchStatusEnum status) {
  // Stored before the signal, so a directly connected slot that reads the status sees the new one.
  userFetchState_ = status;
  Q_EMIT fetchStream_.changed(status);
}

std::optional<QString> UserBloc::storedUserId() const {
  if (const auto u = storage_.getUser()) return u->id();
  return std::nullopt;
}

// The handlers that wait take their event by value: it then lives in the coroutine's frame and is
// still valid after the delivery has returned.
void UserBloc::registerHandlers() {
  on<StartUserInit>([this](StartUserInit) -> QCoro::Task<> { return initialize(); });
  on<ReadUserFromRealmEvent>([this](ReadUserFromRealmEvent) -> QCoro::Task<> { return onReadUserFromRealm(); });
  on<FetchUserEvent>([this](FetchUserEvent e) -> QCoro::Task<> { return onFetchUser(e); });
  on<SetupOfflineStorageEvent>([this](SetupOfflineStorageEvent e) -> QCoro::Task<> { return onSetupOfflineStorage(std::move(e)); });
  on<WriteUserToRealmEvent>([this](WriteUserToRealmEvent e) -> QCoro::Task<> { return onWriteUserToRealm(std::move(e)); });
  on<OnUpdateUserEvent>([this](const OnUpdateUserEvent& e) { onUpdateUser(e); });
  on<OnUpdatePresenceStatusEvent>([this](const OnUpdatePresenceStatusEvent& e) {
    try {
      // Only queues the real update, which asks the server; this handler changes no presence
      // itself.
      add(UpdatePresenceStatusEvent{e.presenceStatus});
    } catch (const std::exception& ex) {
      Log::d(QStringLiteral("UserBloc: Error dispatching presence status update: ") + errorText(ex));
    }
  });
  on<UpdatePresenceStatusEvent>([this](UpdatePresenceStatusEvent e) -> QCoro::Task<> { return onUpdatePresenceStatus(e); });
  on<UpdateUserPresenceEvent>([this](const UpdateUserPresenceEvent& e) {
    // A change made on this side only, without a server call or a store write. Before a user is
    // fetched it is dropped whole, so presence_status_ stays as it was too.
    if (!state().isFetched()) return;
    presence_status_ = e.presenceStatus;
    emit(state().copyWith(std::nullopt, presenceStatus()));
  });
  on<OnFetchUsersPhoneNumbersEvent>([this](OnFetchUsersPhoneNumbersEvent) { add(FetchUsersPhoneNumbers{}); });
  on<FetchUsersPhoneNumbers>([this](FetchUsersPhoneNumbers) {
    // Without a stored user the event still goes out, with its fields left at their defaults.
    FetchPhoneNumbersEvent e;
    if (const auto u = storage_.getUser()) {
      e.defaultPhoneNumber = u->defaultOutboundCallerId();
      e.userId = u->id();
    }
    phoneNumbersBloc_->add(e);
  });
  on<OnUpdateDefaultPhoneNumberEvent>([this](const OnUpdateDefaultPhoneNumberEvent& e) {
    phoneNumbersBloc_->add(UpdateDefaultPhoneNumberEvent{e.phoneNumber});
  });
}

// Does nothing while signed out. With a stored user the keypad can open before the server answers;
// without one the fetch is asked to navigate only after it ends.
QCoro::Task<> UserBloc::initialize() {
  if (!ServiceClient::isLoggedIn()) co_return;
  try {
    if (getUseCase_.execute()) {
      Log::d(QStringLiteral("UserBloc: Found user in Realm, proceeding with initialization"));
      add(ReadUserFromRealmEvent{});
    } else {
      Log::d(QStringLiteral("UserBloc: No user found in Realm, fetching from server"));
      add(FetchUserEvent{true});
    }
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("UserBloc: Error during initialization: ") + errorText(e));
  }
}

// Shows the stored user without waiting for the server, but only after its id matches the token's
// claim. A missing user, a mismatch or an error ends in a fetch that navigates afterwards; a match
// queues a fetch that navigates first.
QCoro::Task<> UserBloc::onReadUserFromRealm() {
  auto alive = guard();
  try {
    const std::optional<auth::User> stored = getUseCase_.execute();
    Log::d(QStringLiteral("UserBloc: Realm read result - User found: ") + boolText(bool(stored)));
    if (!stored) {
      Log::d(QStringLiteral("UserBloc: No matching user found in Realm, fetching from server"));
      emit(UserState::loading());
      add(FetchUserEvent{true});
      co_return;
    }
    const bool online = ports_.isConnected();
    // The claim is in the token on this machine: the check needs no network, so a
    // stored user of another account is never shown or registered offline either.
    auto userIdOf = ports_.userId;
    // Called through a local copy, so the function object outlives the wait even if the holder and
    // its ports go away.
    const std::optional<QString> claim = co_await alive(userIdOf());
    // A missing claim counts as a mismatch: with stored id "42" and no claim, the store is cleared
    // and the user fetched anew.
    if (!claim || *claim != stored->id) {
      Log::d(QStringLiteral("UserBloc: User ID mismatch, clearing data and fetching fresh"));
      emit(UserState::loading());
      storage_.clearAllRealmDatabases();
      add(FetchUserEvent{true});
      co_return;
    }
    Log::d(QStringLiteral("UserBloc: Has internet=") + boolText(online) +
           QStringLiteral(" connection, fetching fresh data from server"));
    // Only queued here; false makes that handler open the keypad before it asks the server.
    add(FetchUserEvent{false});

    const std::optional<QString> status = stored->status;
    // The comparison is exact and an absent text matches neither case: "AVAILABLE" gives
    // available, while "Available" or none gives offline.
    if (status == QStringLiteral("AVAILABLE")) {
      presence_status_ = graphql::UserPresenceStatusEnum::available;
    } else if (status == QStringLiteral("BUSY")) {
      presence_status_ = graphql::UserPresenceStatusEnum::busy;
    } else {
      presence_status_ = graphql::UserPresenceStatusEnum::offline;
    }
    Log::d(QStringLiteral("UserBloc: Loaded presence status from Realm: ") +
           QString::fromUtf8(graphql::enumName(presence_status_).data()));

    const std::optional<auth::Credentials> chosen = getCredentialsByPlatform(stored->credentials);
    Log::d(QStringLiteral("UserBloc: realm populated: ") + boolText(true));
    Log::d(QStringLiteral("  user populated:  credentials populated: ") + boolText(bool(chosen)));
    // Without credentials for this platform no fetched state is emitted here; the view gets one
    // from the fetch queued above.
    if (chosen) {
      co_await alive(saveBackup(*chosen, stored->id));
      // Read again because the store may have changed during the wait; if the user has gone
      // meanwhile, nothing is shown.
      const std::optional<auth::User> again = getUseCase_.execute();
      if (again) emit(UserState::fetched(*again, presenceStatus(), chosen));
    }
    if (stored->phoneNumbers.empty() && ports_.isConnected()) {
      Log::d(QStringLiteral("UserBloc: No phone numbers in Realm, fetching from server"));
      add(FetchUsersPhoneNumbers{});
    }
  } catch (const core::OwnerGone&) {
    // Passed on before the general handler, which would emit and queue events on a holder that no
    // longer exists.
    throw;
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("UserBloc: Error reading from Realm: ") + errorText(e));
    Log::d(QStringLiteral("UserBloc: User: Stack trace: ") + QStringLiteral("(not available)"));
    // A user already on screen stays there while the fetch runs; loading replaces only a state
    // without one.
    if (!state().isFetched()) emit(UserState::loading());
    add(FetchUserEvent{true});
  }
}

// Missing texts are saved as empty strings, a missing URL list as none. What is needed is copied
// into locals first, so after the waits neither the holder nor the reference arguments are
// touched. It has no guard of its own; the callers wrap it in theirs.
QCoro::Task<> UserBloc::saveBackup(const auth::Credentials& chosen, const QString& ownerId) {
  managers::CredentialsManager* credentials = ports_.credentials;
  const QString username = chosen.username.value_or(QString());
  const QString password = chosen.password.value_or(QString());
  const QString deviceType = chosen.deviceType.value_or(QString());
  const std::optional<QStringList> urls = presentUrls(chosen);
  const QString owner = ownerId;
  co_await credentials->saveCredentials(username, password, deviceType, urls, owner);
  Log::d(QStringLiteral("UserBloc: Backup credentials saved: ") + co_await credentials->getCredentialInfo());
}

// Loads user and company together, compares the user with the stored one and queues the events
// that store it. A failure does not end the session as long as a stored user exists: the keypad
// still opens and a resync is noted. With neither a server user nor a stored one it logs out.
QCoro::Task<> UserBloc::onFetchUser(FetchUserEvent event) {
  auto alive = guard();
  if (!event.navigateAfterFetch) {
    Log::d(QStringLiteral("UserBloc: FetchUserEvent → userId=") + storedUserId().value_or(QStringLiteral("null")) +
           QStringLiteral("; navigating to Keypad before refetching user @ ") + localTimeText());
    if (appBloc_) appBloc_->add(AppReadyToDialEvent{});
  }
  std::optional<graphql::User> serverUser;
  bool failed = false;
  std::optional<std::exception_ptr> failure;
  try {
    // A local share keeps the service alive through the waits, even if the holder goes away.
    auto service = service_;
    QCoro::Task<std::optional<graphql::User>> userTask = service->fetchUser();
    // A QCoro task starts when it is called, so both requests are under way before the first is
    // awaited.
    QCoro::Task<> companyTask = fetchCompany();
    try {
      serverUser = co_await alive(std::move(userTask));
    } catch (const core::OwnerGone&) {
      throw;
    } catch (...) {
      // Kept, not thrown yet, so that the company task is still awaited; the user's error is
      // rethrown after it.
      failure = std::current_exception();
    }
    co_await alive(std::move(companyTask));
    if (failure) std::rethrow_exception(*failure);

    Log::d(QStringLiteral("UserBloc: Fetched user with product: ") +
           (serverUser ? productJson(serverUser->product) : QStringLiteral("null")));
    if (serverUser) {
      // The comparison needs the old record, so it is made before the events that overwrite it are
      // queued.
      if (const std::optional<auth::User> stored = storedUser()) {
        const auth::User& storedUser = *stored;
        const std::optional<bool> a = storedUser.userSettings ? storedUser.userSettings->accessToCRMContacts : std::nullopt;
        const std::optional<bool> b = serverUser->userSettings ? serverUser->userSettings->accessToCRMContacts : std::nullopt;
        const std::optional<QString> p = storedUser.productName;
        const std::optional<QString> q = serverUser->productName;
        const auto t = [](const std::optional<bool>& v) { return v ? boolText(*v) : QStringLiteral("null"); };
        const auto s = [](const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); };
        Log::d(QStringLiteral("UserBloc: FetchUserEvent (CRM Contacts Special Check):  ") + t(a) + u' ' + t(b) + u' ' +
               s(p) + u' ' + s(q) + u' ');
        // A change in either value counts: CRM access going from false to true with the same
        // product name still sends the product event, not the contact sync. Two absent values
        // compare equal.
        if (a == b && p == q) {
          if (appBloc_) appBloc_->add(AppStartContactSyncEvent{});
        } else {
          Log::d(QStringLiteral("UserBloc: Product type changed from ") + s(p) + QStringLiteral(" to ") + s(q));
          if (appBloc_) appBloc_->add(AppProductTypeChangedEvent{q.value_or(QString())});
        }
      }
      // Must be queued before the write: the setup raises pendingSetups_ at its start, and the
      // write handler looks at that count before it publishes the user.
      add(SetupOfflineStorageEvent{*serverUser});
      Log::d(QStringLiteral("UserBloc: Updating Realm with fresh data"));
      add(WriteUserToRealmEvent{*serverUser, UserPresenceStatusEnum::AVAILABLE});
      needsResync_ = false;
    }
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    failed = true;
    // Also drops a user that did arrive when the company request or a later step failed, so the
    // fetch is not reported as done.
    serverUser.reset();
    if (isUnauthorized(e)) {
      Log::d(QStringLiteral(
          "UserBloc: ⚠️ Token Expired → Initiating forceRefreshToken() — App may log out if refresh fails; user must "
          "re-login."));
      ports_.forceRefreshToken();
    }
    Log::d(QStringLiteral("UserBloc: Error in FetchUserEvent: ") + errorText(e));
    // Picked up by the connectivity slot, which fetches again when the connection comes back.
    needsResync_ = true;
  }
  (void)failed;
  // An empty answer without an error comes here too. Returning early keeps a signed-out program
  // from opening the keypad.
  if (!serverUser && !getUseCase_.execute()) {
    Log::d(QStringLiteral(
        "UserBloc: FetchUserEvent failed; Both schemaUser and realmUser are null. Clearing session and forcing fresh "
        "login."));
    if (appBloc_) appBloc_->add(AppLogoutEvent{});
    co_return;
  }
  // Also runs after a failed fetch when a stored user exists, so the program can start offline.
  if (event.navigateAfterFetch) {
    Log::d(QStringLiteral("UserBloc: FetchUserEvent → userId=") + storedUserId().value_or(QStringLiteral("null")) +
           QStringLiteral("; navigating to Keypad after fetching the user at ") + localTimeText() + u'.');
    if (appBloc_) appBloc_->add(AppReadyToDialEvent{});
  }
  // Only a server answer counts as fetched; working from the stored user leaves the status as it
  // was.
  if (serverUser) setFetchedUserValue(UserFetchStatusEnum::fetched);
}

void UserBloc::restoreCompanyAfterClear() {
  // The clear also took the company stored by this fetch; without it the company
  // rights read as off until the next fetch.
  if (lastServerCompany_) storage_.saveCompany(companyRecord(*lastServerCompany_));
}

// Makes the store belong to the account of this fetch: it clears data of another customer or user
// and saves the user with the claim's customer id. The write of the same fetch runs during its
// waits and then holds until this is done.
QCoro::Task<> UserBloc::onSetupOfflineStorage(SetupOfflineStorageEvent event) {
  auto alive = guard();
  // Raised before the first wait, so the write handler, which starts while this one is suspended,
  // already sees it.
  ++pendingSetups_;
  struct Done {
    UserBloc* self;
    LifetimeGuardRef alive;
    // A destructor lowers the count on each way out, including the early return and exceptions;
    // otherwise the write handler would wait forever. With the holder gone there is no count left
    // to touch.
    ~Done() {
      if (!alive) return;
      --self->pendingSetups_;
      Q_EMIT self->fetchStream_.setupDone();
    }
  } done{this, alive};
  try {
    auto customerIdOf = ports_.customerId;
    const std::optional<QString> claim = co_await alive(customerIdOf());
    // The write handler, delivered right behind this one, stores the fresh user
    // before the checks below read the file: it hands the record to the user file's
    // writer at once, and the checks wait for the writer.
    co_await NextTurn{};
    // NextTurn is not wrapped in the guard, so the guard is tested by hand before storage_ is
    // used.
    if (!alive) co_return;
    co_await alive(storage_.userWritesSettled());
    // Thrown only after the waits and printed below; the store stays as the write handler left it.
    if (!claim) throw std::runtime_error("Customer ID not found");
    Log::d(QStringLiteral("UserBloc: Setting up offline storage"));
    const std::optional<auth::User> current = getUseCase_.execute();
    Log::d(QStringLiteral("UserBloc: Current local user found: ") + boolText(bool(current)));
    if (!current) {
      Log::d(QStringLiteral("UserBloc: User: First time login - saving user to Realm"));
      co_await alive(saveUser(event.user, *claim));
      co_return;
    }
    // These two flags make sure a cleared store gets its user back. With stored customer "A",
    // claim "B" and the same user id, the first branch clears, the next two do not save, and the
    // check after them does.
    bool cleared = false;
    bool saved = false;
    const std::optional<QString> currentCustomer = current->customerId;
    // An absent or empty customer id is not a mismatch; the branch further down fills it in
    // without clearing anything.
    if (currentCustomer && !currentCustomer->isEmpty() && *currentCustomer != *claim) {
      Log::d(QStringLiteral("UserBloc: Customer ID mismatch - clearing all Realm databases  Current: ") + *currentCustomer +
             QStringLiteral(" New: ") + *claim);
      storage_.clearAllRealmDatabases();
      cleared = true;
      Log::d(QStringLiteral("UserBloc: All Realm databases cleared"));
    }
    if (current->id != event.user.id) {
      Log::d(QStringLiteral("UserBloc: User ID changed - clearing user-specific data Current: ") + current->id +
             QStringLiteral(" New: ") + event.user.id);
      storage_.clearAllRealmDatabases();
      cleared = true;
      co_await alive(saveUser(event.user, *claim));
      saved = true;
      Log::d(QStringLiteral("UserBloc: User-specific data cleared and new user saved"));
    }
    if (!currentCustomer || currentCustomer->isEmpty()) {
      Log::d(QStringLiteral("UserBloc: Empty customer ID - saving user to Realm"));
      co_await alive(saveUser(event.user, *claim));
      saved = true;
    }
    if (cleared && !saved) {
      // A customer change alone must not leave the user file empty.
      co_await alive(saveUser(event.user, *claim));
    }
    // After the saves, and only if something was cleared; otherwise the company stored by the
    // fetch is still there.
    if (cleared) restoreCompanyAfterClear();
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    loggers::printLine(errorText(e));
  }
}

// Stores the server's user with the customer id from the token and the presence in use here, then
// starts the phone number fetch. The arguments are taken by value, since they are used after
// waits.
QCoro::Task<> UserBloc::saveUser(graphql::User server, QString customerId) {
  Log::d(QStringLiteral("UserBloc: Saving user to Realm with extension: ") + server.extension);
  auth::User user = convertSchemaUserToDomain(server);
  user.customerId = customerId;
  const QString text = presenceText(presence_status_);
  user.status = text;
  user.presenceStatus = text;
  auto alive = guard();
  QCoro::Task<> storing = saveUseCase_.executeOffLoop(std::move(user));
  co_await alive(std::move(storing));
  // After the commit, so a product cached from the previous record is not served for the new one.
  cache::ProductCache::instance().clearCache();
  Log::d(QStringLiteral("UserBloc: Verifying saved credentials..."));
  const auto stored = storage_.getUser();
  // A failed check is only logged; the phone numbers below come from the server's data and do not
  // depend on it.
  if (!stored) {
    Log::d(QStringLiteral("UserBloc: ERROR - Failed to verify saved user"));
  } else {
    Log::d(QStringLiteral("UserBloc: Saved credentials count: ") + QString::number(stored->credentials().size()));
  }
  phoneNumbersBloc_->add(FetchPhoneNumbersEvent{server.defaultOutboundCallerId, server.id});
}

// Commits the fetched user, waits for the setup of the same fetch, and only then publishes the
// state, asks the server for AVAILABLE and reports the login. An error on the way leaves the state
// unchanged and sends no analytics.
QCoro::Task<> UserBloc::onWriteUserToRealm(WriteUserToRealmEvent event) {
  auto alive = guard();
  try {
    auth::User user = convertSchemaUserToDomain(event.user);
    Log::d(QStringLiteral("UserBloc: Converting user with product: ") + productJson(event.user.product));
    user.presenceStatus = QStringLiteral("Available");
    Log::d(QStringLiteral("UserBloc: Saving user with product: ") + productJson(user.product));
    // Committed on a worker: the commit waits for the disk.
    QCoro::Task<> storing = saveUseCase_.executeOffLoop(user);
    co_await alive(std::move(storing));
    cache::ProductCache::instance().clearCache();

    // The setup handler of the same fetch stores the user with its customer id first;
    // the state, presence and analytics below follow it.
    while (pendingSetups_ > 0) {
      // Waits in a loop because each finished setup sends the signal: with two pending, the first
      // signal leaves one and the wait starts again. The guard is tested before the count is read,
      // as that is a member.
      co_await qCoro(&fetchStream_, &UserFetchStatusStream::setupDone);
      if (!alive) co_return;
    }
    const std::optional<auth::Credentials> chosen = getCredentialsByPlatform(user.credentials);
    // Saved before the fetched state goes out, so listeners that act on that state find the backup
    // in place.
    if (chosen) co_await alive(saveBackup(*chosen, user.id));
    const std::optional<auth::Credentials> again = getCredentialsByPlatform(user.credentials);
    emit(UserState::fetched(user, UserPresenceStatusEnum::AVAILABLE, again));
    add(UpdatePresenceStatusEvent{UserPresenceStatusEnum::AVAILABLE});
    // Set up with the user first; the identify and track calls follow in that order.
    if (ports_.analyticsInitialize) ports_.analyticsInitialize(user);
    if (ports_.analyticsIdentify) ports_.analyticsIdentify();
    if (ports_.analyticsTrack) ports_.analyticsTrack(QStringLiteral("login"));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("UserBloc: Error writing to Realm: ") + errorText(e));
    Log::d(QStringLiteral("UserBloc: Stack trace: ") + QStringLiteral("(not available)"));
  }
}

// The server decides: presence_status_, the store and the state change only after it accepts, in
// that order. A missing user, a refusal or an error sends refused() with the requested value, so a
// view that already shows it can go back.
QCoro::Task<> UserBloc::onUpdatePresenceStatus(UpdatePresenceStatusEvent event) {
  auto alive = guard();
  try {
    const auto stored = storage_.getUser();
    if (!stored || stored->id().isEmpty()) {
      Log::d(QStringLiteral("UserBloc: Cannot update presence status - user ID is null"));
      Q_EMIT presenceUpdates_.refused(event.presenceStatus);
      co_return;
    }
    const graphql::UserPresenceStatusEnum mapped = toServerPresence(event.presenceStatus);
    const graphql::InputUpdateUserPresenceStatusInput input({stored->id(), mapped});
    const bool accepted = co_await alive(presence_.updateUserPresenceStatus(input));
    if (!accepted) {
      Log::d(QStringLiteral("UserBloc: Presence status update refused"));
      Q_EMIT presenceUpdates_.refused(event.presenceStatus);
      co_return;
    }
    presence_status_ = mapped;
    QCoro::Task<> storing = storage_.saveUserPresenceOffLoop(presenceText(mapped));
    co_await alive(std::move(storing));
    // Before a user is fetched the new presence is only remembered and stored; the next fetched
    // state read from the store carries it.
    if (state().isFetched()) emit(state().copyWith(std::nullopt, presenceStatus()));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("UserBloc: Error updating presence status: ") + errorText(e));
    Q_EMIT presenceUpdates_.refused(event.presenceStatus);
  }
}

// Stores the given user on the spot, without a server call or a wait. A fetched state keeps its
// kind and presence and takes the new user; another state becomes an update state with the
// presence in use.
void UserBloc::onUpdateUser(const OnUpdateUserEvent& event) {
  const auth::User user = convertSchemaUserToDomain(event.user);
  storage_.saveUser(app_storage::RUser::fromEntity(user));
  cache::ProductCache::instance().clearCache();
  if (state().isFetched()) {
    emit(state().copyWith(user, std::nullopt));
  } else {
    emit(UserState::update(user, presenceStatus()));
  }
}

}  // namespace bloc
