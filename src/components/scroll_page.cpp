/*
 * Builds a page as an outer column of title bar and scroll area, with the caller's content column
 * inside the scrolled body.
 */
#include "components/scroll_page.h"

#include "components/style.h"

#include <QScrollArea>
#include <QVBoxLayout>

void fillBackground(QWidget* widget, Argb background) {
  // A child widget paints its palette's Window colour over its parent only when this flag is set.
  widget->setAutoFillBackground(true);
  QPalette pal = widget->palette();
  pal.setColor(QPalette::Window, ui::color(background));
  widget->setPalette(pal);
}

ScrollPage buildScrollPage(QWidget* page, const KAppBar::Options& bar, Argb background, QMargins margins, int spacing) {
  fillBackground(page, background);
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(new KAppBar(bar, page));
  auto* scroll = new QScrollArea(page);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the body take the viewport's width and grow with it, instead of keeping its size hint.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll);
  fillBackground(body, background);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(margins);
  column->setSpacing(spacing);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);
  return {outer, column};
}
