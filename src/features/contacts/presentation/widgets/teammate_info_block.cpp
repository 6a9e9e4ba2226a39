/*
 * Builds the widgets of a teammate list: a row with avatar and name, a separator line, and a
 * titled column filled by a caller's item builder. Names and initials are worked out from the
 * optional name fields once, at construction, so a changed teammate needs a new block.
 */
#include "features/contacts/presentation/widgets/teammate_info_block.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "components/style.h"
#include "resources/teammate_style.h"

namespace contacts {

namespace {
// A missing or empty name gives an empty string, which lets initials() join both parts without
// checks.
QString firstChar(const std::optional<QString>& s) {
  if (!s || s->isEmpty()) return {};
  // A whole character, never half of a surrogate pair.
  return s->left(s->at(0).isHighSurrogate() ? 2 : 1);
}
}  // namespace

// "Ana" and "Bell" give "AB", and "Ana" alone gives "A". Case is left as it is here; the avatar
// capitalises when it draws.
QString TeammateInfoBlock::initials(const entities::Teammate& t) {
  return (firstChar(t.firstName) + firstChar(t.lastName)).trimmed();
}

// Trimming removes the joining space when either name is missing; with neither, the result is
// empty.
QString TeammateInfoBlock::fullName(const entities::Teammate& t) {
  return (t.firstName.value_or(QString()) + u' ' + t.lastName.value_or(QString())).trimmed();
}

TeammateInfoBlock::TeammateInfoBlock(const entities::Teammate& t, PresenceSource* presence, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("teammateInfoBlock"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(AppTeammateStyle::infoGap);
  avatar_ = teammateAvatar(t.imageUrl, initials(t), t.id, AppTeammateStyle::infoAvatar, presence,
                           QSizeF(AppTeammateStyle::infoDot, AppTeammateStyle::infoDot), this);
  row->addWidget(avatar_, 0, Qt::AlignVCenter);
  name_ = ui::styledLabel(fullName(t), AppTeammateText::name(), this, true);
  // A name containing markup characters is shown as typed.
  name_->setTextFormat(Qt::PlainText);
  name_->setObjectName(QStringLiteral("teammateName"));
  // The name takes the remaining width, while the avatar keeps its fixed size.
  row->addWidget(name_, 1, Qt::AlignVCenter);
}

// The margins belong to an outer box, so the coloured line keeps its exact height and callers add
// no spacing.
QWidget* teammateSeparator(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, AppTeammateStyle::separatorMargin, 0, AppTeammateStyle::separatorMargin);
  auto* line = new QWidget(box);
  line->setFixedHeight(AppTeammateStyle::separatorHeight);
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, ui::color(AppTeammateStyle::separator));
  line->setPalette(pal);
  l->addWidget(line);
  box->setObjectName(QStringLiteral("teammateSeparator"));
  return box;
}

// Every item is built at once, so cost grows with the count. With a count of zero the heading and
// the closing separator still appear.
TeammateListBuilder::TeammateListBuilder(const QString& title, int itemCount,
                                         const std::function<QWidget*(QWidget*, int)>& itemBuilder, QWidget* parent)
    : QWidget(parent), count_(itemCount) {
  setObjectName(QStringLiteral("teammateListBuilder"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QLabel* heading = ui::styledLabel(title, AppTeammateText::sectionTitle(), this);
  heading->setObjectName(QStringLiteral("teammateListTitle"));
  column->addWidget(heading);
  column->addSpacing(AppTeammateStyle::listTitleGap);
  // The builder gets this widget as parent and indexes from 0 to itemCount - 1. It is used only
  // here and not stored, so it may capture locals by reference.
  for (int i = 0; i < itemCount; ++i) column->addWidget(itemBuilder(this, i));
  column->addWidget(teammateSeparator(this));
}

}  // namespace contacts
