/*
 * Builds a map that holds both keys whatever the input, with empty values where no word was found.
 */
#include "utils/name_parser.h"

#include <QRegularExpression>

namespace utils {
namespace {

QString capitalised(const QString& word) {
  QString w = word.trimmed().toLower();
  if (!w.isEmpty()) w.replace(0, 1, w.left(1).toUpper());
  return w;
}

}  // namespace

QMap<QString, QString> parseFullName(const std::optional<QString>& name) {
  QMap<QString, QString> out{{QStringLiteral("firstName"), QString()}, {QStringLiteral("lastName"), QString()}};
  if (!name || name->trimmed().isEmpty()) return out;

  static const QRegularExpression kSeparators(QStringLiteral("[,\\s]+"),
                                              QRegularExpression::UseUnicodePropertiesOption);
  QStringList words;
  // Skipping empty pieces keeps a leading or trailing comma from adding a word and upsetting the
  // count below.
  for (const QString& piece : name->split(kSeparators, Qt::SkipEmptyParts)) words.append(capitalised(piece));

  if (words.size() == 3) {
    out[QStringLiteral("firstName")] = words[0] + QLatin1Char(' ') + words[1];
    out[QStringLiteral("lastName")] = words[2];
  } else {
    // value() gives an empty string past the end, so a lone "ann" yields "Ann" and an empty
    // lastName.
    out[QStringLiteral("firstName")] = words.value(0);
    out[QStringLiteral("lastName")] = words.value(1);
  }
  return out;
}

}  // namespace utils
