/*
 * Draws a fixed-height bar stating how many results a search found; the owner pushes the number in
 * through setCount().
 */
#include "controller_features/messages/sms_messages/widgets/search_result_count_widget.h"

#include "components/style.h"
#include "resources/sms_conversation_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace messages {

namespace S = AppSmsConversationStyle;

// The label starts empty, so the bar shows no text until the first setCount().
SearchResultCountWidget::SearchResultCountWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SearchResultCountWidget"));
  setFixedHeight(S::countBarHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(S::barPaddingX, S::barPaddingY, S::barPaddingX, S::barPaddingY);
  label_ = ui::styledLabel(QString(), S::barText(), this);
  row->addWidget(label_, 1);
}

// Replaces the whole text, so 12 gives "Showing 12 results" whatever was shown before.
void SearchResultCountWidget::setCount(qsizetype n) {
  label_->setText(QStringLiteral("Showing ") + QString::number(n) + QStringLiteral(" results"));
}

QString SearchResultCountWidget::text() const { return label_->text(); }

void SearchResultCountWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::color(S::barFill));
  // Drawn after the fill so that the top line stays visible.
  p.fillRect(QRect(0, 0, width(), 1), ui::color(S::inputLine));
}

}  // namespace messages
