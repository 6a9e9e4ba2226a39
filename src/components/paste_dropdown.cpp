/*
 * Shows a "Paste" bubble over the window and hands the clipboard's text to the caller when it is
 * tapped. show() places the bubble in the field's RootHost and starts the timer that removes it if
 * nobody taps. A release inside the shape runs paste(), which reads the clipboard, applies the
 * transform, calls the action and closes the bubble. TooltipPainter draws the shape and its shadow
 * in a margin of kShadowPad, which the widget's geometry, painting and hit test all have to
 * include.
 */
#include "components/paste_dropdown.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <chrono>
#include <vector>

#include "components/root_host.h"
#include "components/style.h"

namespace {
constexpr int kShadowPad = 12;  // room around the shape for the blur

// A black image whose alpha is box-blurred `passes` times in both directions.
QImage blurAlpha(const QImage& source, int radius, int passes) {
  const int w = source.width(), h = source.height();
  std::vector<int> a(static_cast<size_t>(w) * h), tmp(a.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) a[static_cast<size_t>(y) * w + x] = qAlpha(source.pixel(x, y));
  // Averages 2 * radius + 1 cells along one axis. Cells outside the image are left out of both sum
  // and count: with radius 1, the first pixel of a row averages two cells, so 255 and 0 give 127.
  // The pixel itself is always inside, so n is never 0.
  auto pass = [&](bool horizontal) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sum = 0, n = 0;
        for (int k = -radius; k <= radius; ++k) {
          const int xx = horizontal ? x + k : x, yy = horizontal ? y : y + k;
          if (xx < 0 || xx >= w || yy < 0 || yy >= h) continue;
          sum += a[static_cast<size_t>(yy) * w + xx];
          ++n;
        }
        tmp[static_cast<size_t>(y) * w + x] = sum / n;
      }
    // Swapped only after the whole image is done, so a pass never reads its own results.
    a.swap(tmp);
  };
  for (int i = 0; i < passes; ++i) {
    pass(true);
    pass(false);
  }
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.setPixel(x, y, qPremultiply(qRgba(0, 0, 0, a[static_cast<size_t>(y) * w + x])));
  return out;
}
}

QPainterPath TooltipPainter::shape(const QSizeF& size) {
  const double w = size.width();
  const double top = AppSizes::pasteNotchHeight;
  QPainterPath box;
  box.addRoundedRect(QRectF(0, top, w, size.height() - top), AppSizes::pasteRadius, AppSizes::pasteRadius);
  QPainterPath notch;
  // The notch reaches half a unit into the box, so the two overlap and unite into one outline.
  notch.moveTo(w / 2 - AppSizes::pasteNotchBase / 2.0, top + 0.5);
  notch.lineTo(w / 2, 0);
  notch.lineTo(w / 2 + AppSizes::pasteNotchBase / 2.0, top + 0.5);
  notch.closeSubpath();
  return box.united(notch);
}

void TooltipPainter::paint(QPainter& p, const QSizeF& size) {
  const QPainterPath path = shape(size);
  // The shadow: the shape in 40 % black, blurred (sigma 6) and lifted by 2.
  QImage shadow((size + QSizeF(2 * kShadowPad, 2 * kShadowPad)).toSize(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so it is cleared before drawing.
  shadow.fill(Qt::transparent);
  {
    // The inner block ends this painter before the image is read for blurring.
    QPainter sp(&shadow);
    sp.setRenderHint(QPainter::Antialiasing);
    sp.translate(kShadowPad, kShadowPad - AppSizes::pasteShadowLift);
    sp.fillPath(path, ui::color(AppColors::pasteShadow));
  }
  // Three box blurs of width 2·sigma approximate the Gaussian of sigma 6.
  static const QImage blurred = blurAlpha(shadow, static_cast<int>(AppSizes::pasteShadowBlur), 3);
  // The blurred image is static, made at the first call and reused, so each call must pass the
  // same size, as paintEvent() does. The negative offset lays the image's margin around the
  // shape's origin.
  p.drawImage(QPointF(-kShadowPad, -kShadowPad), blurred);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(path, ui::color(AppColors::pasteBubble));
}

PasteDropdown::PasteDropdown(Transform transform, PasteAction onPaste, QWidget* parent)
    : QWidget(parent), transform_(std::move(transform)), onPaste_(std::move(onPaste)) {
  setObjectName(QStringLiteral("PasteDropdown"));
  setAccessibleName(QStringLiteral("Paste"));
  setCursor(Qt::PointingHandCursor);
}

QString PasteDropdown::dialableOnly(const QString& text) {
  QString out;
  for (const QChar c : text)
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('#') ||
        c == QLatin1Char('*'))
      out += c;
  return out;
}

PasteDropdown* PasteDropdown::show(QWidget* field, Transform transform, PasteAction onPaste) {
  if (!field || !field->isVisible() || field->width() <= 0) return nullptr;
  RootHost* host = RootHost::of(field);
  if (!host || !host->window()) return nullptr;
  // Created without a parent; insertOverlay() puts it into the host.
  auto* bubble = new PasteDropdown(std::move(transform), std::move(onPaste), nullptr);
  const QPoint fieldTop = field->mapTo(host->window(), QPoint(0, 0));
  // The bubble's frame leaves room for the shadow around the shape.
  const int left = fieldTop.x() + field->width() / 2 - AppSizes::pasteHalfWidth;
  const int top = fieldTop.y() + AppSizes::pasteTopGap;
  host->insertOverlay(bubble);
  // For a shape at (100, 50) the widget starts at (88, 38) and measures 114 by 68.
  bubble->setGeometry(left - kShadowPad, top - kShadowPad, kWidth + 2 * kShadowPad, kHeight + 2 * kShadowPad);
  bubble->raise();
  QPointer<PasteDropdown> self(bubble);
  bubble->expiry_ = core::time::singleShot(std::chrono::milliseconds(AppTimes::pasteLifetime), bubble, [self] {
    if (self) self->deleteLater();
  });
  return bubble;
}

void PasteDropdown::paste() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  const QString text = data && data->hasText() ? data->text() : QString();
  // An empty clipboard pastes nothing, yet the bubble still closes.
  if (!text.isEmpty() && onPaste_) onPaste_(transform_ ? transform_(text) : text);
  expiry_.cancel();
  hide();
  // Deferred, because this usually runs inside the bubble's own mouse handler.
  deleteLater();
}

void PasteDropdown::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.translate(kShadowPad, kShadowPad);
  TooltipPainter::paint(p, QSizeF(kWidth, kHeight));
  p.setFont(ui::font(AppStyles::paste()));
  p.setPen(ui::color(AppColors::black));
  p.drawText(QRectF(0, AppSizes::pasteNotchHeight, kWidth, kHeight - AppSizes::pasteNotchHeight), Qt::AlignCenter,
             QStringLiteral("Paste"));
}

void PasteDropdown::mouseReleaseEvent(QMouseEvent* event) {
  // A release on the shadow margin does nothing.
  const QRect shapeRect(kShadowPad, kShadowPad, kWidth, kHeight);
  if (shapeRect.contains(event->position().toPoint())) paste();
}
