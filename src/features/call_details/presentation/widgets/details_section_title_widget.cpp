/*
 * Lays out a section title in one row with an optional subtitle in brackets, which can be changed
 * later without rebuilding the row.
 */
#include "features/call_details/presentation/widgets/details_section_title_widget.h"

#include "components/style.h"
#include "features/call_details/presentation/widgets/details_link.h"
#include "resources/call_details_style.h"

#include <QHBoxLayout>
#include <QLabel>

namespace call_details {

DetailsSectionTitleWidget::DetailsSectionTitleWidget(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("detailsSectionTitle"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  title_ = plainLabel(title, AppCallDetailsText::sectionTitle(), this);
  title_->setObjectName(QStringLiteral("sectionTitle"));
  row->addWidget(title_);
  row->addSpacing(AppCallDetailsStyle::sectionTitleGap);
  // The brackets are labels of their own because they take the title's style while the subtitle
  // has another.
  open_ = plainLabel(QStringLiteral("[ "), AppCallDetailsText::sectionTitle(), this);
  subtitleLabel_ = plainLabel(QString(), AppCallDetailsText::sectionSubtitle(), this);
  subtitleLabel_->setObjectName(QStringLiteral("sectionSubtitle"));
  close_ = plainLabel(QStringLiteral(" ]"), AppCallDetailsText::sectionTitle(), this);
  row->addWidget(open_);
  row->addWidget(subtitleLabel_);
  row->addWidget(close_);
  // Takes up the spare width, keeping the labels together on the left.
  row->addStretch(1);
  // Comes last because it sets the visibility of three labels that must exist by then.
  setSubtitle(subtitle);
}

QString DetailsSectionTitleWidget::title() const { return title_->text(); }

void DetailsSectionTitleWidget::setSubtitle(const QString& subtitle) {
  subtitle_ = subtitle;
  subtitleLabel_->setText(subtitle);
  // The brackets follow the subtitle: "01:15" reads "[ 01:15 ]", while an empty string hides all
  // three labels, so no empty brackets remain.
  const bool shown = !subtitle.isEmpty();
  open_->setVisible(shown);
  subtitleLabel_->setVisible(shown);
  close_->setVisible(shown);
}

}  // namespace call_details
