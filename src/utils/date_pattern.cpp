/*
 * Formats a date-time by walking a pattern once from left to right. formatDate copies quoted text
 * and non-letters itself and hands each run of one repeated ASCII letter to appendField, where the
 * run's length selects the form. The fields are read once, up front, in the value's own zone, so
 * callers convert beforehand if they want local time.
 */
#include "utils/date_pattern.h"

#include <array>

namespace utils {
namespace {

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kWeekdays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};

void appendField(QString& out, QChar letter, int count, const core::DateTime& value,
                 const core::DateTime::Fields& f) {
  switch (letter.unicode()) {
    case u'y':
      // Adding 100 before the second remainder keeps negative years within 0 to 99; 2026 gives
      // "26".
      out += count == 2 ? padNumber(((f.year % 100) + 100) % 100, 2) : padNumber(f.year, count);
      return;
    case u'M':
      if (count >= 4) out += QLatin1String(kMonths[f.month - 1]);
      else if (count == 3) out += QLatin1String(kMonths[f.month - 1]).left(3);
      else out += padNumber(f.month, count);
      return;
    case u'd':
      out += padNumber(f.day, count);
      return;
    case u'E': {
      // weekday() counts from Monday as 1, hence the shift to a zero-based index.
      const QLatin1String name(kWeekdays[value.weekday() - 1]);
      out += count >= 4 ? QString(name) : QString(name).left(3);
      return;
    }
    case u'h': {
      // Hours 0 and 12 both show as 12, and 13 shows as 1.
      const int h12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
      out += padNumber(h12, count);
      return;
    }
    case u'H':
      out += padNumber(f.hour, count);
      return;
    case u'm':
      out += padNumber(f.minute, count);
      return;
    case u's':
      out += padNumber(f.second, count);
      return;
    case u'a':
      out += f.hour < 12 ? QLatin1String("AM") : QLatin1String("PM");
      return;
    default:
      // A letter with no field here is written back as often as it stood in the pattern.
      out += QString(count, letter);
      return;
  }
}

}  // namespace

QString padNumber(qint64 value, int width) {
  QString s = QString::number(value);
  // The width is a minimum: longer numbers are kept whole, never cut.
  if (s.size() < width) s.prepend(QString(width - s.size(), QLatin1Char('0')));
  return s;
}

QString formatDate(const core::DateTime& value, QStringView pattern) {
  const core::DateTime::Fields f = value.fields();
  QString out;
  qsizetype i = 0;
  while (i < pattern.size()) {
    const QChar c = pattern[i];
    if (c == u'\'') {
      if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
        out += QLatin1Char('\'');
        i += 2;
        continue;
      }
      // Inside quotes a doubled quote stands for one quote and a single one ends the literal, so
      // 'o''clock' yields o'clock. Without a closing quote the rest of the pattern is literal.
      ++i;
      while (i < pattern.size()) {
        if (pattern[i] == u'\'') {
          if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
            out += QLatin1Char('\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += pattern[i++];
      }
      continue;
    }
    // Only ASCII letters can be fields; other letters fall through and are copied.
    if (c.isLetter() && c.unicode() < 128) {
      qsizetype end = i;
      while (end < pattern.size() && pattern[end] == c) ++end;
      appendField(out, c, static_cast<int>(end - i), value, f);
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace utils
