/*
 * Keeps the shown tab's list in the bloc's state, fed by paged loads and by pushed call events. A
 * tab event starts a load that raises the generation and resets paging and totals; when its answer
 * comes, a load compares the generation it began with, so a late answer changes nothing. Further
 * pages wait in a map until their offset is next. A pushed event is turned into a campaign call
 * and sent through the bloc's own events, whose handlers merge it into the state current at that
 * moment. The filter bloc decides which tab may be shown.
 */
#include "features/campaigns/presentation/bloc/campaign_detail_bloc.h"

#include "app_storage/app_storage.h"
#include "graphql/schema_types.h"
#include "loggers/app_logger.h"
#include "managers/subscription/subscription_manager.h"
#include "services/campaign_service.h"
#include "services/service_support.h"

namespace campaigns {

namespace {

// Case is ignored because the loads ask for "In Progress" while the constants below are in lower
// case. An empty outcome matches neither of them.
bool sameOutcome(const QString& outcome, QStringView expected) { return outcome.compare(expected, Qt::CaseInsensitive) == 0; }

constexpr QStringView kInProgress = u"in progress";
constexpr QStringView kAnswered = u"call answered";

}  // namespace

std::optional<CampaignCall> callToCampaignCall(const graphql::ExternalCallSubscription& e,
                                               const QString& defaultOutboundCallerId) {
  if (!e.callId || e.callId->isEmpty()) return std::nullopt;
  CampaignCall c;
  c.callId = *e.callId;
  c.contactId = e.contactId.value_or(QString());
  // The callee's name comes first, then the remote caller id name, then an empty string. A name
  // that is present but empty is kept, since only a missing one brings in the fallback.
  c.contactName = e.calleeName ? *e.calleeName : e.remoteCallerIdName.value_or(QString());
  c.contactPrimaryNumber = e.remoteCallerIdNumber.value_or(QString());
  c.contactGroupId = QString();
  c.userId = e.userId.value_or(QString());
  c.userName = e.callerName ? *e.callerName : e.localCallerIdName.value_or(QString());
  c.userDefaultOutboundCallerId = defaultOutboundCallerId;
  c.dialledAt = e.createdAt ? e.createdAt->toIso8601String() : core::DateTime::now().toIso8601String();
  c.outcome = e.campaignCallOutcome.value_or(QString());
  c.duration = e.duration.value_or(0);
  c.campaignDDI = e.localCallerIdNumber;
  c.phoneType = e.phoneType;
  c.eventDateTime = e.answeredAt;
  return c;
}

CampaignDetailBloc::CampaignDetailBloc(CampaignDetailFilterBloc& filterBloc, QObject* parent)
    : CampaignDetailBloc(filterBloc, Sources{}, parent) {}

// A null repository or service is replaced by a default one. The filter bloc is not owned: it is
// held by a pointer that turns null when it is destroyed.
CampaignDetailBloc::CampaignDetailBloc(CampaignDetailFilterBloc& filterBloc, Sources sources, QObject* parent)
    : Bloc(CampaignDetailState{}, parent),
      filterBloc_(&filterBloc),
      useCase_(std::make_unique<CampaignDetailFetchUseCase>(
          sources.repository ? sources.repository : makeCampaignRepository(app_storage::AppStorage::instance()))),
      service_(sources.service ? sources.service : std::make_shared<services::CampaignService>()) {
  try {
    if (const auto user = app_storage::AppStorage::instance().getUser()) {
      defaultOutboundCallerId_ = user->defaultOutboundCallerId().value_or(QString());
    }
  } catch (const std::exception& ex) {
    // No stored user (signed out, or its file unreadable): calls carry no caller id.
    app_logger::Log::e(QStringLiteral("CampaignDetailBloc: ") + services::errorText(ex));
  }
  managers::SubscriptionManager& feed = sources.liveFeed ? *sources.liveFeed : managers::SubscriptionManager::instance();
  liveFeedSubscription_ = QObject::connect(&feed, &managers::SubscriptionManager::liveFeedStream, this,
                                           [this](const graphql::ExternalCallSubscription& e) { onLiveFeed(e); });

  on<CampaignDetailLiveEvent>([this](CampaignDetailLiveEvent e) { return loadTab(Tab::live, std::move(e.campaignId)); });
  on<CampaignDetailPastEvent>([this](CampaignDetailPastEvent e) { return loadTab(Tab::past, std::move(e.campaignId)); });
  on<CampaignDetailUpcomingEvent>(
      [this](CampaignDetailUpcomingEvent e) { return loadTab(Tab::upcoming, std::move(e.campaignId)); });
  on<LoadMoreCampaignCall>([this](LoadMoreCampaignCall e) { return loadMore(std::move(e.campaignId)); });
  on<CampaignDetailSocketPastEvent>([this](const CampaignDetailSocketPastEvent& e) { mergePast(e.call); });
  on<CampaignDetailSocketLiveEvent>([this](const CampaignDetailSocketLiveEvent& e) { mergeLive(e.call); });
  on<CampaignDetailSocketUpcomingEvent>([this](const CampaignDetailSocketUpcomingEvent& e) { mergeUpcoming(e.call); });
  on<MWBCampaignEvent>([this](MWBCampaignEvent e) { return onMWB(std::move(e)); });
  on<StopCampaignEvent>([this](StopCampaignEvent e) { return onStop(std::move(e.campaignId)); });
}

CampaignDetailBloc::~CampaignDetailBloc() { QObject::disconnect(liveFeedSubscription_); }

// Cuts the feed at closing, when the object may still exist for a while. The destructor repeats it
// for a bloc that was not closed; disconnecting twice does no harm.
void CampaignDetailBloc::onClose() { QObject::disconnect(liveFeedSubscription_); }

// Asks the filter bloc at the moment of the call, which can be ahead of loadedTab_ when the tab
// was switched during a wait. With the filter bloc destroyed no tab counts as selected.
bool CampaignDetailBloc::selected(Tab tab) const {
  if (!filterBloc_) return false;
  switch (tab) {
    case Tab::live: return filterBloc_->isLiveState();
    case Tab::past: return filterBloc_->isPastState();
    case Tab::upcoming: return filterBloc_->isUpcomingState();
  }
  return false;
}

void CampaignDetailBloc::resetCompletedCall() {
  completedCalls_ = 0;
  totalCallTime_ = 0;
  pageOffset_ = 0;
}

// Adds to the running totals instead of recomputing them, so a page must be passed just once.
// Answered calls of 30 and 45 and one with another outcome raise the count by 2 and the time by
// 75.
void CampaignDetailBloc::countAnswered(const std::vector<CampaignCall>& calls) {
  for (const CampaignCall& c : calls) {
    if (!sameOutcome(c.outcome, kAnswered)) continue;
    ++completedCalls_;
    totalCallTime_ += c.duration;
  }
}

QCoro::Task<> CampaignDetailBloc::loadTab(Tab tab, QString campaignId) {
  auto alive = guard();
  // Raised before the first wait: answers still on their way belong to an older number and are
  // dropped when they return.
  const quint64 generation = ++generation_;
  shownCampaignId_ = campaignId;
  campaignShown_ = true;
  loadedTab_ = tab;
  arrivedPages_.clear();
  // The page at offset 0 is emitted by this load itself, so the queue of further pages starts at
  // 50.
  nextAppendOffset_ = limit;
  emit(CampaignDetailState::loading());
  resetCompletedCall();
  try {
    if (tab == Tab::upcoming) {
      // The local copy keeps the service alive while the coroutine is suspended, even if the bloc
      // is destroyed meanwhile.
      auto service = service_;
      auto contacts = co_await alive(service->fetchCampaignUpcomingCallContacts(campaignId, 0));
      // Both checks are needed: the generation catches a newer load, and selected() catches a tab
      // switch whose own load has not started yet.
      if (generation != generation_ || !selected(tab)) co_return;
      emit(CampaignDetailState::upcoming(std::move(contacts)));
      co_return;
    }
    const std::optional<QString> outcome =
        tab == Tab::live ? std::optional<QString>(QStringLiteral("In Progress")) : std::nullopt;
    const std::optional<bool> pastCalls = tab == Tab::past ? std::optional<bool>(true) : std::nullopt;
    auto calls = co_await alive(useCase_->fetchCampaignCallList(campaignId, 0, outcome, pastCalls));
    if (generation != generation_ || !selected(tab)) co_return;
    if (tab == Tab::past) {
      countAnswered(calls);
      emit(CampaignDetailState::past(std::move(calls)));
    } else {
      emit(CampaignDetailState::live(std::move(calls)));
    }
  } catch (const core::OwnerGone&) {
    // Passed on at once, because the recovery below reads members of a bloc that is gone.
    throw;
  } catch (const std::exception& ex) {
    // An unreadable page shows the tab's empty list, never a spinner for good.
    app_logger::Log::e(QStringLiteral("CampaignDetailBloc: ") + services::errorText(ex));
    if (generation != generation_ || !selected(tab)) co_return;
    if (tab == Tab::upcoming) emit(CampaignDetailState::upcoming({}));
    else if (tab == Tab::past) emit(CampaignDetailState::past({}));
    else emit(CampaignDetailState::live({}));
  }
}

QCoro::Task<> CampaignDetailBloc::loadMore(QString campaignId) {
  // The offset is tested before it is raised: at 100000 one more page, 100050, is asked for, and
  // the next call returns here.
  if (pageOffset_ > maxOffset) co_return;
  auto alive = guard();
  services::console(QStringLiteral("pageOffset: %1, limit: %2").arg(pageOffset_).arg(limit));
  // Raised before the wait, so a second request made meanwhile asks for the following page and not
  // the same one. The tab and generation are copied too, since a new load can change both during
  // the wait.
  pageOffset_ += limit;
  const qint64 offset = pageOffset_;
  const quint64 generation = generation_;
  const Tab tab = loadedTab_;
  try {
    Page page;
    if (tab == Tab::upcoming) {
      auto service = service_;
      page.upcoming = co_await alive(service->fetchCampaignUpcomingCallContacts(campaignId, offset));
    } else {
      const std::optional<QString> outcome =
          tab == Tab::live ? std::optional<QString>(QStringLiteral("In Progress")) : std::nullopt;
      const std::optional<bool> pastCalls = tab == Tab::past ? std::optional<bool>(true) : std::nullopt;
      page.calls = co_await alive(useCase_->fetchCampaignCallList(campaignId, offset, outcome, pastCalls));
    }
    if (generation != generation_) co_return;  // another tab or a new load took over
    arrivedPages_[offset] = std::move(page);
    appendReadyPages();
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    services::console(services::errorText(ex));
    // The list stays; later pages still append once this offset is passed.
    if (generation == generation_) {
      arrivedPages_[offset] = Page{};
      appendReadyPages();
    }
  }
}

void CampaignDetailBloc::appendReadyPages() {
  // Stops at the first gap. If page 100 arrives while 50 is still due, the lookup of 50 finds
  // nothing and 100 stays in the map; once 50 arrives, both are appended in one run and the next
  // offset becomes 150.
  for (auto it = arrivedPages_.find(nextAppendOffset_); it != arrivedPages_.end();
       it = arrivedPages_.find(nextAppendOffset_)) {
    Page page = std::move(it->second);
    arrivedPages_.erase(it);
    nextAppendOffset_ += limit;
    switch (loadedTab_) {
      case Tab::live:
        if (!page.calls.empty() && selected(Tab::live)) {
          std::vector<CampaignCall> list = state().callList;
          list.insert(list.end(), page.calls.begin(), page.calls.end());
          emit(CampaignDetailState::live(std::move(list)));
        }
        break;
      case Tab::past:
        if (selected(Tab::past)) {
          std::vector<CampaignCall> list = state().callList;
          list.insert(list.end(), page.calls.begin(), page.calls.end());
          emit(CampaignDetailState::past(std::move(list)));
          countAnswered(page.calls);
        }
        break;
      case Tab::upcoming:
        // The kind is checked as well, so a page is not appended to a state that holds no upcoming
        // list, such as an error state.
        if (!page.upcoming.empty() && selected(Tab::upcoming) && state().is(CampaignDetailState::Kind::CampaignDetailUpcomingLoaded)) {
          std::vector<UpcomingCall> list = state().upcomingCalls;
          list.insert(list.end(), page.upcoming.begin(), page.upcoming.end());
          emit(CampaignDetailState::upcoming(std::move(list)));
        }
        break;
    }
  }
}

void CampaignDetailBloc::onLiveFeed(const graphql::ExternalCallSubscription& e) {
  // Qt does not support exceptions that leave a slot, so a failure is logged and ends here.
  try {
    if (isClosed() || !e.campaignId || e.campaignId->isEmpty()) return;
    // Only the shown campaign's calls: the feed carries every campaign of the company.
    if (!campaignShown_ || *e.campaignId != shownCampaignId_) return;
    services::console(QStringLiteral("CampaignDetailBloc: liveFeedStream: ") + core::toQString(e.toJson()));
    const std::optional<CampaignCall> call = callToCampaignCall(e, defaultOutboundCallerId_);
    if (!call) return;  // without a call id no list entry can be matched
    // Sent whichever tab is open, because its handler also keeps the totals. The handlers
    // themselves leave the list alone when their tab is not selected.
    add(CampaignDetailSocketPastEvent{*e.campaignId, *call});
    add(CampaignDetailSocketLiveEvent{*e.campaignId, *call});
    if (selected(Tab::upcoming) && state().is(CampaignDetailState::Kind::CampaignDetailUpcomingLoaded)) {
      add(CampaignDetailSocketUpcomingEvent{*e.campaignId, *call});
    }
  } catch (const std::exception& ex) {
    app_logger::Log::e(QStringLiteral("CampaignDetailBloc: liveFeedStream: ") + services::errorText(ex));
  }
}

void CampaignDetailBloc::mergePast(const CampaignCall& c) {
  if (sameOutcome(c.outcome, kInProgress)) return;
  const std::vector<CampaignCall>& shown = state().callList;
  auto at = std::find_if(shown.begin(), shown.end(), [&](const CampaignCall& x) { return x.callId == c.callId; });
  // Just a call missing from the shown list is counted, so on the Past tab a repeated push
  // replaces its entry without adding to the totals again.
  if (at == shown.end() && sameOutcome(c.outcome, kAnswered)) {
    ++completedCalls_;
    totalCallTime_ += c.duration;
  }
  // The list is copied only when the Past list is the one shown.
  if (!selected(Tab::past)) return;
  std::vector<CampaignCall> list = shown;
  if (at != shown.end()) list[size_t(at - shown.begin())] = c;
  else list.push_back(c);
  emit(CampaignDetailState::past(std::move(list)));
}

void CampaignDetailBloc::mergeLive(const CampaignCall& c) {
  if (!selected(Tab::live)) return;
  std::vector<CampaignCall> list = state().callList;
  // A call in progress is added, or replaced by its id, so a repeated push leaves one entry. Any
  // other outcome, even an empty one, takes the call off the list.
  if (sameOutcome(c.outcome, kInProgress)) {
    auto it = std::find_if(list.begin(), list.end(), [&](const CampaignCall& x) { return x.callId == c.callId; });
    if (it == list.end()) list.push_back(c);
    else *it = c;
  } else {
    std::erase_if(list, [&](const CampaignCall& x) { return x.callId == c.callId; });
  }
  emit(CampaignDetailState::live(std::move(list)));
}

void CampaignDetailBloc::mergeUpcoming(const CampaignCall& c) {
  if (!selected(Tab::upcoming)) return;
  std::vector<UpcomingCall> list = state().upcomingCalls;
  // A contact whose call is pushed leaves the queue. The match is by contact id and not by call
  // id, so each entry of that contact goes.
  std::erase_if(list, [&](const UpcomingCall& u) { return u.contactId == c.contactId; });
  emit(CampaignDetailState::upcoming(std::move(list)));
}

QCoro::Task<> CampaignDetailBloc::onMWB(MWBCampaignEvent e) {
  auto alive = guard();
  const auto answer = co_await alive(useCase_->initiateMWB(e.callId, e.callerIdName, e.callerId, e.mode));
  // A refusal without text leaves the state as it is; one with text replaces it by an error state
  // that holds no list.
  if (!answer.first && answer.second && !answer.second->isEmpty()) emit(CampaignDetailState::mwbError(*answer.second));
}

QCoro::Task<> CampaignDetailBloc::onStop(QString campaignId) {
  auto alive = guard();
  try {
    co_await alive(useCase_->stopCampaign(campaignId));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    // Reported over the list it leaves in place.
    CampaignDetailState s = state();
    s.message = services::errorText(ex);
    emit(std::move(s));
  }
}

}  // namespace campaigns
