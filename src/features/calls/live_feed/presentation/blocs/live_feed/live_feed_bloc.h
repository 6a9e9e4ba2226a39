#pragma once
// The live feed: the company's calls waiting or in progress that the signed-in user
// may see, kept current from pages of live calls and from the pushed call and
// desk-phone call events; and the user's own desk-phone call (its CRM record, the
// banner, the notes panel when it ends). Everything the holder reaches outside itself
// goes through LiveFeedPorts, filled by the program (src/app) and by tests.

#include "core/bloc/bloc.h"
#include "core/ports/unfilled.h"
#include "core/time/clock.h"
#include "entities/contact.h"
#include "entities/live_feed.h"
#include "features/calls/live_feed/data/live_feed_data_layer.h"
#include "features/calls/live_feed/presentation/blocs/live_feed_filter/live_feed_filter_bloc.h"
#include "graphql/schema_types.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace live_feed {

using LiveFeedList = std::vector<entities::LiveFeed>;

enum class LiveFeedStateKind {
  LiveFeedInitialState,
  LiveFeedLoadingState,
  LiveFeedResetState,
  LiveFeedLoadedState,
  LiveFeedWaitingState,
  LiveFeedInProgressState,
  LiveFeedRemovedState,
  LiveFeedTimerUpdateState,
  MWBResultState,
  MWBInitialState,
};

// A state carries a snapshot of the list as it was when emitted; the holder never
// changes a list a state was emitted with.
struct LiveFeedState {
  LiveFeedStateKind kind = LiveFeedStateKind::LiveFeedInitialState;
  std::shared_ptr<const LiveFeedList> liveFeeds = std::make_shared<const LiveFeedList>();
  std::optional<core::DateTime> dateTime;  // LiveFeedTimerUpdateState
  bool isSuccess = false;                  // MWBResultState
  QString message;                         // MWBResultState

  const LiveFeedList& list() const { return *liveFeeds; }
  friend bool operator==(const LiveFeedState& a, const LiveFeedState& b) {
    return a.kind == b.kind && a.dateTime == b.dateTime && a.isSuccess == b.isSuccess && a.message == b.message &&
           (a.liveFeeds == b.liveFeeds || *a.liveFeeds == *b.liveFeeds);
  }
};

#define KQ_LIVE_FEED_EMPTY_EVENT(Name) \
  struct Name {                        \
    friend bool operator==(const Name&, const Name&) = default; \
  };
KQ_LIVE_FEED_EMPTY_EVENT(FetchLiveFeed)
KQ_LIVE_FEED_EMPTY_EVENT(AllFilterLiveFeed)
KQ_LIVE_FEED_EMPTY_EVENT(WaitingFilterLiveFeed)
KQ_LIVE_FEED_EMPTY_EVENT(OnGoingFilterLiveFeed)
KQ_LIVE_FEED_EMPTY_EVENT(MyCallsFilterLiveFeed)
KQ_LIVE_FEED_EMPTY_EVENT(LoadMoreEvent)
KQ_LIVE_FEED_EMPTY_EVENT(UserLiveFeedReset)
KQ_LIVE_FEED_EMPTY_EVENT(UserLiveFeedResetC2cContactId)
#undef KQ_LIVE_FEED_EMPTY_EVENT

struct OnSearchLiveFeedEvent {
  QString searchText;
  friend bool operator==(const OnSearchLiveFeedEvent&, const OnSearchLiveFeedEvent&) = default;
};
struct LiveFeedSocketEvent {
  entities::LiveFeed liveFeed;
  std::optional<graphql::ExternalCallSubscription> callEvent;
  friend bool operator==(const LiveFeedSocketEvent& a, const LiveFeedSocketEvent& b) {
    return a.liveFeed == b.liveFeed && a.callEvent.has_value() == b.callEvent.has_value();
  }
};
struct FetchQueueCallUserEvent {
  QString userId;
  entities::LiveFeed liveFeed;
  int index = 0;
  friend bool operator==(const FetchQueueCallUserEvent&, const FetchQueueCallUserEvent&) = default;
};
struct LiveFeedTimerUpdateEvent {
  core::DateTime dateTime;
  friend bool operator==(const LiveFeedTimerUpdateEvent&, const LiveFeedTimerUpdateEvent&) = default;
};
struct MWBLiveFeedEvent {
  entities::LiveFeed liveFeed;
  QString mwbType;  // "Monitor", "Whisper" or "Barge"
  friend bool operator==(const MWBLiveFeedEvent&, const MWBLiveFeedEvent&) = default;
};

enum class CallLogsAccessType { DEFAULT, SELF, SELECTED_USERS };
// Upper-cased; any other text, and none, is DEFAULT.
CallLogsAccessType getAccessType(const std::optional<QString>& text);

// What a call tells the access rules.
struct CallAccessData {
  std::optional<QString> accessType;
  std::optional<QString> teamSupervisor;
  std::optional<std::vector<std::optional<QString>>> selectedUsers;
  std::optional<QString> callUserId;  // none: the call has no user
};
struct ViewerRoles {
  bool isAdmin = false;
  bool isSupervisor = false;
  bool isAgent = false;
  std::optional<QString> userId;  // the stored user's id
};
bool hasAccess(const CallAccessData& call, const ViewerRoles& viewer);
CallAccessData accessDataOf(const graphql::ExternalCallSubscription& event);
CallAccessData accessDataOf(const graphql::CreateDeskPhoneCallResult& event);
CallAccessData accessDataOf(const entities::LiveFeed& entry);

struct LiveFeedPorts {
  // The signed-in user's id from the access token (none without one).
  std::function<QCoro::Task<std::optional<QString>>()> tokenUserId;
  // The stored user's id; none while no user is stored.
  std::function<std::optional<QString>()> storedUserId;
  std::function<bool()> isLoggedIn;
  std::function<ViewerRoles()> viewer;  // roles from the user state holder, id from the storage
  // Sets (or, with none, clears) the campaign id and name of the current call; does
  // nothing without one. Only while the root navigator is mounted.
  std::function<void(std::optional<QString> campaignId, std::optional<QString> campaignName)> setCurrentCallCampaign;
  std::function<std::optional<QString>()> c2cContactId;  // the call state holder's click-to-call contact
  std::function<void()> resetC2CContactId;
  std::function<QCoro::Task<std::optional<entities::Contact>>(QString contactId)> contactById;
  std::function<QCoro::Task<std::optional<entities::Contact>>(QString number)> contactByPhoneNumber;
  // The stored user's "open the CRM record when calling in the softphone" setting,
  // and whether the CRM-contacts feature is restricted.
  std::function<bool()> crmOpenDeeplinkWhenCallingInSoftphone;
  std::function<bool()> crmContactsRestricted;
  std::function<bool()> notesInCrm;
  std::function<bool()> isNoteLocationSoftPhone;
  std::function<void(entities::Contact contact, bool notesInCrm)> openCrmDeeplink;  // CallBloc.openCrmDeeplink
  // AppShowDeskPhoneNoteSlidingBoxEvent to the root AppBloc.
  std::function<void(const entities::LiveFeed& entry, std::optional<QString> entity)> showDeskPhoneNotes;
  // The desk-phone call banner; a tap on it runs onTap.
  std::function<void(const entities::LiveFeed& entry, std::function<void()> onTap)> showDeskPhoneCallOverlay;
  std::function<void()> hideDeskPhoneCallOverlay;
  std::function<void()> navigateToCalls;
  // The data chain; the holder makes its own over a new service when none is given.
  core::ports::Optional<std::function<std::shared_ptr<LiveFeedFetchUseCase>()>> useCase;
};

class LiveFeedBloc : public core::bloc::Bloc<LiveFeedState> {
  Q_OBJECT
 public:
  LiveFeedBloc(LiveFeedFilterBloc& filter, LiveFeedPorts ports, QObject* parent = nullptr);
  ~LiveFeedBloc() override;

  const LiveFeedPorts& ports() const { return ports_; }
  // The holder's own list (what the next state will carry).
  const LiveFeedList& liveFeedList() const { return list_; }
  qint64 nextPage() const { return nextPage_; }
  const std::optional<entities::LiveFeed>& deskPhoneLiveFeed() const { return deskPhoneLiveFeed_; }

  bool isDeskPhoneCallOngoing() const;
  bool isAdjustTopPadding() const;
  // The direction of the user's own call in the last pushed event; none when that
  // event was about someone else's call.
  std::optional<QString> ownCallDirection() const;

  QCoro::Task<std::optional<entities::Contact>> fetchContactEntity(entities::LiveFeed entry);
  QCoro::Task<std::optional<entities::Contact>> fetchContactEntityById(QString contactId);

  bool checkIfUserHasAccessToLiveFeed(const graphql::ExternalCallSubscription& e) const;
  bool checkIfUserHasAccessToDeskphoneLiveFeed(const graphql::CreateDeskPhoneCallResult& e) const;
  bool checkIfUserHasAccessToLiveFeedInProgress(const entities::LiveFeed& entry) const;

  // The stream listeners (connected to the subscription manager by the program).
  void onCallEvent(const graphql::ExternalCallSubscription& event);
  void onDeskPhoneCallEvent(const graphql::CreateDeskPhoneCallResult& event);

  static constexpr int kTickMs = 1000;
  static constexpr int kSweepMs = 30000;

 protected:
  void onClose() override;
  void onError(const char* what) override;

 private:
  enum class Reload { All, Waiting, Ongoing, MyCalls, Search };
  QCoro::Task<> reload(Reload kind, std::optional<QString> search);
  QCoro::Task<> loadMore();
  QCoro::Task<> onSocket(LiveFeedSocketEvent e);
  QCoro::Task<> onFetchQueueCallUser(FetchQueueCallUserEvent e);
  QCoro::Task<> onMwb(MWBLiveFeedEvent e);
  QCoro::Task<> checkIfLiveFeedUserCall(entities::LiveFeed entry, std::optional<QString> userId);
  void showDeskPhoneBanner(const entities::LiveFeed& entry, std::optional<QString> entity);
  void hideDeskPhoneBanner();

  void emitList(LiveFeedStateKind kind);
  void emitEmpty(LiveFeedStateKind kind);
  int indexOfCallId(const QString& callId) const;
  int indexOfInteractionId(const std::optional<QString>& interactionId) const;
  void ensureTimerStarted();
  void startTimer();
  void removeDeskPhonePendingCalls();
  void sweep();
  QCoro::Task<QString> requireTokenUserId();

  LiveFeedFilterBloc& filter_;
  LiveFeedPorts ports_;
  std::shared_ptr<LiveFeedFetchUseCase> useCase_;
  LiveFeedList list_;
  qint64 nextPage_ = 2;
  std::optional<QString> searchText_;
  core::time::Timer timer_;
  core::time::Timer deskPhonePendingTimer_;
  std::optional<entities::LiveFeed> deskPhoneLiveFeed_;
  std::optional<entities::LiveFeed> lastCallEventLiveFeed_;
  quint64 reloadGeneration_ = 0;
};

}  // namespace live_feed
