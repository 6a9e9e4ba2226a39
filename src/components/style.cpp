/*
 * Turns style values into fonts, palettes and labels, and empties layouts that are to be filled
 * anew.
 */
#include "components/style.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPalette>
#include <cmath>

namespace ui {

QFont font(const AppTextStyle& style) {
  QFont f(style.family());
  // setPixelSize() needs a size above zero: 13.5 becomes 14, and 0.4, which rounds to 0, becomes
  // 1.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(style.fontSize))));
  f.setWeight(static_cast<QFont::Weight>(style.weight));
  if (style.letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

int textWidth(const AppTextStyle& style, const QString& text) {
  return QFontMetrics(font(style)).horizontalAdvance(text);
}

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

void applyTextStyle(QWidget* widget, const AppTextStyle& style) {
  widget->setFont(font(style));
  QPalette pal = widget->palette();
  // QLabel draws plain text in this role.
  pal.setColor(QPalette::WindowText, color(style.color));
  widget->setPalette(pal);
}

QLabel* styledLabel(const QString& text, const AppTextStyle& style, QWidget* parent, bool wrap) {
  auto* label = new QLabel(text, parent);
  // Names, companies and messages come from the network or the user: a "<b>" in
  // them is text, never markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  applyTextStyle(label, style);
  return label;
}

void clearLayout(QLayout* layout, bool detach) {
  // takeAt() hands the item over, so it is deleted here. An inner layout is itself the item: it is
  // emptied first, because deleting a layout leaves its widgets alive on their parent.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      if (detach) w->setParent(nullptr);
      w->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      clearLayout(inner, detach);
    }
    delete item;
  }
}

}  // namespace ui
