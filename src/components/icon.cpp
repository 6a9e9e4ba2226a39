/*
 * Renders a packaged icon for an asset, size, tint and pixel ratio, and answers repeated requests
 * from a static cache.
 */
#include "components/icon.h"

#include <QHash>

#include "platform/assets/assets.h"

namespace ui {

QPixmap icon(const QString& asset, int w, int h, std::optional<Argb> tint, qreal dpr) {
  static QHash<QString, QPixmap> cache;
  const QString key = QStringLiteral("%1|%2|%3|%4|%5").arg(asset).arg(w).arg(h).arg(tint ? *tint : 0u).arg(dpr);
  auto it = cache.constFind(key);
  if (it != cache.constEnd()) return *it;
  const auto picture = Assets::asset(asset, tint, static_cast<int>(w * dpr), static_cast<int>(h * dpr));
  QPixmap pixmap = picture.isNull() ? QPixmap() : QPixmap::fromImage(picture.image);
  // For w = 24 and a ratio of 2 the picture has 48 pixels, still drawn 24 wide.
  if (!pixmap.isNull()) pixmap.setDevicePixelRatio(dpr);
  cache.insert(key, pixmap);
  return pixmap;
}

}  // namespace ui
