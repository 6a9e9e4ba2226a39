/*
 * Picks a colour by looking for a CRM name anywhere in the link, then matching the entity type; an
 * unmatched link or type falls back to kNeutral.
 */
#include "utils/contact_color.h"

namespace utils {

quint32 ContactColor::getContactColor(const QString& deepLinkUrl, const QString& entityType) {
  // Upper-casing makes the link match in any case; entity types must match exactly.
  const QString url = deepLinkUrl.toUpper();
  // Bullhorn first: a link that names both CRMs is a Bullhorn record.
  if (url.contains(QLatin1String("BULLHORN"))) {
    if (entityType == QLatin1String("Candidate")) return 0xFF14BE8F;
    if (entityType == QLatin1String("ClientContact")) return 0xFFE79F3C;
    if (entityType == QLatin1String("Lead")) return 0xFFAA6699;
    return kNeutral;
  }
  if (url.contains(QLatin1String("SALESFORCE"))) {
    if (entityType == QLatin1String("Account")) return 0xFF5867E8;
    if (entityType == QLatin1String("Lead")) return 0xFF1B96FF;
    if (entityType == QLatin1String("Contact")) return 0xFF9602C7;
    return kNeutral;
  }
  return kNeutral;
}

QString ContactColor::toHexText(quint32 argb) {
  // Six is a minimum width, so a non-zero alpha adds its own digits.
  return QStringLiteral("%1").arg(argb, 6, 16, QLatin1Char('0'));
}

}  // namespace utils
