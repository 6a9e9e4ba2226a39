/*
 * Provides plain-text labels and a label that acts as a link, whose look follows its on or off
 * state while taps reach the handler in both.
 */
#include "features/call_details/presentation/widgets/details_link.h"

#include "components/style.h"
#include "resources/call_details_style.h"

#include <QMouseEvent>

namespace call_details {

QLabel* plainLabel(const QString& text, const AppTextStyle& style, QWidget* parent, bool wrap) {
  QLabel* l = ui::styledLabel(text, style, parent, wrap);
  l->setTextFormat(Qt::PlainText);
  return l;
}

DetailsLink::DetailsLink(const QString& text, bool enabled, std::function<void()> onTap, QWidget* parent)
    : QLabel(parent), onTap_(std::move(onTap)) {
  setTextFormat(Qt::PlainText);
  setLink(text, enabled);
}

// Changes state, text, style and cursor together so they cannot disagree; callers use it for each
// update, even if only one part changed.
void DetailsLink::setLink(const QString& text, bool enabled) {
  enabled_ = enabled;
  setText(text);
  ui::applyTextStyle(this, AppCallDetailsText::link(enabled));
  setProperty("linkEnabled", enabled);
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void DetailsLink::tap() {
  if (onTap_) onTap_();
}

void DetailsLink::mouseReleaseEvent(QMouseEvent* e) {
  // A press dragged outside the label and released there is not a tap.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

}  // namespace call_details
