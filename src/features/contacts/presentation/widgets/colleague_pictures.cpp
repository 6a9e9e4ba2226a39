/*
 * Answers picture requests from the image cache, starts one download per missing address and
 * signals its arrival, and paints a picture into a circle.
 */
#include "features/contacts/presentation/widgets/colleague_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "core/coro/lifetime.h"
#include "features/contacts/presentation/widgets/teammate_avatar.h"
#include "widgets/image_loader.h"

namespace contacts {

std::optional<QImage> ColleaguePictures::picture(const std::optional<QString>& url) const {
  if (!url || !TeammateAvatar::loadable(*url)) return std::nullopt;
  if (auto image = ImageLoader::cached(*url)) return image;
  if (asked_.contains(*url)) return std::nullopt;
  // Marked before the load starts, so repeated requests start no second one; a failed address
  // stays marked too.
  asked_.insert(*url);
  // The lambda captures nothing: owner and address are parameters, so they live in the coroutine
  // frame across the wait. The QPointer turns null if the owner is deleted meanwhile.
  core::spawn(
      [](QPointer<const ColleaguePictures> self, QString address) -> QCoro::Task<> {
        const std::optional<QImage> image = co_await ImageLoader::loadNetwork(address);
        if (!self || !image) co_return;  // a missing or unreadable picture leaves the initials
        Q_EMIT const_cast<ColleaguePictures*>(self.data())->arrived(address);
      }(this, *url),
      "colleague picture");
  return std::nullopt;
}

void paintRoundPicture(QPainter* p, const QRect& circle, const QImage& picture) {
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addEllipse(QRectF(circle));
  p->setClipPath(clip);
  // A 200x100 picture in a 40x40 circle scales to 80x40 and, once centred, loses 20 on each side.
  const QSizeF scaled = QSizeF(picture.size()).scaled(QSizeF(circle.size()), Qt::KeepAspectRatioByExpanding);
  const QPointF centre = QRectF(circle).center();
  p->drawImage(QRectF(centre.x() - scaled.width() / 2, centre.y() - scaled.height() / 2, scaled.width(), scaled.height()),
               picture);
  p->restore();
}

}  // namespace contacts
