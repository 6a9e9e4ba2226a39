/*
 * Keeps one SIP link running over a list of candidate sockets. connect() selects a socket, binds
 * its callbacks and starts it; its events come back through onSocketConnect() or
 * onSocketDisconnect(), and a loss leads to reconnect(), whose timer runs forceReconnect() to drop
 * the old link and build a new one. The fields status, connectInProgress_, closeRequested_ and
 * reconnectForCall_ decide which step may run and which callback the owner gets. generation_ ties
 * callbacks and the connect deadline to one attempt, and steps that call out to the owner compare
 * it afterwards, since the owner may have closed or restarted the link meanwhile.
 */
#include "sip/socket_transport.h"

#include "sip/call_manager_hooks.h"
#include "sip/connectivity_source.h"
#include "sip/exceptions.h"
#include "sip/transports/sip_message_log.h"
#include "sip/transports/sip_ua_web_socket.h"
#include "sip/utils.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>

namespace sip {
namespace {

using transport_log::trace;

const QString kPrefix = QStringLiteral("SocketTransport ");

}  // namespace

// Every entry starts with weight 0 and ready, so the first selection is an even draw among all
// sockets. Selecting here also makes socket non-null from the start, which disconnect() and send()
// rely on.
SocketTransport::SocketTransport(std::vector<std::shared_ptr<SIPUASocketInterface>> sockets,
                                 RecoveryOptions recovery_options, const CallManagerHooks* hooks,
                                 ConnectivitySource* connectivity, QObject* parent)
    : QObject(parent), recoveryOptions_(recovery_options), hooks_(hooks), connectivity_(connectivity) {
  trace(QStringLiteral("SocketTransport: new()"));
  if (sockets.empty()) throw TypeError(QStringLiteral("invalid argument: Must recieve atleast 1 web socket"));
  for (auto& s : sockets) sockets_.push_back(SocketEntry{std::move(s), 0, 0});
  selectSocket();
}

// The sockets are shared and may outlive the transport, so their callbacks are let go here. The
// preferred socket is not part of sockets_ and needs its own detach.
SocketTransport::~SocketTransport() {
  ++generation_;
  for (auto& entry : sockets_) entry.socket->detach();
  if (preferredSocket_) preferredSocket_->detach();
  QObject::disconnect(connectivitySubscription_);
}

bool SocketTransport::hasActiveCalls() const { return hooks_ && hooks_->hasActiveCalls(); }
bool SocketTransport::isRegistering() const { return hooks_ && hooks_->isRegistering(); }
double SocketTransport::draw() const { return random_ ? random_() : math::randomDouble(); }

// Collects the ready entries that share the highest weight, then draws one of them. A heavier
// entry restarts the list and an equal one joins it: weights 1, 3, 3 leave the last two, and a
// draw of 0.6 gives floor(0.6 * 2) = 1, the third entry.
void SocketTransport::selectSocket() {
  if (sockets_.empty()) throw TypeError(QStringLiteral("invalid argument: too few sockets"));
  std::vector<const SocketEntry*> candidates;
  for (const auto& entry : sockets_) {
    if (entry.status == 1) continue;
    if (candidates.empty() || entry.weight > candidates.front()->weight) {
      candidates.assign(1, &entry);
    } else if (entry.weight == candidates.front()->weight) {
      candidates.push_back(&entry);
    }
  }
  // When all entries have failed they all become ready again. The recursion ends after one step,
  // because the list is not empty and no entry is marked any more.
  if (candidates.empty()) {
    for (auto& entry : sockets_) entry.status = 0;
    selectSocket();
    return;
  }
  const auto n = candidates.size();
  auto index = static_cast<size_t>(std::floor(draw() * static_cast<double>(n)));
  // The min keeps the index in range should a random source return exactly 1.
  socket = candidates[std::min(index, n - 1)]->socket;
}

void SocketTransport::connect() {
  trace(kPrefix + QStringLiteral("Transport connect() called with skipCheckingIfConnected: false"));
  if (isRegistering()) {
    trace(QStringLiteral("SocketTransport: CallManager is already registering, skipping connection attempt"));
    return;
  }
  // A caller on an open link still gets its callback, so it need not check the status first.
  // During a call that needs resuming, only onreconnectToCall fires, and the flag is cleared
  // before the call so that a nested connect() does not repeat it.
  if (status == STATUS_CONNECTED) {
    trace(kPrefix + QStringLiteral("Transport is already connected, calling onconnect callback directly"));
    if (reconnectForCall_ && hasActiveCalls()) {
      reconnectForCall_ = false;
      if (onreconnectToCall) onreconnectToCall(this);
      return;
    }
    if (onconnect) onconnect(this);
    return;
  }
  // A socket still opening counts as connecting: a second attempt would open a
  // second connection beside it.
  if (status == STATUS_CONNECTING || connectInProgress_ || (socket && socket->isConnecting())) {
    trace(kPrefix + QStringLiteral("is connecting, exiting"));
    return;
  }
  connectInProgress_ = true;
  selectSocket();
  trace(kPrefix + QStringLiteral("Selected socket with URL: ") + socket->url());
  // Has to be set before startSocket(), which arms the deadline only while the status is
  // CONNECTING.
  status = STATUS_CONNECTING;
  bind(false);
  if (onconnecting) onconnecting(socket.get(), recoveryAttempts_);
  trace(kPrefix + QStringLiteral("Initiating socket connection to ") + socket->url());
  startSocket(false);
}

void SocketTransport::startSocket(bool forced) {
  // Taken before the socket is started, because the socket may report its outcome, and the owner
  // may react to it, before connect() returns.
  const auto gen = generation_;
  try {
    socket->connect();
  } catch (const std::exception& e) {
    if (gen != generation_) return;
    transport_log::error(kPrefix + (forced ? QStringLiteral("Error during forced reconnection: ")
                                           : QStringLiteral("Error during connection: ")) +
                         QString::fromUtf8(e.what()));
    // An exception takes the same route as a lost link, so a failed start also ends in a scheduled
    // retry.
    onSocketDisconnect(socket.get(), 500, QString::fromUtf8(e.what()));
    return;
  }
  if (gen != generation_ || status != STATUS_CONNECTING) return;
  connectDeadline_ = core::time::singleShot(kConnectDeadline, this, [this, gen] {
    if (gen != generation_ || status != STATUS_CONNECTING) return;
    trace(kPrefix + QStringLiteral("Connection not opened in time, abandoning the attempt"));
    auto* s = socket.get();
    // Unbinding comes before closing, so that the close cannot report back through the socket's
    // callback; the loss is then reported exactly once, by hand, below.
    unbind(s);
    s->disconnect();
    onSocketDisconnect(s, 500, QStringLiteral("Connection timed out"));
  });
}

// Starts a new generation and gives its number to the callbacks, so those of an earlier bind
// return without effect. The self check comes first because the transport may be gone by the time
// a callback runs. The forced flag only chooses the handler for a successful open.
void SocketTransport::bind(bool forced) {
  const auto gen = ++generation_;
  QPointer<SocketTransport> self(this);
  auto* s = socket.get();
  s->onconnect = [self, gen, forced] {
    if (!self || gen != self->generation_) return;
    forced ? self->onForceReconnectConnect() : self->onSocketConnect();
  };
  s->ondisconnect = [self, gen](SIPUASocketInterface* from, bool, int code, const QString& reason) {
    if (!self || gen != self->generation_) return;
    self->onSocketDisconnect(from, code, reason);
  };
  s->ondata = [self, gen](const QByteArray& data) {
    if (!self || gen != self->generation_) return;
    self->onSocketData(data);
  };
}

// Raising the generation also disarms a pending connect deadline, which detaching the socket alone
// would not do.
void SocketTransport::unbind(SIPUASocketInterface* s) {
  ++generation_;
  s->detach();
}

void SocketTransport::disconnect() {
  trace(kPrefix + QStringLiteral("Transport close()"));
  // Stays set until the next successful open in markConnected(); while it is set,
  // onSocketDisconnect() schedules no recovery.
  closeRequested_ = true;
  recoveryAttempts_ = 0;
  status = STATUS_DISCONNECTED;
  connectInProgress_ = false;
  recoveryTimer_.cancel();
  connectDeadline_.cancel();
  // Unbound first, so the owner hears of a local close once, through the direct call below with
  // code 0, and not again from the socket.
  unbind(socket.get());
  socket->disconnect();
  // Keeps a later send() on the closed link from reporting another loss.
  lossReported_ = true;
  if (ondisconnect) ondisconnect(socket.get(), ErrorCause{0, QStringLiteral("disconnect"), QStringLiteral("close by local")});
  cancelConnectionStatusMonitoring();
  // If a call is still up when the link opens again, the owner is told to resume it.
  reconnectForCall_ = true;
}

bool SocketTransport::send(const QString& message) {
  // Many sends on a dead link give one report, because reportLoss() stays quiet until the next
  // open or the next disconnect event resets its flag.
  if (status != STATUS_CONNECTED) {
    trace(kPrefix + QStringLiteral("unable to send message, transport is not connected. Current state is ") +
          QString::number(status));
    reportLoss(socket.get(), ErrorCause{500, QStringLiteral("error"), QStringLiteral("Socket connection dropped")});
    return false;
  }
  if (!socket->send(message)) {
    trace(kPrefix + QStringLiteral("socket refused the message"));
    return false;
  }
  return true;
}

void SocketTransport::reportLoss(SIPUASocketInterface* s, const ErrorCause& cause) {
  if (lossReported_) return;
  // Set before the callback, so a send() made inside it cannot report the same loss again.
  lossReported_ = true;
  if (ondisconnect) ondisconnect(s, cause);
}

void SocketTransport::onSocketConnect() {
  trace(kPrefix + QStringLiteral("_onConnect triggered, setting status to CONNECTED"));
  // Comes before the callbacks, so that they can already send.
  markConnected();
  // A back-off timer left running would call forceReconnect() and tear down the link that has just
  // opened.
  if (recoveryTimer_.isActive()) {
    trace(kPrefix + QStringLiteral("Clearing recovery timer"));
    recoveryTimer_.cancel();
  }
  setupConnectionStatusMonitoring();
  if (reconnectForCall_ && hasActiveCalls()) {
    trace(kPrefix + QStringLiteral("Also triggering reconnectToCall callback for active calls"));
    reconnectForCall_ = false;
    if (onreconnectToCall) onreconnectToCall(this);
  } else {
    trace(kPrefix + QStringLiteral("Triggering regular connect callback for protocol initialization"));
    if (onconnect) onconnect(this);
  }
}

void SocketTransport::markConnected() {
  status = STATUS_CONNECTED;
  connectInProgress_ = false;
  recoveryAttempts_ = 0;
  closeRequested_ = false;
  lossReported_ = false;
  connectDeadline_.cancel();
}

// Unlike onSocketConnect(), this goes by reconnectForCall_ alone and fires both callbacks for a
// call, onconnect first. If onconnect closes or restarts the link, the generation changes and the
// second callback and the monitoring are skipped.
void SocketTransport::onForceReconnectConnect() {
  markConnected();
  const auto gen = generation_;
  if (reconnectForCall_) {
    reconnectForCall_ = false;
    if (onconnect) onconnect(this);
    if (gen == generation_ && onreconnectToCall) onreconnectToCall(this);
  } else {
    if (onconnect) onconnect(this);
  }
  if (gen == generation_ && status == STATUS_CONNECTED) setupConnectionStatusMonitoring();
}

// Handles the loss of an open link as well as an attempt that failed or timed out.
void SocketTransport::onSocketDisconnect(SIPUASocketInterface* s, int code, const QString& reason) {
  trace(kPrefix + QStringLiteral("Socket disconnected: %1 (code: %2, error: false)").arg(reason).arg(code));
  status = STATUS_DISCONNECTED;
  connectInProgress_ = false;
  connectDeadline_.cancel();
  const ErrorCause cause{code, QStringLiteral("error"), reason};
  if (closeRequested_) {
    trace(kPrefix + QStringLiteral("Close was requested, not triggering reconnection"));
    // Called directly, because disconnect() has left lossReported_ set and reportLoss() would
    // swallow the event.
    if (ondisconnect) ondisconnect(s, cause);
    return;
  }
  // Read before the loss is reported, since the owner's callback may end the calls.
  const bool active = hasActiveCalls();
  // The mark makes a connect() before the next forced attempt pass over this socket;
  // forceReconnect() clears it. A preferred socket matches no entry.
  for (auto& entry : sockets_)
    if (entry.socket.get() == s) entry.status = 1;
  // Every loss is reported, during a call too: the user agent fails what was in
  // flight on the dead link.
  trace(kPrefix + QStringLiteral("Triggering disconnect event"));
  // An earlier failed send() may have set the flag, which would hide this loss.
  lossReported_ = false;
  const auto gen = generation_;
  reportLoss(s, cause);
  // If the callback closed the link or began a new attempt, that decision stands and no retry is
  // scheduled.
  if (gen != generation_ || status != STATUS_DISCONNECTED || closeRequested_) return;
  if (active) {
    trace(kPrefix + QStringLiteral("Active calls detected, setting reconnection flag"));
    reconnectForCall_ = true;
  }
  setupConnectionStatusMonitoring();
  reconnect();
}

void SocketTransport::onSocketData(const QByteArray& data) {
  if (data == "\r\n") {
    trace(kPrefix + QStringLiteral("received message with CRLF Keep Alive response"));
    return;
  }
  if (ondata) ondata(this, data);
}

void SocketTransport::setupConnectionStatusMonitoring() {
  // Dropping the old subscription first leaves one at a time; otherwise each change would be
  // handled twice.
  cancelConnectionStatusMonitoring();
  if (!connectivity_) return;
  connectivitySubscription_ =
      QObject::connect(connectivity_.data(), &ConnectivitySource::statusChanged, this, [this](bool online) {
        // The last value outlives a subscription, so a repeated status is ignored even after
        // monitoring was set up anew.
        if (lastConnectivity_ == online) return;
        lastConnectivity_ = online;
        onConnectivity(online);
      });
}

void SocketTransport::cancelConnectionStatusMonitoring() {
  QObject::disconnect(connectivitySubscription_);
  connectivitySubscription_ = {};
}

void SocketTransport::onConnectivity(bool online) {
  if (!online) {
    trace(kPrefix + QStringLiteral("Connection lost, waiting for recovery... (subscription remains active)"));
    return;
  }
  trace(kPrefix + QStringLiteral("Connection restored, checking for active calls..."));
  cancelConnectionStatusMonitoring();
  if (hasActiveCalls()) {
    // After a network change the old link may be dead without having said so.
    reconnectForCall_ = true;
    // Starting over at attempt 1 gives the shortest delay: with the default options that is 2
    // seconds, halved to 1 for a call.
    recoveryAttempts_ = 0;
    reconnect();
  } else if (status != STATUS_CONNECTED && !closeRequested_) {
    // Back online: try again soon instead of waiting out a long back-off.
    recoveryAttempts_ = 0;
    reconnect();
  } else {
    trace(kPrefix + QStringLiteral("⚠️ No active calls (hasActiveCalls=false), skipping reconnection"));
  }
}

// Returns whole seconds from 1 to 2^attempt, held within the options' limits; reconnect()
// multiplies by 1000. With the defaults, attempt 4 and r = 0.5 give floor(0.5 * 16 + 1) = 9, while
// attempt 6 and r = 0.75 give 49, cut to 30. Capping the exponent at 40 keeps the value within
// qint64 however long the retries go on.
qint64 SocketTransport::backoffSeconds(int attempt, double r, const RecoveryOptions& options) {
  const double span = std::ldexp(1.0, std::min(attempt, 40));
  auto k = static_cast<qint64>(std::floor(r * span + 1));
  if (k < options.min_interval) {
    k = options.min_interval;
  } else if (k > options.max_interval) {
    k = options.max_interval;
  }
  return k;
}

void SocketTransport::reconnect() {
  if (connectInProgress_) {
    trace(kPrefix + QStringLiteral("_reconnect: Connection already in progress, skipping redundant reconnection"));
    return;
  }
  const int n = ++recoveryAttempts_;
  const qint64 k = backoffSeconds(n, draw(), recoveryOptions_);
  if (recoveryTimer_.isActive()) {
    trace(kPrefix + QStringLiteral("Clearing existing recovery timer"));
    recoveryTimer_.cancel();
  }
  trace(kPrefix + QStringLiteral("Scheduling reconnection attempt in %1 seconds (attempt #%2)").arg(k).arg(n));
  // A waiting call halves the delay: 9 seconds become 4500 ms.
  const qint64 delay = reconnectForCall_ ? (k * 1000) / 2 : k * 1000;
  trace(kPrefix + QStringLiteral("Using %1 reconnection delay: %2ms")
                      .arg(reconnectForCall_ ? QStringLiteral("accelerated") : QStringLiteral("normal"))
                      .arg(delay));
  recoveryTimer_ = core::time::singleShot(core::time::Millis(delay), this, [this, n] {
    trace(kPrefix + QStringLiteral("Executing scheduled reconnection attempt #%1").arg(n));
    if (isRegistering()) {
      // The registration in flight decides; look again after the next delay.
      trace(kPrefix + QStringLiteral("_reconnect: CallManager is already registering, skipping reconnection"));
      // Counts as a further attempt, so the range of the next delay doubles.
      reconnect();
      return;
    }
    forceReconnect();
  });
}

void SocketTransport::forceReconnect() {
  if (isRegistering()) {
    trace(kPrefix + QStringLiteral("forceReconnect: CallManager is already registering, skipping reconnection"));
    return;
  }
  // An attempt under way is left alone, unless a call has to be resumed; then it is dropped for a
  // fresh one.
  if (connectInProgress_ && !reconnectForCall_) {
    trace(kPrefix + QStringLiteral("forceReconnect: Connection already in progress, skipping redundant reconnection"));
    return;
  }
  trace(kPrefix + QStringLiteral("Forcing complete reconnection - creating new socket connection"));
  // Set before any callback runs, so that a nested connect() or reconnect() returns early.
  connectInProgress_ = true;
  recoveryTimer_.cancel();
  connectDeadline_.cancel();
  cancelConnectionStatusMonitoring();

  trace(kPrefix + QStringLiteral("Disconnecting existing socket before force reconnect"));
  auto* old = socket.get();
  // Without this, closing the old socket could enter onSocketDisconnect() and start a second
  // recovery.
  unbind(old);
  // Closed, not just forgotten: an abandoned link would linger with the server.
  old->disconnect();
  if (hasActiveCalls()) {
    trace(kPrefix + QStringLiteral("Active calls detected, marking as reconnection for call"));
    reconnectForCall_ = true;
  }
  // Forced attempts draw from the full list again, including sockets that failed before.
  for (auto& entry : sockets_) entry.status = 0;

  status = STATUS_DISCONNECTED;
  // This is where the preferred endpoint comes into use; connect() selects from sockets_ only.
  if (preferredSocket_) {
    trace(kPrefix + QStringLiteral("Using preferred RTC endpoint: ") + preferredRealm_.value_or(QString()));
    socket = preferredSocket_;
  } else {
    trace(kPrefix + QStringLiteral("No preferred endpoint set, using weight-based selection"));
    selectSocket();
  }
  bind(true);
  trace(kPrefix + QStringLiteral("Initiating forced reconnection to ") + socket->url());
  status = STATUS_CONNECTING;
  if (onconnecting) onconnecting(socket.get(), recoveryAttempts_);
  startSocket(true);
}

bool SocketTransport::clearPreferredEndpoint() {
  preferredRealm_.reset();
  if (!preferredSocket_) return false;
  const bool current = preferredSocket_ == socket;
  // The current socket stays attached, because the running link still uses it; the return value
  // tells the caller so.
  if (!current) preferredSocket_->detach();
  preferredSocket_.reset();
  return current;
}

void SocketTransport::setPreferredEndpoint(const QString& realm) {
  // Built part by part, so that a realm can only ever be the host.
  QUrl built;
  built.setScheme(QStringLiteral("wss"));
  built.setHost(realm, QUrl::StrictMode);
  built.setPort(preferredPort_);
  built.setPath(QStringLiteral("/ws"));
  const QString url = built.toString();
  // The host must come back equal to the realm, so a realm that parses as anything else is
  // refused. Case is ignored because QUrl lowercases hosts.
  if (!built.isValid() || built.host().isEmpty() || built.host().compare(realm, Qt::CaseInsensitive) != 0) {
    transport_log::error(kPrefix + QStringLiteral("Invalid preferred endpoint realm ") + realm);
    return;
  }
  try {
    auto s = std::make_shared<SIPUAWebSocket>(url, preferredSettings_);
    // A replaced endpoint that still carries the link keeps its callbacks until the next forced
    // reconnect.
    if (preferredSocket_ && preferredSocket_ != socket) preferredSocket_->detach();
    preferredSocket_ = std::move(s);
    preferredRealm_ = realm;
    trace(QStringLiteral("SocketTransport: Set preferred endpoint to: ") + url);
  } catch (const std::exception& e) {
    // A realm that makes no URL leaves the configured endpoints in use.
    transport_log::error(kPrefix + QStringLiteral("Invalid preferred endpoint ") + url + QStringLiteral(": ") +
                         QString::fromUtf8(e.what()));
  }
}

}  // namespace sip
