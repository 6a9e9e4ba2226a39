/*
 * Renders an SVG from the program's resources into a fresh pixmap, and returns a null one when the
 * region is empty, has no file or its file does not parse.
 */
#include "components/country_flag.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

QPixmap countryFlag(const QString& region, int w, int h, FlagSet set, double radius) {
  const QString folder = set == FlagSet::square ? QStringLiteral(":/flags/") : QStringLiteral(":/flags4x3/");
  const QString path = folder + region.toLower() + QStringLiteral(".svg");
  if (region.isEmpty() || !QFile::exists(path)) return {};
  QSvgRenderer svg(path);
  if (!svg.isValid()) return {};
  QPixmap pm(w, h);
  // A new pixmap's content is undefined; clearing it also keeps the corners outside the clip
  // transparent.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (radius > 0) {
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
    p.setClipPath(clip);
  }
  svg.render(&p, QRectF(0, 0, w, h));
  return pm;
}
