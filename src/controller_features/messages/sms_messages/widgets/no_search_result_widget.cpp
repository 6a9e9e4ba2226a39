/*
 * Fills the message area with an icon and two lines of text, centred, when a search has no
 * matches.
 */
#include "controller_features/messages/sms_messages/widgets/no_search_result_widget.h"

#include "components/icon.h"
#include "components/style.h"
#include "resources/sms_conversation_style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace messages {

namespace S = AppSmsConversationStyle;

NoSearchResultWidget::NoSearchResultWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("NoSearchResultWidget"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(S::noResultPadding, S::noResultPadding, S::noResultPadding, S::noResultPadding);
  // This stretch and the equal one at the end share the spare height, which keeps the group in the
  // vertical middle.
  col->addStretch(1);
  auto* icon = new QLabel(this);
  // The pixmap is rendered once, for the pixel ratio the widget has at construction.
  icon->setPixmap(ui::icon(QStringLiteral("assets/images/Search.svg"), S::noResultIcon, S::noResultIcon, AppColors::black,
                           devicePixelRatioF()));
  icon->setAlignment(Qt::AlignCenter);
  col->addWidget(icon);
  col->addSpacing(S::noResultGap);
  // Each sentence gets its own label, so each is centred separately.
  for (const char* t : {"No search results to show", "Please try with a different keyword."}) {
    auto* l = ui::styledLabel(QString::fromLatin1(t), S::noResult(), this, true);
    l->setAlignment(Qt::AlignCenter);
    col->addWidget(l);
  }
  col->addStretch(1);
}

}  // namespace messages
