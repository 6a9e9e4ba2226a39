/*
 * Checks the text formatters for dates, times, durations and date patterns against exact expected
 * strings. Tests that depend on the current day or on local time use a fixture that pins the
 * clock, and give one expected text per supported zone through byZone where the result differs.
 * Duration and pattern tests need neither, so they are plain tests with fixed inputs. Formatters
 * from both utils and services are covered, and they must agree on minutes and seconds.
 */
#include "core/time/virtual_clock.h"
#include "utils/date_pattern.h"
#include "utils/formatter.h"
#include "utils/services_formatter.h"
#include "zone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

using namespace std::chrono_literals;
using core::DateTime;
using kqtest::byZone;
using utils::Formatter;

namespace {

// Gives each test a fresh pinned clock, since gtest builds a new fixture object per test. Member
// order matters: the clock has to exist before the scope that installs it, and is destroyed after
// it.
class FormatterTest : public ::testing::Test {
 protected:
  // 09:15 local time on 14 March 2024 (after New York's change to summer time).
  core::time::VirtualClock clock{DateTime::local(2024, 3, 14, 9, 15).microsecondsSinceEpoch()};
  core::time::ScopedClock scoped{clock};
};


// Fails early with the zone's name when the suite runs elsewhere. The expected texts hold variants
// for these two zones only, so other zones would give confusing mismatches further down.
TEST(TextsZoneCheck, SuiteRunsInAKnownZone) {
  const QByteArray tz = qgetenv("TZ");
  EXPECT_TRUE(tz == "UTC" || tz == "America/New_York") << tz.toStdString();
}

TEST_F(FormatterTest, TextFormatsConvertToLocalWhereTheyShould) {
  struct Case {
    const char* name;
    // A callable per row lets one table cover formatters with different parameters. The calls run
    // in the loop below, while the fixture's clock is in place.
    std::function<QString()> run;
    QString expected;
  };
  // The formatters differ in how they treat zones, and the rows pin each choice. dateTimeFormat
  // reads zone-less text as local, whereas getDayYearMonthDayAndTimeFromDate reads it as UTC, so
  // 14:07 shows as 9:07 AM in New York. The row for 2024-09-05T00:30Z proves that no conversion
  // happens, because New York would still be on 4 September. Absent or empty input gives an empty
  // string.
  const Case cases[] = {
      {"dateTimeFormat UTC", [] { return Formatter::dateTimeFormat(QStringLiteral("2024-03-05T14:07:00Z")); },
       byZone("Mar 05, 02:07 PM", "Mar 05, 09:07 AM")},
      {"dateTimeFormat full month",
       [] { return Formatter::dateTimeFormat(QStringLiteral("2024-03-05T14:07:00Z"), true); },
       byZone("March 05, 02:07 PM", "March 05, 09:07 AM")},
      {"dateTimeFormat across midnight", [] { return Formatter::dateTimeFormat(QStringLiteral("2024-03-05T00:07:00Z")); },
       byZone("Mar 05, 12:07 AM", "Mar 04, 07:07 PM")},
      {"dateTimeFormat local", [] { return Formatter::dateTimeFormat(QStringLiteral("2024-11-25 23:59")); },
       QStringLiteral("Nov 25, 11:59 PM")},
      {"dateTimeFormat unreadable", [] { return Formatter::dateTimeFormat(QStringLiteral("yesterday")); }, QString()},
      {"dateTimeFormat empty", [] { return Formatter::dateTimeFormat(QString()); }, QString()},

      {"day of a UTC instant", [] { return Formatter::getDayYearMonthDayFromDate(QStringLiteral("2024-03-05T02:00:00Z")); },
       byZone("2024-03-05", "2024-03-04")},
      {"day, year without padding", [] { return Formatter::getDayYearMonthDayFromDate(QStringLiteral("0987-01-02")); },
       QStringLiteral("987-01-02")},
      {"day of nothing", [] { return Formatter::getDayYearMonthDayFromDate(QString()); }, QString()},

      {"zone-less text read as UTC",
       [] { return Formatter::getDayYearMonthDayAndTimeFromDate(QStringLiteral("2024-03-05T14:07:00")); },
       byZone("03/05/2024, 2:07 PM", "03/05/2024, 9:07 AM")},
      {"Z text, same instant",
       [] { return Formatter::getDayYearMonthDayAndTimeFromDate(QStringLiteral("2024-03-05T14:07:00.000Z")); },
       byZone("03/05/2024, 2:07 PM", "03/05/2024, 9:07 AM")},
      {"offset text gets a Z and fails",
       [] { return Formatter::getDayYearMonthDayAndTimeFromDate(QStringLiteral("2024-03-05T14:07:00+02:00")); },
       QString()},
      {"date and time of nothing", [] { return Formatter::getDayYearMonthDayAndTimeFromDate(QString()); }, QString()},

      {"month day year of a value",
       [] { return Formatter::dateFormatWithMonthDayYear(DateTime::utc(2024, 3, 5, 23, 30)); },
       QStringLiteral("Mar 05, 2024")},
      {"month day year of nothing", [] { return Formatter::dateFormatWithMonthDayYear(std::nullopt); }, QString()},
      {"with year, unconverted", [] { return Formatter::dateFormatWithYear(QStringLiteral("2024-03-05T23:30:00Z")); },
       QStringLiteral("March 05, 2024")},
      {"with year, unreadable", [] { return Formatter::dateFormatWithYear(QStringLiteral("2024-13")); }, QString()},
      {"day month year, unconverted",
       [] { return Formatter::dateFormatWithDateMonthYear(QStringLiteral("2024-09-05T00:30:00Z")); },
       QStringLiteral("05 September 2024")},
      {"day month year of nothing", [] { return Formatter::dateFormatWithDateMonthYear(QString()); }, QString()},

      {"12-hour time, no padding, lower case",
       [] { return Formatter::timeFormat12h(QStringLiteral("2024-03-05T14:07:00Z")); }, byZone("2:07 pm", "9:07 am")},
      {"12-hour time after midnight", [] { return Formatter::timeFormat12h(QStringLiteral("2024-03-05T00:05:00")); },
       QStringLiteral("12:05 am")},
      {"12-hour time of nothing", [] { return Formatter::timeFormat12h(QString()); }, QString()},
      {"JM time pads the hour", [] { return services::Formatter::timeJMFormat(DateTime::local(2024, 3, 5, 14, 7)); },
       QStringLiteral("02:07 pm")},
      {"JM time keeps the value's zone", [] { return services::Formatter::timeJMFormat(DateTime::utc(2024, 3, 5, 0, 5)); },
       QStringLiteral("12:05 am")},
      {"SMS date", [] { return services::Formatter::dateFormat(QStringLiteral("2024-03-05T02:00:00Z")); },
       byZone("Mar 05", "Mar 04")},
      {"SMS date unreadable", [] { return services::Formatter::dateFormat(QStringLiteral("5 March")); }, QString()},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
}

// Unlike the date formatters above, which return an empty string for unreadable text, this one
// throws. Empty input is the exception and still gives an empty string.
TEST_F(FormatterTest, TimeFormat12hRejectsTextThatIsNotADate) {
  EXPECT_THROW(Formatter::timeFormat12h(QStringLiteral("14:07")), std::invalid_argument);
}

TEST_F(FormatterTest, DayHeaderSaysTodayOnlyForTodaysLocalMidnight) {
  // The value must equal today's local midnight, not merely fall on today: 09:00Z is 05:00 in New
  // York on the 14th, yet gives "March 14". New York is four hours behind UTC on this date, so
  // 00:00Z is 20:00 on the 13th there.
  const std::pair<const char*, QString> cases[] = {
      {"2024-03-14", QStringLiteral("Today")},
      {"2024-03-14T00:00:00", QStringLiteral("Today")},
      {"2024-03-13", QStringLiteral("March 13")},
      {"2024-03-14T09:00:00Z", QStringLiteral("March 14")},
      // Local midnight in New York, four in the morning in UTC.
      {"2024-03-14T04:00:00Z", byZone("March 14", "Today")},
      {"2024-03-14T00:00:00Z", byZone("Today", "March 13")},
      {"", QString()},
      {"not a date", QString()},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(Formatter::dateFormatInDayNMonths(QString::fromUtf8(text)), expected) << text;
  }
  // The headers of the call history: a day text of a local start time.
  const QString day = Formatter::getDayYearMonthDayFromDate(DateTime::now().toIso8601String());
  // The day text carries no zone and is read as local midnight, which is what makes the header
  // match in both zones.
  EXPECT_EQ(Formatter::dateFormatInDayNMonths(day), QStringLiteral("Today"));
}

TEST(DurationFormats, MinutesSecondsAndHours) {
  struct Case {
    std::chrono::microseconds d;
    const char* formatDuration;
    const char* timeLimit;
  };
  // formatDuration leaves the hours out, so 1h 5min 3s gives "05:03" and 100h gives "00:00".
  // timeLimitFormat adds an hours field only from one hour up. Both cut fractions of a second: 59s
  // 999ms stays at 59.
  const Case cases[] = {
      {1h + 5min + 3s, "05:03", "01:05:03"},
      {59min + 59s, "59:59", "59:59"},
      {100h, "00:00", "100:00:00"},
      {0s, "00:00", "00:00"},
      {59s + 999ms, "00:59", "00:59"},
      {10h + 1s + 1us, "00:01", "10:00:01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Formatter::formatDuration(c.d), QString::fromLatin1(c.formatDuration)) << c.d.count();
    EXPECT_EQ(Formatter::timeLimitFormat(c.d), QString::fromLatin1(c.timeLimit)) << c.d.count();
  }
}

// Seconds round up and carry: a rounded-up minute never shows as 60 seconds.
TEST(DurationFormats, MinutesAndRoundedUpSeconds) {
  struct Case {
    double seconds;
    const char* longForm;
    const char* compact;
  };
  // Rounding comes before the split into minutes: 119.01 becomes 120 seconds and then 02m:00s.
  // Minutes are not turned into hours, so 3725 seconds give 62m:05s. NaN is shown as zero.
  const Case cases[] = {
      {0, "00m:00s", "00:00s"},          {59.2, "01m:00s", "01:00s"},        {3725, "62m:05s", "62:05s"},
      {4500, "75m:00s", "75:00s"},       {7.01, "00m:08s", "00:08s"},        {600.5, "10m:01s", "10:01s"},
      {59.6, "01m:00s", "01:00s"},       {119.01, "02m:00s", "02:00s"},      {std::nan(""), "00m:00s", "00:00s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Formatter::convertToMinutesSeconds(c.seconds), QString::fromLatin1(c.longForm)) << c.seconds;
    // The flag drops the "m" after the minutes but keeps the "s".
    EXPECT_EQ(Formatter::convertToMinutesSeconds(c.seconds, true), QString::fromLatin1(c.compact)) << c.seconds;
    // The services version takes no flag here and must match the long form.
    EXPECT_EQ(services::Formatter::convertToMinutesSeconds(c.seconds), QString::fromLatin1(c.longForm)) << c.seconds;
  }
}

TEST(DatePattern, FieldsLiteralsAndTheHourMinuteSkeleton) {
  const DateTime t = DateTime::utc(2024, 1, 7, 0, 3, 9);
  // The number of repeated letters picks the width or the name form: M gives 1, MMM gives Jan.
  // Hour 0 shows as 12 with h. Text in single quotes is copied as it stands, and a doubled quote
  // stands for one quote mark, inside quoted text or outside it.
  const std::pair<const char*, const char*> cases[] = {
      {"yyyy-MM-dd HH:mm:ss", "2024-01-07 00:03:09"},
      {"y yy M MMM MMMM d", "2024 24 1 Jan January 7"},
      {"EEE EEEE", "Sun Sunday"},
      {"h hh a", "12 12 AM"},
      {"'at' h 'o''clock'", "at 12 o'clock"},
      {"''", "'"},
  };
  for (const auto& [pattern, expected] : cases) {
    EXPECT_EQ(utils::formatDate(t, QString::fromLatin1(pattern)), QString::fromLatin1(expected)) << pattern;
  }
  // An afternoon hour shows that the skeleton yields a 12-hour time without padding.
  EXPECT_EQ(utils::formatDate(DateTime::utc(2024, 1, 7, 13, 3), utils::kHourMinuteSkeleton), QStringLiteral("1:03 PM"));
}

}  // namespace
