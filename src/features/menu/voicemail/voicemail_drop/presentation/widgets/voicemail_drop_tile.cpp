/*
 * Turns a drop into ready display texts once, lays them out as a row, and offers a menu whose
 * choices become events for the holder. The row keeps the texts and the key, not the drop, so it
 * does not follow later changes of it. The menu button calls openMenu, the chosen action calls
 * choose, and choose sends the event with the key; isEnabled is the one rule both of them ask.
 * Long names and authors are cut to the width by a label of its own kind.
 */
#include "features/menu/voicemail/voicemail_drop/presentation/widgets/voicemail_drop_tile.h"
#include "components/popup_placement.h"

#include "components/icon.h"
#include "components/icon_tap.h"
#include "components/style.h"
#include "resources/voicemail_drop_style.h"
#include "utils/formatter.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace voicemail_drop {

namespace S = VoicemailPageStyle;

VoicemailDropTileData VoicemailDropTileData::of(const VoicemailDrop& drop) {
  VoicemailDropTileData d;
  d.name = drop.fileName.value_or(QString());
  d.createdBy = drop.createdBy.value_or(QString());
  d.isShared = drop.isShared();
  d.duration = utils::Formatter::convertToMinutesSeconds(drop.length.value_or(0));
  d.createdOn = drop.createdOn ? utils::Formatter::getDayYearMonthDayAndTimeFromDate(*drop.createdOn) : QString();
  d.vdRefKey = drop.vdRefKey.value_or(QString());
  return d;
}

namespace {

// A label that cuts its text with an ellipsis to the width it gets.
class ElidedLabel : public QLabel {
 public:
  ElidedLabel(QString text, const AppTextStyle& style, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
    ui::applyTextStyle(this, style);
    setTextFormat(Qt::PlainText);
    // Ignored lets the layout give the label any width, so a long name is cut instead of widening
    // the row.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setObjectName(QStringLiteral("elided"));
    setText(full_);
  }
  // A plain QLabel asks for the width of its text as a minimum, which would stop the row from
  // shrinking.
  QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }
  // Measured on the full text, not on what is shown now; a label cut to "Holid…" would otherwise
  // ask for no more than that.
  QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(full_), QLabel::sizeHint().height()); }
  const QString& fullText() const { return full_; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    // Cuts the full text anew at each resize, so the letters come back when the row grows.
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
  }

 private:
  QString full_;
};

}  // namespace

VoicemailDropTile::VoicemailDropTile(const VoicemailDrop& drop, VoicemailDropBloc* bloc, QWidget* parent)
    : QWidget(parent), data_(VoicemailDropTileData::of(drop)), bloc_(bloc) {
  setObjectName(QStringLiteral("VoicemailDropTile"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(S::tilePaddingH, S::tilePaddingV, S::tilePaddingH / 2, S::tilePaddingV);
  row->setSpacing(S::tileGap);
  auto* icon = new QLabel(this);
  icon->setPixmap(ui::icon(QString::fromLatin1(data_.isShared ? S::shareIcon : S::lockIcon), S::tileIcon, S::tileIcon, S::iconInk,
                           devicePixelRatioF()));
  icon->setFixedSize(S::tileIcon, S::tileIcon);
  icon->setObjectName(data_.isShared ? QStringLiteral("shareIcon") : QStringLiteral("lockIcon"));
  row->addWidget(icon, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* first = new QHBoxLayout;
  auto* name = new ElidedLabel(data_.name, S::tileName(), this);
  name->setObjectName(QStringLiteral("name"));
  first->addWidget(name, 3);
  auto* by = new ElidedLabel(data_.createdBy, S::tileMeta(), this);
  by->setObjectName(QStringLiteral("createdBy"));
  by->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  first->addWidget(by, 2);
  texts->addLayout(first);
  auto* second = new QHBoxLayout;
  auto* on = ui::styledLabel(data_.createdOn, S::tileMeta(), this);
  on->setObjectName(QStringLiteral("createdOn"));
  second->addWidget(on, 1);
  auto* length = ui::styledLabel(data_.duration, S::tileMeta(), this);
  length->setObjectName(QStringLiteral("duration"));
  second->addWidget(length, 0, Qt::AlignRight);
  texts->addLayout(second);
  row->addLayout(texts, 1);
  auto* more = new IconTap(S::moreIcon, QSize(S::menuIcon, S::menuIcon), QSize(S::menuButton, S::menuButton), S::iconInk, this);
  more->setObjectName(QStringLiteral("menuButton"));
  // openMenu just builds the menu; placing it at the button, inside the window, is done here.
  connect(more, &QAbstractButton::clicked, this, [this, more] {
    QMenu* m = openMenu();
    ui::popupInsideWindow(m, more, ui::globalRect(more));
  });
  row->addWidget(more, 0, Qt::AlignVCenter);
}

// Shared drops can be viewed but not changed from this row. The menu's grey items and choose both
// rest on this.
bool VoicemailDropTile::isEnabled(VoicemailDropMenuOptions option) const {
  return option == VoicemailDropMenuOptions::viewDetails || !data_.isShared;
}

// Asks isEnabled again, since choose is public and can be called without the menu.
void VoicemailDropTile::choose(VoicemailDropMenuOptions option) {
  if (!isEnabled(option) || !bloc_) return;
  switch (option) {
    case VoicemailDropMenuOptions::viewDetails: bloc_->add(ViewVoicemailDropDetailsEvent{data_.vdRefKey}); break;
    case VoicemailDropMenuOptions::edit: bloc_->add(EditVoicemailDropEvent{data_.vdRefKey}); break;
    // Deleting also passes the name along with the key; the other two events need the key alone.
    case VoicemailDropMenuOptions::deleteDrop: bloc_->add(DeleteVoicemailDropEvent{data_.name, data_.vdRefKey}); break;
  }
}

QMenu* VoicemailDropTile::openMenu() {
  // An earlier menu may still be finishing its own signal, so it is deleted later. menu_ is
  // replaced at once, and a new menu is built at each call.
  if (menu_) menu_->deleteLater();
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("dropMenu"));
  menu_->setFont(ui::font(S::menuItem()));
  struct Item {
    const char* label;
    const char* icon;
    VoicemailDropMenuOptions option;
  };
  for (const Item& it : {Item{"View Details", S::detailsIcon, VoicemailDropMenuOptions::viewDetails},
                         Item{"Edit Voicemail Drop", S::editIcon, VoicemailDropMenuOptions::edit},
                         Item{"Delete Voicemail Drop", S::deleteIcon, VoicemailDropMenuOptions::deleteDrop}}) {
    const bool enabled = isEnabled(it.option);
    // The icon is drawn in the disabled colour by hand, to match the state set on the action
    // below.
    const QIcon icon(ui::icon(QString::fromLatin1(it.icon), S::menuIcon, S::menuIcon, enabled ? S::iconInk : S::disabledInk,
                              devicePixelRatioF()));
    QAction* a = menu_->addAction(icon, QString::fromLatin1(it.label));
    a->setEnabled(enabled);
    // Copied by value, because `it` ends with the loop and the action fires long after.
    const VoicemailDropMenuOptions option = it.option;
    connect(a, &QAction::triggered, this, [this, option] { choose(option); });
  }
  return menu_;
}

}  // namespace voicemail_drop
