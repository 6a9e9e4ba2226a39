#pragma once
// A campaign's Live, Past and Upcoming lists: loads the selected tab page by page,
// merges the call events the back end pushes while the detail is open, counts the
// answered calls, joins a call by monitor, whisper or barge, and stops the campaign.
//
// Answers of a superseded tab load or page are dropped, pages are appended in offset
// order, and only events of the shown campaign that name their call are merged (the
// back end pushes the whole company's calls).

#include "core/bloc/bloc.h"
#include "features/campaigns/domain/campaign_detail_fetch_use_case.h"
#include "features/campaigns/presentation/bloc/campaign_detail_filter_bloc.h"
#include "features/campaigns/presentation/bloc/campaign_detail_state.h"

#include <QPointer>
#include <map>
#include <memory>

namespace graphql {
struct ExternalCallSubscription;
}
namespace managers {
class SubscriptionManager;
}
namespace services {
class CampaignService;
}

namespace campaigns {

// A pushed call event as a campaign call; nothing for an event without a call id.
std::optional<CampaignCall> callToCampaignCall(const graphql::ExternalCallSubscription& e,
                                               const QString& defaultOutboundCallerId);

class CampaignDetailBloc : public core::bloc::Bloc<CampaignDetailState> {
 public:
  static constexpr qint64 limit = 50;
  static constexpr qint64 maxOffset = 100000;

  struct Sources {
    std::shared_ptr<CampaignRepository> repository;      // none: its own chain over the app's storage
    std::shared_ptr<services::CampaignService> service;  // the upcoming contacts; none: a new one
    managers::SubscriptionManager* liveFeed = nullptr;   // none: the process's manager
  };

  explicit CampaignDetailBloc(CampaignDetailFilterBloc& filterBloc, QObject* parent = nullptr);
  CampaignDetailBloc(CampaignDetailFilterBloc& filterBloc, Sources sources, QObject* parent = nullptr);
  ~CampaignDetailBloc() override;

  qint64 completedCalls() const { return completedCalls_; }
  qint64 totalCallTime() const { return totalCallTime_; }
  qint64 pageOffset() const { return pageOffset_; }
  const QString& defaultOutboundCallerId() const { return defaultOutboundCallerId_; }

 protected:
  void onClose() override;

 private:
  enum class Tab { live, past, upcoming };
  QCoro::Task<> loadTab(Tab tab, QString campaignId);
  QCoro::Task<> loadMore(QString campaignId);
  void onLiveFeed(const graphql::ExternalCallSubscription& e);
  void mergePast(const CampaignCall& c);
  void mergeLive(const CampaignCall& c);
  void mergeUpcoming(const CampaignCall& c);
  QCoro::Task<> onMWB(MWBCampaignEvent e);
  QCoro::Task<> onStop(QString campaignId);
  void resetCompletedCall();
  void countAnswered(const std::vector<CampaignCall>& calls);
  bool selected(Tab tab) const;
  void appendReadyPages();

  QPointer<CampaignDetailFilterBloc> filterBloc_;
  std::unique_ptr<CampaignDetailFetchUseCase> useCase_;
  std::shared_ptr<services::CampaignService> service_;
  QMetaObject::Connection liveFeedSubscription_;
  qint64 completedCalls_ = 0;
  qint64 totalCallTime_ = 0;
  QString defaultOutboundCallerId_;
  qint64 pageOffset_ = 0;
  QString shownCampaignId_;
  bool campaignShown_ = false;
  quint64 generation_ = 0;
  Tab loadedTab_ = Tab::live;
  qint64 nextAppendOffset_ = limit;
  struct Page {
    std::vector<CampaignCall> calls;
    std::vector<UpcomingCall> upcoming;
  };
  std::map<qint64, Page> arrivedPages_;
};

}  // namespace campaigns
