/*
 * Checks two independent helpers, the comparison of calendar days and the capitalising of a text,
 * by calling them directly on fixed values.
 */
#include "extensions/date_helper.h"
#include "extensions/string_casing_extension.h"

#include <gtest/gtest.h>

using core::DateTime;

namespace {

TEST(DateHelper, ComparesCalendarDaysInEachValuesOwnZone) {
  EXPECT_TRUE(DateHelper::isSameDate(DateTime::local(2024, 3, 5, 0, 0), DateTime::local(2024, 3, 5, 23, 59)));
  EXPECT_FALSE(DateHelper::isSameDate(DateTime::local(2024, 3, 5, 23, 59), DateTime::local(2024, 3, 6, 0, 0)));
  EXPECT_FALSE(DateHelper::isSameDate(DateTime::local(2024, 3, 5), DateTime::local(2025, 3, 5)));
  // Early morning UTC is the evening before in New York: the fields, not the instant.
  const DateTime utc = DateTime::utc(2024, 3, 5, 2, 0);
  const bool newYork = qgetenv("TZ") == "America/New_York";
  // In New York 02:00 UTC on 5 March is 21:00 on 4 March, so the days differ there. The expected
  // result therefore follows the TZ variable of the test run.
  EXPECT_EQ(DateHelper::isSameDate(utc, utc.toLocal()), !newYork);
  EXPECT_TRUE(DateHelper::isSameDate(utc, DateTime::utc(2024, 3, 5, 23, 0)));
}

TEST(StringCasingExtension, CapitalisesOnlyTheFirstCharacter) {
  // The rest of the text is lower-cased even when the first character is a digit, so "1st PLACE"
  // becomes "1st place".
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("HUBSPOT"), QStringLiteral("Hubspot")},
      {QStringLiteral("contact"), QStringLiteral("Contact")},
      {QStringLiteral("a"), QStringLiteral("A")},
      {QStringLiteral("éCOLE"), QStringLiteral("École")},
      {QStringLiteral("1st PLACE"), QStringLiteral("1st place")},
      {QString(), QString()},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(StringCasingExtension::toCapitalizedFirst(in), out) << in.toStdString();
}

}  // namespace
