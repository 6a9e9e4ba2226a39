/*
 * Cuts a display name into its first two blank-separated parts, with a fallback for no name.
 */
#include "entities/name_parts.h"

#include <QStringList>

namespace entities {

NameParts splitDisplayName(const std::optional<QString>& name) {
  if (!name || name->isEmpty()) return {QStringLiteral("Unknown"), QString()};
  const QStringList parts = name->split(u' ');
  // The split keeps empty parts, so at(0) exists even for a name of blanks only.
  return {parts.at(0), parts.size() > 1 ? parts.at(1) : QString()};
}

}  // namespace entities
