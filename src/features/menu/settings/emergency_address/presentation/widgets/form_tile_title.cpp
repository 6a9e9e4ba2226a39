/*
 * Builds the label's text once, at construction, and styles it.
 */
#include "features/menu/settings/emergency_address/presentation/widgets/form_tile_title.h"

#include "components/style.h"
#include "resources/settings_style.h"

namespace emergency {

FormTileTitle::FormTileTitle(const QString& label, bool required, QWidget* parent)
    : QLabel(required ? label + QStringLiteral("*") : label, parent) {
  // Keeps markup characters in a label from being read as rich text.
  setTextFormat(Qt::PlainText);
  ui::applyTextStyle(this, EmergencyStyle::label());
}

}  // namespace emergency
