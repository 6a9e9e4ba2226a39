/*
 * Drops the first subtag and runs the remaining ones together.
 */
#include "utils/locale_util.h"

#include <QStringList>

namespace utils {

QString processLocale(const QString& locale) {
  QString dashed = locale;
  dashed.replace(QLatin1Char('_'), QLatin1Char('-'));
  QStringList parts = dashed.split(QLatin1Char('-'));
  // split() yields at least one part, even for empty text.
  parts.removeFirst();
  return parts.join(QString()).toLower();
}

}  // namespace utils
