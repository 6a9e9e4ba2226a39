/*
 * Drives the campaign list from events: a load replaces it, further pages extend it, and updating
 * or clearing filters, searching, or a successful start or stop adds a new LoadCampaigns.
 * generation_ counts loads, and an answer that returns under an older count is dropped. Further
 * pages may arrive out of order, so arrivedPages_ holds them by offset until appendReadyPages can
 * add them in sequence.
 */
#include "features/campaigns/presentation/bloc/campaign_bloc.h"

#include "app_storage/app_storage.h"
#include "services/service_support.h"

namespace campaigns {

namespace {

// Filled by position, so the order must follow CampaignQuery's fields; swapping isActive and
// isDraft would still compile. isAll is not sent.
CampaignQuery queryOf(const CampaignFilters& f) { return {f.isActive, f.isDraft, f.search, f.startDate, f.endDate}; }

// The filters a further page or an error carries: the current ones without "All".
CampaignFilters withoutAll(CampaignFilters f) {
  f.isAll.reset();
  return f;
}

}  // namespace

// A null repository makes the bloc build its own chain over the app storage instance.
CampaignBloc::CampaignBloc(std::shared_ptr<CampaignRepository> repository, QObject* parent)
    : Bloc(CampaignState::initial(), parent),
      repository_(repository ? std::move(repository) : makeCampaignRepository(app_storage::AppStorage::instance())) {
  on<LoadCampaigns>([this](LoadCampaigns e) { return onLoadCampaigns(std::move(e)); });
  on<UpdateFilters>([this](const UpdateFilters& e) { onUpdateFilters(e); });
  on<ClearFilters>([this](const ClearFilters&) { onClearFilters(); });
  on<ResetFilters>([this](const ResetFilters&) { onResetFilters(); });
  on<StartCampaign>([this](StartCampaign e) { return onStartOrStop(std::move(e.campaignId), true); });
  on<StopCampaign>([this](StopCampaign e) { return onStartOrStop(std::move(e.campaignId), false); });
  on<LoadMoreCampaigns>([this](const LoadMoreCampaigns&) { return onLoadMoreCampaigns(); });
  on<SearchEvent>([this](const SearchEvent& e) { onSearchEvent(e); });
}

void CampaignBloc::emitError(const QString& message) { emit(CampaignState::error(message, withoutAll(state().filters))); }

QCoro::Task<> CampaignBloc::onLoadCampaigns(LoadCampaigns e) {
  auto alive = guard();
  // Raised before the wait, so requests already in flight find a different count when they return.
  // Offset 0 belongs to this load, so appending starts at limit.
  const quint64 generation = ++generation_;
  arrivedPages_.clear();
  nextAppendOffset_ = limit;
  emit(CampaignState::loading(e.filters));
  pageOffset_ = 0;
  try {
    auto repository = repository_;
    const CampaignQuery query = queryOf(e.filters);
    auto list = co_await alive(repository->getCampaigns(query, limit, 0));
    if (generation != generation_) co_return;  // a later load, search or filter took over
    // Copied before the move below empties list. With CampaignRepositoryImpl a failed request also
    // comes here, as an empty list.
    allCampaigns_ = list;
    emit(CampaignState::loaded(std::move(list), e.filters));
  } catch (const core::OwnerGone&) {
    // Caught ahead of the general handler, which reads members and emits.
    throw;
  } catch (const std::exception& ex) {
    if (generation == generation_) emitError(services::errorText(ex));
  }
}

void CampaignBloc::onUpdateFilters(const UpdateFilters& e) {
  if (state().is(CampaignState::Kind::CampaignLoaded)) emit(state().copyWith(e.filters));
  add(LoadCampaigns{e.filters});
}

void CampaignBloc::onClearFilters() {
  if (state().is(CampaignState::Kind::CampaignLoaded)) emit(state().copyWith());
  add(LoadCampaigns{});
}

// Unlike ClearFilters, this adds no load.
void CampaignBloc::onResetFilters() {
  if (state().is(CampaignState::Kind::CampaignLoaded)) emit(state().copyWith());
}

QCoro::Task<> CampaignBloc::onStartOrStop(QString campaignId, bool start) {
  auto alive = guard();
  try {
    auto repository = repository_;
    if (start) {
      co_await alive(repository->startCampaign(campaignId));
    } else {
      co_await alive(repository->stopCampaign(campaignId));
    }
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    emitError(services::errorText(ex));
    co_return;
  }
  // Reached only on success; the changed campaign shows up through a reload from offset 0.
  add(LoadCampaigns{});
}

QCoro::Task<> CampaignBloc::onLoadMoreCampaigns() {
  if (!state().is(CampaignState::Kind::CampaignLoaded) || pageOffset_ > maxOffset) co_return;
  auto alive = guard();
  services::console(QStringLiteral("pageOffset: %1, limit: %2").arg(pageOffset_).arg(limit));
  // Moved before the wait, so a second event during this request asks for the next page, not the
  // same one. maxOffset was tested on the old value, so the last request may reach maxOffset +
  // limit.
  pageOffset_ += limit;
  const qint64 offset = pageOffset_;
  const quint64 generation = generation_;
  try {
    auto repository = repository_;
    const CampaignQuery query = queryOf(state().filters);
    auto page = co_await alive(repository->getCampaigns(query, limit, offset));
    if (generation != generation_) co_return;  // the list was loaded anew meanwhile
    arrivedPages_[offset] = std::move(page);
    appendReadyPages();
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    if (generation == generation_) emitError(services::errorText(ex));
  }
}

// If limit were 20 and page 40 arrived before page 20, find(20) would fail and 40 would wait; once
// 20 arrives, both are appended in one run, with a state emitted for each page that is not empty.
void CampaignBloc::appendReadyPages() {
  for (auto it = arrivedPages_.find(nextAppendOffset_); it != arrivedPages_.end();
       it = arrivedPages_.find(nextAppendOffset_)) {
    std::vector<entities::Campaign> page = std::move(it->second);
    arrivedPages_.erase(it);
    nextAppendOffset_ += limit;
    // Its offset is already passed, so later pages are not held up.
    if (page.empty()) continue;  // an empty page changes nothing
    if (!state().is(CampaignState::Kind::CampaignLoaded)) continue;
    std::vector<entities::Campaign> list = state().campaignList;
    list.insert(list.end(), page.begin(), page.end());
    emit(CampaignState::loaded(std::move(list), withoutAll(state().filters)));
    allCampaigns_.insert(allCampaigns_.end(), page.begin(), page.end());
  }
}

void CampaignBloc::onSearchEvent(const SearchEvent& e) {
  // Empty text starts no load; other text keeps the current filters, dates included, and replaces
  // only the search.
  if (e.search.isEmpty()) return;
  CampaignFilters f = state().filters;
  f.search = e.search;
  add(LoadCampaigns{f});
}

}  // namespace campaigns
