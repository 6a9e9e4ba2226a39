#include "features/call_details/presentation/widgets/historical_summary_widget.h"

#include "components/style.h"
#include "features/call_details/domain/summary_texts.h"
#include "resources/call_details_style.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace call_details {

namespace S = AppCallDetailsStyle;

HistoricalSummaryWidget::HistoricalSummaryWidget(const entities::HistoricalSummary& summary, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("historicalSummary"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(S::paragraphPadding, S::paragraphPadding, S::paragraphPadding, S::paragraphPadding);
  column->setSpacing(4);
  date_ = ui::styledLabel(summaryDate(summary), AppCallDetailsText::summaryDate(), this);
  date_->setTextFormat(Qt::PlainText);
  date_->setObjectName(QStringLiteral("summaryDate"));
  column->addWidget(date_);
  meta_ = ui::styledLabel(summaryMeta(summary), AppCallDetailsText::summaryMeta(), this);
  meta_->setTextFormat(Qt::PlainText);
  meta_->setObjectName(QStringLiteral("summaryMeta"));
  column->addWidget(meta_);
  if (summary.summary && !summary.summary->isEmpty()) {
    text_ = ui::styledLabel(*summary.summary, AppCallDetailsText::panelText(), this, true);
    text_->setTextFormat(Qt::PlainText);
    text_->setObjectName(QStringLiteral("summaryText"));
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text_);
  }
}

void HistoricalSummaryWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::color(S::paragraphGround));
  p.drawRoundedRect(QRectF(rect()), S::paragraphRadius, S::paragraphRadius);
}

}  // namespace call_details
