/*
 * Draws a note's rounded white frame and the bar along its bottom, which can take a tap. The frame
 * paints its border and ground itself; the bar paints its ground first and then lets QLabel draw
 * the label over it. Both use the same corner radius, so their bottom corners follow one curve.
 */
#include "features/call_details/presentation/widgets/note_frame.h"

#include "components/style.h"
#include "resources/call_details_style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace call_details {

namespace S = AppCallDetailsStyle;

NoteFrame::NoteFrame(QWidget* parent) : QFrame(parent) {}

void NoteFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ui::color(S::noteBorder), 1));
  p.setBrush(ui::color(AppColors::white));
  // The half-pixel inset centres the 1 px pen on the outermost pixels, so the border stays sharp
  // and is not cut off.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), S::noteRadius, S::noteRadius);
}

NoteFooter::NoteFooter(const QString& text, std::function<void()> onTap, QWidget* parent)
    : QLabel(text, parent), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("noteFooter"));
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignCenter);
  ui::applyTextStyle(this, AppCallDetailsText::noteFooter());
  setFixedHeight(S::noteFooterHeight);
  if (onTap_) setCursor(Qt::PointingHandCursor);
}

void NoteFooter::mouseReleaseEvent(QMouseEvent* e) {
  // Letting go outside the bar cancels the tap.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

void NoteFooter::paintEvent(QPaintEvent* e) {
  {
    // This painter must be gone before QLabel::paintEvent() opens its own on the same widget,
    // hence the inner block.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Rounded only at the bottom, inside the frame's border.
    const QRectF r = QRectF(rect()).adjusted(1, 0, -1, -1);
    QPainterPath path;
    path.addRoundedRect(r, S::noteRadius, S::noteRadius);
    QPainterPath top;
    top.addRect(QRectF(r.left(), r.top(), r.width(), r.height() / 2));
    p.fillPath(path.united(top), ui::color(S::noteFooterGround));
  }
  QLabel::paintEvent(e);
}

}  // namespace call_details
