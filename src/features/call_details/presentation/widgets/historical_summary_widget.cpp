/*
 * Builds one card for an earlier call's summary, with the date, a line of details and the text
 * stacked from top to bottom, all filled once in the constructor.
 */
#include "features/call_details/presentation/widgets/historical_summary_widget.h"

#include "components/style.h"
#include "features/call_details/domain/summary_texts.h"
#include "features/call_details/presentation/widgets/details_link.h"
#include "resources/call_details_style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace call_details {

namespace S = AppCallDetailsStyle;

HistoricalSummaryWidget::HistoricalSummaryWidget(const entities::HistoricalSummary& summary, QWidget* parent)
    : PanelCard(parent) {
  setObjectName(QStringLiteral("historicalSummary"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(S::paragraphPadding, S::paragraphPadding, S::paragraphPadding, S::paragraphPadding);
  column->setSpacing(4);
  date_ = plainLabel(summaryDate(summary), AppCallDetailsText::summaryDate(), this);
  date_->setObjectName(QStringLiteral("summaryDate"));
  column->addWidget(date_);
  meta_ = plainLabel(summaryMeta(summary), AppCallDetailsText::summaryMeta(), this);
  meta_->setObjectName(QStringLiteral("summaryMeta"));
  column->addWidget(meta_);
  // An absent summary and an empty one are treated alike: no text label is made, and the card ends
  // after the details line without a blank row.
  if (summary.summary && !summary.summary->isEmpty()) {
    text_ = plainLabel(*summary.summary, AppCallDetailsText::panelText(), this, true);
    text_->setObjectName(QStringLiteral("summaryText"));
    // Lets the user select part of the text with the mouse; the date and details labels do not get
    // this.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text_);
  }
}

}  // namespace call_details
