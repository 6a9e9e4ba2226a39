/*
 * Fills a column once, in the constructor, by asking the row builder for one widget after another.
 */
#include "components/contact_list_builder.h"

#include <QLabel>
#include <QVBoxLayout>

#include "components/style.h"
#include "resources/contacts_style.h"
#include "resources/teammate_style.h"
#include "widgets/labels.h"

ContactListBuilder::ContactListBuilder(const QString& title, int itemCount, ItemBuilder itemBuilder, bool showSeparator,
                                       QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("contactListBuilder"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  QLabel* t = ui::styledLabel(title, AppTeammateText::sectionTitle(), this);
  t->setObjectName(QStringLiteral("listTitle"));
  col->addWidget(t);
  col->addSpacing(AppTeammateStyle::listTitleGap);
  for (int i = 0; i < itemCount; ++i) {
    // Calling an empty std::function throws, so without a builder the block has a title and no
    // rows.
    if (!itemBuilder) break;
    // A null row is left out and not counted: three indexes with one null make itemCount() 2.
    if (QWidget* w = itemBuilder(this, i)) {
      col->addWidget(w);
      ++count_;
    }
  }
  if (showSeparator) {
    col->addWidget(new Separator(20, this));
    col->addSpacing(20);
  }
}
