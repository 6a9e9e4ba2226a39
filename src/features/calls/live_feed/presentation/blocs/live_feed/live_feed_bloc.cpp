/*
 * Keeps the list of live calls and emits a new state for each visible change. The list is filled
 * by page reloads and then changed by pushed call events, which are first checked for access and
 * queued as socket events, by user look-ups for queue calls, and by a timed sweep of stale pending
 * calls. Since these handlers wait for answers while others may run, a generation counter discards
 * outdated pages and positions are looked up again after a wait. Calls on the user's own desk
 * phone also drive the banner, the notes and the CRM record through the ports, many of which may
 * be left unset.
 */
#include "features/calls/live_feed/presentation/blocs/live_feed/live_feed_bloc.h"

#include "features/calls/live_feed/data/live_feed_makers.h"
#include "graphql/schema_extensions.h"
#include "graphql/schema_runtime.h"
#include "utils/phone_number_formatter.h"

#include <QDebug>
#include <QUrl>
#include <stdexcept>

namespace live_feed {

namespace {

const QString kPending = QStringLiteral("PENDING");
const QString kInProgress = QStringLiteral("IN_PROGRESS");
const QString kQueueMember = QStringLiteral("Queue Member");

// Other statuses, unknown ones included, do not count as ended.
bool isEnded(const QString& status) { return status == u"COMPLETED" || status == u"MISSED"; }

template <class E>
QString nameOf(const E& e) {
  const auto n = graphql::enumName(e);
  return QString::fromUtf8(n.data(), static_cast<qsizetype>(n.size()));
}

void console(const QString& line) { qInfo().noquote() << line; }

// The access data of a pushed event: its own rule first, else its user's settings.
template <class Event>
CallAccessData accessOfEvent(const Event& e) {
  CallAccessData d;
  // Points into the event and is used only within this call; the values that leave are copies.
  const graphql::CallAndSmsLogsAccess* settings = nullptr;
  if (e.user && e.user->userSettings && e.user->userSettings->callAndSmsLogsAccess)
    settings = &*e.user->userSettings->callAndSmsLogsAccess;
  d.accessType = e.accessType;
  if (!d.accessType && settings && settings->accessType) d.accessType = nameOf(*settings->accessType);
  d.teamSupervisor = e.teamSupervisor;
  d.selectedUsers = e.selectedUsers;
  // Each field falls back by itself: an event with its own access type but no user list still
  // takes the list from the settings.
  if (!d.selectedUsers && settings) d.selectedUsers = settings->userIds;
  // The id comes from the nested user, so an event without one cannot satisfy the rule for agents.
  if (e.user) d.callUserId = e.user->id;
  return d;
}

}  // namespace

// Letter case does not matter, so "self" gives SELF. Absent and unknown texts give DEFAULT.
CallLogsAccessType getAccessType(const std::optional<QString>& text) {
  const QString upper = text.value_or(QString()).toUpper();
  if (upper == u"SELF") return CallLogsAccessType::SELF;
  if (upper == u"SELECTED_USERS") return CallLogsAccessType::SELECTED_USERS;
  return CallLogsAccessType::DEFAULT;
}

bool hasAccess(const CallAccessData& call, const ViewerRoles& viewer) {
  const QString me = viewer.userId.value_or(QString());
  // An agent sees a call only as its own user. Both ids must be present, so two missing ids do not
  // match.
  const auto agentRule = [&] { return viewer.isAgent && call.callUserId && viewer.userId && *call.callUserId == me; };
  switch (getAccessType(call.accessType)) {
    case CallLogsAccessType::DEFAULT:
      if (viewer.isAdmin) return true;
      // The viewer's id is tested first because an absent supervisor would otherwise equal an
      // absent viewer id.
      if (viewer.isSupervisor && viewer.userId && call.teamSupervisor == viewer.userId) return true;
      return agentRule();
    // Being an administrator or supervisor gives no access here; only the agent whose call it is
    // passes.
    case CallLogsAccessType::SELF:
      if (!call.callUserId) return false;
      return agentRule();
    // A listed viewer passes whatever the role. One who is not listed, an administrator included,
    // falls back to the rule for agents.
    case CallLogsAccessType::SELECTED_USERS:
      if (call.selectedUsers && viewer.userId) {
        for (const auto& id : *call.selectedUsers)
          if (id.value_or(QString()) == me) return true;
      }
      return agentRule();
  }
  return false;
}

CallAccessData accessDataOf(const graphql::ExternalCallSubscription& e) { return accessOfEvent(e); }
CallAccessData accessDataOf(const graphql::CreateDeskPhoneCallResult& e) { return accessOfEvent(e); }
CallAccessData accessDataOf(const entities::LiveFeed& f) {
  return CallAccessData{f.accessType, f.teamSupervisor, f.selectedUsers, f.userId};
}

LiveFeedBloc::LiveFeedBloc(LiveFeedFilterBloc& filter, LiveFeedPorts ports, QObject* parent)
    : Bloc(LiveFeedState{}, parent), filter_(filter), ports_(std::move(ports)) {
  useCase_ = ports_.useCase ? ports_.useCase() : LiveFeedFetchUseCase::makeDefault();

  on<FetchLiveFeed>([this](const FetchLiveFeed&) -> QCoro::Task<> { return reload(Reload::All, std::nullopt); });
  // Queues the plain fetch event instead of reloading here, so both ways to the full list share
  // one handler.
  on<AllFilterLiveFeed>([this](const AllFilterLiveFeed&) { add(FetchLiveFeed{}); });
  on<WaitingFilterLiveFeed>([this](const auto&) -> QCoro::Task<> { return reload(Reload::Waiting, std::nullopt); });
  on<OnGoingFilterLiveFeed>([this](const auto&) -> QCoro::Task<> { return reload(Reload::Ongoing, std::nullopt); });
  on<MyCallsFilterLiveFeed>([this](const auto&) -> QCoro::Task<> { return reload(Reload::MyCalls, std::nullopt); });
  on<OnSearchLiveFeedEvent>([this](const OnSearchLiveFeedEvent& e) -> QCoro::Task<> {
    // Stored as well as passed on, because loadMore asks for later pages with the same text.
    searchText_ = e.searchText;
    return reload(Reload::Search, e.searchText);
  });
  on<LoadMoreEvent>([this](const LoadMoreEvent&) -> QCoro::Task<> { return loadMore(); });
  // The coroutine takes the event by value, so its frame owns a copy that outlives the reference
  // given to this handler.
  on<LiveFeedSocketEvent>([this](const LiveFeedSocketEvent& e) -> QCoro::Task<> { return onSocket(e); });
  on<FetchQueueCallUserEvent>([this](const FetchQueueCallUserEvent& e) -> QCoro::Task<> { return onFetchQueueCallUser(e); });
  // The entries are unchanged; the new time lets the cards redraw their running durations.
  on<LiveFeedTimerUpdateEvent>([this](const LiveFeedTimerUpdateEvent& e) {
    LiveFeedState s;
    s.kind = LiveFeedStateKind::LiveFeedTimerUpdateState;
    s.liveFeeds = std::make_shared<const LiveFeedList>(list_);
    s.dateTime = e.dateTime;
    emit(std::move(s));
  });
  on<MWBLiveFeedEvent>([this](const MWBLiveFeedEvent& e) -> QCoro::Task<> { return onMwb(e); });
  // Forgets the user's own call and the contact chosen for it, but leaves the list alone.
  on<UserLiveFeedReset>([this](const UserLiveFeedReset&) {
    deskPhoneLiveFeed_.reset();
    lastCallEventLiveFeed_.reset();
    if (ports_.resetC2CContactId) ports_.resetC2CContactId();
  });
  on<UserLiveFeedResetC2cContactId>([this](const UserLiveFeedResetC2cContactId&) {
    if (ports_.resetC2CContactId) ports_.resetC2CContactId();
  });

  ensureTimerStarted();
}

LiveFeedBloc::~LiveFeedBloc() = default;

// Stops both timers; their callbacks also test for a closed bloc before touching the list.
void LiveFeedBloc::onClose() {
  timer_.cancel();
  deskPhonePendingTimer_.cancel();
}

void LiveFeedBloc::onError(const char* what) { console(QStringLiteral("[ LiveFeedBloc ] error: ") + QString::fromUtf8(what)); }

bool LiveFeedBloc::isDeskPhoneCallOngoing() const { return deskPhoneLiveFeed_ && deskPhoneLiveFeed_->isInProgress(); }

bool LiveFeedBloc::isAdjustTopPadding() const {
  return isDeskPhoneCallOngoing() && ports_.viewer && ports_.viewer().isAgent;
}

std::optional<QString> LiveFeedBloc::ownCallDirection() const {
  const std::optional<QString> stored = ports_.storedUserId ? ports_.storedUserId() : std::nullopt;
  // A missing stored id is ruled out before the comparison, so a call without a user is not taken
  // for the user's own.
  if (!lastCallEventLiveFeed_ || !stored || lastCallEventLiveFeed_->userId != stored) return std::nullopt;
  return lastCallEventLiveFeed_->direction;
}

void LiveFeedBloc::emitList(LiveFeedStateKind kind) {
  LiveFeedState s;
  s.kind = kind;
  // Each state gets its own copy of the list, so a state already handed out does not change when
  // the list does.
  s.liveFeeds = std::make_shared<const LiveFeedList>(list_);
  emit(std::move(s));
}

void LiveFeedBloc::emitEmpty(LiveFeedStateKind kind) {
  LiveFeedState s;
  s.kind = kind;
  emit(std::move(s));
}

int LiveFeedBloc::indexOfCallId(const QString& callId) const {
  for (int i = 0; i < static_cast<int>(list_.size()); ++i)
    if (list_[i].callId == callId) return i;
  return -1;
}

// Gives the first match, or -1. Two absent ids compare equal, so an absent id finds the first
// entry without one.
int LiveFeedBloc::indexOfInteractionId(const std::optional<QString>& interactionId) const {
  for (int i = 0; i < static_cast<int>(list_.size()); ++i)
    if (list_[i].interactionId == interactionId) return i;
  return -1;
}

QCoro::Task<QString> LiveFeedBloc::requireTokenUserId() {
  auto alive = guard();
  std::optional<QString> id;
  if (ports_.tokenUserId) id = co_await alive(ports_.tokenUserId());
  // An empty id is refused like a missing one. The exception reaches the awaiting handler, which
  // therefore does not go on without a user.
  if (!id || id->isEmpty()) throw std::runtime_error("User ID not found");
  co_return *id;
}

// ---- reloads and pages ----

QCoro::Task<> LiveFeedBloc::reload(Reload kind, std::optional<QString> search) {
  auto alive = guard();
  // Raised before the first wait, so the latest reload wins: if one takes 5 and another then takes
  // 6, the first finds 5 against 6 when its page arrives and leaves the list alone.
  const quint64 generation = ++reloadGeneration_;
  // Copied before clearing, since a failed request puts these entries back.
  const LiveFeedList before = list_;
  list_.clear();
  emitEmpty(LiveFeedStateKind::LiveFeedLoadingState);
  // Page 1 is fetched below, so the next page to ask for is 2.
  nextPage_ = 2;
  std::optional<QString> me;
  if (kind == Reload::MyCalls) me = co_await requireTokenUserId();
  auto page = co_await alive(useCase_->fetchLiveFeed(1, search));
  // A newer reload owns the list now.
  if (generation != reloadGeneration_) co_return;

  // The views differ only in this test; the full list and a search keep every entry. For the
  // user's own calls the id was fetched above and is not empty.
  const auto keep = [&](const entities::LiveFeed& f) {
    switch (kind) {
      case Reload::Waiting: return f.isPending();
      case Reload::Ongoing: return f.isInProgress();
      case Reload::MyCalls: return f.isInProgress() && f.userId == me;
      default: return true;
    }
  };

  if (!page) {
    // The request failed: what was listed stays (narrowed to this view), unlike an
    // answered empty page. The user's own calls cannot be told from another view's.
    if (kind == Reload::MyCalls) {
      emitEmpty(LiveFeedStateKind::LiveFeedResetState);
      co_return;
    }
    // An event handled during the wait may have listed a call already. That entry is newer and
    // stays, and the old copy is skipped.
    for (const auto& f : before)
      if (keep(f) && indexOfCallId(f.callId) < 0) list_.push_back(f);
    if (list_.empty()) {
      emitEmpty(LiveFeedStateKind::LiveFeedResetState);
    } else {
      emitList(LiveFeedStateKind::LiveFeedLoadedState);
      ensureTimerStarted();
    }
    co_return;
  }
  if (page->empty()) {
    emitEmpty(LiveFeedStateKind::LiveFeedResetState);
    co_return;
  }
  switch (kind) {
    case Reload::All:
    case Reload::MyCalls:
      // Calls pushed while the page was under way are already in the list; the call-id test keeps
      // them from appearing twice.
      for (const auto& f : *page)
        if (keep(f) && indexOfCallId(f.callId) < 0) list_.push_back(f);
      if (list_.empty()) {
        emitEmpty(LiveFeedStateKind::LiveFeedResetState);
      } else {
        emitList(LiveFeedStateKind::LiveFeedLoadedState);
        ensureTimerStarted();
      }
      break;
    case Reload::Waiting:
    case Reload::Ongoing:
    case Reload::Search:
      for (const auto& f : *page)
        if (keep(f)) list_.push_back(f);
      // Emitted even when no entry passed the test, so these views show an empty loaded list where
      // the two above report a reset.
      emitList(LiveFeedStateKind::LiveFeedLoadedState);
      break;
  }
}

QCoro::Task<> LiveFeedBloc::loadMore() {
  auto alive = guard();
  // Read but not raised: a reload makes this page outdated, while loading a page does not cancel a
  // reload.
  const quint64 generation = reloadGeneration_;
  const qint64 page = nextPage_;
  auto answer = co_await alive(useCase_->fetchLiveFeed(page, searchText_));
  if (generation != reloadGeneration_) co_return;  // a reload started meanwhile
  // The page counter has not moved yet, so after a failed or empty answer the next attempt asks
  // for the same page.
  if (!answer || answer->empty()) co_return;
  // Read after the wait, so the page is narrowed by the filter that applies now.
  const LiveFeedFilterState f = filter_.state();
  LiveFeedList rest;
  if (f.kind == LiveFeedFilterKind::MyCalls) {
    const QString me = co_await requireTokenUserId();
    // Fetching the id was another wait, in which a reload may have started, so the generation is
    // tested again.
    if (generation != reloadGeneration_) co_return;
    for (const auto& e : *answer)
      if (e.isInProgress() && e.userId == me && indexOfCallId(e.callId) < 0) rest.push_back(e);
    if (rest.empty()) {
      ensureTimerStarted();
      // A page without calls of the user still counts as read; otherwise the next attempt would
      // fetch it again and get no further.
      nextPage_ = page + 1;
      co_return;
    }
  } else {
    for (const auto& e : *answer) {
      if (f.kind == LiveFeedFilterKind::Ongoing && !e.isInProgress()) continue;
      if (f.kind == LiveFeedFilterKind::Waiting && !e.isPending()) continue;
      rest.push_back(e);
    }
  }
  list_.insert(list_.end(), rest.begin(), rest.end());
  emitList(LiveFeedStateKind::LiveFeedLoadedState);
  ensureTimerStarted();
  // Counts server pages, not listed entries: if 30 of 100 calls pass the filter, the next request
  // still moves on by one page.
  nextPage_ = page + 1;
}

// ---- pushed events ----

bool LiveFeedBloc::checkIfUserHasAccessToLiveFeed(const graphql::ExternalCallSubscription& e) const {
  return ports_.viewer && hasAccess(accessDataOf(e), ports_.viewer());
}
bool LiveFeedBloc::checkIfUserHasAccessToDeskphoneLiveFeed(const graphql::CreateDeskPhoneCallResult& e) const {
  return ports_.viewer && hasAccess(accessDataOf(e), ports_.viewer());
}
bool LiveFeedBloc::checkIfUserHasAccessToLiveFeedInProgress(const entities::LiveFeed& entry) const {
  return ports_.viewer && hasAccess(accessDataOf(entry), ports_.viewer());
}

// Compares a pushed event with the list and queues a socket event if it matters; the list itself
// is changed later, in onSocket. Exceptions are logged here and do not reach the sender of the
// event.
void LiveFeedBloc::onCallEvent(const graphql::ExternalCallSubscription& event) {
  if (isClosed()) return;
  try {
    const std::optional<QString> stored = ports_.storedUserId ? ports_.storedUserId() : std::nullopt;
    if (!stored) return;
    // Without a call id there is nothing to find or key the entry by.
    if (!event.callId || event.callId->isEmpty()) return;
    const entities::LiveFeed converted = graphql::toLiveFeed(event, &utils::PhoneNumberFormatter::formatStaticPhoneNumber);
    const int at = indexOfCallId(converted.callId);
    if (at < 0) {
      // A call that ended without being listed needs no entry. Others need access by the call's
      // rule or must be the user's own.
      if (!isEnded(converted.status) &&
          (checkIfUserHasAccessToLiveFeed(event) || converted.userId == stored)) {
        add(LiveFeedSocketEvent{converted, event});
        startTimer();
      }
    } else {
      const entities::LiveFeed listed = list_[at];
      // An event without a status keeps the listed one. For a listed PENDING call it therefore
      // compares equal below and nothing is queued.
      const QString status = event.status ? converted.status : listed.status;
      if (isEnded(status)) {
        entities::LiveFeed ended = converted;
        // The contact found earlier is kept, so an event that lacks it does not lose the link.
        ended.contactId = listed.contactId ? listed.contactId : converted.contactId;
        add(LiveFeedSocketEvent{ended, event});
      } else if (status != listed.status) {
        entities::LiveFeed changed = converted;
        changed.status = status;
        if (event.duration) changed.duration = event.duration;
        changed.answeredAt = event.answeredAt;
        changed.contactId = listed.contactId ? listed.contactId : converted.contactId;
        // An internal call's event may name the other party's user; the entry of the
        // previous event lends its user only when it was about this same call.
        if (event.callType == u"internal" && status == kInProgress && lastCallEventLiveFeed_ &&
            lastCallEventLiveFeed_->callId == converted.callId && lastCallEventLiveFeed_->userId) {
          changed.userId = lastCallEventLiveFeed_->userId;
        }
        add(LiveFeedSocketEvent{changed, event});
      }
    }
    // Only the user's own events speak for the user's own current call.
    if (ports_.setCurrentCallCampaign && converted.userId == stored) {
      // Empty campaign texts are handed over as absent.
      const auto nonEmpty = [](const std::optional<QString>& t) -> std::optional<QString> {
        return t && !t->isEmpty() ? t : std::nullopt;
      };
      ports_.setCurrentCallCampaign(nonEmpty(event.campaignId), nonEmpty(event.campaignName));
    }
    // Set last, because the internal-call case above needs the previous event. It is stored even
    // when nothing was queued.
    lastCallEventLiveFeed_ = converted;
  } catch (const std::exception& e) {
    onError(e.what());
  }
}

void LiveFeedBloc::onDeskPhoneCallEvent(const graphql::CreateDeskPhoneCallResult& event) {
  if (isClosed()) return;
  try {
    if (!event.callId || event.callId->isEmpty()) return;
    if (!checkIfUserHasAccessToDeskphoneLiveFeed(event)) return;
    // No call event goes along, so onSocket finds no event user for these entries. An ended call
    // that is not listed has no effect there.
    add(LiveFeedSocketEvent{liveFeedFromDeskPhoneCall(event), std::nullopt});
  } catch (const std::exception& e) {
    onError(e.what());
  }
}

// Applies one queued event to the list: adds an unlisted call, removes an ended or no longer
// visible one, and replaces one that was answered. Own desk-phone calls are then followed up in
// checkIfLiveFeedUserCall.
QCoro::Task<> LiveFeedBloc::onSocket(LiveFeedSocketEvent e) {
  auto alive = guard();
  const QString me = co_await requireTokenUserId();
  const entities::LiveFeed& entry = e.liveFeed;
  // Looked up after the wait, as the list may have changed since the event was queued.
  const int at = indexOfCallId(entry.callId);
  const LiveFeedFilterState filter = filter_.state();
  const std::optional<QString> stored = ports_.storedUserId ? ports_.storedUserId() : std::nullopt;
  const bool own = entry.userId && entry.userId == stored;
  const std::optional<QString> eventUserId = e.callEvent ? e.callEvent->userId : std::nullopt;

  if (at < 0) {
    if (entry.isPending()) {
      // A waiting call is added only in views that show waiting calls.
      if (filter.countsAsAll() || filter.kind == LiveFeedFilterKind::Waiting) {
        list_.insert(list_.begin(), entry);
        emitList(LiveFeedStateKind::LiveFeedWaitingState);
        startTimer();
        co_await checkIfLiveFeedUserCall(entry, me);
      }
    } else if (entry.isInProgress()) {
      list_.insert(list_.begin(), entry);
      emitList(LiveFeedStateKind::LiveFeedLoadedState);
      startTimer();
      if ((checkIfUserHasAccessToLiveFeedInProgress(entry) || own) && entry.isQueueCall() && eventUserId) {
        // The entry was just put at the front, so this finds position 0. Its name reads "Queue
        // Member" until the look-up brings the real one.
        const int q = indexOfInteractionId(entry.interactionId);
        if (q >= 0) list_[q] = list_[q].copyWith({.callerName = kQueueMember});
        emitList(LiveFeedStateKind::LiveFeedInProgressState);
        add(FetchQueueCallUserEvent{*eventUserId, entry.copyWith({.callerName = QString()}), 0});
      }
      co_await checkIfLiveFeedUserCall(entry, me);
    }
    co_return;
  }

  if (isEnded(entry.status)) {
    // Removed before the follow-up, whose contact look-up can take a while, so the card goes at
    // once.
    list_.erase(list_.begin() + at);
    emitList(LiveFeedStateKind::LiveFeedRemovedState);
    entities::LiveFeed ended = entry;
    if (deskPhoneLiveFeed_ && deskPhoneLiveFeed_->contactId) ended.contactId = deskPhoneLiveFeed_->contactId;
    co_await checkIfLiveFeedUserCall(ended, me);
    co_return;
  }
  if (!entry.isInProgress()) co_return;
  // A call visible while waiting may be answered by someone whose calls this viewer may not see;
  // it then leaves the list.
  if (!(checkIfUserHasAccessToLiveFeedInProgress(entry) || own)) {
    list_.erase(list_.begin() + at);
    emitList(LiveFeedStateKind::LiveFeedRemovedState);
    co_return;
  }
  if (entry.isQueueCall()) {
    // Queue calls are matched by interaction id, so the entry found may differ from the one with
    // this call id.
    const int q = indexOfInteractionId(entry.interactionId);
    if (q < 0) {
      startTimer();
      co_return;
    }
    // The call went to another user than the listed one. The placeholder name is shown first, and
    // the look-up handler later puts in the whole new entry.
    if (entry.userId && list_[q].userId != eventUserId) {
      list_[q] = list_[q].copyWith({.callerName = kQueueMember});
      emitList(LiveFeedStateKind::LiveFeedInProgressState);
      add(FetchQueueCallUserEvent{eventUserId.value_or(QString()), entry, at});
      startTimer();
      co_return;
    }
    list_[q] = entry;
  } else {
    list_[at] = entry;
  }
  emitList(LiveFeedStateKind::LiveFeedInProgressState);
  startTimer();
  co_await checkIfLiveFeedUserCall(entry, me);
}

// Replaces a queue call's placeholder with the name and number of the user who took it. An empty
// id or an unknown user leaves the entry as it is.
QCoro::Task<> LiveFeedBloc::onFetchQueueCallUser(FetchQueueCallUserEvent e) {
  auto alive = guard();
  if (e.userId.isEmpty()) co_return;
  const std::optional<graphql::User> user = co_await alive(useCase_->fetchUser(e.userId));
  if (!user) co_return;
  QString name;
  // The last name is used only together with a first name: "Ann" and "Lee" give "Ann Lee", and
  // "Ann" alone stays "Ann".
  if (!user->firstName.isEmpty()) name = user->lastName.isEmpty() ? user->firstName : user->firstName + u' ' + user->lastName;
  // The extension is preferred, then the first phone number, then "Unavailable".
  QString number = user->extension;
  if (number.isEmpty() && !user->phoneNumbers.empty()) number = user->phoneNumbers.front().number;
  if (number.isEmpty()) number = QStringLiteral("Unavailable");
  const entities::LiveFeed named =
      e.liveFeed.copyWith({.callerName = name, .callerPhoneNumber = number, .userRole = nameOf(user->role)});
  // The position was taken when the look-up was sent; the call may have moved or gone.
  const int at = indexOfCallId(e.liveFeed.callId);
  if (at < 0) co_return;
  list_[at] = named;
  emitList(LiveFeedStateKind::LiveFeedInProgressState);
  // Passes the looked-up user's id, so the follow-up goes on only if that user is also the stored
  // one.
  co_await checkIfLiveFeedUserCall(named, e.userId);
}

// ---- the user's own desk-phone call ----

QCoro::Task<std::optional<entities::Contact>> LiveFeedBloc::fetchContactEntityById(QString contactId) {
  auto alive = guard();
  if (!ports_.contactById || contactId.isEmpty()) co_return std::nullopt;
  try {
    std::optional<entities::Contact> c = co_await alive(ports_.contactById(contactId));
    co_return c;
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    console(QStringLiteral("[ LiveFeedBloc ] contact lookup failed: ") + QString::fromUtf8(ex.what()));
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<entities::Contact>> LiveFeedBloc::fetchContactEntity(entities::LiveFeed entry) {
  auto alive = guard();
  if (entry.contactId && !entry.contactId->isEmpty()) {
    std::optional<entities::Contact> c = co_await fetchContactEntityById(*entry.contactId);
    co_return c;
  }
  const QString cleaned =
      utils::PhoneNumberFormatter::cleanNumberAndProcessNumberForDestination(entry.calleePhoneNumber);
  // Numbers of up to 7 characters after cleaning, such as short extensions, are not looked up; 8
  // is the first length that is.
  if (cleaned.size() < 8 || !ports_.contactByPhoneNumber) co_return std::nullopt;
  try {
    std::optional<entities::Contact> c = co_await alive(ports_.contactByPhoneNumber(cleaned));
    co_return c;
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    console(QStringLiteral("[ LiveFeedBloc ] contact lookup failed: ") + QString::fromUtf8(ex.what()));
    co_return std::nullopt;
  }
}

QCoro::Task<> LiveFeedBloc::checkIfLiveFeedUserCall(entities::LiveFeed entry, std::optional<QString> userId) {
  auto alive = guard();
  const std::optional<QString> stored = ports_.storedUserId ? ports_.storedUserId() : std::nullopt;
  // Only a desk-phone call goes on, and its user must equal both the given id and the stored one.
  if (!entry.isDeviceTypeDeskPhone() || !entry.userId || entry.userId != userId || entry.userId != stored) co_return;
  // Stored before the contact look-up, so isDeskPhoneCallOngoing is right during the wait.
  deskPhoneLiveFeed_ = entry;
  std::optional<entities::Contact> contact;
  const std::optional<QString> c2c = ports_.c2cContactId ? ports_.c2cContactId() : std::nullopt;
  // A contact chosen for the call beforehand goes before any found by number. Its id is cleared
  // after one use, so it does not stick to the next call.
  if (c2c && !c2c->isEmpty()) {
    contact = co_await fetchContactEntityById(*c2c);
    add(UserLiveFeedResetC2cContactId{});
  } else {
    contact = co_await fetchContactEntity(entry);
  }
  const std::optional<QString> entity = contact ? contact->entity : std::nullopt;
  if (entry.isInProgress()) {
    const QString url = contact ? contact->deeplinkUrl.value_or(QString()) : QString();
    if (!url.isEmpty()) {
      console(QStringLiteral("Deskphone answered call launched url: ") + url);
      const bool restricted = ports_.crmContactsRestricted && ports_.crmContactsRestricted();
      // An unset port counts as setting off, so the record opens only when the setting is reported
      // on and contacts are not reported as restricted.
      if (ports_.crmOpenDeeplinkWhenCallingInSoftphone && ports_.crmOpenDeeplinkWhenCallingInSoftphone() && !restricted) {
        const bool notes = ports_.notesInCrm && ports_.notesInCrm();
        console(QStringLiteral("Deskphone answered call launched url: notesInCrm: ") +
                (notes ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", ") + url);
        // A record link comes from the CRM's data: only web links are opened.
        const QString scheme = QUrl(url).scheme().toLower();
        if (scheme != u"http" && scheme != u"https") {
          console(QStringLiteral("[ LiveFeedBloc ] CRM record not opened: not a web link"));
        } else if (ports_.openCrmDeeplink) {
          ports_.openCrmDeeplink(*contact, notes);
        }
      }
    }
    if (ports_.viewer && ports_.viewer().isAgent) showDeskPhoneBanner(entry, entity);
  } else if (isEnded(entry.status)) {
    // The notes come before hiding the banner, which also navigates to the calls.
    if (ports_.isNoteLocationSoftPhone && ports_.isNoteLocationSoftPhone() && ports_.showDeskPhoneNotes)
      ports_.showDeskPhoneNotes(entry, entity);
    hideDeskPhoneBanner();
  }
}

void LiveFeedBloc::showDeskPhoneBanner(const entities::LiveFeed& entry, std::optional<QString> entity) {
  if (!ports_.showDeskPhoneCallOverlay) return;
  auto notes = ports_.showDeskPhoneNotes;
  // The callback captures copies and not this object, so it can still run after the bloc is gone.
  ports_.showDeskPhoneCallOverlay(entry, [notes, entry, entity] {
    if (notes) notes(entry, entity);
  });
}

void LiveFeedBloc::hideDeskPhoneBanner() {
  if (ports_.navigateToCalls) ports_.navigateToCalls();
  if (ports_.hideDeskPhoneCallOverlay) ports_.hideDeskPhoneCallOverlay();
}

// ---- monitor, whisper and barge ----

QCoro::Task<> LiveFeedBloc::onMwb(MWBLiveFeedEvent e) {
  auto alive = guard();
  const std::optional<graphql::GenericStringValueResult> answer = co_await alive(useCase_->initiateMWB(e.liveFeed, e.mwbType));
  // Read after the wait, so the result is shown over the entries of the latest state.
  const auto shown = state().liveFeeds;
  if (answer && answer->success) {
    LiveFeedState s{LiveFeedStateKind::MWBResultState, shown, std::nullopt, true, QString()};
    emit(std::move(s));
  } else if (answer && answer->errors && !answer->errors->empty()) {
    LiveFeedState s{LiveFeedStateKind::MWBResultState, shown, std::nullopt, false, answer->errors->front().message};
    emit(std::move(s));
  }
  // Follows every returned answer and ends the result state. After a refusal without error texts,
  // or no answer, it is the only state emitted.
  LiveFeedState initial{LiveFeedStateKind::MWBInitialState, shown, std::nullopt, false, QString()};
  emit(std::move(initial));
}

// ---- ticker and sweep ----

void LiveFeedBloc::ensureTimerStarted() {
  // Can be called repeatedly: a running ticker is kept, and a closed bloc starts none.
  if (timer_.isActive() || isClosed()) return;
  timer_ = core::time::clock().schedule(core::time::Millis(kTickMs), true, this, [this] {
    // With an empty list or no login a tick does nothing, but the timer runs on and needs no
    // restart when calls arrive.
    if (isClosed() || list_.empty()) return;
    if (!ports_.isLoggedIn || !ports_.isLoggedIn()) return;
    add(LiveFeedTimerUpdateEvent{core::DateTime::now()});
  });
}

void LiveFeedBloc::startTimer() {
  ensureTimerStarted();
  removeDeskPhonePendingCalls();
}

void LiveFeedBloc::removeDeskPhonePendingCalls() {
  if (deskPhonePendingTimer_.isActive() || isClosed()) return;
  deskPhonePendingTimer_ =
      core::time::clock().schedule(core::time::Millis(kSweepMs), true, this, [this] { sweep(); });
}

void LiveFeedBloc::sweep() {
  if (isClosed()) return;
  const core::DateTime now = core::DateTime::now();
  bool removed = false;
  for (auto it = list_.begin(); it != list_.end();) {
    // Whole seconds, rounded down for a past time: a call 29.9 seconds old gives 29 and stays, and
    // one of 30.0 gives 30 and goes.
    const qint64 seconds = now.difference(it->createdAt).count() / 1000000;
    if (it->isC2COriginSoftPhone() && it->isPending() && seconds > 29) {
      // Erasing yields the next position, so the iterator advances only in the other branch.
      it = list_.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  // One state covers all removals of a sweep, and a sweep without any emits nothing.
  if (removed) emitList(LiveFeedStateKind::LiveFeedRemovedState);
}

}  // namespace live_feed
