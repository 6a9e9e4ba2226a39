#include "features/home/presentation/pages/home_screen.h"

#include "loggers/log_output.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "bloc/modal_overlay_bloc.h"
#include "bloc/nav_manager.h"
#include "components/app_bars.h"
#include "components/modal_overlay.h"
#include "components/page_covers.h"
#include "components/style.h"
#include "components/tween.h"
#include "components/widget_view.h"
#include "features/home/presentation/widgets/home_tab_bar.h"
#include "features/home/presentation/widgets/kestrelio_drawer.h"
#include "features/home/presentation/widgets/panel_registry.h"

using K = bloc::AppStateKind;

namespace {

std::function<QObject*(bloc::AppBloc*, QObject*)>& callSummaryFactory() {
  static std::function<QObject*(bloc::AppBloc*, QObject*)> f;
  return f;
}

// The white sheet of the panel: rounded top corners and a soft shadow above it.
class PanelSheet : public QWidget {
 public:
  explicit PanelSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("slidingPanel"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(AppHomeStyle::panelShadowBlur);
    shadow->setOffset(0, -AppHomeStyle::panelShadowLift);
    shadow->setColor(ui::color(AppHomeStyle::panelShadow));
    setGraphicsEffect(shadow);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = AppHomeStyle::panelRadius;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, r), r, r);
    p.fillPath(path, ui::color(AppColors::white));
  }
  // A drag on the panel neither moves nor closes it; presses stop here.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
};

// Covers the page while the panel is open; a tap closes the panel.
class Scrim : public QWidget {
 public:
  Scrim(QWidget* parent, Argb fill, std::function<void()> onTap) : QWidget(parent), fill_(fill), onTap_(std::move(onTap)) {}
  void setFill(Argb f) { fill_ = f; }
  Argb fill_;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ui::color(fill_));
  }
  void mousePressEvent(QMouseEvent* e) override {
    e->accept();
    if (onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

void HomeScreen::setCallSummaryBlocFactory(std::function<QObject*(bloc::AppBloc*, QObject*)> f) {
  callSummaryFactory() = std::move(f);
}

HomeScreen::HomeScreen(bloc::AppBloc* app, bloc::BottomNavCubit* tabs, home::DrawerUserSource* users,
                       home::HomeStartPorts ports, QWidget* parent)
    : QWidget(parent),
      app_(app),
      tabs_(tabs),
      ports_(std::move(ports)),
      panelSlide_(new Tween(AppHomeStyle::panelSlideMs, QEasingCurve::InOutCubic, this)),
      drawerSlide_(new Tween(AppHomeStyle::drawerSlideMs, QEasingCurve::OutCubic, this)) {
  setObjectName(QStringLiteral("HomeScreen"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(AppColors::white));
  setPalette(pal);

  // The holders below the home screen: created at once, given the AppBloc.
  modalBloc_ = new bloc::ModalOverlayBloc(app, this);
  if (callSummaryFactory()) callSummary_ = callSummaryFactory()(app, this);

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("homeBody"));
  col->addWidget(body_, 1);
  tabBar_ = new HomeTabBar(this);
  col->addWidget(tabBar_);
  content_ = new QWidget(body_);
  content_->setObjectName(QStringLiteral("homeContent"));
  content_->installEventFilter(this);
  body_->installEventFilter(this);
  scrim_ = new Scrim(body_, AppHomeStyle::panelScrim, [this] { tapOutsidePanel(); });
  scrim_->setObjectName(QStringLiteral("panelScrim"));
  scrim_->hide();
  panel_ = new PanelSheet(body_);
  panel_->hide();
  connect(panelSlide_, &Tween::valueChanged, this, [this] { placePanel(); });
  connect(panelSlide_, &Tween::finished, this, [this] {
    if (!panelOpen_) {
      panel_->hide();
      scrim_->hide();
    }
  });

  drawerHost_ = new Scrim(this, AppHomeStyle::drawerScrim, [this] { closeDrawer(); });
  drawerHost_->setObjectName(QStringLiteral("drawerHost"));
  drawerHost_->hide();
  drawer_ = new KestrelioDrawer(app, users, ports_, [this] { closeDrawer(); }, drawerHost_);
  connect(drawerSlide_, &Tween::valueChanged, this, [this] { placeDrawer(); });
  connect(drawerSlide_, &Tween::finished, this, [this] {
    if (!drawerOpen_) drawerHost_->hide();
  });

  modal_ = new ModalOverlay(this);
  // The floating call card stays under these.
  for (QWidget* cover : {static_cast<QWidget*>(scrim_), static_cast<QWidget*>(panel_), drawerHost_})
    ui::PageCovers::mark(cover);
  modal_->setOnBarrierTap([this] {
    if (app_) app_->add(bloc::AppDismissModalEvent{false});
  });
  modalBloc_->listen(this, [this](const bloc::ModalOverlayState&) { followModal(); });

  tabBar_->setOnTap([this](int i) { tapTab(i); });
  if (tabs_) {
    tabs_->listen(this, [this](const int& i) { tabBar_->setSelected(i); });
  }
  if (app_) {
    app_->listen(this, [this](const bloc::AppState& s) { onAppState(s); });
    refreshBadges(app_->state());
  }
  app_bars::setDrawerOpener([self = QPointer<HomeScreen>(this)](QWidget*) {
    if (self) self->openDrawer();
  });

  // Start: the keypad tab at once; the storage counts on the console, a contact sync and
  // a new SMS threads controller once the first frame is on the screen: counting a large
  // account's calls and setting up the sync held the keypad's first paint back, and none
  // of them is on it (a screen that is not painted soon, minimised, starts them anyway).
  if (tabs_) tabs_->setIndex(bloc::KEYPAD);
  tabBar_->setSelected(tabs_ ? tabs_->index() : bloc::KEYPAD);
  startTimer_ = core::time::singleShot(std::chrono::milliseconds(kStartAfterShownLimitMs), this, [this] { start(); });
}

bool HomeScreen::event(QEvent* e) {
  // Queued behind this frame's paint events, so it runs after the frame was flushed, and
  // queued once more, behind what the frame's later paint events queued (the usable-screen
  // mark of the keypad's keys).
  if (e->type() == QEvent::Paint && !started_ && !startQueued_) {
    startQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { QMetaObject::invokeMethod(this, [this] { start(); }, Qt::QueuedConnection); }, Qt::QueuedConnection);
  }
  return QWidget::event(e);
}

void HomeScreen::start() {
  if (started_) return;
  started_ = true;
  startTimer_.cancel();
  auto count = [](const std::function<int()>& f) { return f ? std::max(0, f()) : 0; };
  // A trace like every console line: in the log of a pipe, not on a user's terminal.
  loggers::printLine(QStringLiteral("[Home Screen] Realm storage lengths: Contacts: %1, Calls: %2, QueueCalls: %3, Teammates: %4")
                         .arg(count(ports_.storedContacts))
                         .arg(count(ports_.storedCalls))
                         .arg(count(ports_.storedQueueCalls))
                         .arg(count(ports_.storedTeammates)));
  if (ports_.startContactSync) ports_.startContactSync();
  if (ports_.loadTeammates) ports_.loadTeammates();
  if (ports_.registerSmsThreadsController) ports_.registerSmsThreadsController();
}

HomeScreen::~HomeScreen() {
  if (drawerOpen_) bloc::nav::setDrawerCloser({});
  app_bars::setDrawerOpener({});
}

void HomeScreen::onAppState(const bloc::AppState& s) {
  // A badge dialog changes nothing here.
  if (s.is(K::BadgeDialog)) return;
  ++builds_;
  refreshBadges(s);
  if (home::PanelRegistry::opensPanel(s.kind)) {
    openPanel(s);
  } else if (s.is(K::OnlineMode) || s.is(K::OfflineMode)) {
    // A connectivity change leaves an open panel where it is (the user may be typing in it).
  } else {
    closePanel();
  }
}

void HomeScreen::refreshBadges(const bloc::AppState& s) {
  tabBar_->setBadge(bloc::CALLS, s.common.voicemailUnreadCount > 0 || s.common.missedCallCount > 0);
  tabBar_->setBadge(bloc::MESSAGES, s.common.messageUnreadCount > 0);
}

void HomeScreen::openPanel(const bloc::AppState& s) {
  const home::PanelEntry* e = home::PanelRegistry::entry(s.kind);
  // The content is built again only when what it shows changed: a count update keeps
  // what the user typed in it.
  const bool rebuild = !panelContent_ || !panelState_ || panelState_->kind != s.kind ||
                       !home::PanelRegistry::sameOwnFields(*panelState_, s);
  panelState_ = s;
  panelFraction_ = e->fraction;
  if (rebuild) {
    if (panelContent_) {
      // Later: the old content may be the sender of the event that got us here.
      panel_->layout()->removeWidget(panelContent_);
      panelContent_->hide();
      panelContent_->deleteLater();
    }
    panelContent_ = home::PanelRegistry::build(s, panel_);
    panel_->layout()->addWidget(panelContent_);
    ++contentBuilds_;
  }
  dismissTimer_.cancel();
  if (!panelOpen_) {
    panelOpen_ = true;
    scrim_->show();
    scrim_->raise();
    panel_->show();
    panel_->raise();
    placePanel();
    panelSlide_->forward();
  } else {
    placePanel();
  }
}

void HomeScreen::closePanel() {
  if (!panelOpen_) return;
  panelOpen_ = false;
  panelSlide_->backward();
  dismissTimer_ = core::time::singleShot(std::chrono::milliseconds(AppHomeStyle::panelCloseDelayMs), this, [this] {
    // Only if nothing opened the panel again meanwhile.
    if (!panelOpen_ && app_) app_->add(bloc::AppDismissSlidingBoxEvent{});
  });
}

double HomeScreen::panelPosition() const { return panelSlide_->value(); }

void HomeScreen::placePanel() {
  const double windowH = window() ? window()->height() : height();
  if (bottomInset_ > 0) {
    panelHeight_ = AppHomeStyle::panelKeyboardFraction * windowH - bottomInset_;
  } else if (panelOpen_ || panelState_) {
    panelHeight_ = panelFraction_ * windowH + AppHomeStyle::panelExtra;
  } else {
    panelHeight_ = (AppHomeStyle::panelDefaultFraction + AppHomeStyle::panelExtra);
  }
  const int h = static_cast<int>(std::ceil(panelHeight_));
  const double v = panelSlide_->value();
  const int bottom = body_->height() + static_cast<int>(std::lround((1.0 - v) * windowH));
  panel_->setGeometry(0, bottom - h, body_->width(), h);
  scrim_->setGeometry(body_->rect());
}

void HomeScreen::tapTab(int index) {
  closePanel();
  const auto& t = HomeTabBar::tabs();
  if (index < 0 || index >= static_cast<int>(t.size())) return;
  bloc::nav::changeTab(index, QString::fromUtf8(t[index].location));
}

void HomeScreen::tapOutsidePanel() { closePanel(); }

void HomeScreen::openDrawer() {
  if (drawerOpen_) return;
  drawerOpen_ = true;
  bloc::nav::setDrawerCloser([self = QPointer<HomeScreen>(this)] {
    if (self) self->closeDrawer();
  });
  drawerHost_->setGeometry(rect());
  drawerHost_->show();
  drawerHost_->raise();
  modal_->raise();
  placeDrawer();
  drawerSlide_->forward();
}

void HomeScreen::closeDrawer() {
  if (!drawerOpen_) return;
  drawerOpen_ = false;
  bloc::nav::setDrawerCloser({});
  drawerSlide_->backward();
}

void HomeScreen::placeDrawer() {
  const int w = std::min(AppHomeStyle::drawerWidth, width());
  const double v = drawerSlide_->value();
  drawerHost_->setGeometry(rect());
  static_cast<Scrim*>(drawerHost_)->setFill(
      (static_cast<Argb>(qRound(qAlpha(AppHomeStyle::drawerScrim) * v)) << 24) | (AppHomeStyle::drawerScrim & 0xFFFFFF));
  drawer_->setGeometry(static_cast<int>(std::lround(-w * (1.0 - v))), 0, w, height());
  drawerHost_->update();
}

void HomeScreen::followModal() {
  const bloc::ModalOverlayState& s = modalBloc_->state();
  if (s.isVisible && s.modal) {
    if (s.modal == shownModal_ && modal_->isShown()) return;
    QWidget* view = ui::buildView(s.modal, nullptr);
    shownModal_ = s.modal;
    modal_->setGeometry(rect());
    modal_->showModal(view);
    modal_->raise();
  } else if (modal_->isShown()) {
    shownModal_ = nullptr;
    modal_->hideModal();
  }
}

void HomeScreen::appPaused() { paused_ = true; }

void HomeScreen::appResumed() {
  if (paused_) {
    std::puts("Resumed from background");
    std::fflush(stdout);
    bloc::nav::navigateToKeypad();
  }
  paused_ = false;
}

void HomeScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  content_->setGeometry(body_->rect());
  placePanel();
  if (drawerOpen_ || drawerHost_->isVisible()) placeDrawer();
  modal_->setGeometry(rect());
}

bool HomeScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == body_ && event->type() == QEvent::Resize) {
    content_->setGeometry(body_->rect());
    placePanel();
  }
  if (watched == content_ && event->type() == QEvent::Resize) {
    for (QObject* c : content_->children())
      if (auto* w = qobject_cast<QWidget*>(c)) w->setGeometry(content_->rect());
  }
  return QWidget::eventFilter(watched, event);
}
