/*
 * Shows one draggable banner over the host window and takes it down again. Showing builds the
 * card, wraps it in a holder parented to that window, remembers the holder in a single shared
 * pointer and passes it to the host; hiding clears the pointer and deletes the holder later. The
 * holder keeps its own vertical position, which dragging changes, and lays itself out again when
 * the window is resized.
 */
#include "features/deskphone/presentation/widgets/desk_phone_call_overlay.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "components/icon_tap.h"
#include "components/root_host.h"
#include "components/style.h"
#include "resources/desk_phone_style.h"

namespace deskphone {

namespace S = AppDeskPhoneStyle;

namespace {
// A QPointer turns null by itself when the window deletes the banner as its child, so hiding and
// current() never meet a dangling pointer.
QPointer<DraggableOverlay>& kept() {
  static QPointer<DraggableOverlay> entry;
  return entry;
}
}  // namespace

// Both ids must be present, and an empty call user never matches, not even an empty stored id.
bool showsNotesIcon(const entities::LiveFeed& call, const NotesIconFacts& f) {
  return call.userId && f.storedUserId && !call.userId->isEmpty() && *call.userId == *f.storedUserId &&
         f.noteLocationSoftPhone && f.crmNotesAndCategoriesInSoftPhone;
}

CallOverlayUI::CallOverlayUI(const entities::LiveFeed&, bool notesIcon, std::function<void()> onNotes, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("deskPhoneCallBanner"));
  setFixedHeight(S::bannerHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(S::bannerPadding, 0, S::bannerPadding, 0);
  auto* text = ui::styledLabel(QStringLiteral("Call in progress on desk phone"), InterMed(S::bannerInk, S::bannerFont), this);
  text->setObjectName(QStringLiteral("bannerText"));
  row->addWidget(text, 1);
  if (notesIcon) {
    notes_ = new IconTap(QString::fromUtf8(S::notesIconAsset), QSize(S::notesIcon, S::notesIcon),
                         QSize(S::notesIcon, S::notesIcon), S::bannerInk, this);
    notes_->setObjectName(QStringLiteral("bannerNotes"));
    notes_->setAccessibleName(QStringLiteral("Notes"));
    // The connection owns the callback. The test matters because calling an empty std::function
    // throws.
    connect(notes_, &QAbstractButton::clicked, this, [onNotes = std::move(onNotes)] {
      if (onNotes) onNotes();
    });
    row->addWidget(notes_);
  }
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(S::bannerElevationBlur);
  shadow->setOffset(0, S::bannerElevationOffset);
  shadow->setColor(QColor(0, 0, 0, S::bannerElevationAlpha));
  setGraphicsEffect(shadow);
}

void CallOverlayUI::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), S::bannerRadius, S::bannerRadius);
  p.fillPath(path, ui::color(S::bannerCard));
}

DraggableOverlay::DraggableOverlay(QWidget* content, int initialTop, QWidget* window)
    : QWidget(window), content_(content), top_(initialTop) {
  setObjectName(QStringLiteral("deskPhoneCallOverlay"));
  content_->setParent(this);
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(content_);
  setCursor(Qt::SizeVerCursor);
  if (window) window->installEventFilter(this);
  place();
}

// The upper limit is applied last and so wins in a short window. With limits of 12 and 80, a top
// of 580 in a window 600 high becomes 520, and in a window 70 high it becomes 12.
int DraggableOverlay::clampTop(int top, int windowHeight) {
  return std::max(S::bannerTopMin, std::min(top, windowHeight - S::bannerBottomRoom));
}

void DraggableOverlay::dragBy(int dy) {
  const QWidget* w = parentWidget();
  top_ = clampTop(top_ + dy, w ? w->height() : 0);
  place();
}

void DraggableOverlay::place() {
  const QWidget* w = parentWidget();
  if (!w) return;
  // The card's fixed height is also its minimum height, so a smaller size hint from its layout
  // cannot shrink the banner.
  const int h = std::max(content_->minimumHeight(), content_->sizeHint().height());
  setGeometry(S::bannerSide, top_, std::max(0, w->width() - 2 * S::bannerSide), h);
}

bool DraggableOverlay::eventFilter(QObject* watched, QEvent* event) {
  // Only watches: the event is passed on, so the window still handles its own resize. The window
  // already has its new size when this event arrives.
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

// Global coordinates, because the banner moves under the pointer and local ones would shift with
// it.
void DraggableOverlay::mousePressEvent(QMouseEvent* e) { pressed_ = e->globalPosition(); }

void DraggableOverlay::mouseMoveEvent(QMouseEvent* e) {
  if (!pressed_) return;
  const int dy = qRound(e->globalPosition().y() - pressed_->y());
  // Each move is measured from the last one, not from the press: pressed at 300, then 310 and 325,
  // gives steps of 10 and 15.
  pressed_ = e->globalPosition();
  dragBy(dy);
}

void DraggableOverlay::mouseReleaseEvent(QMouseEvent*) { pressed_.reset(); }

void DeskPhoneCallOverlay::showDeskPhoneCallOverlay(const entities::LiveFeed& call, std::function<void()> onNotes,
                                                    const NotesIconFacts& facts, int safeAreaTop) {
  RootHost* host = RootHost::current();
  if (!host || !host->window()) return;
  // Must come before the new entry is kept, or it would take down the new banner instead of the
  // old one.
  hideDeskPhoneCallOverlay();
  auto* card = new CallOverlayUI(call, showsNotesIcon(call, facts), std::move(onNotes));
  auto* entry = new DraggableOverlay(card, safeAreaTop + S::bannerStartBelowSafeArea, host->window());
  kept() = entry;
  host->insertOverlay(entry);
  entry->raise();
}

void DeskPhoneCallOverlay::hideDeskPhoneCallOverlay() {
  if (!kept()) return;
  DraggableOverlay* entry = kept().data();
  kept() = nullptr;
  entry->hide();
  // Deferred, so that hiding from the banner's own notes click does not destroy the button while
  // its signal is still being handled.
  entry->deleteLater();
}

DraggableOverlay* DeskPhoneCallOverlay::current() { return kept().data(); }

}  // namespace deskphone
