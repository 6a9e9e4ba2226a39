/*
 * Builds a tile once from a location and reports taps through the three callbacks. It doesn't
 * change its own choice: the radio button is put back to the state it was built with, and a new
 * choice shows when the holder builds new tiles.
 */
#include "features/menu/settings/emergency_address/presentation/widgets/location_tile.h"

#include "components/icon_tap.h"
#include "components/style.h"
#include "resources/settings_style.h"
#include "utils/phone_number_formatter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

namespace emergency {

namespace S = EmergencyStyle;

// An address without a second line gives three lines, such as "12 Main St,", "Springfield, 12345,"
// and "IL, US". The commas are added last, when it is known which line ends the list.
QStringList LocationTile::addressLines(const LocationAddress& a) {
  QStringList lines{a.address1};
  if (a.address2 && !a.address2->isEmpty()) lines << *a.address2;
  lines << a.city + QStringLiteral(", ") + a.postalCode;
  lines << a.state + QStringLiteral(", ") + a.country;
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) lines[i] += QLatin1Char(',');
  return lines;
}

namespace {
QString shownNumber(const QString& number) {
  try {
    return utils::PhoneNumberFormatter::formatPhoneNumber(number);
  } catch (const std::exception&) {
    // A number the formatter rejects with an exception is shown as stored, so it can't keep the
    // tile from being built.
    return number;
  }
}
}  // namespace

LocationTile::LocationTile(const Location& location, bool chosen, std::function<void()> onChoose,
                           std::function<void()> onEdit, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("LocationTile:") + location.id);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(S::tilePadding, S::tilePadding, S::tilePadding, S::tilePadding);
  row->setSpacing(S::radioGap);
  radio_ = new QRadioButton(this);
  // Qt won't uncheck the checked button of an exclusive group, so with this on, the reset in the
  // click handler could not clear the button.
  radio_->setAutoExclusive(false);
  radio_->setChecked(chosen);
  // Uses clicked, not toggled, because setChecked doesn't emit clicked and the reset can't call
  // the handler again.
  connect(radio_, &QRadioButton::clicked, this, [this, onChoose, chosen] {
    // The holder decides the choice; the button shows the state it emits.
    radio_->setChecked(chosen);
    if (!chosen && onChoose) onChoose();
  });
  row->addWidget(radio_, 0, Qt::AlignTop);
  auto* col = new QVBoxLayout;
  col->setSpacing(2);
  col->addWidget(ui::styledLabel(location.name, S::tileName(), this, true));
  for (const QString& line : addressLines(location.addressData)) col->addWidget(ui::styledLabel(line, S::body(), this, true));
  if (location.e911Number && !location.e911Number->isEmpty())
    col->addWidget(ui::styledLabel(QStringLiteral("Phone: ") + shownNumber(*location.e911Number), S::body(), this, true));
  row->addLayout(col, 1);
  // For other types edit_ and delete_ stay null, and so do the results of their getters.
  if (location.type == LocationType::user) {
    const QSize icon(S::actionIcon, S::actionIcon);
    edit_ = new IconTap(QString::fromLatin1(S::editAsset), icon, icon, S::actionInk, this);
    edit_->setObjectName(QStringLiteral("edit"));
    delete_ = new IconTap(QString::fromLatin1(S::deleteAsset), icon, icon, S::actionInk, this);
    delete_->setObjectName(QStringLiteral("delete"));
    connect(edit_, &IconTap::clicked, this, [onEdit] { if (onEdit) onEdit(); });
    connect(delete_, &IconTap::clicked, this, [onDelete] { if (onDelete) onDelete(); });
    row->addWidget(edit_, 0, Qt::AlignTop);
    // This comes on top of the row's own spacing: with a radioGap of 12 and an actionGap of 20, it
    // adds 8.
    row->addSpacing(S::actionGap - S::radioGap);
    row->addWidget(delete_, 0, Qt::AlignTop);
  }
}

void LocationTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ui::color(S::tileBorder), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), S::tileRadius, S::tileRadius);
}

}  // namespace emergency
