/*
 * Builds the white page, the padded list and the rounded fill shared by the campaign pages.
 * Nothing is kept here: the layouts and the list belong to the widget handed in.
 */
#include "features/campaigns/presentation/widgets/campaign_page_parts.h"

#include "components/style.h"
#include "resources/app_style.h"

#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

namespace campaigns {

QVBoxLayout* whitePageColumn(QWidget* page) {
  // A plain child widget does not paint its palette's Window colour unless this is set.
  page->setAutoFillBackground(true);
  QPalette pal = page->palette();
  pal.setColor(QPalette::Window, ui::color(AppColors::white));
  page->setPalette(pal);
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  return col;
}

QListView* paddedList(QWidget* holder) {
  auto* margins = new QVBoxLayout(holder);
  margins->setContentsMargins(AppCampaignStyle::pageMargin, 0, AppCampaignStyle::pageMargin, 0);
  auto* list = new QListView(holder);
  list->setFrameShape(QFrame::NoFrame);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setUniformItemSizes(true);
  margins->addWidget(list);
  return list;
}

void paintRounded(QWidget* w, Argb fill, std::optional<Argb> border, double radius) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(border ? QPen(ui::color(*border), 1) : QPen(Qt::NoPen));
  p.setBrush(ui::color(fill));
  // Half a pixel in on each side, the 1-pixel pen runs along pixel centres: a width of 100 is
  // drawn from 0.5 to 99.5, neither blurred nor cut.
  p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

}  // namespace campaigns
