/*
 * Stacks a wrapped page, an optional layer from a process-wide factory and a connection banner
 * that is built on first need. App states reach onAppState, which turns them into setBanner calls;
 * setBanner records the flags, swaps the banner when its look changes and starts the slide, whose
 * ticks move it through placeBanner. The page and the layer are laid out by placeChildren, on a
 * resize and when a floating card comes to rest elsewhere. The factory is read once, in the
 * constructor, so it must be set before the container is made.
 */
#include "components/badge_overlay_container.h"

#include <algorithm>

#include "bloc/app_bloc.h"
#include "components/floating_card_layer.h"
#include "components/snack_bars.h"
#include "components/tween.h"
#include "resources/app_style.h"
#include "resources/floating_card_style.h"

namespace {
// A function-local static is built on first use, so the factory can be set even while other static
// objects are still being initialised.
BadgeOverlayContainer::CallBadgeFactory& callBadgeFactory() {
  static BadgeOverlayContainer::CallBadgeFactory f;
  return f;
}
}  // namespace

void BadgeOverlayContainer::setCallBadgeOverlay(CallBadgeFactory f) { callBadgeFactory() = std::move(f); }

BadgeOverlayContainer::BadgeOverlayContainer(QWidget* child, bloc::AppBloc* app, QWidget* parent)
    : QWidget(parent), child_(child), slide_(new Tween(AppHomeStyle::bannerSlideMs, QEasingCurve::InOutCubic, this)) {
  setObjectName(QStringLiteral("BadgeOverlayContainer"));
  setLayoutDirection(Qt::LeftToRight);
  // Reparenting hands the page's ownership to this container. It comes before the layer is built
  // because later siblings stack above earlier ones.
  child_->setParent(this);
  if (callBadgeFactory()) callBadge_ = callBadgeFactory()(this, app);
  if (auto* layer = qobject_cast<FloatingCardLayer*>(callBadge_.data()))
    connect(layer, &FloatingCardLayer::restingCardChanged, this, [this] { placeChildren(); });
  connect(slide_, &Tween::valueChanged, this, [this] { placeBanner(); });
  connect(slide_, &Tween::finished, this, [this] {
    // The progress test keeps a finished slide-in from hiding the banner; it goes only once it is
    // fully out.
    if (banner_ && slide_->progress() <= 0) banner_->hide();
  });
  if (app) app->listen(this, [this](const bloc::AppState& s) { onAppState(s); });
}

double BadgeOverlayContainer::bannerPosition() const { return slide_->value(); }

void BadgeOverlayContainer::onAppState(const bloc::AppState& s) {
  using K = bloc::AppStateKind;
  // Coming online matters only while a banner is up, so a start that is online from the beginning
  // shows nothing.
  if (s.is(K::OnlineMode) && bannerVisible_) {
    setBanner(true, false);
    offlineCheck_.cancel();
    // Hidden 3 s later, unless the client went offline again meanwhile (the offline
    // banner must stay until the user closes it or the client is back).
    onlineHide_ = core::time::singleShot(std::chrono::milliseconds(AppHomeStyle::bannerOnlineHideMs), this, [this] {
      if (!bannerOffline_) setBanner(false, false);
    });
  } else if (s.is(K::OfflineMode)) {
    onlineHide_.cancel();
    setBanner(true, true);
    offlineCheck_ = core::time::singleShot(std::chrono::milliseconds(AppHomeStyle::bannerOfflineCheckMs), this, [this] {
      if (!bannerOffline_) setBanner(false, false);
    });
  }
}

// Passing the present offline flag leaves the look unchanged, so the same widget slides out
// instead of being replaced on its way.
void BadgeOverlayContainer::closeBanner() { setBanner(false, bannerOffline_); }

void BadgeOverlayContainer::setBanner(bool visible, bool offline) {
  const bool lookChanged = !banner_ || offline != bannerOffline_;
  bannerVisible_ = visible;
  bannerOffline_ = offline;
  // A request to hide builds nothing when there is no banner yet. On a change from offline to
  // online the old widget is dropped for a new one, since the look is fixed when the banner is
  // constructed.
  if (lookChanged && (visible || banner_)) {
    if (banner_) banner_->deleteLater();
    banner_ = new ConnectionStatusSnackBar(offline, offline ? std::function<void()>([this] { closeBanner(); })
                                                            : std::function<void()>(), this);
    banner_->setObjectName(QStringLiteral("connectionBanner"));
  }
  if (!banner_) return;
  if (visible) {
    banner_->show();
    banner_->raise();
    // Placed at the tween's present value before the slide goes on: a replacement made at value 1
    // stands at the top edge at once, while a first banner starts from its lifted place.
    placeBanner();
    slide_->forward();
  } else {
    slide_->backward();
  }
}

void BadgeOverlayContainer::placeBanner() {
  if (!banner_) return;
  const int w = width();
  const int h = banner_->hasHeightForWidth() ? banner_->heightForWidth(w) : banner_->sizeHint().height();
  const double v = slide_->value();
  // With a lift of 200, value 0 gives y = -200, 0.25 gives -150 and 1 gives 0.
  banner_->setGeometry(0, static_cast<int>(std::lround(-AppHomeStyle::bannerHiddenLift * (1.0 - v))), w, h);
}

QRect BadgeOverlayContainer::pageArea() const {
  QRect page = rect();
  const auto* layer = qobject_cast<const FloatingCardLayer*>(callBadge_.data());
  if (!layer) return page;
  // The layer reports the card in its own coordinates; adding its position turns them into the
  // container's, in which the page is measured.
  const QRect card = layer->restingCard().translated(layer->pos());
  if (card.isEmpty()) return page;
  // The card keeps its own place; the pages give up the band from the edge it rests
  // nearer to the card's far side, so no control of theirs lies under it.
  if (card.center().y() < page.center().y()) {
    // QRect's bottom is its last row: a card at top 8 with height 100 ends at 107, so the page
    // starts at 108 plus the gap. The min, like the max below, leaves the page at least one row
    // when the card would take everything.
    page.setTop(std::min(page.bottom(), card.bottom() + 1 + AppFloatingCardStyle::roomGap));
  } else {
    page.setBottom(std::max(page.top(), card.top() - 1 - AppFloatingCardStyle::roomGap));
  }
  return page;
}

void BadgeOverlayContainer::placeChildren() {
  // The layer is placed first because pageArea reads its position; the other order would lay out
  // the page from the old one.
  if (callBadge_)
    callBadge_->setGeometry(rect().adjusted(0, AppHomeStyle::callBadgeTopSpace, 0, -AppHomeStyle::callBadgeSpace));
  child_->setGeometry(pageArea());
}

void BadgeOverlayContainer::resizeEvent(QResizeEvent*) {
  placeChildren();
  placeBanner();
}
