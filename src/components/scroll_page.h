#pragma once
// The frame of a full-window settings page: the page filled with one colour, its title
// bar on top, and under it a scrolling column that takes the rest of the height.

#include "components/app_bars.h"
#include "resources/app_style.h"

#include <QMargins>

class QVBoxLayout;
class QWidget;

struct ScrollPage {
  QVBoxLayout* outer;   // the bar, the scroll area, and whatever is added below them
  QVBoxLayout* column;  // the scrolling column
};

// Lays `page` out as such a page; the column has the given margins and spacing.
ScrollPage buildScrollPage(QWidget* page, const KAppBar::Options& bar, Argb background, QMargins margins = {},
                           int spacing = 0);
// Gives a widget a plain background of that colour.
void fillBackground(QWidget* widget, Argb background);
