#include "features/campaigns/presentation/pages/campaign_detail_root.h"

#include "components/app_bars.h"
#include "components/app_pages.h"
#include "components/style.h"
#include "features/campaigns/presentation/widgets/campaign_call_tiles.h"
#include "features/campaigns/presentation/widgets/campaign_page_parts.h"
#include "resources/app_style.h"
#include "widgets/labels.h"

#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace campaigns {

namespace {
enum Area { kSpinner, kEmpty, kList, kNothing };
}

CampaignDetailRoot::CampaignDetailRoot(entities::Campaign campaign, bool isAgent, CampaignDetailBloc::Sources sources,
                                       std::function<void(bool)> onBack, QWidget* parent)
    : QWidget(parent), campaign_(std::move(campaign)) {
  tabs_ = std::make_unique<CampaignDetailFilterBloc>();
  detail_ = std::make_unique<CampaignDetailBloc>(*tabs_, std::move(sources));
  auto* col = whitePageColumn(this);
  KestrelioAppBar::Options bar;
  bar.title = campaign_.campaignName.toUpper();
  bar.backMode = true;
  bar.centreTitle = true;
  bar.backAction = [this, onBack = std::move(onBack)] {
    if (onBack) onBack(campaignStopped_);
  };
  col->addWidget(new KestrelioAppBar(bar, this));
  pills_ = new QHBoxLayout;
  pills_->setContentsMargins(AppCampaignStyle::pageMargin, 8, AppCampaignStyle::pageMargin, 8);
  col->addLayout(pills_);

  area_ = new QStackedWidget(this);
  area_->addWidget(new LoaderWidget(QString(), area_));
  auto* empty = ui::styledLabel(QStringLiteral("No calls to show"), AppCampaignDetailStyle::empty(), area_);
  empty->setAlignment(Qt::AlignCenter);
  area_->addWidget(empty);
  auto* holder = new QWidget(area_);
  list_ = paddedList(holder);
  model_ = new CampaignTileModel(list_);
  list_->setModel(model_);
  tiles_ = new CampaignCallTiles(isAgent, list_);
  list_->setItemDelegate(tiles_);
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadMoreData(); });
  area_->addWidget(holder);
  area_->addWidget(new QWidget(area_));
  col->addWidget(area_, 1);

  tabs_->listen(this, [this](const CampaignDetailFilterState&) { renderPills(); });
  detail_->listen(this, [this](const CampaignDetailState& s) { render(s); });
  renderPills();
  render(detail_->state());
  detail_->add(CampaignDetailLiveEvent{campaign_.campaignId.value_or(QString())});
}

CampaignDetailRoot::~CampaignDetailRoot() {
  // The state holders end with the screen: no pushed event or answer reaches them later.
  detail_->close();
  tabs_->close();
}

QString CampaignDetailRoot::listArea() const {
  switch (area_->currentIndex()) {
    case kSpinner: return QStringLiteral("spinner");
    case kEmpty: return QStringLiteral("empty");
    case kList: return QStringLiteral("list");
    default: return QStringLiteral("nothing");
  }
}

void CampaignDetailRoot::selectTab(int tab) {
  const QString id = campaign_.campaignId.value_or(QString());
  if (tab == 0) {
    tabs_->add(OnAllFilterEvent{});
    detail_->add(CampaignDetailLiveEvent{id});
  } else if (tab == 1) {
    tabs_->add(OnPastFilterEvent{});
    detail_->add(CampaignDetailPastEvent{id});
  } else {
    tabs_->add(OnUpcomingFilterEvent{});
    detail_->add(CampaignDetailUpcomingEvent{id});
  }
}

void CampaignDetailRoot::renderPills() {
  while (QLayoutItem* item = pills_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const CampaignDetailFilterState& s = tabs_->state();
  const std::pair<const char*, bool> pills[] = {{"Live", s.isLive}, {"Past", s.isPast}, {"Upcoming", s.isUpcoming}};
  for (int i = 0; i < 3; ++i) {
    pills_->addWidget(new FilterPill(QString::fromLatin1(pills[i].first), [this, i] { selectTab(i); }, pills[i].second));
  }
  pills_->addStretch();
}

void CampaignDetailRoot::render(const CampaignDetailState& s) {
  using K = CampaignDetailState::Kind;
  switch (s.kind) {
    case K::CampaignDetailInitial:
    case K::CampaignDetailLoading:
      area_->setCurrentIndex(kSpinner);
      break;
    case K::CampaignDetailLiveLoaded:
    case K::CampaignDetailPastLoaded:
      model_->setCalls(s.callList);
      area_->setCurrentIndex(s.callList.empty() ? kEmpty : kList);
      break;
    case K::CampaignDetailUpcomingLoaded:
      model_->setUpcoming(s.upcomingCalls);
      area_->setCurrentIndex(s.upcomingCalls.empty() ? kEmpty : kList);
      break;
    case K::MWBCampaignError:
      model_->setCalls({});
      area_->setCurrentIndex(kNothing);
      break;
  }
  tiles_->refreshTicker();
  if (!s.message.isEmpty()) openWarningDialog(this, s.message, WarningDialogOptions{});
}

void CampaignDetailRoot::loadMoreData() {
  const QScrollBar* bar = list_->verticalScrollBar();
  if (bar->maximum() <= 0 || bar->value() < 0.7 * bar->maximum()) return;
  const CampaignDetailState& s = detail_->state();
  const qint64 shown = static_cast<qint64>(s.is(CampaignDetailState::Kind::CampaignDetailUpcomingLoaded) ? s.upcomingCalls.size()
                                                                                                        : s.callList.size());
  if (!(s.isLiveOrPast() || s.is(CampaignDetailState::Kind::CampaignDetailUpcomingLoaded))) return;
  if (shown < detail_->pageOffset() + CampaignDetailBloc::limit) return;
  detail_->add(LoadMoreCampaignCall{campaign_.campaignId.value_or(QString())});
}

}  // namespace campaigns
