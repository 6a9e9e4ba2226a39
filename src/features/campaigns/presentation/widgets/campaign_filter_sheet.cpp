/*
 * Lets the user narrow the campaign list by period and status. The sheet edits its own copy of
 * both, first filled from the bloc's current filters. A click on the calendar, the dropdown or a
 * chip changes that copy and queues one rebuild, which replaces the part under the calendar and
 * the row of buttons. Apply turns the copy into a filter, sends it to the bloc and closes the
 * sheet, while Reset sends its event and leaves the sheet open. Sheet and icon hold the bloc
 * weakly and check it before sending or reading, so a click that outlives it sends nothing.
 */
#include "features/campaigns/presentation/widgets/campaign_filter_sheet.h"

#include "components/app_button.h"
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "components/sheet_layer.h"
#include "components/root_host.h"
#include "components/style.h"
#include "features/campaigns/presentation/widgets/campaign_page_parts.h"
#include "features/campaigns/presentation/widgets/range_calendar.h"
#include "resources/app_style.h"
#include "utils/formatter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace campaigns {

namespace F = AppCampaignFilterStyle;

namespace {

// The day is taken after the change to local time, because one instant can fall on two dates:
// 23:30 UTC is already the next day at UTC+2. An unset time stays unset.
std::optional<QDate> localDay(const std::optional<core::DateTime>& t) {
  if (!t) return std::nullopt;
  const core::DateTime l = t->toLocal();
  return QDate(l.year(), l.month(), l.day());
}

QLabel* section(const QString& text, QWidget* parent) { return ui::styledLabel(text, F::section(), parent); }

}  // namespace

SelectedCampaignPeriod::SelectedCampaignPeriod(const QString& period, std::function<void()> onClear, QWidget* parent)
    : QWidget(parent), period_(period) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* box = new RoundedBox(F::chipFill, std::nullopt, F::chipRadius, this);
  box->setFixedHeight(F::chipHeight);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 0, period.isEmpty() ? 12 : 6, 0);
  row->setSpacing(4);
  row->addWidget(ui::styledLabel(period, F::chip(), box));
  // Without text there is nothing to remove, so no icon is made and clearIcon() returns null.
  if (!period.isEmpty()) {
    clear_ = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(14, 14), QSize(22, 22), F::chipInk, box);
    clear_->setAccessibleName(QStringLiteral("Remove ") + period);
    connect(clear_, &IconTap::clicked, this, [onClear = std::move(onClear)] {
      if (onClear) onClear();
    });
    row->addWidget(clear_);
  }
  outer->addWidget(box);
}

CampaignFilterSheet::CampaignFilterSheet(CampaignBloc& bloc, int height, std::function<void()> close, QWidget* parent)
    : QWidget(parent), bloc_(&bloc), height_(height), close_(std::move(close)) {
  setObjectName(QStringLiteral("campaignFilterSheet"));
  // The choices the list's current filters stand for.
  const CampaignState& s = bloc.state();
  // In a state other than loaded the sheet starts with nothing chosen. A period is taken over only
  // when both its ends are set; a lone start or end is dropped.
  if (s.is(CampaignState::Kind::CampaignLoaded)) {
    if (s.filters.startDate && s.filters.endDate) range_.set(localDay(s.filters.startDate), localDay(s.filters.endDate));
    selected_ = statusesOf(s.filters);
  }

  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(AppSizes::dialogPadding, 16, AppSizes::dialogPadding, 16);
  column_->setSpacing(F::sectionGap);
  auto* header = new QHBoxLayout;
  header->addWidget(ui::styledLabel(QStringLiteral("FILTER CAMPAIGNS"), F::title(), this), 1);
  auto* resetButton = new AppButton(ButtonLook{.fill = AppColors::transparent, .text = AppColors::purple, .fontSize = 14,
                                               .weight = 500, .padding = QMargins(8, 4, 8, 4), .textOnly = true},
                                    [this] { reset(); }, this);
  resetButton->setLabel(QStringLiteral("Reset"));
  resetButton->setObjectName(QStringLiteral("Reset"));
  header->addWidget(resetButton);
  auto* closeIcon = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(24, 24), QSize(32, 32), AppColors::black, this);
  closeIcon->setObjectName(QStringLiteral("closeIcon"));
  connect(closeIcon, &IconTap::clicked, this, [this] { cancel(); });
  header->addWidget(closeIcon);
  column_->addLayout(header);

  // The calendar and the choices scroll under the header; the buttons stay at the bottom.
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setAutoFillBackground(true);
  content->setPalette(palette());
  scrolled_ = new QVBoxLayout(content);
  scrolled_->setContentsMargins(0, 0, 0, 0);
  scrolled_->setSpacing(F::sectionGap);
  const core::DateTime now = core::DateTime::now();
  // The calendar starts from the first chosen day, or from today when none is chosen.
  calendar_ = new RangeCalendar(range_.firstDay().value_or(QDate(now.year(), now.month(), now.day())), content);
  calendar_->setRange(range_.firstDay(), range_.lastDay());
  connect(calendar_, &RangeCalendar::dayClicked, this, &CampaignFilterSheet::clickDay);
  scrolled_->addWidget(calendar_);
  // The stretch stays last and takes the spare height. rebuild() relies on this order: calendar at
  // index 0, then the body, then the stretch.
  scrolled_->addStretch(1);
  scroll->setWidget(content);
  column_->addWidget(scroll, 1);
  // The first build runs directly and not through the queue, so the body, dropdown and buttons
  // exist when the constructor returns.
  rebuild();

  // Redrawn on every state of the list (a Reset's reload among them).
  bloc.listen(this, [this](const CampaignState&) { scheduleRebuild(); });
}

QSize CampaignFilterSheet::sizeHint() const { return QSize(QWidget::sizeHint().width(), height_); }

// The button is looked up by its object name, so renaming it where the row is made would break
// this. The result is good only until the next rebuild, which replaces the whole row.
AppButton* CampaignFilterSheet::applyButton() const {
  return buttons_ ? buttons_->findChild<AppButton*>(QStringLiteral("Apply")) : nullptr;
}

QString CampaignFilterSheet::periodText() const {
  if (!range_.rangeStart() || !range_.rangeEnd()) return {};
  return utils::Formatter::dateFormatWithMonthDayYear(range_.rangeStart()) + QStringLiteral(" - ") +
         utils::Formatter::dateFormatWithMonthDayYear(range_.rangeEnd());
}

// The period's chip, if there is one, comes before those of the statuses, because rebuild()
// creates them in that order. A change still waiting for its rebuild does not show here yet.
QStringList CampaignFilterSheet::chipTexts() const {
  QStringList out;
  if (!body_) return out;
  for (auto* chip : body_->findChildren<SelectedCampaignPeriod*>()) out << chip->period();
  return out;
}

// The selection alone decides what a click does to the range; the calendar is then handed the
// result to show.
void CampaignFilterSheet::clickDay(QDate day) {
  range_.click(day);
  calendar_->setRange(range_.firstDay(), range_.lastDay());
  scheduleRebuild();
}

void CampaignFilterSheet::chooseStatus(const QString& option) {
  // The qualified name is needed: a bare chooseStatus would find this method and not the free
  // function that computes the new list. The same holds for deleteStatus below.
  selected_ = campaigns::chooseStatus(selected_, option);
  scheduleRebuild();
}

void CampaignFilterSheet::deleteStatus(const QString& option) {
  selected_ = campaigns::deleteStatus(selected_, option);
  scheduleRebuild();
}

void CampaignFilterSheet::clearPeriod() {
  range_.clear();
  calendar_->setRange(std::nullopt, std::nullopt);
  scheduleRebuild();
}

// Unlike the other edits, which wait for Apply, this one also goes to the bloc at once.
void CampaignFilterSheet::reset() {
  range_.clear();
  calendar_->setRange(std::nullopt, std::nullopt);
  selected_.clear();
  scheduleRebuild();
  if (bloc_) bloc_->add(ClearFilters{});
}

void CampaignFilterSheet::apply() {
  // The same condition decides in rebuild() whether the buttons allow Apply: at least one status,
  // or a period with both ends. Half a period with no status does nothing, and the sheet stays
  // open.
  if (selected_.isEmpty() && !(range_.rangeStart() && range_.rangeEnd())) return;
  if (bloc_) {
    // The filter is computed before the events are added, because it carries over the search text
    // from the bloc's present state, which ResetFilters could change. The new filter must be added
    // after the reset, or the reset would undo it.
    const CampaignFilters f = filtersToApply(selected_, bloc_->state().filters.search, range_.rangeStart(), range_.rangeEnd());
    bloc_->add(ResetFilters{});
    bloc_->add(UpdateFilters{f});
  }
  cancel();
}

void CampaignFilterSheet::cancel() {
  if (close_) close_();
}

// Several changes in one turn of the event loop lead to a single rebuild: the first call sets the
// flag and the others return until rebuild() clears it. The wait is needed because the request
// often comes from a chip or the dropdown inside the body that rebuild() replaces. With the sheet
// as context object, a queued call is dropped if the sheet is destroyed first.
void CampaignFilterSheet::scheduleRebuild() {
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void CampaignFilterSheet::rebuild() {
  rebuildQueued_ = false;
  // The old parts are hidden at once so that they take no room in the layouts, but are deleted
  // only when control is back in the event loop. On the first run both pointers are null.
  for (QWidget* old : {body_, buttons_}) {
    if (!old) continue;
    old->hide();
    old->deleteLater();
  }
  body_ = new QWidget(calendar_->parentWidget());
  auto* col = new QVBoxLayout(body_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(F::sectionGap);

  auto* periodRow = new QHBoxLayout;
  auto* icon = new IconTap(QStringLiteral("assets/images/ic_date_range.svg"), QSize(18, 18), QSize(22, 22), AppColors::black, body_);
  // The icon is only decoration beside the heading, so it is disabled and takes no tap.
  icon->setEnabled(false);
  periodRow->addWidget(icon);
  periodRow->addWidget(section(QStringLiteral("CAMPAIGN PERIOD"), body_), 1);
  col->addLayout(periodRow);
  const QString period = periodText();
  if (!period.isEmpty()) {
    auto* chipRow = new QHBoxLayout;
    chipRow->addWidget(new SelectedCampaignPeriod(period, [this] { clearPeriod(); }, body_));
    chipRow->addStretch(1);
    col->addLayout(chipRow);
  }

  col->addWidget(section(QStringLiteral("Status"), body_));
  AppDropdown::Options o;
  o.hint = QStringLiteral("Select a status");
  QStringList remaining;
  for (const QString& option : statusOptions())
    if (!selected_.contains(option)) remaining << option;
  for (const QString& option : remaining) o.items.append(DropdownItemModel{option, option});
  // The dropdown reports a position among the options still offered, so the callback keeps its own
  // copy of that list. With options A, B and C and B already chosen, index 1 means C.
  o.onChanged = [this, remaining](int index) {
    if (index >= 0 && index < remaining.size()) chooseStatus(remaining[index]);
  };
  // Once every status is chosen there is nothing left to pick.
  o.isEnabled = !remaining.isEmpty();
  dropdown_ = new AppDropdown(o, body_);
  col->addWidget(dropdown_);
  if (!selected_.isEmpty()) {
    auto* chips = new QHBoxLayout;
    chips->setSpacing(F::chipSpacing);
    for (const QString& status : selected_)
      chips->addWidget(new SelectedCampaignPeriod(status, [this, status] { deleteStatus(status); }, body_));
    chips->addStretch(1);
    col->addLayout(chips);
  }
  // Index 1 lies between the calendar and the stretch. An old body still awaiting deletion is
  // pushed down, hidden, behind the new one.
  scrolled_->insertWidget(1, body_);
  // A child added to a parent already on screen is not visible at once, so the new body and
  // buttons are shown explicitly.
  body_->show();
  const bool canApply = !selected_.isEmpty() || (range_.rangeStart() && range_.rangeEnd());
  buttons_ = filterButtons(canApply, [this] { apply(); }, [this] { cancel(); });
  buttons_->setParent(this);
  column_->addWidget(buttons_);
  buttons_->show();
}

DialogLayer* openCampaignFilterBottomSheet(QWidget* context, CampaignBloc& bloc) {
  RootHost* host = RootHost::of(context);
  if (!host) return nullptr;
  const int height = static_cast<int>(host->size().height() * F::heightFraction);
  // The sheet needs its close callback before the layer exists, since the layer is built around
  // the sheet. Both share this holder, which is filled once the layer is made; as a weak pointer
  // it turns a close after the layer's end into a no-op.
  auto layer = std::make_shared<QPointer<DialogLayer>>();
  auto* sheet = new CampaignFilterSheet(bloc, height, [layer] {
    // The layer ends without a result after Apply as after Cancel, because the chosen filter
    // travels through the bloc.
    if (*layer) (*layer)->finish(std::nullopt);
  });
  sheet->setAutoFillBackground(true);
  *layer = new DialogLayer(sheet, sheetLayerOptions(height));
  host->pushLayer(*layer);
  return *layer;
}

CampaignFilterWidget::CampaignFilterWidget(CampaignBloc& bloc, QWidget* parent)
    : IconTap(QStringLiteral("assets/images/ic_filter.svg"), QSize(24, 24), QSize(40, 40), AppColors::black, parent),
      bloc_(&bloc) {
  setAccessibleName(QStringLiteral("Filter campaigns"));
  connect(this, &IconTap::clicked, this, [this] {
    if (bloc_) openCampaignFilterBottomSheet(this, *bloc_);
  });
  bloc.listen(this, [this](const CampaignState&) { render(); });
  // Takes the tint from the state the bloc already has, without waiting for the next one.
  render();
}

bool CampaignFilterWidget::filtersInForce() const {
  if (!bloc_) return false;
  const CampaignFilters& f = bloc_->state().filters;
  // One end of a period is enough to count here, whereas the sheet asks for both.
  return f.isActive || f.isDraft || f.startDate || f.endDate;
}

void CampaignFilterWidget::render() {
  setTint(filtersInForce() ? std::optional<Argb>(AppColors::purple) : std::optional<Argb>(AppColors::black));
}

}  // namespace campaigns
