#include "features/campaigns/presentation/widgets/campaign_page_parts.h"

#include "components/style.h"
#include "resources/app_style.h"

#include <QListView>
#include <QVBoxLayout>

namespace campaigns {

QVBoxLayout* whitePageColumn(QWidget* page) {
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

}  // namespace campaigns
