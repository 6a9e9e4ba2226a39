#pragma once
// Turns the style module's plain values into the toolkit's colours and fonts.

#include <QColor>
#include <QFont>
#include <QString>

#include "resources/app_style.h"

class QLabel;
class QLayout;
class QWidget;

namespace ui {

inline QColor color(Argb argb) { return QColor::fromRgba(argb); }

// The Inter font at the style's pixel size, weight and letter spacing.
QFont font(const AppTextStyle& style);

// Horizontal advance of a text in a style, in logical pixels.
int textWidth(const AppTextStyle& style, const QString& text);

// The text with HTML's special characters escaped, for rich-text labels.
QString escaped(const QString& text);

// Gives a widget the style's font and text colour.
void applyTextStyle(QWidget* widget, const AppTextStyle& style);

// A label in a style; `wrap` lets a long text take several lines.
QLabel* styledLabel(const QString& text, const AppTextStyle& style, QWidget* parent, bool wrap = false);

// Empties a layout that is rebuilt on every state: its widgets are hidden at once (a
// deferred delete can wait for a later turn of the loop, and until then the old widget
// would still paint over the new ones) and deleted later, its inner layouts emptied too.
// `detach` also takes them off their parent at once, for pages whose children are looked
// up by type while the old ones wait for their delete.
void clearLayout(QLayout* layout, bool detach = false);

}  // namespace ui
