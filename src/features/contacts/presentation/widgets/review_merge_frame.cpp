/*
 * Builds a whole page on a widget the caller supplies: the ground colour goes on first, then one
 * gapless column takes the app bar, the scroll area, the divider and the button row. The scroll
 * area comes back still empty, so the caller has to put its content in.
 */
#include "features/contacts/presentation/widgets/review_merge_frame.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "components/app_bars.h"
#include "components/app_button.h"
#include "components/style.h"
#include "resources/review_merge_style.h"

namespace contacts {

namespace S = AppReviewMergeStyle;

QFrame* reviewMergeDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, ui::color(S::divider));
  line->setPalette(pal);
  return line;
}

QScrollArea* buildReviewMergeFrame(QWidget* screen, const QString& title, std::function<void()> back,
                                   AppButton* primary, AppButton* secondary) {
  screen->setAutoFillBackground(true);
  QPalette pal = screen->palette();
  pal.setColor(QPalette::Window, ui::color(S::background));
  screen->setPalette(pal);

  // The column becomes the screen's own layout, so the screen must arrive without one: Qt refuses
  // a second layout on a widget.
  auto* outer = new QVBoxLayout(screen);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  KAppBar::Options bar;
  bar.title = title.toUpper();
  bar.backAction = std::move(back);
  outer->addWidget(new KAppBar(bar, screen));

  auto* scroll = new QScrollArea(screen);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // This is the column's only stretch, so spare height goes here.
  outer->addWidget(scroll, 1);

  outer->addWidget(reviewMergeDivider(screen));
  auto* buttons = new QWidget(screen);
  buttons->setFixedHeight(S::buttonRowHeight);
  auto* row = new QHBoxLayout(buttons);
  row->setSpacing(S::buttonGap);
  row->addStretch(1);
  // Adding the buttons reparents them to the row widget, which then destroys them with the page.
  row->addWidget(primary);
  row->addWidget(secondary);
  row->addStretch(1);
  outer->addWidget(buttons);
  return scroll;
}

}  // namespace contacts
