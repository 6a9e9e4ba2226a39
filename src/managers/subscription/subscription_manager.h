#pragma once
// The process-wide owner of the five pushed feeds (voicemail, SMS, company calls,
// presence, desk-phone calls). Sets them up after sign-in and after every saved
// token, holds them back while offline, after a wake and on an unlock, sets them
// up again when that passes, and republishes their events on six streams. Plays
// the notification ding once per new voicemail, SMS and missed call of the
// signed-in user.
//
// Each kind is kept by its own keeper: a kind that cannot be set up (no user id
// yet, the service failing) or whose socket ends is logged and opened again after
// the randomised back-off while signed in and online; the others run meanwhile.
// Set-ups run one after another, so two overlapping reconnections never leave a
// subscription that nobody cancels.

#include "core/coro/lifetime.h"
#include "core/lifecycle/desktop_lifecycle.h"
#include "graphql/client.h"
#include "graphql/schema_types.h"
#include "managers/subscription/push_filters.h"
#include "managers/subscription/screen_state.h"
#include "managers/subscription/subscription_keeper.h"
#include "sip/connectivity_source.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace media {
class MediaPlayer;
}

namespace managers {

class SubscriptionManager : public QObject {
  Q_OBJECT
 public:
  enum class Kind { voicemail, message, liveFeed, presence, deskPhone };
  static constexpr int kKinds = 5;
  static constexpr std::chrono::milliseconds kDebounce{200};

  // Opens one kind's feed (a service's subscribe member, then listen): the typed
  // events go to `onEvent`, errors on the running feed to `onError`. Throws when
  // it cannot be set up (a missing id).
  template <class T>
  using Opener = std::function<QCoro::Task<std::unique_ptr<graphql::ClientSubscription>>(
      std::function<void(const std::optional<T>&)> onEvent, std::function<void(const graphql::OperationError&)> onError)>;

  struct Openers {
    Opener<graphql::VoicemailSubscription> voicemail;   // VoicemailService::subscribeToVoicemails
    Opener<graphql::Sms> message;                       // MessageService::subscribeToMessages
    Opener<graphql::ExternalCallSubscription> liveFeed;  // LiveFeedService::subscribeToLiveFeed
    Opener<graphql::ExternalPresenceSubscriptionFragment> presence;  // UserService::subscribeToPresence
    Opener<graphql::CreateDeskPhoneCallResult> deskPhone;  // DeskPhoneService::subscribeToDeskPhoneCallCreated
  };

  // What the manager uses outside itself; each may be left empty.
  struct Ports {
    Openers openers;
    QPointer<sip::ConnectivitySource> connectivity;    // the connection manager
    std::function<bool()> isOnline;                    // its isConnected; none: the last status it raised
    core::lifecycle::SleepStateSource* sleep = nullptr;  // the desktop sleep tracker
    QPointer<ScreenStateNotifier> screen;
    std::function<bool()> isLoggedIn;                       // ServiceClient::isLoggedIn
    std::function<QCoro::Task<std::optional<QString>>()> userId;  // ServiceClient::userId
    // KqMediaPlayer::createMediaPlayer; null players count as a failed ding.
    std::function<std::unique_ptr<media::MediaPlayer>()> createPlayer;
  };

  explicit SubscriptionManager(Ports ports, QObject* parent = nullptr);
  ~SubscriptionManager() override;
  const Ports& ports() const { return ports_; }

  // The process-wide manager; made on first use with no feeds until the start-up
  // wiring installs its own.
  static SubscriptionManager& instance();
  static void setInstance(SubscriptionManager* m);  // nullptr: back to the process's own

  // Cancels all and sets the five up again, one after another, then the listeners.
  // Completes once every kind's set-up has run (a failing kind is retried in the
  // background); never throws and never waits for a socket.
  QCoro::Task<> initializeSubscriptions();
  // The same for the five only, when online; offline it only logs.
  QCoro::Task<> reconnectSubscriptions();
  // Cancels the five and forgets the dinged notification ids.
  QCoro::Task<> cancelAllSubscription();
  // Sign-out: cancels the five and stops following connectivity.
  QCoro::Task<> dispose();

  bool wasAsleep() const { return wasAsleep_; }
  SubscriptionKeeper& keeper(Kind k) { return *keepers_[static_cast<int>(k)]; }
  bool listenersInstalled() const { return sleepListener_.has_value() || static_cast<bool>(screenConnection_); }
  bool followsConnectivity() const { return static_cast<bool>(connectivityConnection_); }
  // Players still sounding a ding.
  int playersSounding() const { return static_cast<int>(players_.size()); }
  // The draw in [0, 1) behind every kind's back-off.
  void setRandomSource(const std::function<double()>& random);

 Q_SIGNALS:
  void voicemailStream(const graphql::VoicemailSubscription& event);
  void messageStream(const graphql::Sms& event);
  void liveFeedStream(const graphql::ExternalCallSubscription& event);
  void presenceStream(const graphql::ExternalPresenceSubscriptionFragment& event);
  void deskPhoneCallStream(const graphql::CreateDeskPhoneCallResult& event);
  // Nothing raises it; the user state holder listens.
  void onSubscriptionTimeout();
  // Every set-up run (initialize or reconnect) that finished.
  void setupsFinished();

 private:
  template <class T>
  void addKind(Kind kind, const QString& name, Opener<T> opener, std::function<QString(const T&)> debounceKey,
               void (SubscriptionManager::*handler)(const T&));
  QCoro::Task<> setUpAll();
  QCoro::Task<> cancelAll();
  void pauseSubscriptions();
  bool online() const;
  bool loggedIn() const;
  bool dropped() const;

  void onVoicemail(const graphql::VoicemailSubscription& e);
  void onMessage(const graphql::Sms& e);
  void onLiveFeed(const graphql::ExternalCallSubscription& e);
  void onPresence(const graphql::ExternalPresenceSubscriptionFragment& e);
  void onDeskPhone(const graphql::CreateDeskPhoneCallResult& e);
  void createPlayerAndPlay(const QString& notificationId);
  void releasePlayer(media::MediaPlayer* p);

  void initializeConnectionListener();
  void initializeDesktopLifecycleTracking();
  void appLifecycleStateComparatorDesktop(core::lifecycle::DesktopLifecycleState state);
  void desktopAppScreenState(ScreenState state);
  void handleConnectionStatus(bool online);

  Ports ports_;
  std::array<std::unique_ptr<SubscriptionKeeper>, kKinds> keepers_;
  std::array<std::unique_ptr<PushDebouncer>, kKinds> debouncers_;
  NotificationGate played_;
  std::optional<QString> liveFeedUserId_;  // the user id read when the call feed was set up
  std::vector<std::unique_ptr<media::MediaPlayer>> players_;
  QMetaObject::Connection connectivityConnection_;
  QMetaObject::Connection screenConnection_;
  std::optional<core::lifecycle::SleepStateSource::ListenerId> sleepListener_;
  std::optional<bool> lastConnectivity_;
  bool lastRaisedOnline_ = true;
  bool wasAsleep_ = false;
  bool settingUp_ = false;
  quint64 epoch_ = 0;  // bumped by every cancellation of all: a set-up run that sees it move stops
  core::Lifetime lifetime_;  // last: ends first
};

}  // namespace managers
