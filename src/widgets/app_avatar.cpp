/*
 * Builds round avatars from child widgets and paints the small shapes around them. AppAvatar
 * adopts a picture and an optional corner view and places both on resize. The contact functions
 * choose between picture, initials and default asset, falling from one to the next, and wrap the
 * result in a fixed box that leaves room for a ring. AvatarLoader draws the moving arc, repainting
 * whenever its tween reports a new value.
 */
#include "widgets/app_avatar.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include "components/style.h"
#include "components/tween.h"
#include "platform/assets/asset_resolver.h"
#include "widgets/app_image.h"

// The picture must not be null, while the indicator may be. Members initialise in declaration
// order, so indicator_ is read from the options before they are moved into options_.
AppAvatar::AppAvatar(AppImage* image, Options options, QWidget* parent)
    : QWidget(parent), image_(image), indicator_(options.indicator), options_(std::move(options)) {
  setFixedSize(options_.size);
  image_->setParent(this);
  image_->setCircular(true);
  image_->setBackground(options_.backgroundColor.value_or(AppColors::transparent));
  if (indicator_) {
    indicator_->setParent(this);
    // The dot overlaps the picture, so it has to sit above it in the stacking order.
    indicator_->raise();
  }
  setAccessibleName(options_.userId);
}

void AppAvatar::resizeEvent(QResizeEvent*) {
  image_->setGeometry(rect());
  // A QPointer turns null if the indicator is deleted elsewhere, so a later resize skips it.
  if (indicator_) {
    const QSize dot(qRound(options_.indicatorSize.width()), qRound(options_.indicatorSize.height()));
    // Measured from the bottom right corner: a 40 by 40 avatar with a 10 by 10 dot and no padding
    // puts the dot at (30, 30).
    const QPoint at(width() - options_.indicatorPadding.right() - dot.width(),
                    height() - options_.indicatorPadding.bottom() - dot.height());
    indicator_->setGeometry(QRect(at, dot));
  }
}

IndicatorDot::IndicatorDot(std::optional<Argb> fill, QWidget* parent) : QWidget(parent), fill_(fill) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IndicatorDot::setFill(std::optional<Argb> fill) {
  fill_ = fill;
  update();
}

void IndicatorDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 2-wide pen is centred on the outline, so half of it falls outside the ellipse. Insetting
  // by 1 keeps the border within the widget: a 10 by 10 dot draws an 8 by 8 ellipse.
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(fill_ ? QBrush(ui::color(*fill_)) : QBrush(Qt::NoBrush));
  p.drawEllipse(r);
}

namespace {

class InitialsCircle : public QWidget {
 public:
  InitialsCircle(QString initials, int size, QWidget* parent) : QWidget(parent), initials_(std::move(initials)), size_(size) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::color(AppColors::lavender));
    p.drawEllipse(rect());
    const AppTextStyle style = AppStyles::contactInitials(size_ * AppSizes::initialsScale);
    p.setFont(ui::font(style));
    p.setPen(ui::color(style.color));
    p.drawText(rect(), Qt::AlignCenter, initials_);
  }

 private:
  QString initials_;
  int size_;
};

// Returns a parentless box that owns `inner`; the caller must give the box a parent or delete it.
// The box is larger than `size` by the ring on both sides.
QWidget* framed(QWidget* inner, int size) {
  auto* box = new QWidget;
  box->setFixedSize(size + 2 * AppSizes::avatarRing, size + 2 * AppSizes::avatarRing);
  inner->setParent(box);
  inner->setGeometry(AppSizes::avatarRing, AppSizes::avatarRing, size, size);
  return box;
}

QWidget* defaultPicture(int size) {
  auto* label = new QLabel;
  label->setObjectName(QStringLiteral("defaultAvatar"));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setProperty("asset", QStringLiteral("assets/images/im_avatar.png"));
  if (auto file = resources::AssetResolver::resolve(QStringLiteral("assets/images/im_avatar.png"))) {
    const QPixmap pm(*file);
    // Only the height is fitted; a picture wider than it is high is cut on the right, because the
    // label is square and aligned to the top left.
    label->setPixmap(pm.scaledToHeight(size, Qt::SmoothTransformation));
  }
  label->setFixedSize(size, size);
  return label;
}

}  // namespace

QWidget* contactAvatar(const QString& initials, int size) {
  if (!initials.isEmpty()) {
    auto* circle = new InitialsCircle(initials, size, nullptr);
    circle->setObjectName(QStringLiteral("initials"));
    circle->setAccessibleName(initials);
    return framed(circle, size);
  }
  return framed(defaultPicture(size), size);
}

QWidget* appAvatarContact(const models::Participant& participant, int size) {
  if (participant.imageUrl && !participant.imageUrl->isEmpty()) {
    auto* image = new AppImage(*participant.imageUrl, QString());
    image->setObjectName(QStringLiteral("picture"));
    image->setCircular(true);
    image->setBackground(AppColors::avatarBrown);
    return framed(image, size);
  }
  // Absent initials become an empty string, which contactAvatar answers with the default picture.
  return contactAvatar(participant.initials().value_or(QString()), size);
}

AvatarLoader::AvatarLoader(Tween* animation, QWidget* parent) : QWidget(parent), animation_(animation) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (animation_) connect(animation_, &Tween::valueChanged, this, qOverload<>(&QWidget::update));
}

void AvatarLoader::paint(QPainter& p, const QSizeF& area, double degrees) {
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(ui::color(AppColors::purple), AppSizes::avatarLoaderStroke);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const double d = AppSizes::avatarLoaderCircle;
  // At 90 degrees both arc arguments below are -1440: the arc starts at six o'clock and sweeps a
  // quarter turn clockwise to nine o'clock.
  const QRectF circle(area.width() / 2 - d / 2, area.height() / 2 - d / 2, d, d);
  // Qt counts angles anticlockwise in sixteenths; the ring turns clockwise.
  p.drawArc(circle, qRound(-degrees * 16), qRound(-degrees * 16));
}

void AvatarLoader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double degrees = animation_ ? animation_->progress() * 360.0 : 0.0;
  paint(p, size(), degrees);
}
