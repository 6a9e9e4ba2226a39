/*
 * Builds the tabbed page and decides which tab opens first and how long each tab's content lives.
 * The constructor settles the tab count and the wanted index, adds labels and pages in the same
 * order, and then connects the bar, whose change signal reports the screen and calls showTab().
 * The live feed page is built once and kept, the activity view is remade on each showing, and the
 * voicemails page exists from the start. Bar, stack and screen names share one index, so a change
 * in tab order has to reach all three.
 */
#include "features/calls/call_activity/presentation/pages/calls_page.h"

#include "bloc/app_bloc.h"
#include "components/app_bars.h"
#include "components/style.h"
#include "core/time/clock.h"
#include "features/calls/call_activity/presentation/blocs/call_type/call_type_bloc.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/call_activity_tab.h"
#include "services/service_support.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace call_activity {

namespace S = AppHistoryStyle;

// ---- CallsTabBar ----------------------------------------------------------------------

CallsTabBar::CallsTabBar(std::vector<Tab> tabs, QWidget* parent)
    : QWidget(parent), tabs_(std::move(tabs)), dots_(tabs_.size(), false) {
  setObjectName(QStringLiteral("callsTabBar"));
  setCursor(Qt::PointingHandCursor);
}

QSize CallsTabBar::sizeHint() const { return {400, S::tabBarHeight}; }

// Both edges are computed from the full width, so neighbouring tabs meet without gaps and the
// rounding is spread: 400 pixels over three tabs gives edges 0, 133, 266 and 400. The max() avoids
// a division by zero when there are no tabs.
QRect CallsTabBar::tabRect(int i) const {
  const int n = std::max(1, count());
  const int x0 = width() * i / n;
  const int x1 = width() * (i + 1) / n;
  return QRect(x0, 0, x1 - x0, height());
}

// An out-of-range or already selected index is ignored, so currentChanged stands for a real
// change. The new index is stored before the signal, and a slot that asks currentIndex() gets it.
void CallsTabBar::setCurrentIndex(int i) {
  if (i < 0 || i >= count() || i == current_) return;
  current_ = i;
  update();
  Q_EMIT currentChanged(i);
}

void CallsTabBar::setDot(int i, bool on) {
  if (i < 0 || i >= count() || dots_[std::size_t(i)] == on) return;
  dots_[std::size_t(i)] = on;
  update();
}

bool CallsTabBar::hasDot(int i) const { return i >= 0 && i < count() && dots_[std::size_t(i)]; }

void CallsTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ui::color(AppColors::separator), 1));
  p.drawLine(0, height() - 1, width(), height() - 1);
  for (int i = 0; i < count(); ++i) {
    const QRect r = tabRect(i);
    const bool selected = i == current_;
    const AppTextStyle style = AppHomeText::tabLabel(selected);
    p.setFont(ui::font(style));
    p.setPen(ui::color(style.color));
    p.drawText(r, Qt::AlignCenter, tabs_[std::size_t(i)].label);
    if (dots_[std::size_t(i)]) {
      const int w = p.fontMetrics().horizontalAdvance(tabs_[std::size_t(i)].label);
      // The label is centred, so half its width from the centre is its right edge; the dot starts
      // 3 pixels after that.
      const int x = r.center().x() + w / 2 + 3;
      p.setPen(Qt::NoPen);
      p.setBrush(ui::color(AppColors::red));
      p.drawEllipse(QRect(x, r.center().y() - 9, S::tabDot, S::tabDot));
    }
    if (selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(ui::color(AppColors::purple));
      p.drawRect(QRect(r.left(), height() - 3, r.width(), 3));
    }
  }
}

void CallsTabBar::mouseReleaseEvent(QMouseEvent* e) {
  for (int i = 0; i < count(); ++i)
    if (tabRect(i).contains(e->position().toPoint())) setCurrentIndex(i);
}

// ---- CallsPage ------------------------------------------------------------------------

int CallsPage::parseSelectedTab(const QString& text) {
  // Surrounding blanks are dropped, so " 2 " gives 2, while "2x" gives 0. The upper end is not
  // checked here: the constructor does that once it knows the number of tabs.
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 10);
  return ok && v >= 0 ? v : 0;
}

// With three tabs the live feed takes index 0 and moves the other two up by one, so the same index
// names a different screen in each layout.
QString CallsPage::tabScreenName(int tabCount, int index) {
  if (tabCount == 3) {
    if (index == 1) return QStringLiteral("HistoryAllTab");
    if (index == 2) return QStringLiteral("Voicemail");
    return QStringLiteral("Live Feed");
  }
  if (index == 0) return QStringLiteral("HistoryAllTab");
  if (index == 1) return QStringLiteral("Voicemail");
  return QStringLiteral("Live Feed");
}

namespace {

QWidget* slotPage(const QString& name, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(name);
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  return w;
}

}  // namespace

CallsPage::CallsPage(int selectedTab, Holders holders, CallsPagePorts ports, QWidget* parent)
    : QWidget(parent),
      h_(holders),
      ports_(std::move(ports)),
      callType_(std::make_unique<CallTypeBloc>()),
      identity_(quintptr(this)) {
  setObjectName(QStringLiteral("CallsPage"));
  setProperty("kqPage", QStringLiteral("CallsPage"));
  services::console(QStringLiteral("CallsPage CREATED -> ") + QString::number(identity_));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(S::pageGround));
  setPalette(pal);

  // The first tab: the role, then a call going on, decide.
  wanted_ = selectedTab;
  // An unset port counts as no and gives the two-tab layout.
  threeTabs_ = ports_.isAdminOrSupervisor && ports_.isAdminOrSupervisor();
  if (threeTabs_) {
    const std::optional<bool> confirmed = ports_.currentCallConfirmed ? ports_.currentCallConfirmed() : std::nullopt;
    // The current call's flag decides when there is one, even if it is false; the desk phone is
    // asked only when there is none.
    const bool onCall = confirmed ? *confirmed : (ports_.liveFeed && ports_.liveFeed->isDeskPhoneCallOngoing());
    if (onCall) {
      wanted_ = 0;
      if (ports_.liveFeed) ports_.liveFeed->showMyCalls();
    } else {
      // Index 0 is also what parseSelectedTab() gives for a missing text, so without a call going
      // on it leads to CALL ACTIVITY instead of the live feed.
      if (wanted_ == 0) wanted_ = 1;
      if (ports_.liveFeed) ports_.liveFeed->fetchLiveFeed();
    }
  }
  const int tabs = threeTabs_ ? 3 : 2;
  // A requested tab the role does not have opens CALL ACTIVITY.
  if (wanted_ < 0 || wanted_ >= tabs) wanted_ = activityIndex();

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  KestrelioAppBar::Options o;
  o.title = QStringLiteral("CALLS");
  col->addWidget(new KestrelioAppBar(o, this));
  std::vector<CallsTabBar::Tab> labels;
  if (threeTabs_) labels.push_back({QStringLiteral("LIVE FEED"), QStringLiteral("Live Feed")});
  labels.push_back({QStringLiteral("CALL ACTIVITY"), QStringLiteral("Call Activity tab")});
  labels.push_back({QStringLiteral("VOICEMAILS"), QStringLiteral("Voicemails tab")});
  bar_ = new CallsTabBar(labels, this);
  bar_->setFixedHeight(S::tabBarHeight);
  col->addWidget(bar_);
  pages_ = new QStackedWidget(this);
  col->addWidget(pages_, 1);

  if (threeTabs_) {
    // The live feed's page is made when its tab is first shown: opening the page on
    // another tab does not wait for its widgets and icons.
    liveSlot_ = slotPage(QStringLiteral("liveFeedSlot"), pages_);
    pages_->addWidget(liveSlot_);
  }
  activitySlot_ = slotPage(QStringLiteral("callActivitySlot"), pages_);
  pages_->addWidget(activitySlot_);
  pages_->addWidget(ports_.voicemailsPage ? ports_.voicemailsPage(pages_) : slotPage(QStringLiteral("voicemailsSlot"), pages_));

  const int voicemailIndex = tabs - 1;
  if (h_.app) {
    auto dot = [this, voicemailIndex](const bloc::AppState& s) { bar_->setDot(voicemailIndex, s.common.voicemailUnreadCount > 0); };
    // Applied once by hand, so an unread count already in the state shows without waiting for a
    // change.
    dot(h_.app->state());
    h_.app->listen(this, dot);
  }
  // The controller starts on the wanted tab; only later changes are reported.
  bar_->setCurrentIndex(wanted_);
  // Needed as a direct call: the bar is not connected yet, and a wanted index of 0 equals the
  // bar's starting index and would emit nothing.
  showTab(wanted_);
  connect(bar_, &CallsTabBar::currentChanged, this, [this, tabs](int i) {
    if (ports_.screen) ports_.screen(tabScreenName(tabs, i));
    showTab(i);
  });
}

CallsPage::~CallsPage() { services::console(QStringLiteral("CallsPage DISPOSED -> ") + QString::number(identity_)); }

void CallsPage::showTab(int index) {
  if (threeTabs_ && index == 0 && !liveBuilt_ && ports_.liveFeed) {
    liveBuilt_ = true;
    liveSlot_->layout()->addWidget(ports_.liveFeed->page(liveSlot_));
  }
  if (index == activityIndex()) {
    // The tab's view is made anew each time it is shown: an empty search, the list at the
    // top, and the history asked again.
    if (activity_) delete activity_.data();
    // The call type and call filter live outside the tab, so the chosen list and own-call pill
    // survive its rebuilding.
    CallActivityTab::Holders th{h_.history, h_.callFilter, callType_.get(), h_.app};
    activity_ = new CallActivityTab(th, ports_, activitySlot_);
    activitySlot_->layout()->addWidget(activity_);
  } else if (activity_) {
    // Deleting the view clears the QPointer, so callActivityTab() gives null while another tab is
    // shown.
    delete activity_.data();
  }
  pages_->setCurrentIndex(index);
}

}  // namespace call_activity

namespace call_activity {
// One instance for the whole process, made on the first call and returned by reference so that it
// can be filled. A page takes its ports by value, so it keeps what was set when it was created.
CallsPagePorts& CallsPagePorts::program() {
  static CallsPagePorts ports;
  return ports;
}
}  // namespace call_activity
