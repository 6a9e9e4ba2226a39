/*
 * Draws a teammate's round avatar and, as a child widget on top of it, a presence dot. The avatar
 * shows initials until a picture loaded in the background arrives, and keeps them if none does.
 * The dot asks the presence source for its status at each paint, so a change signal needs only to
 * trigger a repaint.
 */
#include "features/contacts/presentation/widgets/teammate_avatar.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include "components/style.h"
#include "core/coro/lifetime.h"
#include "resources/teammate_style.h"
#include "widgets/image_loader.h"

namespace contacts {

using S = entities::TeammatePresenceStatus;

TeammateAvatar::TeammateAvatar(QString id, std::optional<QString> imageUrl, QString initials, double size,
                               std::optional<QSizeF> statusIndicatorSize, PresenceSource* presence, QWidget* parent)
    : QWidget(parent),
      id_(std::move(id)),
      initials_(std::move(initials)),
      size_(size),
      indicator_(statusIndicatorSize) {
  setObjectName(QStringLiteral("teammateAvatar"));
  setFixedSize(sizeHint());
  dot_ = new PresenceStatusIndicator(id_, dotSize(), presence, this);
  // Rounds outwards to whole pixels, so a fractional position never cuts the dot.
  dot_->setGeometry(dotRect().toAlignedRect());
  if (imageUrl && loadable(*imageUrl)) core::spawn(load(*imageUrl), "teammate picture");
}

// The scheme is compared in lower case; an empty or relative address has none and is refused, so
// no load starts.
bool TeammateAvatar::loadable(const QString& url) {
  const QString scheme = QUrl(url).scheme().toLower();
  return scheme == u"http" || scheme == u"https";
}

// The address is taken by value because the coroutine outlives the constructor's argument. The
// widget may be destroyed during the wait, hence the guarded pointer, which is checked before any
// member is touched.
QCoro::Task<> TeammateAvatar::load(QString url) {
  QPointer<TeammateAvatar> self = this;
  std::optional<QImage> image = co_await ImageLoader::loadNetwork(url);
  if (!self || !image) co_return;  // a missing or unreadable picture leaves the initials
  picture_ = *image;
  update();
}

QSize TeammateAvatar::sizeHint() const { return QSize(qCeil(size_), qCeil(size_)); }

// Without an explicit size the dot is a quarter of the avatar: 10 by 10 on one of 40.
QSizeF TeammateAvatar::dotSize() const { return indicator_.value_or(QSizeF(size_ / 4, size_ / 4)); }

// The inset is a fraction of the dot, not of the avatar. With 40, a dot of 10 and a fraction of
// 0.1, the left edge is at 40 - 10 - 1 = 29.
QRectF TeammateAvatar::dotRect() const {
  const QSizeF d = dotSize();
  const double inset = AppTeammateStyle::dotInsetFraction;
  return QRectF(size_ - d.width() - d.width() * inset, size_ - d.height() - d.height() * inset, d.width(), d.height());
}

S TeammateAvatar::status() const { return dot_->status(); }

PresenceStatusIndicator::PresenceStatusIndicator(QString userId, QSizeF size, PresenceSource* presence, QWidget* parent)
    : QWidget(parent), userId_(std::move(userId)), presence_(presence) {
  setObjectName(QStringLiteral("presenceStatusIndicator"));
  resize(QSize(qCeil(size.width()), qCeil(size.height())));
  // The signal is not filtered by user, so any presence change repaints this dot.
  if (presence_) connect(presence_, &PresenceSource::changed, this, [this] { update(); });
}

// No source, a source since destroyed and a user without an entry all give NONE.
S PresenceStatusIndicator::status() const {
  if (!presence_) return S::NONE;
  return presence_->statusOf(userId_).value_or(S::NONE);
}

void PresenceStatusIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  Argb fill = AppTeammateStyle::dotOffline;
  switch (status()) {
    case S::AVAILABLE: fill = AppTeammateStyle::dotAvailable; break;
    case S::BUSY: fill = AppTeammateStyle::dotBusy; break;
    default: break;
  }
  const QRectF dot(QPointF(0, 0), QSizeF(width(), height()));
  p.setPen(Qt::NoPen);
  // The ring is a full disc with a smaller one painted over it: a dot 10 wide with a ring of 2
  // leaves 6 of fill colour.
  p.setBrush(ui::color(AppTeammateStyle::dotRingInk));
  p.drawEllipse(dot);
  const double ring = AppTeammateStyle::dotRing;
  p.setBrush(ui::color(fill));
  p.drawEllipse(dot.adjusted(ring, ring, -ring, -ring));
}

void TeammateAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(0, 0, size_, size_);
  QPainterPath clip;
  clip.addEllipse(circle);
  // Lies beneath the picture, so it shows through wherever the picture is transparent.
  p.fillPath(clip, ui::color(AppTeammateStyle::avatarBackdrop));
  if (!picture_.isNull()) {
    p.save();
    p.setClipPath(clip);
    // Cropped to cover the circle.
    const QSizeF scaled = QSizeF(picture_.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    // Centres the enlarged picture so that the clip trims both sides equally: 200 by 100 in a
    // circle of 40 scales to 80 by 40 and starts at x = -20.
    const QRectF target(circle.center().x() - scaled.width() / 2, circle.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height());
    p.drawImage(target, picture_);
    p.restore();
  } else {
    p.fillPath(clip, ui::color(AppTeammateStyle::avatarGround));
    p.setFont(ui::font(AppTeammateText::initials(size_)));
    p.setPen(ui::color(AppTeammateStyle::initialsInk));
    p.drawText(circle, Qt::AlignCenter, shownInitials());
  }
}

// Takes the id third, whereas the constructor takes it first; both are strings, so the compiler
// would not catch a swap with the initials.
TeammateAvatar* teammateAvatar(const std::optional<QString>& imageUrl, const QString& initials, const QString& id,
                               double size, PresenceSource* presence, std::optional<QSizeF> statusIndicatorSize,
                               QWidget* parent) {
  return new TeammateAvatar(id, imageUrl, initials, size, statusIndicatorSize, presence, parent);
}

}  // namespace contacts
