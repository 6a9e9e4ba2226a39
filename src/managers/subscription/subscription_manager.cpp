/*
 * Keeps the signed-in user's five pushed feeds open and turns their events into typed signals and
 * a notification sound. Each kind has a keeper that opens and reopens it, and voicemail, message
 * and live feed events also pass a debouncer before their handler runs. Set-ups go through
 * setUpAll(), which cancels everything and then restarts the keepers one after another; changes of
 * connectivity, sleep and screen lock lead back to it. initializeSubscriptions() installs those
 * listeners after the first set-up, and the sign-in state is checked again as each event is
 * handled.
 */
#include "managers/subscription/subscription_manager.h"

#include "loggers/app_logger.h"
#include "platform/assets/sound.h"
#include "platform/media_player/kq_media_player.h"

#include <QCoro/QCoroSignal>

namespace managers {

namespace {

SubscriptionManager* g_installed = nullptr;

// What the error handler of a running kind writes before the error.
QString errorPrefix(SubscriptionManager::Kind k) {
  switch (k) {
    case SubscriptionManager::Kind::voicemail: return QStringLiteral("SubscriptionManager: Voicemail subscription error: ");
    case SubscriptionManager::Kind::message: return QStringLiteral("SubscriptionManager:  Message subscription error: ");
    case SubscriptionManager::Kind::liveFeed: return QStringLiteral("SubscriptionManager: Live feed subscription error: ");
    case SubscriptionManager::Kind::presence: return QStringLiteral("SubscriptionManager: Presence subscription error: ");
    case SubscriptionManager::Kind::deskPhone:
      return QStringLiteral("[ SubscriptionManager ] deskPhone call subscription error: ");
  }
  return {};
}

// Drops the four lowest address bits and keeps 30 of the rest: 0x7f0012345670 becomes 0x01234567,
// logged as 19088743. It only helps to tell instances apart in the log.
QString identity(const QObject* o) {
  // A stable number per object, of the size of an identity hash.
  return QString::number(static_cast<quint32>(reinterpret_cast<quintptr>(o) >> 4) & 0x3fffffffu);
}

QString stateName(core::lifecycle::DesktopLifecycleState s) {
  return s == core::lifecycle::DesktopLifecycleState::sleep ? QStringLiteral("sleep") : QStringLiteral("active");
}

// How long a ding's player may live when it never reports its end.
constexpr std::chrono::seconds kPlayerLimit{30};

}  // namespace

SubscriptionManager::SubscriptionManager(Ports ports, QObject* parent) : QObject(parent), ports_(std::move(ports)) {
  // A missing id becomes an empty key, which the debouncer never merges, so two events without ids
  // are both delivered.
  auto key = [](const std::optional<QString>& v) { return v.value_or(QString()); };
  addKind<graphql::VoicemailSubscription>(
      Kind::voicemail, QStringLiteral("Voicemail"), ports_.openers.voicemail,
      [key](const graphql::VoicemailSubscription& e) { return key(e.id); }, &SubscriptionManager::onVoicemail);
  addKind<graphql::Sms>(
      Kind::message, QStringLiteral("Message"), ports_.openers.message,
      [key](const graphql::Sms& e) { return key(e.messageId); }, &SubscriptionManager::onMessage);
  addKind<graphql::ExternalCallSubscription>(
      Kind::liveFeed, QStringLiteral("Live feed"), ports_.openers.liveFeed,
      [key](const graphql::ExternalCallSubscription& e) { return key(e.id); }, &SubscriptionManager::onLiveFeed);
  // No key function means no debouncer: presence and desk phone events reach their handlers at
  // once.
  addKind<graphql::ExternalPresenceSubscriptionFragment>(Kind::presence, QStringLiteral("Presence"),
                                                         ports_.openers.presence, {}, &SubscriptionManager::onPresence);
  addKind<graphql::CreateDeskPhoneCallResult>(Kind::deskPhone, QStringLiteral("Desk phone"), ports_.openers.deskPhone,
                                              {}, &SubscriptionManager::onDeskPhone);
  // The keepers' retries need the status even before the listener is installed.
  if (ports_.connectivity)
    connect(ports_.connectivity, &sip::ConnectivitySource::statusChanged, this,
            [this](bool online) { lastRaisedOnline_ = online; });
}

SubscriptionManager::~SubscriptionManager() {
  if (g_installed == this) g_installed = nullptr;
  // The listener captures this, so it must not stay registered beyond the manager's life.
  if (sleepListener_ && ports_.sleep) ports_.sleep->removeEventListener(*sleepListener_);
  for (auto& k : keepers_)
    if (k) k->stop();
}

SubscriptionManager& SubscriptionManager::instance() {
  if (g_installed) return *g_installed;
  static SubscriptionManager* own = new SubscriptionManager(Ports{});
  return *own;
}

void SubscriptionManager::setInstance(SubscriptionManager* m) { g_installed = m; }

template <class T>
void SubscriptionManager::addKind(Kind kind, const QString& name, Opener<T> opener,
                                  std::function<QString(const T&)> debounceKey,
                                  void (SubscriptionManager::*handler)(const T&)) {
  if (!opener) return;  // a feed nobody provides is not kept
  const int i = static_cast<int>(kind);
  // The Deliver is empty because events are pushed together with their own callback, which never
  // uses it.
  if (debounceKey) debouncers_[i] = std::make_unique<PushDebouncer>(kDebounce, PushDebouncer::Deliver{}, this);
  PushDebouncer* debouncer = debouncers_[i].get();
  auto onEvent = [this, i, debouncer, debounceKey, handler](const std::optional<T>& event) {
    if (!event) return;  // what a signed-out subscription answers
    if (keepers_[i] && keepers_[i]->paused()) return;  // held back: delivers nothing
    if (!debouncer) {
      (this->*handler)(*event);
      return;
    }
    // The handler runs only after the delay, when the reference passed in may no longer be valid,
    // so the event is copied.
    T copy = *event;
    debouncer->push(debounceKey(copy), std::function<void()>([this, handler, copy] { (this->*handler)(copy); }));
  };
  auto onError = [kind](const graphql::OperationError& e) { app_logger::Log::d(errorPrefix(kind) + e.text()); };
  SubscriptionKeeper::AsyncFactory factory =
      [this, kind, opener, onEvent, onError]() -> QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> {
    // The manager can be destroyed while the user id is being read; liveFeedUserId_ may be written
    // only if the guard still holds.
    auto alive = lifetime_.guard();
    if (kind == Kind::liveFeed && ports_.userId) {
      // The missed-call ding compares the call's user with the user signed in when the feed was set up.
      auto read = ports_.userId();
      std::optional<QString> id = co_await std::move(read);
      if (!alive) co_return std::unique_ptr<graphql::ClientSubscription>();
      liveFeedUserId_ = id;
    }
    // Events reach the handlers through these callbacks, not through the keeper's eventReceived
    // signal, which nothing here connects to.
    auto opened = opener(onEvent, onError);
    co_return co_await std::move(opened);
  };
  // The keeper calls this when a feed ends and again when its delay is over, so a retry needs both
  // sign-in and network at both moments.
  keepers_[i] = std::make_unique<SubscriptionKeeper>(name, std::move(factory),
                                                     [this] { return loggedIn() && online(); }, this);
  connect(keepers_[i].get(), &SubscriptionKeeper::setupFailed, this,
          [kind](const QString& message) { app_logger::Log::d(errorPrefix(kind) + message); });
}

void SubscriptionManager::setRandomSource(const std::function<double()>& random) {
  for (auto& k : keepers_)
    if (k) k->setRandomSource(random);
}

bool SubscriptionManager::online() const { return ports_.isOnline ? ports_.isOnline() : lastRaisedOnline_; }

// Without this port the user counts as signed out: nothing is set up and the handlers drop their
// events.
bool SubscriptionManager::loggedIn() const { return ports_.isLoggedIn ? ports_.isLoggedIn() : false; }

// An event can arrive, or leave its debouncer, after the user has signed out and before the feeds
// are cancelled.
bool SubscriptionManager::dropped() const { return !loggedIn(); }

// ---- set-up and cancellation -------------------------------------------------

QCoro::Task<> SubscriptionManager::cancelAll() {
  // Tells a setUpAll() that is waiting on a keeper that its run was cancelled.
  ++epoch_;
  for (auto& k : keepers_)
    if (k) k->stop();
  for (auto& d : debouncers_)
    if (d) d->clear();
  played_.clear();
  co_return;
}

QCoro::Task<> SubscriptionManager::cancelAllSubscription() { co_await cancelAll(); }

QCoro::Task<> SubscriptionManager::setUpAll() {
  auto alive = lifetime_.guard();
  // One run at a time: a wake's reconnection and a saved token's re-initialisation
  // close together would otherwise interleave their cancels and set-ups.
  while (settingUp_) {
    // Several runs can wait for the same signal; the loop tests the flag again so that only one
    // takes the turn.
    co_await qCoro(this, &SubscriptionManager::setupsFinished);
    if (!alive) co_return;
  }
  settingUp_ = true;
  co_await cancelAll();
  // Read after cancelAll(), which raises the number itself; reading it earlier would make this run
  // look cancelled.
  const quint64 epoch = epoch_;
  if (!loggedIn()) {
    app_logger::Log::d(QStringLiteral("SubscriptionManager: not signed in; no subscriptions set up"));
  } else {
    for (auto& k : keepers_) {
      if (!k) continue;
      // A failed set-up completes too, with its retry planned if allowed, so one broken feed does
      // not hold up the next.
      co_await k->restart();
      if (!alive) co_return;
      if (epoch != epoch_) break;  // cancelled meanwhile (sign-out): the rest stay cancelled
    }
  }
  settingUp_ = false;
  Q_EMIT setupsFinished();
}

QCoro::Task<> SubscriptionManager::initializeSubscriptions() {
  auto alive = lifetime_.guard();
  app_logger::Log::d(QStringLiteral("SubscriptionManager: Initializing subscriptions..."));
  co_await setUpAll();
  if (!alive) co_return;
  initializeConnectionListener();
  initializeDesktopLifecycleTracking();
  if (ports_.screen && !screenConnection_)
    screenConnection_ = connect(ports_.screen, &ScreenStateNotifier::screenStateChanged, this,
                                [this](ScreenState s) { desktopAppScreenState(s); });
  app_logger::Log::d(QStringLiteral("SubscriptionManager: All subscriptions initialized. ") + identity(this));
}

QCoro::Task<> SubscriptionManager::reconnectSubscriptions() {
  auto alive = lifetime_.guard();
  // Offline, the feeds are left as they are; once the connection listener is installed, the next
  // change to online calls this again.
  if (!online()) {
    app_logger::Log::d(
        QStringLiteral("SubscriptionManager: reconnectSubscriptions internet lost All subscriptions not reconnected."));
    co_return;
  }
  co_await setUpAll();
  if (!alive) co_return;
  app_logger::Log::d(QStringLiteral("SubscriptionManager: All subscriptions reconnected. ") + identity(this));
}

QCoro::Task<> SubscriptionManager::dispose() {
  co_await cancelAll();
  if (connectivityConnection_) disconnect(connectivityConnection_);
  connectivityConnection_ = {};
}

void SubscriptionManager::pauseSubscriptions() {
  for (auto& k : keepers_)
    if (k && k->running()) k->pause();
  // Kinds waiting for their retry are held back as well.
  for (auto& k : keepers_)
    if (k && k->retryScheduled()) k->pause();
  // Held events already passed the paused check, so without this they would still be delivered.
  for (auto& d : debouncers_)
    if (d) d->clear();
  app_logger::Log::d(QStringLiteral("[ SubscriptionManager ] Subscriptions paused due to lost connectivity"));
}

// ---- listeners ---------------------------------------------------------------

void SubscriptionManager::initializeConnectionListener() {
  if (connectivityConnection_) disconnect(connectivityConnection_);
  connectivityConnection_ = {};
  // Forgets the last status so that the first one raised after installing is acted on whatever it
  // is.
  lastConnectivity_.reset();
  if (!ports_.connectivity) return;
  connectivityConnection_ =
      connect(ports_.connectivity, &sip::ConnectivitySource::statusChanged, this, [this](bool online) {
        // Raised as true, true, false, this gives one reconnection and one pause.
        if (lastConnectivity_ && *lastConnectivity_ == online) return;
        lastConnectivity_ = online;
        lastRaisedOnline_ = online;
        app_logger::Log::d(QStringLiteral("[ SubscriptionManager ] internet lost pausing subscriptions network state: ") +
                           (online ? QStringLiteral("true") : QStringLiteral("false")));
        handleConnectionStatus(online);
      });
}

void SubscriptionManager::handleConnectionStatus(bool online) {
  if (online)
    core::spawn(reconnectSubscriptions(), "SubscriptionManager reconnect (online)");
  else
    pauseSubscriptions();
}

void SubscriptionManager::initializeDesktopLifecycleTracking() {
  if (sleepListener_ || !ports_.sleep) return;
  app_logger::Log::d(QStringLiteral("SubscriptionManager: Initializing Desktop lifecycle tracking"));
  sleepListener_ = ports_.sleep->addEventListener(
      [this](core::lifecycle::DesktopLifecycleState s) { appLifecycleStateComparatorDesktop(s); });
}

void SubscriptionManager::appLifecycleStateComparatorDesktop(core::lifecycle::DesktopLifecycleState state) {
  app_logger::Log::d(QStringLiteral("SubscriptionManager: DesktopLifecycleStates: ") + stateName(state));
  if (state == core::lifecycle::DesktopLifecycleState::sleep) {
    wasAsleep_ = true;
    return;
  }
  // An active state counts only after a sleep: sleep, active, active reconnects once.
  if (!wasAsleep_) return;
  app_logger::Log::d(QStringLiteral("SubscriptionManager: App is Active and wasAsleep: reconnecting subscriptions"));
  // Silences the old feeds and drops held events while the reconnection waits its turn; if offline
  // they stay paused.
  pauseSubscriptions();
  core::spawn(reconnectSubscriptions(), "SubscriptionManager reconnect (wake)");
  wasAsleep_ = false;
}

void SubscriptionManager::desktopAppScreenState(ScreenState state) {
  app_logger::Log::d(QStringLiteral("SubscriptionManager: desktopScreenState: ") + toString(state));
  if (state != ScreenState::unlocked) return;
  pauseSubscriptions();
  core::spawn(reconnectSubscriptions(), "SubscriptionManager reconnect (unlock)");
  // The unlock has done the wake's work, so an active state reported after it does not reconnect
  // again.
  wasAsleep_ = false;
}

// ---- events ------------------------------------------------------------------

void SubscriptionManager::onVoicemail(const graphql::VoicemailSubscription& e) {
  if (dropped()) return;
  const qint64 nowMs = core::time::nowMicros() / 1000;
  // The id is built from the event's content and a 10-second window, so the same voicemail pushed
  // twice in that window dings once, even if the debouncer let both through.
  createPlayerAndPlay(NotificationGate::voicemailNotificationId(e.userId, e.callerId, e.duration, nowMs));
  Q_EMIT voicemailStream(e);
}

void SubscriptionManager::onMessage(const graphql::Sms& e) {
  if (dropped()) return;
  app_logger::Log::d(QStringLiteral("SubscriptionManager: Received new message"));
  // Without a message id there is no ding, but the message is still sent on.
  createPlayerAndPlay(e.messageId.value_or(QString()));
  Q_EMIT messageStream(e);
}

void SubscriptionManager::onLiveFeed(const graphql::ExternalCallSubscription& e) {
  if (dropped()) return;
  Q_EMIT liveFeedStream(e);
  // Dings only for missed calls of the user the feed was set up for: both ids must be known and
  // equal, so a feed set up without a user id stays silent.
  if (e.status == graphql::CallStatus::MISSED && e.userId && liveFeedUserId_ && *e.userId == *liveFeedUserId_)
    createPlayerAndPlay(e.id.value_or(QString()));
}

void SubscriptionManager::onPresence(const graphql::ExternalPresenceSubscriptionFragment& e) {
  if (dropped()) return;
  Q_EMIT presenceStream(e);
}

void SubscriptionManager::onDeskPhone(const graphql::CreateDeskPhoneCallResult& e) {
  if (dropped()) return;
  Q_EMIT deskPhoneCallStream(e);
}

// ---- the ding ----------------------------------------------------------------

void SubscriptionManager::createPlayerAndPlay(const QString& notificationId) {
  // The id is marked as played before a player exists, so a ding that fails is not tried again for
  // it.
  if (!played_.admit(notificationId)) return;
  const auto fail = [](const QString& why) {
    app_logger::Log::d(QStringLiteral("[ SubscriptionManager ] Ding play error: ") + why);
  };
  // A standard exception ends here, so onVoicemail and onMessage still emit their event when the
  // sound fails.
  try {
    std::unique_ptr<media::MediaPlayer> made =
        ports_.createPlayer ? ports_.createPlayer() : KqMediaPlayer::createMediaPlayer();
    if (!made) {
      fail(QStringLiteral("no media player could be created"));
      return;
    }
    media::MediaPlayer* p = made.get();
    players_.push_back(std::move(made));
    // Both signals and the time limit may release the same player; releasePlayer() does nothing
    // once it has left the list.
    connect(p, &media::MediaPlayer::completed, this, [this, p] { releasePlayer(p); });
    connect(p, &media::MediaPlayer::errorOccurred, this, [this, p, fail](const QString& message) {
      fail(message);
      releasePlayer(p);
    });
    // A player that never reports its end is let go all the same.
    auto limit = std::make_shared<core::time::Timer>();
    *limit = core::time::singleShot(kPlayerLimit, p, [this, p] { releasePlayer(p); });
    // The capture keeps the timer alive as long as the player; its limit then ends with it.
    QObject::connect(p, &QObject::destroyed, [limit] { limit->cancel(); });
    // Opened after the connections are made, so an error or end raised during the call is seen;
    // deletion is deferred, so `p` stays usable until control returns to the event loop.
    if (!p->open(Sound::dingMedia(), true)) {
      fail(QStringLiteral("the notification sound cannot be opened"));
      releasePlayer(p);
    }
  } catch (const std::exception& e) {
    fail(QString::fromUtf8(e.what()));
  }
}

void SubscriptionManager::releasePlayer(media::MediaPlayer* p) {
  for (auto it = players_.begin(); it != players_.end(); ++it) {
    if (it->get() != p) continue;
    // It may be the sender of the signal being handled.
    it->release()->deleteLater();
    players_.erase(it);
    return;
  }
}

}  // namespace managers
