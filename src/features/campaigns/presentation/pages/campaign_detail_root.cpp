/*
 * Builds the detail page of one campaign and ties its widgets to two blocs it owns, one for the
 * selected tab and one for the lists. A tap on a pill goes to both; their states come back through
 * listeners that rebuild the pills and fill one tile model shared by the three tabs. Scrolling
 * near the end asks for a further page. The info panel and the call menu send their choices as
 * events too, and hold a guarded pointer to the page because it can be destroyed before they are
 * used.
 */
#include "features/campaigns/presentation/pages/campaign_detail_root.h"

#include "components/app_bars.h"
#include "components/app_pages.h"
#include "components/style.h"
#include "components/dialog_layer.h"
#include "components/icon_tap.h"
#include "components/root_host.h"
#include "features/campaigns/presentation/widgets/campaign_call_tiles.h"
#include "features/campaigns/presentation/widgets/campaign_info_overlay.h"
#include "features/campaigns/presentation/widgets/campaign_page_parts.h"
#include "resources/app_style.h"
#include "widgets/labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace campaigns {

namespace {
// Indexes into the stacked widget: their order must match that of the addWidget() calls in the
// constructor, or render() would show the wrong page.
enum Area { kSpinner, kEmpty, kList, kNothing };
}

CampaignDetailRoot::CampaignDetailRoot(entities::Campaign campaign, Viewer viewer, CampaignDetailBloc::Sources sources,
                                       std::function<void(bool)> onBack, QWidget* parent)
    : QWidget(parent), campaign_(std::move(campaign)), viewer_(viewer), onBack_(std::move(onBack)) {
  // Built first, because the detail bloc takes a reference to it and asks it which tab may be
  // shown.
  tabs_ = std::make_unique<CampaignDetailFilterBloc>();
  detail_ = std::make_unique<CampaignDetailBloc>(*tabs_, std::move(sources));
  auto* col = whitePageColumn(this);
  KestrelioAppBar::Options bar;
  bar.title = campaign_.campaignName.toUpper();
  bar.backMode = true;
  bar.centreTitle = true;
  bar.backAction = [this] { back(); };
  auto* info = new IconTap(QStringLiteral("assets/images/ic_info32.svg"), QSize(24, 24), QSize(40, 40), AppColors::black, this);
  info->setObjectName(QStringLiteral("campaignInfo"));
  info->setAccessibleName(QStringLiteral("Campaign info"));
  connect(info, &IconTap::clicked, this, [this] { showInfo(); });
  bar.actions = {info};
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
  tiles_ = new CampaignCallTiles(viewer_.isAgent, list_, viewer_.isMWBSettings);
  connect(tiles_, &CampaignCallTiles::menuRequested, this, [this](int row, QRect button) { openMWBMenu(row, button); });
  list_->setItemDelegate(tiles_);
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadMoreData(); });
  area_->addWidget(holder);
  area_->addWidget(new QWidget(area_));
  col->addWidget(area_, 1);

  // Both listeners are attached before the first load event is sent, so its loading state is not
  // missed. The two calls after them draw the states that exist already.
  tabs_->listen(this, [this](const CampaignDetailFilterState&) { renderPills(); });
  detail_->listen(this, [this](const CampaignDetailState& s) { render(s); });
  renderPills();
  render(detail_->state());
  detail_->add(CampaignDetailLiveEvent{campaign_.campaignId.value_or(QString())});
}

CampaignDetailRoot::~CampaignDetailRoot() {
  // The state holders end with the screen: no pushed event or answer reaches them later.
  detail_->close();
  // Closed second, since the detail bloc asks it for the selected tab until it is closed itself.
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
    // In each branch the tab event goes first: a load drops its answer when its tab is not the
    // selected one, so the reverse order would risk losing the list.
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
  // The pill whose tap got here is among them: hidden now, freed once the tap is over.
  ui::clearLayout(pills_);
  const CampaignDetailFilterState& s = tabs_->state();
  const std::pair<const char*, bool> pills[] = {{"Live", s.isLive}, {"Past", s.isPast}, {"Upcoming", s.isUpcoming}};
  // The index is also the argument of selectTab(), so the order Live, Past, Upcoming must match
  // the 0, 1 and 2 it expects.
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
      // The error state holds no calls, so the model is emptied and no old rows stay behind the
      // blank page.
      model_->setCalls({});
      area_->setCurrentIndex(kNothing);
      break;
  }
  tiles_->refreshTicker();
  // Comes after the page is switched, so the warning opens over the list that a failed stop leaves
  // in place.
  if (!s.message.isEmpty()) openWarningDialog(this, s.message, WarningDialogOptions{});
}

void CampaignDetailRoot::back() {
  if (onBack_) onBack_(campaignStopped_);
}

CampaignInfoPanel* CampaignDetailRoot::showInfo() {
  const CampaignDetailState& s = detail_->state();
  // The calls of the list shown; none while the queued contacts are shown.
  const qint64 callCount = s.is(CampaignDetailState::Kind::CampaignDetailUpcomingLoaded) ? 0 : qint64(s.callList.size());
  QPointer<CampaignDetailRoot> self(this);
  return CampaignInfoOverlay::showCampaignInfoOverlay(
      this, campaign_, viewer_.isAgent,
      [self] {
        // The panel can still be open when the page or its bloc has ended; the stop is then
        // ignored.
        if (!self || self->detail_->isClosed()) return;
        // Set when the stop is requested, not when it succeeds. back() hands this flag to the
        // caller.
        self->campaignStopped_ = true;
        self->detail_->add(StopCampaignEvent{self->campaign_.campaignId.value_or(QString())});
      },
      callCount, detail_->completedCalls(), detail_->totalCallTime());
}

namespace {

// One entry of the monitor, whisper and barge menu: its icon and text.
class MWBEntry : public QWidget {
 public:
  MWBEntry(const QString& icon, const QString& text, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(text);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(AppCampaignDetailStyle::menuRow);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
    row->addWidget(new IconTap(icon, QSize(18, 18), QSize(22, 22), AppColors::black, this));
    row->addWidget(ui::styledLabel(text, AppCampaignDetailStyle::menuItem(), this), 1);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent*) override {
    if (onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

DialogLayer* CampaignDetailRoot::openMWBMenu(int row, QRect button) {
  RootHost* host = RootHost::of(this);
  if (!host || !host->window()) return nullptr;
  auto* card = new RoundedBox(AppColors::white, AppCampaignDetailStyle::cardBorder, AppCampaignDetailStyle::radius);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(0, 6, 0, 6);
  col->setSpacing(0);
  DialogLayer::Options o;
  o.placement = DialogLayer::Placement::Anchored;
  o.barrier = AppColors::transparent;
  o.kind = QStringLiteral("menu");
  const QPoint corner = list_->viewport()->mapTo(host->window(), button.bottomRight());
  // Lines the menu's right edge up with the button: with the corner at x 500 and a menu 180 wide,
  // the box would start at 320.
  o.anchor = QRect(corner.x() - AppCampaignDetailStyle::menuWidth, corner.y(), AppCampaignDetailStyle::menuWidth, 1);
  auto* layer = new DialogLayer(card, o);
  const std::pair<MWBOptions, const char*> entries[] = {{MWBOptions::monitor, "assets/images/ic_monitor.svg"},
                                                        {MWBOptions::whisper, "assets/images/ic_whisper.svg"},
                                                        {MWBOptions::barge, "assets/images/ic_barge.svg"}};
  QPointer<CampaignDetailRoot> self(this);
  for (const auto& [option, icon] : entries) {
    col->addWidget(new MWBEntry(QString::fromLatin1(icon), mwbText(option), [layer, self, row, option] {
      layer->finish(std::nullopt);
      if (self) self->chooseMWB(row, option);
    }, card));
  }
  // Three rows plus the 6 above and 6 below from the column's margins. A further entry needs the
  // factor raised.
  card->setFixedHeight(3 * AppCampaignDetailStyle::menuRow + 12);
  host->pushLayer(layer);
  return layer;
}

void CampaignDetailRoot::chooseMWB(int row, MWBOptions option) {
  // The list can change while the menu is open, so the row is tested again: upcoming rows have no
  // call, and a shorter list may no longer have that row.
  if (model_->showsUpcoming() || row < 0 || row >= model_->rowCount()) return;
  detail_->add(mwbEventFor(model_->call(row), option));
}

void CampaignDetailRoot::loadMoreData() {
  const QScrollBar* bar = list_->verticalScrollBar();
  // A maximum of 0 means the list fits without scrolling. With a maximum of 1000, requests start
  // at 700, before the end is reached.
  if (bar->maximum() <= 0 || bar->value() < 0.7 * bar->maximum()) return;
  const CampaignDetailState& s = detail_->state();
  const qint64 shown = static_cast<qint64>(s.is(CampaignDetailState::Kind::CampaignDetailUpcomingLoaded) ? s.upcomingCalls.size()
                                                                                                        : s.callList.size());
  if (!(s.isLiveOrPast() || s.is(CampaignDetailState::Kind::CampaignDetailUpcomingLoaded))) return;
  // Fewer rows than the pages asked for could hold mean that an answer is due or the end was
  // reached. With 50 rows at offset 0 a page is requested; the offset then becomes 50 and 100 rows
  // are needed, so further scrolling sends nothing until that page is in.
  if (shown < detail_->pageOffset() + CampaignDetailBloc::limit) return;
  detail_->add(LoadMoreCampaignCall{campaign_.campaignId.value_or(QString())});
}

}  // namespace campaigns
