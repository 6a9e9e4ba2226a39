/*
 * Owns the SIP user agent and the records of its calls, and turns agent and session events into
 * listener reports and a published event stream. start builds settings, socket and agent, then
 * waits for the registration. Each new session becomes a record in calls_, looked up by session
 * id, and in callList, whose front is the active call; a call made active moves to that front.
 * Adding, swapping, merging and transferring work on this list and send REFERs. Steps that run
 * later go through later() or check alive_, because the manager or a record may be gone by then.
 */
#include "sip/call_manager.h"

#include "core/coro/lifetime.h"
#include "core/time/date_time.h"
#include "sip/connectivity_source.h"
#include "sip/dialog.h"
#include "sip/endpoint_setting.h"
#include "sip/exceptions.h"
#include "sip/logger.h"
#include "sip/message.h"
#include "sip/outgoing_request.h"
#include "sip/rtc_session.h"
#include "sip/rtc_session_refer.h"
#include "sip/sip_message.h"
#include "sip/socket_transport.h"
#include "sip/transports/sip_ua_tcp_socket.h"
#include "sip/transports/sip_ua_web_socket.h"
#include "sip/ua.h"
#include "platform/webrtc/media_devices.h"
#include "platform/webrtc/peer_connection.h"
#include "platform/webrtc/webrtc_engine.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <coroutine>

namespace sip {

namespace {

using namespace std::chrono_literals;

CallManager* g_override = nullptr;

void info(const QString& text) { logger().i(text); }

QString boolText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

// Passes every registration state to one callback; the rest is ignored.
class RegistrationRetryListener final : public CallManagerListener {
 public:
  explicit RegistrationRetryListener(std::function<void(const RegistrationState&)> fn) : fn_(std::move(fn)) {}
  void callStateChanged(Call&, const CallManagerState&) override {}
  void transportStateChanged(const TransportState&) override {}
  void registrationStateChanged(const RegistrationState& state) override { fn_(state); }

 private:
  std::function<void(const RegistrationState&)> fn_;
};

// A result that a callback completes once, or a time limit does.
struct PendingResult {
  // Empty until the wait is decided. Once set it does not change, so an answer and the time limit
  // cannot both win.
  std::optional<bool> result;
  bool timedOut = false;
  std::coroutine_handle<> waiting;
  core::time::Timer limit;
  void complete(bool value) {
    if (result) return;
    // The result is stored and the timer cancelled before the resume, because resuming runs the
    // waiting coroutine at once, possibly to its end. The handle is taken out first so that it is
    // resumed once.
    result = value;
    limit.cancel();
    if (auto h = std::exchange(waiting, {})) h.resume();
  }
};

// Suspends one coroutine until the shared state is completed. If the answer came before the wait
// began, await_ready is true and neither a suspension nor a timer takes place.
struct PendingAwaiter {
  std::shared_ptr<PendingResult> state;
  core::time::Millis limit;
  bool await_ready() const noexcept { return state->result.has_value(); }
  void await_suspend(std::coroutine_handle<> h) {
    state->waiting = h;
    state->limit = core::time::singleShot(limit, nullptr, [s = state] {
      if (s->result) return;
      // Set before complete, which resumes the waiter directly: the waiter reads timedOut as soon
      // as it runs.
      s->timedOut = true;
      s->complete(false);
    });
  }
  bool await_resume() const noexcept { return *state->result; }
};

// Waits for REGISTERED (true) or REGISTRATION_FAILED (false), whichever comes
// first, at most the limit (false).
QCoro::Task<bool> awaitRegistration(CallManager& manager, std::function<void()> ask, QString timeoutLog) {
  // Shared by the listener, the timer and this coroutine, so it lives as long as the last of them
  // needs it.
  auto state = std::make_shared<PendingResult>();
  auto listener = std::make_shared<RegistrationRetryListener>([state](const RegistrationState& s) {
    // Other states, UNREGISTERED among them, do not end the wait.
    if (s.state == RegistrationStateEnum::REGISTERED) state->complete(true);
    if (s.state == RegistrationStateEnum::REGISTRATION_FAILED) state->complete(false);
  });
  // Added before ask runs, so an answer that arrives while ask is still executing is not missed;
  // the awaiter then finds the result ready.
  manager.addListener(listener.get());
  bool result = false;
  try {
    // Empty when the caller has already started the registration and just wants its outcome.
    if (ask) ask();
    PendingAwaiter awaiter{state, CallManager::kRegistrationWait};
    result = co_await awaiter;
    if (state->timedOut) info(timeoutLog);
  } catch (const std::exception& e) {
    // A throwing ask counts as a failed registration. The code goes on below the catch, so the
    // listener is removed on this path too.
    info(QStringLiteral("CallManager: Error during registration retry: ") + QString::fromUtf8(e.what()));
    result = false;
  }
  manager.removeListener(listener.get());
  // The report that ended the wait is still going through its copy of the
  // listeners, this one included (its callback may be what resumed us): the
  // listener goes one loop step later, not under the report's feet.
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [keep = std::move(listener)] {}, Qt::QueuedConnection);
  co_return result;
}

const char* const kStunHosts[] = {"stun.l.google.com", "stun1.l.google.com", "stun2.l.google.com"};

}  // namespace

// ---- configuration -------------------------------------------------------------------

CallManagerConfig CallManagerConfig::fromMap(const Json& map) {
  // Reads a text field: an absent or null key, or a map that is no object, gives an empty text,
  // while a value of another type raises ConfigurationError with the key's name.
  const auto text = [&](const char* key) -> QString {
    if (!map.is_object() || !map.contains(key) || map[key].is_null()) return {};
    if (!map[key].is_string()) throw ConfigurationError(QString::fromLatin1(key), map[key]);
    return QString::fromStdString(map[key].get<std::string>());
  };
  // Keeps absent apart from empty. An absent host gives no value, so start can put in its default,
  // whereas an empty text counts as given and is used as it stands.
  const auto optionalText = [&](const char* key) -> std::optional<QString> {
    if (!map.is_object() || !map.contains(key) || map[key].is_null()) return std::nullopt;
    return text(key);
  };
  CallManagerConfig c;
  c.endpoint = text("endpoint");
  c.authUser = text("authUser");
  c.password = text("password");
  c.transportSchema = text("transportSchema");
  // The two spellings below are matched exactly. An absent transportType arrives here as an empty
  // text and is therefore refused as well.
  const QString type = text("transportType");
  if (type == QLatin1String("TransportType.WS")) {
    c.transportType = TransportType::WS;
  } else if (type == QLatin1String("TransportType.TCP")) {
    c.transportType = TransportType::TCP;
  } else {
    throw ConfigurationError(QStringLiteral("transportType"), Json(type.toStdString()));
  }
  c.host = optionalText("host");
  c.port = optionalText("port");
  c.version = text("version");
  return c;
}

// The password is left out of this text; keep it so when fields are added.
QString CallManagerConfig::toString() const {
  const auto opt = [](const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); };
  return QStringLiteral("CallManagerConfig(endpoint: ") + endpoint + QStringLiteral(", authUser: ") + authUser +
         QStringLiteral(", transportSchema: ") + transportSchema + QStringLiteral(", transportType: ") +
         sip::toString(transportType) + QStringLiteral(", host: ") + opt(host) + QStringLiteral(", port: ") +
         opt(port) + QStringLiteral(", version: ") + version + QStringLiteral(")");
}

// ---- the instance --------------------------------------------------------------------

CallManager& CallManager::instance() {
  // A replacement set for tests wins for as long as it is set; passing null to setInstanceForTests
  // brings the process-wide manager back.
  if (g_override) return *g_override;
  // Created at first use and not deleted, so it is not torn down among the other statics at exit
  // while something may still refer to it.
  static CallManager* const one = new CallManager();
  return *one;
}

void CallManager::setInstanceForTests(CallManager* replacement) { g_override = replacement; }

// The creation time recorded here starts the 20 s window that isFromTerminatedState measures.
CallManager::CallManager()
    : createdAtMonotonic(core::time::monotonicMillis()),
      callEvents_(std::make_unique<CallEventStream>()),
      context_(std::make_unique<QObject>()) {
  info(QStringLiteral("CallManager instance created"));
  for (const char* host : kStunHosts)
    iceServers.push_back(Json{{"url", std::string("stun:") + host + ":19302"}});
  // push_back turns a null JSON value into an array; this line gives the same result for an empty
  // host list, so that _options passes on an array either way.
  if (iceServers.is_null()) iceServers = Json::array();
  const std::weak_ptr<bool> alive = alive_;
  Call::Hooks hooks;
  // The hooks are static in Call and can outlive this manager, hence the weak alive in each of
  // them.
  hooks.ensureMediaStream = [this, alive]() -> QCoro::Task<std::optional<webrtc::MediaStream>> {
    // The inner lambda captures nothing, so its coroutine depends on no object that ends with this
    // statement.
    if (!alive.lock()) return []() -> QCoro::Task<std::optional<webrtc::MediaStream>> { co_return std::nullopt; }();
    return _ensureMediaStream();
  };
  hooks.firstCallSpeaker = [this, alive]() -> std::optional<bool> {
    if (!alive.lock() || callList.empty()) return std::nullopt;
    return callList.front()->isSpeakerEnabled;
  };
  // The hooks are one set for all calls, so the manager built last is the one that serves them.
  Call::setHooks(std::move(hooks));
  QObject::connect(callEvents_.get(), &CallEventStream::published, context_.get(), [](const bloc::CallEventPtr& e) {
    logger().d(QStringLiteral("Received: ") + QString::fromLatin1(e ? typeid(*e).name() : "null"));
  });
}

// Code that only locks the weak pointer sees the end once alive_ itself is destroyed, after this
// body.
CallManager::~CallManager() {
  *alive_ = false;
  timers_.clear();
}

void CallManager::setConnectivity(ConnectivitySource* source) {
  connectivity_ = source;
  watchConnectivityForReconnect();
}

// Without an agent the reference is to static defaults. With one it belongs to that agent, which
// start() replaces, so do not keep it across a start.
const Settings& CallManager::settings() const {
  static const Settings defaults;
  return ua_ ? ua_->configuration() : defaults;
}

void CallManager::later(core::time::Millis delay, std::function<void()> fn) {
  // Finished timers are swept out at each new one, which keeps the list from growing over a long
  // run. The new handle is then stored, as the list is what keeps pending steps together.
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const auto& t) { return !t.isActive(); }),
                timers_.end());
  timers_.push_back(core::time::singleShot(delay, context_.get(), std::move(fn)));
}

// ---- start ---------------------------------------------------------------------------

QCoro::Task<bool> CallManager::startWithConfig(CallManagerConfig c) {
  // Stored before the start is tried, so restartWithStoredConfig can use it even when this start
  // fails.
  config = c;
  info(QStringLiteral("CallManager: startWithConfig ") + c.endpoint);
  co_return co_await start(c.authUser, c.endpoint, c.host, c.password, c.port, c.transportSchema, c.transportType);
}

bool CallManager::isRedundantRegistration(qint64 nowMs) {
  // The window counts from the last accepted start. A blocked attempt leaves the stamp alone, so a
  // stream of attempts cannot push the window on; one exactly kRedundantStartMs later is accepted.
  if (lastAcceptedStartMs_ && nowMs - *lastAcceptedStartMs_ < kRedundantStartMs) {
    info(QStringLiteral("CallManager: isRedundantRegistration - blocking duplicate attempt (") +
         QString::number(nowMs - *lastAcceptedStartMs_) + QStringLiteral("ms since last)"));
    return true;
  }
  lastAcceptedStartMs_ = nowMs;
  return false;
}

QCoro::Task<bool> CallManager::start(QString authUser, QString endpoint_, std::optional<QString> host,
                                     QString password, std::optional<QString> port, QString transportSchema,
                                     TransportType transportType) {
  // The configured SIP server wins over the endpoint a caller passes.
  QString endpointProblem;
  endpoint_ = effectiveSipWebSocketEndpoint(endpoint_, &endpointProblem);
  if (!endpointProblem.isEmpty()) info(QStringLiteral("CallManager: ") + endpointProblem);

  // 1. With calls in progress the user agent stays: reconnect and register only.
  if (hasActiveCalls()) {
    info(QStringLiteral("CallManager.start() called with active calls - using reconnection instead of full restart"));
    if (!ua_ || !ua_->transport()) co_return false;
    if (!ua_->isConnected()) {
      info(QStringLiteral("Transport disconnected with active calls, triggering reconnection"));
      ua_->transport()->connect();
    } else {
      info(QStringLiteral("Transport already connected with active calls"));
    }
    // Read before the new registration is asked for. This path does not wait: an unregistered
    // agent gives false here although its registration has just been started.
    const bool registered = ua_->isRegistered();
    if (!registered) {
      info(QStringLiteral("CallManager: Transport connected but unregistered - triggering registration for new call"));
      ua_->register_();
    }
    co_return registered;
  }

  // 2. Starts in quick succession are one start.
  const bool redundant = isRedundantRegistration(core::time::monotonicMillis());
  info(QStringLiteral("CallManager Is Initial Registration: isRedundant ") + boolText(redundant) + QLatin1Char(' ') +
       boolText(isInitialRegistration) + QStringLiteral(" - Has Initital Registration Completed: ") +
       boolText(hasInitialRegistrationCompleted));
  // Kept even when the start is redundant, so startNewRegistration uses the endpoint asked for
  // last.
  endpoint = endpoint_;
  // A blocked start reports how things stand now instead of waiting for the start already under
  // way.
  if (redundant) co_return ua_ && ua_->isRegistered();

  // 3. Offline, not connected and not registered: nothing to start.
  if (connectivity_ && !connectivity_->isConnected() && !(ua_ && ua_->isConnected()) &&
      registrationState.state != RegistrationStateEnum::REGISTERED) {
    // Reached when the link is down, no agent has a connection and the last state is not
    // REGISTERED. Without a connectivity source the link is taken to be up.
    info(QStringLiteral("CallManager: No internet connection detected, skipping calling"));
    co_return false;
  }

  // 4. The previous user agent goes.
  if (ua_) {
    info(QStringLiteral("CallManager: UA instance exists, cleaning up before creating new one..."));
    try {
      // Its deliberate close is no transport loss: nobody hears of it.
      retiringUa_ = ua_.get();
      // Unregistering comes before the disconnect because the request needs the connection.
      if (ua_->isRegistered()) ua_->unregister();
      if (ua_->transport() && ua_->transport()->isConnected()) ua_->transport()->disconnect();
      retiringUa_ = nullptr;
      // Destroyed a step later: this may run inside one of its own callbacks.
      retired_.push_back(std::move(ua_));
      later(0ms, [this] { retired_.clear(); });
    } catch (const std::exception& e) {
      // Reset on the failure path too, or the agent would still be taken for one being closed.
      retiringUa_ = nullptr;
      info(QStringLiteral("Error cleaning up existing UA: ") + QString::fromUtf8(e.what()));
    }
  }

  try {
    // 5. Settings.
    CallManagerConfig forSocket{endpoint_, authUser, {}, transportSchema, transportType, host, port, {}};
    config::Given g;
    // An endpoint written as a bare host name parses without a URL host; the address of record
    // then takes the whole endpoint text instead.
    const QUrl url(endpoint_);
    // The address of record is the user at the endpoint's host: no port, no path.
    g.uri = QStringLiteral("sip:") + authUser + QLatin1Char('@') + (url.host().isEmpty() ? endpoint_ : url.host());
    g.authorization_user = authUser;
    g.display_name = authUser;
    g.password = password;
    g.user_agent = QStringLiteral("Kestrelio ") + package_.version + QLatin1Char('(') + package_.buildNumber +
                   QStringLiteral(") OrvixWebRTC");
    g.register_expires = 300;
    g.register_extra_contact_uri_params = ParamMap{};
    g.register_extra_headers = QStringList{};
    g.dtmf_mode = DtmfMode::INFO;
    g.session_timers = false;
    g.session_timers_refresh_method = SipMethod::UPDATE;
    g.ice_gathering_timeout = 2000;
    g.connection_recovery_min_interval = 2;
    g.connection_recovery_max_interval = 30;
    g.transport_type = TransportType::WS;

    // 6. Transport.
    std::shared_ptr<SIPUASocketInterface> socket;
    // A factory, when set, replaces both built-in socket kinds. The configuration it receives has
    // its password and version left empty.
    if (socketFactory) {
      socket = socketFactory(forSocket);
    } else if (transportType == TransportType::TCP) {
      // The defaults stand in for a host or port that was not given at all; an empty text that was
      // given is passed on.
      socket = std::make_shared<SIPUATcpSocket>(host.value_or(QStringLiteral("0.0.0.0")),
                                                port.value_or(QStringLiteral("5060")),
                                                webSocketDefaults.allowInsecureTransports);
    } else {
      // A copy, so the scheme and ping interval of this start do not stay behind in the shared
      // defaults. An empty scheme is passed as not set.
      WebSocketSettings ws = webSocketDefaults;
      ws.transportSchema = transportSchema.isEmpty() ? std::nullopt : std::optional<QString>(transportSchema);
      ws.pingInterval = 20000;
      socket = std::make_shared<SIPUAWebSocket>(endpoint_, ws);
    }
    g.sockets = SocketList{socket};

    // 7. The user agent.
    auto ua = std::make_unique<UA>(g, this, connectivity_.data());
    if (engine_) ua->setWebRtcEngine(engine_);
    // A reconnection to the preferred endpoint trusts what the configured socket trusts.
    if (ua->transport()) {
      WebSocketSettings preferred = webSocketDefaults;
      preferred.transportSchema = transportSchema.isEmpty() ? std::nullopt : std::optional<QString>(transportSchema);
      preferred.pingInterval = 20000;
      ua->transport()->setPreferredEndpointSettings(preferred);
      // 19306 is the fallback that port() returns when the endpoint names no port of its own; a
      // port written in the endpoint wins.
      ua->transport()->setPreferredEndpointPort(QUrl(endpoint_).port(19306));
    }
    const std::weak_ptr<bool> alive = alive_;
    ua->isFromTerminatedState = [this, alive] { return alive.lock() && isFromTerminatedState(); };
    // Stored before start() is called: the transport handlers compare their agent with ua_ and
    // would drop the first events of one not yet stored.
    ua_ = std::move(ua);
    // The listeners of the previous start are taken off before the hook makes new ones, otherwise
    // both sets would hear each report. The manager holds plain pointers, so whoever supplies them
    // must keep them alive.
    for (auto* l : std::exchange(startListeners_, {})) removeListener(l);
    if (startHook_.listenersForStart) {
      startListeners_ = startHook_.listenersForStart();
      for (auto* l : startListeners_) addListener(l);
    }
    // Installed before start() so that the first connecting event already finds its handler.
    installUaHandlers(*ua_);
    ua_->start();
    if (startHook_.initFailOverTimer) startHook_.initFailOverTimer();
    isRegistering_ = true;
    // Runs one loop step later, when waitForRegistrationResult below has already added its
    // listener and can catch the outcome.
    later(0ms, [this] {
      if (startHook_.startRegistrationManager) startHook_.startRegistrationManager();
    });
  } catch (const std::exception& e) {
    // 8.
    info(QStringLiteral("CallManager: start failed: ") + QString::fromUtf8(e.what()));
    // An error while building the settings, the socket or the agent ends as a plain false; callers
    // of start need no catch for it.
    co_return false;
  }
  // False covers both a refused registration and the time limit. The agent is left in place, so it
  // may still register afterwards.
  co_return co_await waitForRegistrationResult();
}

QCoro::Task<bool> CallManager::restartWithStoredConfig(QString endpoint_) {
  if (!config) {
    info(QStringLiteral("CallManager: No stored config available for restart"));
    co_return false;
  }
  // Copied because the start below suspends, and config may be replaced in the meantime.
  const CallManagerConfig c = *config;
  // Both user and password must be there. If either is empty, both come from the backup, while
  // host, port and transport are still those of the stored configuration.
  if (!c.authUser.isEmpty() && !c.password.isEmpty())
    co_return co_await start(c.authUser, endpoint_, c.host, c.password, c.port, c.transportSchema, c.transportType);
  info(QStringLiteral("CallManager: Stored config missing credentials, attempting to use backup credentials"));
  const auto backup = backup_ ? backup_->getCredentials() : std::nullopt;
  if (backup) {
    info(QStringLiteral("CallManager: Using backup credentials for restart: ") + backup->username);
    co_return co_await start(backup->username, endpoint_, c.host, backup->password, c.port, c.transportSchema,
                             c.transportType);
  }
  info(QStringLiteral("CallManager: No backup credentials available for restart"));
  info(QStringLiteral("CallManager: Backup credential info: ") + (backup_ ? backup_->getCredentialInfo() : QString()));
  co_return false;
}

// endpoint is the address of the latest start that got past its active-call check.
QCoro::Task<bool> CallManager::startNewRegistration() { co_return co_await restartWithStoredConfig(endpoint); }

QCoro::Task<bool> CallManager::waitForRegistrationResult() {
  co_return co_await awaitRegistration(*this, {}, QStringLiteral("Registration wait timed out after 30 seconds"));
}

void CallManager::register_() {
  if (!ua_) {
    info(QStringLiteral("ERROR: register called but UA not initialized, you must call start first."));
    return;
  }
  ua_->register_();
}

QCoro::Task<bool> CallManager::unregisterAll() {
  if (!ua_) {
    info(QStringLiteral("ERROR: unregister called, you must call start first."));
    co_return false;
  }
  try {
    // Awaited inside the try block, so an error raised during the wait is caught here too and
    // becomes false.
    co_return co_await ua_->unregisterAll();
  } catch (...) {
    info(QStringLiteral("ERROR: unregisterAll failed"));
  }
  co_return false;
}

void CallManager::stop() {
  if (!ua_) {
    info(QStringLiteral("ERROR: stop called but not started, call start first."));
    return;
  }
  // The agent is stopped but stays in ua_; the next full start replaces it.
  ua_->stop();
  isRegistering_ = false;
}

void CallManager::stopAndLogout() {
  try {
    // With a registration manager installed the stop is left to its hook; without one the agent is
    // stopped directly, and without an agent only the flags are reset.
    if (startHook_.stopRegistrationManager)
      startHook_.stopRegistrationManager();
    else if (ua_)
      stop();
    hasInitialRegistrationCompleted = false;
    isRegistering_ = false;
  } catch (const std::exception& e) {
    info(QStringLiteral("CallManager: Error stopAndLogout ") + QString::fromUtf8(e.what()));
  }
}

// ---- listeners and records -----------------------------------------------------------

void CallManager::addListener(CallManagerListener* listener) {
  // Null and already listed listeners are ignored, so adding twice does not make a listener hear
  // each report twice. The pointer is not owned: remove it before its object is destroyed.
  if (!listener || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
  listeners_.push_back(listener);
}

void CallManager::removeListener(CallManagerListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

bool CallManager::connected() const { return ua_ && ua_->isConnected(); }

bool CallManager::hasActiveCalls() const {
  QStringList ids, active;
  for (const auto& [id, call] : calls_) {
    ids << id;
    // Counts each record not marked ended, which includes calls that are still ringing and calls
    // on hold. An ended record may linger in calls_ for a loop step without counting.
    if (!call->isEnded) active << id;
  }
  logger().d(QStringLiteral("CallManager hasActiveCalls: calls ") + QString::number(calls_.size()) +
             QStringLiteral(", active ") + QString::number(active.size()) + QStringLiteral(", ids ") +
             ids.join(QLatin1Char(',')) + QStringLiteral(", active ids ") + active.join(QLatin1Char(',')));
  return !active.isEmpty();
}

std::shared_ptr<Call> CallManager::findCall(const QString& id) const {
  // The key is the session's id. The shared pointer returned keeps the record usable even if it
  // leaves the list meanwhile.
  for (const auto& [key, call] : calls_)
    if (key == id) return call;
  return nullptr;
}

QString CallManager::queueNameByCallId(const QString& id) const {
  const auto call = findCall(id);
  return call ? call->queueName() : QString();
}

std::shared_ptr<Call> CallManager::removeCallById(const QString& id) {
  // The id also leaves the transfer set, so after this no trace of the call is left in the three
  // collections. An unknown id gives null.
  transferring_.erase(id);
  callList.erase(std::remove_if(callList.begin(), callList.end(), [&](const auto& c) { return c->id == id; }),
                 callList.end());
  for (auto it = calls_.begin(); it != calls_.end(); ++it) {
    if (it->first == id) {
      auto call = it->second;
      calls_.erase(it);
      return call;
    }
  }
  return nullptr;
}

bool CallManager::isFromTerminatedState() const {
  // Example: a manager created at 5000 ms gives true up to 24999 ms and false from 25000 ms on.
  return core::time::monotonicMillis() - createdAtMonotonic < 20000;
}

void CallManager::stopAllRinging() {
  if (startHook_.stopAllRinging) startHook_.stopAllRinging();
}

bool CallManager::isAcceptableReferTarget(const QString& aor) const {
  const auto uri = URI::parse(aor);
  // Without an own address there is no domain to compare with, so the target is refused.
  if (!uri || !ua_ || !ua_->configuration().uri) return false;
  if (uri->host().compare(ua_->configuration().uri->host(), Qt::CaseInsensitive) != 0) return false;
  static const QRegularExpression extension(QStringLiteral("^\\d{1,6}$"));
  const QString user = uri->user.value_or(QString());
  // Accepts one to six digits, or twc followed by at least one character: 204 and twc42 pass,
  // while 1234567 and a bare twc do not.
  return extension.match(user).hasMatch() || (user.startsWith(QLatin1String("twc")) && user.size() > 3);
}

// Judged by the peer connection, that is by the media path and not by the SIP state. A call
// without a peer connection is not connected.
bool CallManager::isConnected(const Call& call) {
  const auto* pc = call.peerConnection();
  return pc && pc->connectionState() == webrtc::PeerConnectionState::Connected;
}

std::shared_ptr<Call> CallManager::callOf(const CallManagerEvent& event) const {
  return event.session ? findCall(event.session->id) : nullptr;
}

// ---- fan-out -------------------------------------------------------------------------

template <typename E>
void CallManager::notifyCallState(const E& event, CallManagerState state) {
  // The shared pointer keeps the record alive through the report, even if a listener removes it
  // from the lists. An event whose session has no record reaches neither the listeners nor the
  // stream.
  const auto call = callOf(event);
  if (!call) {
    info(QStringLiteral("CallManager:  ") + (event.session ? event.session->id : QString()) +
         QStringLiteral(" not found!"));
    return;
  }
  // Set before anyone is told, so a listener that reads the record sees the new state.
  call->state = state.state;
  const auto snapshot = listeners_;
  for (auto* l : snapshot) {
    // A listener removed by an earlier one during this report still hears it:
    // the copy is what this report goes to.
    l->callStateChanged(*call, state);
  }
  // The stream comes after the listeners, so its readers find whatever the listeners have changed.
  // The event is copied as its own type E, which lets readers recognise it by a dynamic cast.
  logger().d(QStringLiteral("Event name ") + QString::fromLatin1(typeid(E).name()));
  callEvents_->publish(std::make_shared<E>(event));
}

// A registration wait that ends during a report removes and destroys its listener:
// listeners removed by an earlier one during these reports are skipped.
void CallManager::notifyTransport(const TransportState& state) {
  // A listener added during the report is not in the copy and hears the next one.
  const auto snapshot = listeners_;
  for (auto* l : snapshot)
    if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) l->transportStateChanged(state);
}

void CallManager::notifyRegistration(const RegistrationState& state) {
  const auto snapshot = listeners_;
  for (auto* l : snapshot)
    if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) l->registrationStateChanged(state);
}

void CallManager::setWebSocketPingInterval() {
  info(QStringLiteral("CallManager: Setting WebSocket ping interval to 20000ms"));
  if (!ua_ || !ua_->transport()) return;
  // The interval exists for WebSockets alone; for a TCP socket the cast gives null and nothing is
  // done.
  if (auto* ws = dynamic_cast<SIPUAWebSocket*>(ua_->transport()->socket.get())) ws->setPingInterval();
}

// Connects one agent's events to this manager. Each transport handler remembers its agent and
// drops the event if that agent is being closed or is no longer the current one.
void CallManager::installUaHandlers(UA& ua) {
  ua.on<EventSocketConnecting>([this, self = &ua](const EventSocketConnecting&) {
    // Two tests for two moments: while start() closes the old agent it is still in ua_, so
    // retiringUa_ silences it; once moved to retired_ it no longer equals ua_.
    if (self == retiringUa_ || self != ua_.get()) return;
    info(QStringLiteral("CallManager EventSocketConnecting"));
    notifyTransport({TransportStateEnum::CONNECTING, std::nullopt});
  });
  ua.on<EventSocketConnected>([this, self = &ua](const EventSocketConnected&) {
    if (self == retiringUa_ || self != ua_.get()) return;
    info(QStringLiteral("CallManager EventSocketConnected"));
    notifyTransport({TransportStateEnum::CONNECTED, std::nullopt});
    // Asked for again at each connection, once the listeners know of it.
    setWebSocketPingInterval();
  });
  ua.on<EventSocketDisconnected>([this, self = &ua](const EventSocketDisconnected& e) {
    if (self == retiringUa_ || self != ua_.get()) return;
    info(QStringLiteral("CallManager EventSocketDisconnected"));
    notifyTransport({TransportStateEnum::DISCONNECTED, e.cause});
  });
  ua.on<EventReconnectToCall>([this](const EventReconnectToCall&) {
    info(QStringLiteral("CallManager EventReconnectToCall received"));
    // A hook, when installed, takes the place of the built-in handling; the two do not both run.
    if (startHook_.handleReconnectToCall)
      startHook_.handleReconnectToCall();
    else
      handleReconnectToCall();
  });
  ua.on<EventRegistered>([this](const EventRegistered& e) {
    info(QStringLiteral("CallManager EventRegistered"));
    // The flags and the state are set before the report, because the report can resume a waiting
    // start and run its caller at once, and that code reads them.
    hasInitialRegistrationCompleted = true;
    isInitialRegistration = false;
    registrationState = {RegistrationStateEnum::REGISTERED, e.cause};
    isRegistering_ = false;
    notifyRegistration(registrationState);
  });
  ua.on<EventUnregister>([this, self = &ua](const EventUnregister& e) {
    if (self == retiringUa_ || self != ua_.get()) return;
    info(QStringLiteral("CallManager EventUnregister, calls: ") + QString::number(calls_.size()));
    // Reported to the listeners, but a pending awaitRegistration waits on, as it listens for
    // REGISTERED and REGISTRATION_FAILED.
    registrationState = {RegistrationStateEnum::UNREGISTERED, e.cause};
    isRegistering_ = false;
    notifyRegistration(registrationState);
  });
  ua.on<EventRegistrationFailed>([this](const EventRegistrationFailed& e) {
    info(QStringLiteral("CallManager EventRegistrationFailed ") + e.cause.toString() +
         QStringLiteral(" /  Active calls at unregister: ") + QString::number(calls_.size()));
    // A failure completes the initial registration as well: the flag means that an outcome is
    // known, not that it was a good one.
    hasInitialRegistrationCompleted = true;
    isInitialRegistration = false;
    registrationState = {RegistrationStateEnum::REGISTRATION_FAILED, e.cause};
    isRegistering_ = false;
    notifyRegistration(registrationState);
  });
  ua.on<EventNewRTCSession>([this](const EventNewRTCSession& e) {
    info(QStringLiteral("CallManager EventNewRTCSession"));
    onNewSession(e);
  });
  ua.on<EventNewMessage>([this](const EventNewMessage& e) {
    info(QStringLiteral("CallManager EventNewMessage"));
    // Messages we send raise this event too; they are not reported as received.
    if (e.message && e.message->direction() == QLatin1String("incoming")) {
      const auto snapshot = listeners_;
      for (auto* l : snapshot) l->messageReceived();
    }
  });
}

void CallManager::onNewSession(const EventNewRTCSession& event) {
  const auto& session = event.session;
  if (!session) return;
  const bool incoming = session->direction == QLatin1String("incoming");
  // An outgoing session gets these handlers through the options given by call(). Adding them here
  // for it as well would report each of its events twice.
  if (incoming) session->addAllEventHandlers(*_options().eventHandlers);
  const bool video = session->data.is_object() && session->data.value("video", false);
  // The record is marked voice only unless the session's data carries a true video entry.
  auto call = std::make_shared<Call>(session->id, session, !video);
  bool replaced = false;
  for (auto& [id, existing] : calls_) {
    if (id == session->id) {
      // A second session with a known id takes over the slot in calls_. The old record must leave
      // callList, since the new one is put at its front further down.
      callList.erase(std::remove(callList.begin(), callList.end(), existing), callList.end());
      existing = call;
      replaced = true;
    }
  }
  if (!replaced) calls_.emplace_back(session->id, call);
  if (incoming) {
    const QString header = event.request ? event.request->getHeader(QStringLiteral("X-Orvix-Call-Id")).value_or(QString())
                                         : QString();
    // Without the platform's id, the SIP Call-ID keeps two calls from sharing a UUID.
    const QString callId = event.request && event.request->call_id ? *event.request->call_id : session->id;
    // Order of choice: the header's id, then the SIP Call-ID, then the session id. The same header
    // text therefore gives the same UUID wherever it is computed.
    call->uuid = Call::uuidFor(header.isEmpty() ? callId : header);
    call->setInboundParticipant();
  } else {
    const QString callId = event.outgoing ? event.outgoing->call_id
                           : session->outgoingInvite() ? session->outgoingInvite()->call_id
                                                       : session->id;
    // An outgoing call takes its Call-ID from the event or, failing that, from the INVITE the
    // session sent.
    call->uuid = Call::uuidFor(callId);
  }
  // call() puts these flags into its options; the record takes them over from the session, as it
  // is made here and not in call().
  call->isAttemptingTransfer = session->isAttemptingTransfer;
  call->isAttemptingBlindTransfer = session->isAttemptingBlindTransfer;
  call->isAdd2Call = session->add2Call;
  // Read before the insertion below: the front is still the previous active call, whose speaker
  // setting the new call inherits.
  if (!callList.empty()) call->isSpeakerEnabled = callList.front()->isSpeakerEnabled;
  callList.insert(callList.begin(), call);
  // Comes last, because notifyCallState finds the record through calls_ and its listeners may read
  // anything set above.
  notifyCallState(event, {CallStateEnum::CALL_INITIATION, std::nullopt});
}

template <typename E>
void CallManager::onFailedOrEnded(const E& event) {
  const auto call = callOf(event);
  // Marked first, so that hasActiveCalls and the search below no longer count this call.
  if (call) call->isEnded = true;
  // Only the end of the active call makes the oldest remaining call active; a
  // held call that ends leaves the active one as it is.
  // The end of a leg of a transfer under way changes nothing: the transfer decides.
  if (call && callList.size() > 1 && callList.front() == call && !transferring_.count(call->id)) {
    std::shared_ptr<Call> oldest;
    // Searched from the back. Example: with the list C, B, A and C ending, A is chosen and not B,
    // and the list becomes A, C, B until C is removed.
    for (auto it = callList.rbegin(); it != callList.rend(); ++it)
      if (*it != call && !(*it)->isEnded) {
        oldest = *it;
        break;
      }
    // swapCall sends its own report, so listeners hear CALL_SWAP for the remaining call before the
    // end of this one.
    if (oldest) swapCall(oldest);
  }
  // The ended record is still in calls_ here, hence the one taken off: two records with one ending
  // are logged as one left.
  const int left = static_cast<int>(calls_.size()) - (call ? 1 : 0);
  info(QStringLiteral("CallManager: Call ended => ") + event.cause.toString() + QStringLiteral(", calls left: ") +
       QString::number(left) + QStringLiteral(", registration: ") + sip::toString(registrationState.state) +
       QStringLiteral(", transport connected: ") + boolText(connected()));
  constexpr bool failed = std::is_same_v<E, EventCallFailed>;
  // One template serves both events; the event type decides at compile time between FAILED and
  // ENDED.
  notifyCallState(event, {failed ? CallStateEnum::FAILED : CallStateEnum::ENDED, event.cause});
  if (event.session) {
    const QString id = event.session->id;
    // Removed a loop step later, so that the record can still be found while this event is being
    // handled. The id is captured by value because the event does not last that long.
    later(0ms, [this, id] { removeCallById(id); });
  }
}

// Builds the options for one call. Each use makes a new set of handlers, and each handler checks
// alive first, since a session may outlive the manager.
CallOptions CallManager::_options() {
  CallOptions o;
  auto h = std::make_shared<EventManager>();
  const std::weak_ptr<bool> alive = alive_;
  h->on<EventCallConnecting>([this, alive](const EventCallConnecting& e) {
    if (!alive.lock()) return;
    info(QStringLiteral("CallManager: EventCallConnecting ") + (e.session ? e.session->id : QString()));
    if (auto call = callOf(e)) call->connectingAt = core::DateTime::now();
  });
  h->on<EventCallProgress>([this, alive](const EventCallProgress& e) {
    if (!alive.lock()) return;
    info(QStringLiteral("CallManager: EventCallProgress ") + (e.session ? e.session->id : QString()));
    // Example: with A at the front and B making progress behind it, PROGRESS is reported with A's
    // session. With a single call the event goes out unchanged, with its cause.
    if (calls_.size() < 2 || !e.session || callList.empty()) {
      notifyCallState(e, {CallStateEnum::PROGRESS, e.cause});
      return;
    }
    // With two calls the screens follow the active one.
    EventCallProgress copy;
    copy.session = callList.front()->session;
    copy.originator = e.originator;
    copy.cause = e.cause;
    notifyCallState(copy, {CallStateEnum::PROGRESS, std::nullopt});
  });
  h->on<EventCallFailed>([this, alive](const EventCallFailed& e) {
    if (alive.lock()) onFailedOrEnded(e);
  });
  h->on<EventCallEnded>([this, alive](const EventCallEnded& e) {
    if (alive.lock()) onFailedOrEnded(e);
  });
  h->on<EventCallAccepted>([this, alive](const EventCallAccepted& e) {
    if (!alive.lock()) return;
    info(QStringLiteral("CallManager: EventCallAccepted ") + (e.session ? e.session->id : QString()));
    notifyCallState(e, {CallStateEnum::ACCEPTED, std::nullopt});
  });
  h->on<EventCallConfirmed>([this, alive](const EventCallConfirmed& e) {
    if (!alive.lock()) return;
    info(QStringLiteral("CallManager: EventCallConfirmed ") + (e.session ? e.session->id : QString()));
    const auto call = callOf(e);
    if (!call) return;
    // The flag goes to the call that was really confirmed, even when the report below names the
    // front one.
    call->isConfirmed = true;
    if (calls_.size() > 1 && e.session && !callList.empty()) {
      // A copy with the front call's session, as for progress; originator and both
      // acknowledgements are carried over from the real event.
      EventCallConfirmed copy;
      copy.session = callList.front()->session;
      copy.originator = e.originator;
      copy.ack = e.ack;
      copy.incomingAck = e.incomingAck;
      notifyCallState(copy, {CallStateEnum::CONFIRMED, std::nullopt});
    } else {
      notifyCallState(e, {CallStateEnum::CONFIRMED, std::nullopt});
    }
    // Set after the report and on the confirmed call, not on the one that was reported.
    call->isSpeakerReady = true;
  });
  h->on<EventCallHold>([this, alive](const EventCallHold& e) {
    if (!alive.lock()) return;
    info(QStringLiteral("CallManager: EventCallHold ") + (e.session ? e.session->id : QString()));
    // A hold is reported for the front call alone. Calls further back are put on hold as part of a
    // swap, and their hold is not passed on.
    if (!callList.empty() && callList.front()->session == e.session)
      notifyCallState(e, {CallStateEnum::HOLD, std::nullopt});
  });
  h->on<EventCallUnhold>([this, alive](const EventCallUnhold& e) {
    if (!alive.lock()) return;
    info(QStringLiteral("CallManager: EventCallUnHold ") + (e.session ? e.session->id : QString()));
    notifyCallState(e, {CallStateEnum::UNHOLD, std::nullopt});
  });
  h->on<EventCallMuted>([this, alive](const EventCallMuted& e) {
    if (!alive.lock()) return;
    info(QStringLiteral("CallManager: EventCallMuted ") + (e.session ? e.session->id : QString()));
    notifyCallState(e, {CallStateEnum::MUTED, std::nullopt});
  });
  h->on<EventCallUnmuted>([this, alive](const EventCallUnmuted& e) {
    if (!alive.lock()) return;
    info(QStringLiteral("CallManager: EventCallUnmuted ") + (e.session ? e.session->id : QString()));
    notifyCallState(e, {CallStateEnum::UNMUTED, std::nullopt});
  });
  h->on<EventCallStream>([this, alive](const EventCallStream& e) {
    if (alive.lock()) notifyCallState(e, {CallStateEnum::STREAM, std::nullopt});
  });
  h->on<EventReInvite>([this, alive](const EventReInvite& e) {
    if (!alive.lock()) return;
    info(QStringLiteral("CallManager: Reinvite received in helper, notifying listeners"));
    const auto snapshot = listeners_;
    for (auto* l : snapshot) {
      // A re-INVITE may come without a body; there is no SDP to parse then, but the listeners are
      // still told.
      if (e.request && !e.request->body.isEmpty()) e.request->parseSDP();
      l->reinviteReceived();
    }
  });
  h->on<EventCallRefer>([this, alive](const EventCallRefer& e) {
    if (!alive.lock()) return;
    info(QStringLiteral("CallManager: Refer received, Transfer current call to => ") + e.aor);
    // Listeners hear of the REFER before it is judged, so this report does not mean that it was
    // accepted.
    notifyCallState(e, {CallStateEnum::REFER, std::nullopt});
    // The far end may only send us on to an extension or a platform target of our
    // own domain: anything else would let it make us call any number it likes.
    if (isAcceptableReferTarget(e.aor)) {
      // The call that follows an accepted REFER gets its own fresh options, so its events reach
      // this manager like those of other calls.
      if (e.accept)
        e.accept([](RTCSession&) { info(QStringLiteral("CallManager: session initialized.")); }, _options());
    } else {
      info(QStringLiteral("CallManager: REFER to ") + e.aor +
           QStringLiteral(" declined: not an extension or platform target on our domain"));
      if (e.reject) e.reject();
    }
  });
  o.eventHandlers = h;
  o.extraHeaders = {};
  // iceServers is read at this moment: a later change reaches the calls made after it, not those
  // already set up.
  o.pcConfig = Json{{"sdpSemantics", "unified-plan"}, {"iceServers", iceServers}};
  o.mediaConstraints = Json{{"audio", true}, {"video", false}};
  o.rtcOfferConstraints =
      Json{{"mandatory", {{"OfferToReceiveAudio", true}, {"OfferToReceiveVideo", false}}}, {"optional", Json::array()}};
  // Answers ask for the same as offers, audio without video.
  o.rtcAnswerConstraints = o.rtcOfferConstraints;
  o.rtcConstraints = Json{{"mandatory", Json::object()}, {"optional", Json::array({Json{{"DtlsSrtpKeyAgreement", true}}})}};
  o.sessionTimersExpires = Json(300);
  return o;
}

AnswerOptions CallManager::_answerOptions() {
  // Takes over the media and connection settings alone. The event handlers are left out because
  // onNewSession has already attached them to an incoming session.
  const CallOptions o = _options();
  AnswerOptions a;
  a.mediaConstraints = o.mediaConstraints;
  a.pcConfig = o.pcConfig;
  a.rtcConstraints = o.rtcConstraints;
  a.rtcAnswerConstraints = o.rtcAnswerConstraints;
  a.rtcOfferConstraints = o.rtcOfferConstraints;
  return a;
}

// ---- placing and combining calls ------------------------------------------------------

void CallManager::endCallsBeforeRetry() {
  // Ends and reports each remaining record, then empties both lists, so that the coming start
  // finds no active call.
  info(QStringLiteral("CallManager: Clearing existing calls before retry to prevent duplicates"));
  // A copy, as terminating and reporting run handlers that may change calls_ during the loop.
  const auto snapshot = calls_;
  for (const auto& [id, call] : snapshot) {
    if (call->session && !call->session->isEnded()) {
      TerminateOptions t;
      t.cause = QStringLiteral("retry_registration");
      try {
        // If the session reports its end at once, onFailedOrEnded marks the record ended and the
        // block below skips it, so the end is not told twice.
        call->session->terminate(t);
      } catch (const std::exception& e) {
        info(QStringLiteral("CallManager: terminate before retry failed: ") + QString::fromUtf8(e.what()));
      }
    }
    // A session that ends later (or never says so) is reported ended all the same,
    // so listeners and readers hear of it before the record goes.
    if (!call->isEnded && findCall(id)) {
      EventCallEnded ended;
      ended.session = call->session;
      ended.originator = QStringLiteral("local");
      ended.cause = ErrorCause{std::nullopt, QStringLiteral("retry_registration"), QString()};
      // Marked before the report, so that an end the session reports from now on is not the first
      // to set it and listeners see an ended call.
      call->isEnded = true;
      notifyCallState(ended, {CallStateEnum::ENDED, ended.cause});
    }
  }
  calls_.clear();
  callList.clear();
}

QCoro::Task<bool> CallManager::call(Json participant, bool voiceOnly, std::optional<Json> customOptions) {
  if (!participant.is_object() || participant.empty()) {
    info(QStringLiteral("CallManager: Cannot make call - participant data is empty"));
    co_return false;
  }
  // The number may come as a text or as a JSON number: 5551234 without quotes is written out as
  // the text 5551234. Other types leave it empty, and the call is refused.
  QString number;
  if (participant.contains("number") && participant["number"].is_string())
    number = QString::fromStdString(participant["number"].get<std::string>());
  else if (participant.contains("number") && participant["number"].is_number())
    number = QString::fromStdString(participant["number"].dump());
  if (number.isEmpty()) {
    info(QStringLiteral("CallManager: Cannot make call - no valid phone number in participant data"));
    co_return false;
  }
  if (ua_ && ua_->isConnected()) {
    CallOptions options = _options();
    // Counts true JSON booleans alone; an absent key, or a text such as "true", leaves the option
    // unset.
    const auto flag = [&](const char* key) -> std::optional<bool> {
      if (customOptions && customOptions->is_object() && customOptions->contains(key) && (*customOptions)[key].is_boolean())
        return (*customOptions)[key].get<bool>();
      return std::nullopt;
    };
    options.add2Call = flag("add2Call");
    options.isAttemptingTransfer = flag("isAttemptingTransfer");
    options.isAttemptingBlindTransfer = flag("isAttemptingBlindTransfer");
    try {
      const auto session = ua_->call(participant, std::move(options));
      // The session starts at once: one that could not even make its media path
      // (no sound server, say) has failed unheard, and the caller must say so.
      if (session && session->isEnded() && !session->announced()) {
        info(QStringLiteral("CallManager: Cannot make call - the call's media could not start"));
        co_return false;
      }
    } catch (const std::exception& e) {
      info(QStringLiteral("CallManager: Cannot make call - ") + QString::fromUtf8(e.what()));
      co_return false;
    }
    // Set back when a call has gone out, so an earlier run of failures does not use up the retries
    // of the next one.
    callRetryCount = 0;
    co_return true;
  }
  // Offline with the link down, a new registration can only wait out its 30 s and
  // fail: the caller hears of it now instead.
  if (connectivity_ && !connectivity_->isConnected()) {
    info(QStringLiteral("CallManager: No internet connection detected, skipping calling"));
    co_return false;
  }
  info(QStringLiteral("CallManager: Call not connected retrying registration."));
  // Each round that ends in a new registration adds one. From 0 the rounds run at 0 and 1, and the
  // third pass finds 2 and gives up.
  if (callRetryCount >= 2) co_return false;
  // Needed before the restart: with a record still active, start() would merely reconnect the old
  // agent instead of building a new one.
  if (!calls_.empty()) endCallsBeforeRetry();
  const std::weak_ptr<bool> alive = alive_;
  co_await startNewRegistration();
  // The registration can take up to its full time limit, and the manager may have been destroyed
  // meanwhile; its members must not be touched then.
  if (!alive.lock()) co_return false;
  ++callRetryCount;
  // The outcome of the registration is not looked at. This new pass tests the connection itself
  // and either places the call or goes round again.
  co_return co_await call(std::move(participant), voiceOnly, std::move(customOptions));
}

QCoro::Task<bool> CallManager::retryRegisterBeforeCall() {
  // Nothing is sent when the last known state is REGISTERED.
  if (registrationState.state == RegistrationStateEnum::REGISTERED) co_return true;
  // Offline with the link down the REGISTER cannot leave: no 30 s wait for it.
  if (connectivity_ && !connectivity_->isConnected() && !(ua_ && ua_->isConnected())) {
    info(QStringLiteral("CallManager: No internet connection detected, skipping registration retry"));
    co_return false;
  }
  if (!ua_) {
    info(QStringLiteral("UA not initialized, cannot register"));
    // Without an agent there is nothing to register with, so a whole start from the stored
    // configuration takes its place.
    co_return co_await restartWithStoredConfig(endpoint);
  }
  // The REGISTER is passed in as a function so that it goes out after the listener is in place.
  co_return co_await awaitRegistration(
      *this, [this] { ua_->register_(); }, QStringLiteral("CallManager: Registration retry timed out after 30 seconds"));
}

// The second call of an add or a transfer starts with the first one on hold.
void CallManager::holdTheTalkingCall() {
  if (hasActiveCalls()) {
    for (const auto& [id, c] : calls_) {
      // The first call with live media that is not yet on hold is held, and the loop ends there;
      // ringing calls and calls already held are passed over.
      if (isConnected(*c) && !c->isOnHold()) {
        c->hold();
        break;
      }
    }
  }
}

QCoro::Task<bool> CallManager::add2Call(Json participant) {
  holdTheTalkingCall();
  Json custom = Json::object();
  // The flags below travel through call() to the session's options.
  custom["isAttemptingConference"] = true;
  custom["add2Call"] = true;
  co_return co_await call(std::move(participant), true, std::optional<Json>(std::move(custom)));
}

void CallManager::holdAndAccept(const std::shared_ptr<Call>& incoming) {
  for (const auto& [id, c] : calls_) {
    // The incoming call is left out, so it cannot be put on hold by its own acceptance.
    if (c != incoming && isConnected(*c) && !c->isOnHold()) {
      c->hold();
      break;
    }
  }
  // An outgoing call is not answered. The answer is started and not awaited, so this method
  // returns before the call is up.
  if (incoming && incoming->direction == CallDirectionEnum::INBOUND)
    core::spawn(incoming->answer(_answerOptions()), "holdAndAccept answer");
}

void CallManager::endAndAccept(const std::shared_ptr<Call>& incoming) {
  for (const auto& [id, c] : calls_) {
    // Unlike holdAndAccept, a call on hold counts here too: it is ended all the same.
    if (c != incoming && isConnected(*c)) {
      core::spawn(c->hangup(), "endAndAccept hangup");
      break;
    }
  }
  // The answer does not wait for the hangup, which silences the old call first and terminates it
  // 200 ms later.
  if (incoming && incoming->direction == CallDirectionEnum::INBOUND)
    core::spawn(incoming->answer(_answerOptions()), "endAndAccept answer");
}

void CallManager::swapCall(const std::shared_ptr<Call>& call) {
  // A call whose record is gone cannot become the active one. callList is therefore given known
  // calls alone by this method.
  if (!call || !findCall(call->id)) return;
  // A copy, because holding a call can raise events that change calls_.
  const auto snapshot = calls_;
  // The others are put on hold before the chosen call is taken off it, so that two calls are not
  // asked to talk at once.
  for (const auto& [id, c] : snapshot)
    if (c != call && isConnected(*c) && !c->isOnHold()) c->hold();
  if (call->isOnHold()) {
    HoldOptions o;
    o.forConference = false;
    call->unhold(o);
  }
  // Moving to the front is what makes a call active; the others keep their order among themselves.
  callList.erase(std::remove(callList.begin(), callList.end(), call), callList.end());
  callList.insert(callList.begin(), call);
  info(QStringLiteral("CallManager swapCall - Active calls after swap:"));
  for (size_t i = 0; i < callList.size(); ++i) {
    const auto& c = callList[i];
    info(QStringLiteral("CallManager swapCall -   [") + QString::number(i) + QStringLiteral("] ID: ") + c->id +
         QStringLiteral(", orvixCallId: ") + c->orvixCallId() + QStringLiteral(", remote_identity: ") +
         c->remote_identity() + QStringLiteral(", remote_uri: ") + c->remoteUri().value_or(QStringLiteral("null")));
  }
  EventCallSwap e;
  e.session = call->session;
  // Reported last, when the list already shows the new order.
  notifyCallState(e, {CallStateEnum::CALL_SWAP, std::nullopt});
}

void CallManager::terminateCalls() {
  const auto snapshot = calls_;
  for (const auto& [id, c] : snapshot) {
    // An answered session whose setup is not complete yet counts as established, so it is ended
    // like a running call.
    const bool established = c->session && (c->session->isEstablished() || c->session->status() == RTCSession::STATUS_ANSWERED);
    if (established) {
      core::spawn(c->hangup(), "terminateCalls");
    } else {
      TerminateOptions t;
      // 486 is the SIP status Busy Here; it is passed for a call that has not been answered.
      t.status_code = 486;
      core::spawn(c->hangup(t), "terminateCalls");
    }
  }
}

// Returns when a new session appears or after 3 s, whichever is first. Both ways count as done:
// the caller goes on with the merge either way.
QCoro::Task<void> CallManager::waitForInviteAfterRefer(std::shared_ptr<Call> call) {
  auto state = std::make_shared<PendingResult>();
  const auto connection = QObject::connect(
      callEvents_.get(), &CallEventStream::published, context_.get(), [state, call](const bloc::CallEventPtr& e) {
        const auto* created = dynamic_cast<const EventNewRTCSession*>(e.get());
        // isConference has to be set before this wait begins, as merge does; without it no new
        // session would end the wait early.
        if (created && created->session && call->isConference && !state->result) {
          info(QStringLiteral("Detected incoming INVITE after REFER - conference setup in progress"));
          state->complete(true);
        }
      });
  PendingAwaiter awaiter{state, 3000ms};
  co_await awaiter;
  if (state->timedOut) info(QStringLiteral("Timeout waiting for INVITE after REFER"));
  // Disconnected on both paths, or the lambda would go on holding the call and the state.
  QObject::disconnect(connection);
}

void CallManager::mergeToConference(const std::shared_ptr<Call>& call) {
  if (!call || !call->session || call->session->isEnded()) {
    info(QStringLiteral("Call has already ended"));
    return;
  }
  const auto oldest = callList.empty() ? nullptr : callList.back();
  // Example: an outgoing call to +15551234567 has 12 characters and carries the REFER itself,
  // unless the last listed call is a queue call. One to extension 1001 has 4, so the other call
  // carries it.
  const bool byChosen = call->remote_identity().size() > 6 && call->direction != CallDirectionEnum::INBOUND &&
                        !(oldest && oldest->isQueueCall());
  core::spawn(merge(call, byChosen), "merge");
}

void CallManager::mergeToExtension(const std::shared_ptr<Call>& call) {
  if (!call || !call->session || call->session->isEnded()) {
    info(QStringLiteral("Call has already ended"));
    return;
  }
  // For an extension the other call always carries the REFER, whatever the number's length or the
  // direction.
  core::spawn(merge(call, false), "merge");
}

QCoro::Task<> CallManager::merge(std::shared_ptr<Call> chosen, bool byChosen) {
  const std::weak_ptr<bool> alive = alive_;
  chosen->isAttemptingTransfer = false;
  chosen->isAttemptingBlindTransfer = false;
  // The chosen call goes to the front, so the back of the list is its partner. If it is the sole
  // call, front and back are the same and the merge ends here.
  callList.erase(std::remove(callList.begin(), callList.end(), chosen), callList.end());
  callList.insert(callList.begin(), chosen);
  const auto other = callList.back();
  if (other == chosen) co_return;
  // The REFER goes on one call and names the other, which then stands for the
  // joined call: by the chosen call for an outside number, else by the other one.
  const auto referOn = byChosen ? chosen : other;
  const auto joined = byChosen ? other : chosen;
  info(QStringLiteral("CallManager: Call Conference: call ") + referOn->orvixCallId() + QLatin1Char(' ') +
       referOn->remoteUri().value_or(QString()) + QStringLiteral(" attempting to join twc") + joined->orvixCallId() +
       QLatin1Char(' ') + joined->remoteUri().value_or(QString()));
  co_await core::time::sleep(1000ms);
  // Checked again after the pause of one second, in which the manager or the session may have
  // gone.
  if (!alive.lock() || !referOn->session) co_return;
  // The target names the joined call by its id: with the id 42 the REFER goes to twc42.
  const QString target = QStringLiteral("twc") + joined->orvixCallId();
  const auto onSuccess = [this, alive, referOn, joined, chosen, byChosen] {
    if (!alive.lock()) return;
    // Set before waitForInviteAfterRefer starts, because that wait accepts a new session for a
    // conference call alone.
    joined->isConference = true;
    if (!byChosen) {
      joined->isAttemptingBlindTransfer = false;
      joined->isAttemptingTransfer = false;
    }
    // The microphone only has to be granted; it is stopped once it has served.
    core::spawn([](CallManager* m) -> QCoro::Task<> {
      auto stream = co_await m->_ensureMediaStream();
      if (stream) stream->stop();
    }(this), "merge microphone");
    joined->mergedCdrCallId = joined->cdrCallId;
    // The people on the call that carried the REFER are added to those of the joined call, which
    // stands for the conference from here on.
    if (referOn->session && joined->session)
      for (const auto& p : referOn->session->participants) joined->session->participants.push_back(p);
    info(QStringLiteral("Call Conference Success: call ") + referOn->id + QLatin1Char(' ') +
         referOn->remoteUri().value_or(QString()) + QStringLiteral(" / ") + joined->id + QLatin1Char(' ') +
         joined->remoteUri().value_or(QString()));
    core::spawn(
        [](CallManager* m, std::weak_ptr<bool> a, std::shared_ptr<Call> j, std::shared_ptr<Call> first)
            -> QCoro::Task<> {
          co_await m->waitForInviteAfterRefer(j);
          if (!a.lock()) co_return;
          // The report comes 100 ms after the wait, while the unhold below is asked for at once.
          m->later(100ms, [m, a, j] {
            if (!a.lock()) return;
            EventCallConferenceSuccess e;
            e.session = j->session;
            m->notifyCallState(e, {CallStateEnum::CALL_CONFERENCED, std::nullopt});
          });
          // A joined call that is not on hold is left alone. forConference marks the unhold as
          // part of a merge.
          if (j->isOnHold()) {
            HoldOptions o;
            o.forConference = true;
            j->unholdAfterMerge(o);
          }
          // The call that was first when the merge began: a new call the platform
          // placed meanwhile has no audio of its own yet.
          if (first->session && !first->session->isEnded())
            core::spawn([](std::shared_ptr<RTCSession> s) -> QCoro::Task<> { co_await s->refreshAudioTracks(); }(
                            first->session),
                        "merge refresh");
        }(this, alive, joined, chosen),
        "merge wait");
  };
  const auto onFailure = [this, alive, joined](const QString& reason) {
    if (!alive.lock()) return;
    // The call is usable as an ordinary one again at once; the report of the failure follows 400
    // ms later.
    joined->isAttemptingBlindTransfer = false;
    joined->isAttemptingTransfer = false;
    info(QStringLiteral("CallManager: Call Conference Failed: call ") + joined->id + QStringLiteral(" (") + reason +
         QLatin1Char(')'));
    later(400ms, [this, alive, joined] {
      if (!alive.lock()) return;
      EventCallConferenceSuccess e;
      e.session = joined->session;
      notifyCallState(e, {CallStateEnum::CALL_CONFERENCED_FAIL, std::nullopt});
    });
  };
  try {
    referOn->session->refer(target, {}, onSuccess, onFailure);
  } catch (const std::exception& e) {
    info(QStringLiteral("CallManager: merge REFER failed: ") + QString::fromUtf8(e.what()));
  }
}

// ---- attended transfer -----------------------------------------------------------------

QCoro::Task<bool> CallManager::transferCall(Json participant) {
  holdTheTalkingCall();
  Json custom = Json::object();
  // This flag is what lets onNewSession mark the new record as the consultation call of a
  // transfer.
  custom["isAttemptingTransfer"] = true;
  co_return co_await call(std::move(participant), true, std::optional<Json>(std::move(custom)));
}

void CallManager::attendedTransfer(const std::shared_ptr<Call>& call, bool flag) {
  if (!call || !call->session || call->session->isEnded()) {
    info(QStringLiteral("CallManager: Call has already ended, cannot perform attended transfer"));
    return;
  }
  // A REFER that would ask a far end to replace its own call is no transfer.
  if (callList.size() < 2) {
    info(QStringLiteral("CallManager: attended transfer needs two calls, ") + QString::number(callList.size()) +
         QStringLiteral(" listed"));
    return;
  }
  // The back of the list is the party to be transferred and the front is the call placed to
  // consult. The argument call is merely checked for being alive; it does not choose the two.
  const auto original = callList.back();
  const auto consultation = callList.front();
  original->isAttemptingTransfer = flag;
  consultation->isAttemptingTransfer = flag;
  info(QStringLiteral("CallManager: Performing attended transfer from ") + original->orvixCallId() +
       QStringLiteral(" to ") + consultation->remote_identity());
  _attemptSipStandardTransfer(original, consultation, flag);
}

// Our own side's tag of the dialog; empty before there is a dialog.
QString CallManager::_extractFromTag(const Call& call) {
  if (!call.session || !call.session->dialog()) return {};
  return call.session->dialog()->id.local_tag;
}

// The far end's tag of the dialog; empty before there is a dialog.
QString CallManager::_extractToTag(const Call& call) {
  if (!call.session || !call.session->dialog()) return {};
  return call.session->dialog()->id.remote_tag;
}

std::optional<CallManager::ReferData> CallManager::_buildReferOptions(const Call& consultation) const {
  // remote_identity gives an empty text for a long user part that is no number, and such a target
  // cannot be referred to by this method.
  const QString target = consultation.remote_identity();
  if (target.isEmpty()) {
    info(QStringLiteral("CallManager: Cannot determine target extension for attended transfer"));
    return std::nullopt;
  }
  QString callId;
  if (consultation.session) {
    // The Call-ID comes from the INVITE that opened the call: the one we sent for an outgoing
    // call, otherwise the one we received.
    if (consultation.direction == CallDirectionEnum::OUTBOUND && consultation.session->outgoingInvite())
      callId = consultation.session->outgoingInvite()->call_id;
    else if (consultation.session->incomingInvite())
      callId = consultation.session->incomingInvite()->call_id.value_or(QString());
  }
  const QString fromTag = _extractFromTag(consultation);
  const QString toTag = _extractToTag(consultation);
  // A Replaces header identifies a dialog by all three values together, so one empty value rules
  // this way out and the caller falls back.
  if (callId.isEmpty() || fromTag.isEmpty() || toTag.isEmpty()) {
    info(QStringLiteral("CallManager: Missing required tags for Replaces header. CallID: ") + callId +
         QStringLiteral(", ToTag: ") + toTag + QStringLiteral(", FromTag: ") + fromTag);
    return std::nullopt;
  }
  info(QStringLiteral("CallManager: Using SIP Call-ID: ") + callId + QStringLiteral(" (vs session.id: ") +
       (consultation.session ? consultation.session->id : QString()) + QLatin1Char(')'));
  // The tags are written from the view of the far end that receives Replaces: to-tag is its own
  // tag, our remote one, and from-tag is ours.
  return ReferData{target, ReplacesDialog{callId, toTag, fromTag}};
}

namespace {

// "486 Busy Here" from a NOTIFY's "SIP/2.0 486 Busy Here" body.
QString notifiedStatus(const std::shared_ptr<IncomingRequest>& notify) {
  if (!notify) return {};
  QString line = notify->body.trimmed();
  // Cuts off what follows the first line. Without a line break indexOf gives -1, for which left
  // returns the whole text.
  line = line.left(line.indexOf(QLatin1Char('\n'))).trimmed();
  return line.startsWith(QLatin1String("SIP/2.0 ")) ? line.mid(8) : line;
}

}  // namespace

// One transfer's outcome: the first of its answers settles it, later ones are dropped.
struct CallManager::TransferOutcome {
  // Guards the closures that share this object: whichever calls settle first gets true and acts,
  // the others get false and do nothing.
  bool settled = false;
  std::weak_ptr<RTCSession> watched;  // the call whose far end leaving completes it
  EventManager::Subscription endWatch = 0;
  EventManager::Subscription failWatch = 0;
  QMetaObject::Connection inviteWatch;
  bool settle() {
    if (settled) return false;
    // Set before the watches go, so that anything that arrives during the removal already finds
    // the transfer settled.
    settled = true;
    if (const auto s = watched.lock()) {
      // Zero stands for no watch; the exchange also keeps a watch from being removed twice.
      if (endWatch) s->remove(std::exchange(endWatch, 0));
      if (failWatch) s->remove(std::exchange(failWatch, 0));
    }
    // Does nothing when no connection was made, as in the SIP standard transfer.
    QObject::disconnect(inviteWatch);
    return true;
  }
};

void CallManager::_beginTransfer(const Call& original, const Call& consultation) {
  // While the two ids are in this set, the end of either leg does not make another call active in
  // onFailedOrEnded.
  transferring_.insert(original.id);
  transferring_.insert(consultation.id);
}

void CallManager::_transferFailed(const std::shared_ptr<Call>& original, const std::shared_ptr<Call>& consultation) {
  // Flags and ids are cleared before the report, so a listener already finds two ordinary calls.
  // No session is touched here.
  original->isAttemptingTransfer = false;
  consultation->isAttemptingTransfer = false;
  transferring_.erase(original->id);
  transferring_.erase(consultation->id);
  EventCallTransferFailed e;
  e.session = original->session;
  notifyCallState(e, {CallStateEnum::CALL_CONFERENCED_FAIL, std::nullopt});
}

void CallManager::_endTransferredLegs(const std::shared_ptr<Call>& original, const std::shared_ptr<Call>& consultation) {
  // Both parties now talk to each other: our two legs have nothing left to carry.
  for (const auto& leg : {original, consultation}) {
    // A leg that the far end has ended already is skipped. The ids stay in transferring_ until
    // each record is removed, so these hangups cause no swap.
    if (!leg->session || leg->session->isEnded()) continue;
    core::spawn(leg->hangup(), "transfer done");
  }
}

void CallManager::_followReferOutcome(ReferOptions& options, std::function<void(const QString&)> done,
                                      std::function<void(const QString&)> failed) {
  // Puts a new handler set in the options, replacing any there, so call this before the options
  // are given to refer.
  options.eventHandlers = std::make_shared<EventManager>();
  options.eventHandlers->on<EventReferAccepted>([done](const EventReferAccepted&) { done(QStringLiteral("NOTIFY 2xx")); });
  options.eventHandlers->on<EventReferFailed>(
      [failed](const EventReferFailed& e) { failed(QStringLiteral("NOTIFY ") + notifiedStatus(e.request)); });
}

void CallManager::_awaitFinalNotify(std::shared_ptr<TransferOutcome> outcome, std::function<void(const QString&)> failed) {
  // The subscription itself has no timer: a far end that never reports leaves the
  // transfer undecided, so it fails after the limit and both calls stay as they were.
  const auto limit = transferOutcomeLimit;
  later(limit, [outcome, failed, limit] {
    if (!outcome->settled)
      failed(QStringLiteral("no final NOTIFY within ") + QString::number(limit.count() / 1000) + QStringLiteral(" s"));
  });
}

void CallManager::_attemptSipStandardTransfer(std::shared_ptr<Call> original, std::shared_ptr<Call> consultation,
                                              bool flag) {
  // This way sends the REFER on the original call and names the consultation as the dialog to
  // replace. Without complete dialog data no REFER is sent, and the other method is tried at once.
  const auto data = _buildReferOptions(*consultation);
  if (!data) {
    info(QStringLiteral("CallManager: SIP standard transfer failed, falling back to TWC method"));
    _attemptTwcTransfer(original, consultation, flag);
    return;
  }
  info(QStringLiteral("CallManager: Attempting SIP standard transfer to: ") + data->target +
       QStringLiteral(" with Replaces: ") + data->replaces.call_id + QStringLiteral(";to-tag=") +
       data->replaces.to_tag + QStringLiteral(";from-tag=") + data->replaces.from_tag);
  const std::weak_ptr<bool> alive = alive_;
  // The 202 only says the far end will try: the transfer is done when its final
  // NOTIFY reports a 2xx, or when it ends the original call after the 202; a final
  // failure, or no final NOTIFY in time, leaves both calls as they were.
  auto outcome = std::make_shared<TransferOutcome>();
  // Held weakly, so waiting for an outcome does not keep the session alive.
  outcome->watched = original->session;
  // Done before the REFER goes out, so that even an early end of a leg is treated as part of the
  // transfer.
  _beginTransfer(*original, *consultation);
  const auto succeed = [this, alive, original, consultation, outcome](const QString& how) {
    // settle comes second: it must not be spent when the manager is already gone.
    if (!alive.lock() || !outcome->settle()) return;
    info(QStringLiteral("CallManager: SIP standard attended transfer completed (") + how + QLatin1Char(')'));
    original->isAttemptingTransfer = false;
    consultation->isAttemptingTransfer = false;
    EventCallTransferSuccess e;
    e.session = original->session;
    // The success is reported while both legs still exist; the hangups follow it.
    notifyCallState(e, {CallStateEnum::CALL_CONFERENCED, std::nullopt});
    _endTransferredLegs(original, consultation);
  };
  const auto fail = [this, alive, original, consultation, outcome](const QString& status) {
    // Used for a failure after the REFER was accepted: a failing NOTIFY or the time limit. It does
    // not try the other method.
    if (!alive.lock() || !outcome->settle()) return;
    info(QStringLiteral("CallManager: SIP standard attended transfer failed: ") + status +
         QStringLiteral("; both calls stay as they were"));
    _transferFailed(original, consultation);
  };
  // Used when the REFER is refused or cannot be sent. This attempt is settled and its marks
  // removed first, as the second method sets its own and works with a new outcome.
  const auto fallBack = [this, alive, original, consultation, flag, outcome](const QString& status) {
    if (!alive.lock() || !outcome->settle()) return;
    info(QStringLiteral("CallManager: SIP standard transfer failed with status: ") + status +
         QStringLiteral(", falling back to TWC method"));
    original->isAttemptingTransfer = false;
    consultation->isAttemptingTransfer = false;
    transferring_.erase(original->id);
    transferring_.erase(consultation->id);
    _attemptTwcTransfer(original, consultation, flag);
  };

  ReferOptions options;
  options.replaces = data->replaces;
  // The final NOTIFY leads to succeed or fail; acceptance of the REFER itself is handled by the
  // callbacks given to refer.
  _followReferOutcome(options, succeed, fail);
  const auto onAccepted = [this, alive, outcome, succeed, fail, original, consultation] {
    // The NOTIFY may have come before this callback; then there is nothing left to watch.
    if (!alive.lock() || outcome->settled) return;
    info(QStringLiteral("CallManager: SIP standard attended transfer REFER accepted"));
    // The time limit runs from the acceptance, not from the sending of the REFER.
    _awaitFinalNotify(outcome, fail);
    const auto s = outcome->watched.lock();
    if (!s) return;
    // The end may have come before the watches below exist, and they would then never fire; it
    // counts as a success here.
    if (s->isEnded()) {
      succeed(QStringLiteral("original call ended"));
      return;
    }
    const auto onEnd = [this, succeed, outcome, original, consultation](const QString& originator) {
      // The far end leaving means that it has gone over to the other call. An end from our side
      // proves nothing, so it only clears the marks and reports no result.
      if (originator == QLatin1String("remote")) {
        succeed(QStringLiteral("original call ended by the far end"));
      } else if (outcome->settle()) {
        // We left the call ourselves: the transfer's outcome is no longer ours to know.
        info(QStringLiteral("CallManager: original call ended here during the transfer"));
        original->isAttemptingTransfer = false;
        consultation->isAttemptingTransfer = false;
        transferring_.erase(original->id);
        transferring_.erase(consultation->id);
      }
    };
    // The ids are kept in the outcome so that settle can take both watches off whichever way the
    // transfer is decided.
    outcome->endWatch = s->on<EventCallEnded>([onEnd](const EventCallEnded& e) { onEnd(e.originator); });
    outcome->failWatch = s->on<EventCallFailed>([onEnd](const EventCallFailed& e) { onEnd(e.originator); });
  };
  try {
    original->session->refer(data->target, options, onAccepted,
                             [fallBack](const QString& reason) { fallBack(reason); });
  } catch (const std::exception& e) {
    info(QStringLiteral("CallManager: Error sending SIP standard REFER: ") + QString::fromUtf8(e.what()) +
         QStringLiteral(", falling back to TWC method"));
    fallBack(QString::fromUtf8(e.what()));
  }
}

// The fallback works the other way round: the REFER goes on the consultation call and names the
// original, which then becomes the conference call.
void CallManager::_attemptTwcTransfer(std::shared_ptr<Call> original, std::shared_ptr<Call> consultation, bool flag) {
  info(QStringLiteral("CallManager: Attempting TWC-based attended transfer"));
  // Set again because fallBack has just cleared them.
  original->isAttemptingTransfer = flag;
  consultation->isAttemptingTransfer = flag;
  const QString target = QStringLiteral("twc") + original->orvixCallId();
  info(QStringLiteral("CallManager: Sending TWC REFER to: ") + target);
  const std::weak_ptr<bool> alive = alive_;
  // A new outcome, independent of the first attempt's settled one. Its watched session stays
  // empty, so settling has just the INVITE watch to remove.
  auto outcome = std::make_shared<TransferOutcome>();
  _beginTransfer(*original, *consultation);
  const auto failed = [this, alive, original, consultation, outcome](const QString& reason) {
    // Reached by a refusal, a failing NOTIFY, the time limit or an error while sending; the first
    // of them reports, the rest are dropped.
    if (!alive.lock() || !outcome->settle()) return;
    info(QStringLiteral("CallManager: TWC attended transfer also failed with status: ") + reason);
    _transferFailed(original, consultation);
  };
  // The 202 only says the far end took the REFER: the conference exists once the
  // platform places the joined call (its INVITE) or the final NOTIFY reports a 2xx.
  const auto confirmed = [this, alive, original, consultation, outcome](const QString& how) {
    if (!alive.lock() || !outcome->settle()) return;
    info(QStringLiteral("CallManager: TWC attended transfer confirmed (") + how + QLatin1Char(')'));
    original->isAttemptingTransfer = false;
    consultation->isAttemptingTransfer = false;
    transferring_.erase(original->id);
    transferring_.erase(consultation->id);
    // Set before the report, so listeners see the call as a conference. Unlike the other method,
    // this one does not hang up the two legs.
    original->isConference = true;
    EventCallTransferSuccess e;
    e.session = original->session;
    notifyCallState(e, {CallStateEnum::CALL_CONFERENCED, std::nullopt});
    // A call that is not on hold already has its audio running and needs no unhold.
    if (!original->isOnHold()) return;
    HoldOptions options;
    options.forConference = true;
    original->unholdAfterMerge(options);
  };
  ReferOptions options;
  _followReferOutcome(options, confirmed, failed);
  const auto onSuccess = [this, alive, original, consultation, outcome, confirmed, failed] {
    // The final NOTIFY may have decided the matter already; neither the limit nor the watch is
    // then started.
    if (!alive.lock() || outcome->settled) return;
    info(QStringLiteral("CallManager: TWC attended transfer REFER accepted"));
    _awaitFinalNotify(outcome, failed);
    // Kept in the outcome so that settle disconnects it; otherwise each later call would still run
    // this lambda.
    outcome->inviteWatch = QObject::connect(
        callEvents_.get(), &CallEventStream::published, context_.get(),
        [original, consultation, confirmed](const bloc::CallEventPtr& e) {
          const auto* created = dynamic_cast<const EventNewRTCSession*>(e.get());
          // The two calls of the transfer are excluded; another new session is taken as the
          // platform's joined call.
          if (!created || !created->session || created->session == original->session ||
              created->session == consultation->session)
            return;
          info(QStringLiteral("Detected incoming INVITE after REFER - conference setup in progress"));
          confirmed(QStringLiteral("the platform's INVITE"));
        });
  };
  try {
    // Thrown so that a consultation call without a session ends in the same failure path as a
    // REFER that could not be sent.
    if (!consultation->session) throw std::runtime_error("the consultation call has no session");
    consultation->session->refer(target, options, onSuccess, failed);
  } catch (const std::exception& e) {
    info(QStringLiteral("CallManager: Error sending TWC REFER: ") + QString::fromUtf8(e.what()));
    failed(QString::fromUtf8(e.what()));
  }
}

void CallManager::toggleSpeaker() {
  const qint64 now = core::time::monotonicMillis();
  if (lastSpeakerToggleAt && (now - *lastSpeakerToggleAt) / 1000 < 2) return;
  lastSpeakerToggleAt = now;
}

// Opens the microphone and hands the stream to the caller, who stops it. No engine, or an error
// such as a refusal, gives no stream and raises nothing, so answering and merging go on without
// it.
QCoro::Task<std::optional<webrtc::MediaStream>> CallManager::_ensureMediaStream() {
  if (!engine_) {
    info(QStringLiteral("Error getting user media: no media engine"));
    co_return std::nullopt;
  }
  try {
    webrtc::AudioConstraints c;
    c.echoCancellation = true;
    c.noiseSuppression = true;
    c.autoGainControl = true;
    co_return co_await engine_->mediaDevices().getUserMedia(c);
  } catch (const std::exception& e) {
    info(QStringLiteral("Error getting user media: ") + QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

}  // namespace sip
