/*
 * Draws coloured strips with an icon and wrapped white text, and holds one floating widget at a
 * time over a window. The connection and result strips choose colour, icon and text from a flag in
 * their constructors and leave the painting to the shared base. The holder places its widget
 * through the window's root host and keeps a guarded pointer to it, so the widget may also be
 * deleted elsewhere.
 */
#include "components/snack_bars.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "components/icon.h"
#include "components/icon_tap.h"
#include "components/root_host.h"
#include "components/style.h"

StatusStrip::StatusStrip(Argb fill, const QString& iconAsset, const QString& text, QWidget* parent)
    : QWidget(parent), fill_(fill) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(AppSizes::bannerPadding + 4, AppSizes::bannerPadding, AppSizes::bannerPadding, AppSizes::bannerPadding);
  row->setSpacing(AppSizes::bannerPadding);
  auto* icon = new QLabel(this);
  icon->setPixmap(ui::icon(iconAsset, AppSizes::bannerIcon, AppSizes::bannerIcon, AppColors::white));
  row->addWidget(icon);
  text_ = new QLabel(text, this);
  text_->setTextFormat(Qt::PlainText);
  text_->setObjectName(QStringLiteral("text"));
  text_->setWordWrap(true);
  text_->setFont(ui::font(AppStyles::banner()));
  QPalette pal = text_->palette();
  pal.setColor(QPalette::WindowText, ui::color(AppColors::white));
  text_->setPalette(pal);
  row->addWidget(text_, 1);
  // Elevation 4.
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(8);
  shadow->setOffset(0, 2);
  shadow->setColor(QColor(0, 0, 0, 70));
  // The widget takes ownership of the effect.
  setGraphicsEffect(shadow);
}

QString StatusStrip::text() const { return text_->text(); }

void StatusStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::color(fill_));
}

ConnectionStatusSnackBar::ConnectionStatusSnackBar(bool isOffline, std::function<void()> onClose, QWidget* parent)
    : StatusStrip(isOffline ? AppColors::offlineRed : AppColors::green,
                  isOffline ? QStringLiteral("assets/images/ic_cloud_off.svg") : QStringLiteral("assets/images/ic_cloud_done.svg"),
                  isOffline ? kOfflineText : kRestoredText, parent),
      offline_(isOffline),
      onClose_(std::move(onClose)) {
  if (onClose_) {
    auto* close = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(24, 24), QSize(32, 32), AppColors::white, this);
    close->setObjectName(QStringLiteral("close"));
    close->setAccessibleName(QStringLiteral("Close"));
    connect(close, &QAbstractButton::clicked, this, [this] {
      if (onClose_) onClose_();
    });
    static_cast<QHBoxLayout*>(layout())->addWidget(close);
    close_ = close;
  }
}

void ConnectionStatusSnackBar::onConnectivity(bool connected, bool asleep) {
  // The first report passes, as there is none to compare with; after that a repeated state is
  // dropped.
  if (lastConnected_ && *lastConnected_ == connected) return;
  // Stored before the tests below, so a loss reported during sleep counts as known: (false, false)
  // after (false, true) does nothing.
  lastConnected_ = connected;
  if (!connected && !asleep && isVisible() && onClose_) onClose_();
}

OverlayStatusSnackBar::OverlayStatusSnackBar(bool isSuccess, const QString& successText, const QString& failureText,
                                             QWidget* parent)
    : StatusStrip(isSuccess ? AppColors::green : AppColors::offlineRed,
                  isSuccess ? QStringLiteral("assets/images/ic_check_circle.svg") : QStringLiteral("assets/images/ic_warning.svg"),
                  isSuccess ? successText : failureText, parent) {}

void OverlayWidget::addOverlayWidget(QWidget* view, QWidget* context) {
  removeOverlayWidget();
  RootHost* host = RootHost::of(context);
  // With no live window the view is left as it was and no entry is held.
  if (!host || !host->window()) return;
  host->insertOverlay(view);
  const int width = host->size().width();
  // Wrapped text needs more height in a narrow window, so the height is asked for at the window's
  // width; sizeHint() serves views without that dependence.
  const int height = view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
  view->setGeometry(0, AppSizes::overlayTop, width, height);
  entry_ = view;
}

void OverlayWidget::removeOverlayWidget() {
  if (entry_) {
    entry_->hide();
    // Deferred, so an entry can be removed from within its own click handler.
    entry_->deleteLater();
  }
  entry_ = nullptr;
}
