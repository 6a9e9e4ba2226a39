/*
 * Shows a picture over a placeholder and loads it the first time the widget is shown. The
 * constructor takes a cached picture if there is one; otherwise start() launches a file or network
 * coroutine that fills image_, repaints and emits loaded(). A network picture arriving after the
 * first paint fades in through a tween, whose value paintEvent reads as opacity. AppImageInitials
 * replaces only the placeholder, drawing letters instead of an icon.
 */
#include "widgets/app_image.h"

#include <QPainter>
#include <QPainterPath>

#include "components/icon.h"
#include "components/style.h"
#include "components/text_length.h"
#include "components/tween.h"
#include "widgets/image_loader.h"

QString imagePlaceholderTypeName(EImagePlaceholderType) { return QStringLiteral("EImagePlaceholderType.svg"); }

AppImage::AppImage(QString url, QString placeholderAsset, EImagePlaceholderType placeholderType, QWidget* parent)
    : QWidget(parent),
      url_(std::move(url)),
      placeholderAsset_(std::move(placeholderAsset)),
      placeholderType_(placeholderType) {
  // What is ready at once (a cached picture) shows without fading.
  if (!url_.isEmpty()) {
    // A hit here makes start() return early, so no load runs and loaded() is not emitted.
    if (auto hit = ImageLoader::cached(url_)) image_ = *hit;
  }
}

void AppImage::setCircular(bool circular) {
  circular_ = circular;
  update();
}

void AppImage::setBackground(std::optional<Argb> color) {
  background_ = color;
  update();
}

double AppImage::imageOpacity() const { return fade_ ? fade_->value() : 1.0; }
bool AppImage::isFading() const { return fade_ && fade_->isRunning(); }

void AppImage::showEvent(QShowEvent*) { start(); }

void AppImage::start() {
  // Show events recur when a widget is hidden and shown again; the flag keeps the load to one
  // attempt, even after a failure.
  if (started_) return;
  started_ = true;
  if (url_.isEmpty() || image_) return;
  if (url_.startsWith(QLatin1String("file://"))) {
    core::spawn(loadFromFile(url_.mid(7)), "AppImage file");
  } else {
    core::spawn(loadFromNetwork(), "AppImage network");
  }
}

QCoro::Task<> AppImage::loadFromFile(QString path) {
  // The widget may be destroyed while the load is suspended. The guard lives in the coroutine
  // frame and is checked after the wait, before members are touched.
  auto alive = lifetime_.guard();
  loading_ = true;
  auto loading = ImageLoader::loadFile(path);
  auto image = co_await std::move(loading);
  if (!alive) co_return;
  loading_ = false;
  if (image) {
    image_ = *image;
    // A local file is there at once: no fade.
    update();
  }
  // Emitted on failure too, with false, and after the state is settled, so a slot sees the final
  // shown() and isLoading().
  Q_EMIT loaded(image.has_value());
}

QCoro::Task<> AppImage::loadFromNetwork() {
  auto alive = lifetime_.guard();
  loading_ = true;
  const QString url = url_;
  auto loading = ImageLoader::loadNetwork(url);
  auto image = co_await std::move(loading);
  if (!alive) co_return;
  loading_ = false;
  if (image) {
    image_ = *image;
    // If nothing has been painted yet, there is no placeholder on screen to fade from, and the
    // picture appears at full opacity.
    if (painted_) {
      // Arrived after the first frame: fade in over a second.
      fade_ = new Tween(AppTimes::imageFade, QEasingCurve::OutCubic, this);
      connect(fade_, &Tween::valueChanged, this, qOverload<>(&QWidget::update));
      fade_->forward();
    }
    update();
  }
  Q_EMIT loaded(image.has_value());
}

void AppImage::paintPlaceholder(QPainter& p, const QRectF& area) {
  const QPixmap pm = ui::icon(placeholderAsset_, static_cast<int>(area.width()), static_cast<int>(area.height()),
                              std::nullopt, devicePixelRatioF());
  if (!pm.isNull()) p.drawPixmap(area.topLeft(), pm);
}

void AppImage::paintEvent(QPaintEvent*) {
  painted_ = true;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF area(rect());
  if (circular_) {
    QPainterPath clip;
    clip.addEllipse(area);
    p.setClipPath(clip);
  }
  if (background_) p.fillRect(area, ui::color(*background_));
  // Without a picture the opacity is 0 and only the placeholder is drawn. During a fade the
  // placeholder stays underneath at full strength while the picture gains opacity above it.
  const double opacity = image_ ? imageOpacity() : 0.0;
  if (opacity < 1.0) paintPlaceholder(p, area);
  if (image_ && opacity > 0) {
    // Cover: scale to fill and crop the middle.
    const QSizeF src = image_->size();
    // The larger ratio wins, so both sides are covered. A 100 by 50 picture in a 40 by 40 area
    // gets scale 0.8, a cut of 50 by 50 and a source starting at (25, 0).
    const double scale = std::max(area.width() / src.width(), area.height() / src.height());
    const QSizeF cut(area.width() / scale, area.height() / scale);
    const QRectF source(QPointF((src.width() - cut.width()) / 2, (src.height() - cut.height()) / 2), cut);
    p.setOpacity(opacity);
    p.drawImage(area, *image_, source);
  }
}

AppImageInitials::AppImageInitials(QString url, QString firstName, QString lastName, QString fallbackText,
                                   bool useFallbackText, QWidget* parent)
    : AppImage(std::move(url), QString(), EImagePlaceholderType::svg, parent),
      firstName_(std::move(firstName)),
      lastName_(std::move(lastName)),
      fallbackText_(std::move(fallbackText)),
      useFallbackText_(useFallbackText) {}

QString AppImageInitials::initialsFor(const QString& firstName, const QString& lastName, const QString& fallbackText,
                                      bool useFallbackText) {
  if (useFallbackText) {
    if (fallbackText.isEmpty()) return {};
    return (firstCharacter(fallbackText) + lastCharacter(fallbackText)).toUpper();
  }
  // Both names are needed; with one missing the result is empty rather than a single letter.
  if (firstName.isEmpty() || lastName.isEmpty()) return {};
  return (firstCharacter(firstName) + firstCharacter(lastName)).toUpper();
}

QString AppImageInitials::initials() const {
  return initialsFor(firstName_, lastName_, fallbackText_, useFallbackText_);
}

// Called from the base paintEvent, so the circular clip and background already apply.
void AppImageInitials::paintPlaceholder(QPainter& p, const QRectF& area) {
  const AppTextStyle style = AppStyles::initials();
  p.setFont(ui::font(style));
  p.setPen(ui::color(style.color));
  p.drawText(area, Qt::AlignCenter, initials());
}
