/*
 * Builds the page title bars as plain widgets whose contents are fixed at construction, and routes
 * their clicks outward. A back button runs the caller's action or pops the navigation, the menu
 * icon goes through hooks, and the close cross posts an event to the app bloc. The hooks are
 * process-wide function slots set from outside, so the bars need not know the home screen, the
 * analytics or the live feed. KestrelioAppBar and KAppBar share buildBar for their layout; the
 * other bars lay themselves out.
 */
#include "components/app_bars.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "bloc/app_bloc.h"
#include "bloc/nav_manager.h"
#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/icon_tap.h"
#include "components/style.h"
#include "core/navigation/navigator.h"

namespace app_bars {
namespace {
// Function-local statics exist from first use, so setting a hook early in start-up does not depend
// on the order in which globals are built. Each slot starts empty, and callers test it before the
// call.
std::function<void(QWidget*)>& drawerOpener() {
  static std::function<void(QWidget*)> f;
  return f;
}
std::function<void(const QString&)>& screenReporter() {
  static std::function<void(const QString&)> f;
  return f;
}
std::function<bool()>& liveFeedAdjust() {
  static std::function<bool()> f;
  return f;
}
}  // namespace

void setDrawerOpener(std::function<void(QWidget*)> open) { drawerOpener() = std::move(open); }
void setScreenReporter(std::function<void(const QString&)> report) { screenReporter() = std::move(report); }
void reportScreen(const QString& screen) {
  if (screenReporter()) screenReporter()(screen);
}
void setLiveFeedAdjust(std::function<bool()> adjust) { liveFeedAdjust() = std::move(adjust); }
}  // namespace app_bars

namespace {

void whiteBackground(QWidget* w) {
  // Without this flag Qt does not fill a child widget's background from its palette, and the white
  // set below would not show.
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, ui::color(AppColors::white));
  w->setPalette(pal);
}

IconTap* backArrow(QWidget* parent, int box) {
  auto* b = new IconTap(QStringLiteral("assets/images/ic_nav_back.svg"), QSize(24, 24), QSize(box, box), AppColors::black, parent);
  b->setObjectName(QStringLiteral("back"));
  return b;
}

void closeCurrentPage() {
  // Does nothing when there is no router or it has nothing to pop.
  if (auto* r = core::navigation::router(); r && r->canPop()) r->pop();
}

// The title area shared by the two full bars: leading box, title, actions.
void buildBar(QWidget* bar, QHBoxLayout* row, QWidget* leading, const QString& title, QWidget* titleView, bool centre,
              const QList<QWidget*>& actions, int titleSpacing, QLabel** titleOut) {
  // Three parts share the row: a fixed-width leading box, the title with stretch 1, and an end box
  // for the actions. The title therefore takes the width the other two leave.
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* lead = new QWidget(bar);
  lead->setFixedWidth(AppHomeStyle::appBarLeading);
  auto* leadRow = new QHBoxLayout(lead);
  leadRow->setContentsMargins(0, 0, 0, 0);
  if (leading) leadRow->addWidget(leading, 0, Qt::AlignCenter);
  row->addWidget(lead);
  row->addSpacing(titleSpacing);
  QWidget* t = titleView;
  // A non-empty title wins over titleView, which is then neither placed nor given a parent here.
  if (!title.isEmpty()) {
    auto* label = ui::styledLabel(title, AppHomeText::appBarTitle(), bar);
    label->setObjectName(QStringLiteral("title"));
    if (titleOut) *titleOut = label;
    t = label;
  }
  if (t) {
    t->setParent(bar);
    // A titleView that is not a QLabel keeps its own alignment.
    if (auto* l = qobject_cast<QLabel*>(t)) l->setAlignment(centre ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    row->addWidget(t, 1);
  } else {
    row->addStretch(1);
  }
  // A centred title keeps the bar symmetric: as much room at the right as the leading box.
  auto* end = new QWidget(bar);
  auto* endRow = new QHBoxLayout(end);
  endRow->setContentsMargins(0, 0, actions.isEmpty() ? 0 : AppHomeStyle::appBarActionsEnd, 0);
  for (QWidget* a : actions) {
    a->setParent(end);
    endRow->addWidget(a);
  }
  // With actions the end box takes their width instead, so a centred title is centred between the
  // two boxes and not across the whole bar.
  if (centre && actions.isEmpty()) end->setFixedWidth(AppHomeStyle::appBarLeading);
  row->addWidget(end);
}

}  // namespace

KestrelioAppBar::KestrelioAppBar(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("KestrelioAppBar"));
  whiteBackground(this);
  // The hook is asked once, here; a later change of its answer does not move an existing bar. An
  // unset hook counts as no lowering.
  lowering_ = app_bars::liveFeedAdjust() && app_bars::liveFeedAdjust()() ? AppHomeStyle::liveFeedLowering : 0;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, lowering_, 0, 0);
  auto* row = new QHBoxLayout;
  outer->addLayout(row);
  if (options_.backMode) {
    leading_ = backArrow(this, AppHomeStyle::backTapArea);
    leading_->setAccessibleName(QStringLiteral("Back"));
    // The choice is made at the click: a backAction replaces the pop entirely, so it must leave
    // the page itself if that is wanted.
    connect(leading_, &QAbstractButton::clicked, this, [this] {
      if (options_.backAction) options_.backAction();
      else closeCurrentPage();
    });
  } else {
    leading_ = new IconTap(QStringLiteral("assets/images/hamburger.svg"), QSize(24, 24),
                           QSize(AppHomeStyle::backTapArea, AppHomeStyle::backTapArea), AppColors::black, this);
    leading_->setObjectName(QStringLiteral("menu"));
    leading_->setAccessibleName(QStringLiteral("Menu"));
    // Both hooks are read at click time, so an opener set after the bar was built still works.
    // Without an opener the click opens nothing.
    connect(leading_, &QAbstractButton::clicked, this, [this] {
      app_bars::reportScreen(QStringLiteral("Settings"));
      if (app_bars::drawerOpener()) app_bars::drawerOpener()(leading_);
    });
  }
  buildBar(this, row, leading_, options_.title, options_.titleView, options_.centreTitle, options_.actions, 0, &title_);
}

// The lowering is added to the height because the top margin uses it up; the row keeps its full
// appBarHeight.
QSize KestrelioAppBar::sizeHint() const { return {400, AppHomeStyle::appBarHeight + lowering_}; }

KAppBar::KAppBar(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("KAppBar"));
  whiteBackground(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, options_.topPadding ? AppHomeStyle::kAppBarTopPadding : 0, 0, 0);
  auto* row = new QHBoxLayout;
  outer->addLayout(row);
  back_ = new IconTap(QStringLiteral("assets/images/ic_nav_back.svg"), QSize(24, 24),
                      QSize(AppHomeStyle::appBarLeading, options_.height), AppColors::black, this);
  back_->setObjectName(QStringLiteral("back"));
  back_->setAccessibleName(options_.backButtonLabel);
  connect(back_, &QAbstractButton::clicked, this, [this] {
    if (options_.backAction) options_.backAction();
    else core::navigation::pop();
  });
  QLabel* title = nullptr;
  buildBar(this, row, back_, options_.title, options_.titleView, options_.centreTitle, options_.actions,
           options_.titleSpacing, &title);
  if (title) title->setAccessibleName(QString());
}

QSize KAppBar::sizeHint() const {
  return {400, options_.height + (options_.topPadding ? AppHomeStyle::kAppBarTopPadding : 0)};
}

KAppBarClose::KAppBarClose(const QString& title, const QString& subtitle, const QString& titleLabel, bool compact,
                           QWidget* parent)
    : QWidget(parent), hasSubtitle_(!subtitle.isEmpty()) {
  setObjectName(QStringLiteral("KAppBarClose"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(AppHomeStyle::closeBarLeft, compact ? AppHomeStyle::closeBarTopCompact : AppHomeStyle::closeBarTop,
                          AppHomeStyle::closeBarRight, AppHomeStyle::closeBarBottom);
  row->setSpacing(AppHomeStyle::closeBarGap);
  auto* col = new QVBoxLayout;
  col->setSpacing(AppHomeStyle::closeBarSubtitleGap);
  auto* t = ui::styledLabel(title, AppHomeText::closeBarTitle(), this);
  t->setObjectName(QStringLiteral("title"));
  t->setAccessibleName(titleLabel.isEmpty() ? title : titleLabel);
  col->addWidget(t);
  if (hasSubtitle_) {
    auto* s = ui::styledLabel(subtitle, AppHomeText::closeBarSubtitle(), this);
    s->setObjectName(QStringLiteral("subtitle"));
    col->addWidget(s);
  }
  col->addStretch(1);
  row->addLayout(col, 1);
  close_ = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(AppHomeStyle::closeIcon, AppHomeStyle::closeIcon),
                       QSize(AppHomeStyle::closeIcon, AppHomeStyle::closeIcon), AppColors::black, this);
  close_->setObjectName(QStringLiteral("close"));
  close_->setAccessibleName(QStringLiteral("Close"));
  // Dismissal is asked for through the app bloc; without one the click has no effect.
  connect(close_, &QAbstractButton::clicked, this, [] {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::OnAppDismissSlidingBoxEvent{});
  });
  row->addWidget(close_, 0, Qt::AlignTop);
  // The height depends on hasSubtitle_ alone, which the initializer list has already set; a
  // compact bar keeps the same height and differs just in its top margin.
  setFixedHeight(preferredHeight());
}

int KAppBarClose::preferredHeight() const {
  return hasSubtitle_ ? AppHomeStyle::closeBarHeightWithSubtitle : AppHomeStyle::closeBarHeight;
}
QSize KAppBarClose::sizeHint() const { return {400, preferredHeight()}; }

// The options are read just here and not stored, so a switch between busy and ready needs a new
// bar.
AppbarNavigateModal::AppbarNavigateModal(Options options, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AppbarNavigateModal"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, AppHomeStyle::navigateModalTop, 0, 0);
  row->setSpacing(0);
  row->addSpacing(10);
  auto* back = new IconTap(QStringLiteral("assets/images/ic_nav_back.svg"),
                           QSize(qRound(AppHomeStyle::navigateBackIconW), qRound(AppHomeStyle::navigateBackIconH)),
                           QSize(AppHomeStyle::navigateBackButton, AppHomeStyle::navigateBackButton), AppColors::black, this);
  back->setObjectName(QStringLiteral("back"));
  back->setAccessibleName(QStringLiteral("Back button"));
  connect(back, &QAbstractButton::clicked, this, [] {
    if (auto* r = core::navigation::router(); r && r->canPop()) r->pop();
  });
  row->addWidget(back, 0, Qt::AlignVCenter);
  row->addSpacing(5);
  auto* t = ui::styledLabel(options.title, AppHomeText::navigateTitle(), this);
  t->setObjectName(QStringLiteral("title"));
  t->setAlignment(options.titleAlignment | Qt::AlignVCenter);
  row->addWidget(t, 1);
  row->addSpacing(16);
  // A spinner replaces the Save button while busy, so the action cannot be triggered from here.
  // Its own spacers add to the outer ones: 16 + 16 = 32 on each side, against 16 beside the
  // button.
  if (options.busy) {
    row->addSpacing(16);
    action_ = new AppButtonLoader(AppHomeStyle::navigateBusySpinner, AppColors::purple, AppSizes::loaderStroke, this);
    row->addWidget(action_, 0, Qt::AlignVCenter);
    row->addSpacing(16);
  } else {
    // An empty action leaves the button disabled, as AppButton enables itself by whether it has
    // one.
    auto* b = AppButton::tertiary(options.action);
    if (!options.actionLabel.isEmpty()) b->setAccessibleName(options.actionLabel);
    action_ = b;
    b->setParent(this);
    row->addWidget(b, 0, Qt::AlignVCenter);
  }
  row->addSpacing(16);
}

QSize AppbarNavigateModal::sizeHint() const { return {400, AppHomeStyle::navigateModalHeight}; }

KAppbarSafeArea::KAppbarSafeArea(bool on, QWidget* parent) : QWidget(parent), on_(on) {
  // The fixed height is what a layout obeys; preferredHeight reports its own constant to those who
  // ask. Both are 0 when off.
  setFixedHeight(on_ ? AppHomeStyle::safeAreaBlank : 0);
}

QSize KAppbarSafeArea::sizeHint() const { return {0, preferredHeight()}; }
