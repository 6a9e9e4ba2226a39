/*
 * Builds the campaign list screen and ties it to a CampaignBloc in both directions. User actions
 * become events added to the bloc, and each state it reports goes through render(), which fills
 * the list model and picks one of four stacked pages. Typing waits for a debounce timer, and
 * starting or stopping a campaign waits in a coroutine for a dialog's answer. The bloc may go
 * before the page does, so it is held through a QPointer and checked before events are added.
 */
#include "features/campaigns/presentation/pages/campaigns_page.h"

#include "components/app_bars.h"
#include "components/app_pages.h"
#include "components/icon_tap.h"
#include "components/search_box.h"
#include "components/snack_bars.h"
#include "components/style.h"
#include "core/coro/lifetime.h"
#include "loggers/app_logger.h"
#include "features/campaigns/presentation/widgets/campaign_page_parts.h"
#include "resources/app_style.h"
#include "services/service_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace campaigns {

namespace S = AppCampaignStyle;

namespace {

// Indexes into area_, so the order must match the order in which the constructor adds the pages;
// changing only one of the two makes render() show the wrong page.
enum Area { kSpinner, kEmpty, kList, kNothing };

QWidget* noCampaignSearchResult(QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* col = new QVBoxLayout(w);
  col->addStretch();
  auto* icon = new IconTap(QStringLiteral("assets/images/Search.svg"), QSize(40, 40), QSize(48, 48), AppColors::grey, w);
  col->addWidget(icon, 0, Qt::AlignHCenter);
  auto* title = ui::styledLabel(QStringLiteral("No campaigns found"), S::emptyTitle(), w);
  title->setAlignment(Qt::AlignCenter);
  col->addWidget(title);
  auto* hint = ui::styledLabel(QStringLiteral("Try adjusting your search or filters"), S::emptyHint(), w);
  hint->setAlignment(Qt::AlignCenter);
  col->addWidget(hint);
  col->addStretch();
  return w;
}

}  // namespace

CampaignsPage::CampaignsPage(CampaignBloc& bloc, CampaignViewer viewer, OpenDetail openDetail, QWidget* parent)
    : QWidget(parent), bloc_(&bloc), openDetail_(std::move(openDetail)) {
  app_logger::Log::d(QStringLiteral("CampaignsPage CREATED -> ") + QString::number(reinterpret_cast<quintptr>(this)));
  auto* col = whitePageColumn(this);
  KestrelioAppBar::Options bar;
  bar.title = QStringLiteral("CAMPAIGNS");
  col->addWidget(new KestrelioAppBar(bar, this));

  auto* searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(S::pageMargin, 8, S::pageMargin, 8);
  SearchBox::Options so;
  so.hint = QStringLiteral("Search by number or name");
  so.onChanged = [this](const QString& text) { onSearchChanged(text); };
  search_ = new SearchBox(so, this);
  search_->field()->setAccessibleName(QStringLiteral("Input search"));
  searchRow->addWidget(search_, 9);
  filter_ = new CampaignFilterWidget(bloc, this);
  searchRow->addWidget(filter_, 1);
  col->addLayout(searchRow);

  area_ = new QStackedWidget(this);
  area_->addWidget(new LoaderWidget(QString(), area_));
  area_->addWidget(noCampaignSearchResult(area_));
  auto* listHolder = new QWidget(area_);
  list_ = paddedList(listHolder);
  model_ = new CampaignListModel(list_);
  rows_ = new CampaignListItem(viewer, [] { return core::DateTime::now(); }, list_);
  list_->setModel(model_);
  list_->setItemDelegate(rows_);
  connect(rows_, &CampaignListItem::startPressed, this, &CampaignsPage::confirmStart);
  connect(rows_, &CampaignListItem::stopPressed, this, &CampaignsPage::confirmStop);
  connect(rows_, &CampaignListItem::rowTapped, this, &CampaignsPage::openRow);
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadMoreData(); });
  area_->addWidget(listHolder);
  area_->addWidget(new QWidget(area_));
  col->addWidget(area_, 1);

  // A hidden, empty strip exists from the start so that snackText() has a valid pointer before the
  // first error.
  snack_ = new StatusStrip(AppColors::red, QString(), QString(), this);
  snack_->hide();
  col->addWidget(snack_);

  bloc.listen(this, [this](const CampaignState& s) { render(s); });
  render(bloc.state());
  // After the first frame, as the page opens.
  QPointer<CampaignBloc> b = bloc_;
  // Queued with the page as context: the call runs from the event loop and is dropped if the page
  // is deleted first. The QPointer covers the bloc going away in between.
  QMetaObject::invokeMethod(this, [b] { if (b) b->add(LoadCampaigns{}); }, Qt::QueuedConnection);
}

CampaignsPage::~CampaignsPage() {
  app_logger::Log::d(QStringLiteral("CampaignsPage DISPOSED -> ") + QString::number(reinterpret_cast<quintptr>(this)));
  debounce_.cancel();
}

QString CampaignsPage::listArea() const {
  switch (area_->currentIndex()) {
    case kSpinner: return QStringLiteral("spinner");
    case kEmpty: return QStringLiteral("empty");
    case kList: return QStringLiteral("list");
    default: return QStringLiteral("nothing");
  }
}

bool CampaignsPage::filtersInForce() const { return filter_->filtersInForce(); }

// The view does not learn of a change inside its delegate, so the repaint has to be asked for
// here.
void CampaignsPage::setViewer(CampaignViewer viewer) {
  rows_->setViewer(viewer);
  list_->viewport()->update();
}

QString CampaignsPage::snackText() const { return snack_->isVisible() ? snack_->text() : QString(); }

void CampaignsPage::render(const CampaignState& s) {
  switch (s.kind) {
    case CampaignState::Kind::CampaignLoading:
      area_->setCurrentIndex(kSpinner);
      break;
    case CampaignState::Kind::CampaignLoaded:
      services::console(QString::number(s.campaignList.size()));
      model_->setCampaigns(s.campaignList);
      area_->setCurrentIndex(s.campaignList.empty() ? kEmpty : kList);
      break;
    case CampaignState::Kind::CampaignError: {
      area_->setCurrentIndex(kNothing);
      model_->setCampaigns({});
      // The strip takes its message when constructed, so each error replaces the widget; layout()
      // is the page's column, which puts the new one at the bottom again. The timer reads snack_
      // when it fires, so it hides the current strip.
      delete snack_;
      snack_ = new StatusStrip(AppColors::red, QString(), s.message, this);
      layout()->addWidget(snack_);
      snackTimer_ = core::time::singleShot(std::chrono::milliseconds(4000), this, [this] { snack_->hide(); });
      break;
    }
    case CampaignState::Kind::CampaignInitial:
      area_->setCurrentIndex(kNothing);
      break;
  }
}

// The event is chosen when the timer fires, from the text held then. Trimming serves the test
// alone: three spaces reload the plain list, while " ann" is searched with its space.
void CampaignsPage::onSearchChanged(const QString& text) {
  searchText_ = text;
  debounce_ = core::time::singleShot(std::chrono::milliseconds(S::debounceMs), this, [this] {
    if (!bloc_) return;
    if (!searchText_.trimmed().isEmpty()) bloc_->add(SearchEvent{searchText_});
    else bloc_->add(LoadCampaigns{});
  });
}

// The bar has to be at 70% of its range or beyond: with a maximum of 1000, 699 does nothing and
// 700 goes on, and a list that fits (maximum 0) does not ask. Then the loaded count must reach the
// page offset plus the limit; fewer means the last page came back short.
void CampaignsPage::loadMoreData() {
  if (!bloc_) return;
  const QScrollBar* bar = list_->verticalScrollBar();
  if (bar->maximum() <= 0 || bar->value() < 0.7 * bar->maximum()) return;
  if (static_cast<qint64>(bloc_->allCampaigns().size()) < bloc_->pageOffset() + CampaignBloc::limit) return;
  bloc_->add(LoadMoreCampaigns{});
}

// Rows outside the model are ignored. The callback may outlive the page, so it holds a QPointer
// instead of this.
void CampaignsPage::openRow(int row) {
  if (!openDetail_ || row < 0 || row >= model_->rowCount()) return;
  QPointer<CampaignsPage> self(this);
  openDetail_(model_->at(row), [self](bool campaignStopped) {
    // A stop confirmed in the detail shows in a fresh list.
    if (campaignStopped && self && self->bloc_) self->bloc_->add(LoadCampaigns{});
  });
}

// The campaign is copied before the dialog opens, because the list may be reloaded meanwhile and
// the row may then mean another one. The lambda captures nothing and takes parameters, which live
// in the coroutine frame; captures would die with the temporary lambda. Page and bloc are checked
// again after the wait.
void CampaignsPage::confirmStart(int row) {
  const entities::Campaign c = model_->at(row);
  QPointer<CampaignsPage> self(this);
  core::spawn([](QPointer<CampaignsPage> self, entities::Campaign c) -> QCoro::Task<> {
    WarningDialogOptions o;
    o.buttonOkLabel = QStringLiteral("Start");
    o.buttonCancelLabel = QStringLiteral("Cancel");
    const QString text = QStringLiteral("Are you sure you want to start") + u' ' + c.campaignName + u' ' + QStringLiteral("campaign?");
    const auto answer = co_await showWarningDialog(self, text, o);
    if (answer == true && self && self->bloc_) self->bloc_->add(StartCampaign{c.campaignId.value_or(QString())});
  }(self, c), "CampaignsPage: start");
}

// Same steps and guards as confirmStart(), with the stop wording and event.
void CampaignsPage::confirmStop(int row) {
  const entities::Campaign c = model_->at(row);
  QPointer<CampaignsPage> self(this);
  core::spawn([](QPointer<CampaignsPage> self, entities::Campaign c) -> QCoro::Task<> {
    WarningDialogOptions o;
    o.buttonOkLabel = QStringLiteral("Stop");
    o.buttonCancelLabel = QStringLiteral("Cancel");
    const QString text = QStringLiteral("Are you sure you want to stop") + u' ' + c.campaignName + u' ' + QStringLiteral("campaign?");
    const auto answer = co_await showWarningDialog(self, text, o);
    if (answer == true && self && self->bloc_) self->bloc_->add(StopCampaign{c.campaignId.value_or(QString())});
  }(self, c), "CampaignsPage: stop");
}

}  // namespace campaigns
