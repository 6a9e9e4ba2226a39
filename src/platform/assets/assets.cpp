/*
 * Resolves a packaged name to a file, renders that SVG into a transparent image and tints it on
 * request. A name that does not resolve, an invalid SVG or an empty size returns early with a null
 * image that still carries the label.
 */
#include "platform/assets/assets.h"

#include <QPainter>
#include <QSvgRenderer>

#include "platform/assets/asset_resolver.h"

AssetPicture Assets::asset(const QString& path, std::optional<Argb> color, std::optional<int> width,
                           std::optional<int> height, const QString& semanticsLabel) {
  AssetPicture picture{QImage(), semanticsLabel};
  const auto file = resources::AssetResolver::resolve(path);
  if (!file) return picture;
  QSvgRenderer renderer(*file);
  if (!renderer.isValid()) return picture;

  const QSize natural = renderer.defaultSize();
  QSize size(width.value_or(natural.width()), height.value_or(natural.height()));
  // One given dimension keeps the picture's proportions.
  if (width && !height && natural.width() > 0) size.setHeight(*width * natural.height() / natural.width());
  // Multiplying before dividing keeps the integer result close: a 24x16 picture at height 8 gets
  // width 8 * 24 / 16 = 12.
  if (height && !width && natural.height() > 0) size.setWidth(*height * natural.width() / natural.height());
  if (size.isEmpty()) return picture;

  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  // SourceIn scales the colour by the alpha already drawn, so transparent areas stay transparent.
  if (color) {
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), QColor::fromRgba(*color));
  }
  // The painter must let go of the image before it is moved out.
  painter.end();
  picture.image = std::move(image);
  return picture;
}

AssetPicture Assets::multiColorAsset() { return asset(QStringLiteral("assets/images/ic_back_key.svg")); }
