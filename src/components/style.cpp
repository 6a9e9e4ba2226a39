#include "components/style.h"

#include <QFontMetrics>
#include <cmath>

namespace ui {

QFont font(const AppTextStyle& style) {
  QFont f(style.family());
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

}  // namespace ui
