/*
 * Checks how AWS date-time, date and time-of-day scalars are read into optional DateTime values.
 * Each table test feeds JSON values to one reader and compares the result with an expected
 * instant, where nullopt means the input was refused. Date-times must come back in UTC, bare dates
 * as local midnight, and times of day on the current UTC date. The time-of-day test therefore pins
 * the clock first, while the date tests build their expectations from local time, so they hold
 * whichever zone the suite runs in.
 */
#include "core/time/virtual_clock.h"
#include "utils/aws_scalars.h"
#include "zone.h"

#include <gtest/gtest.h>

#include <stdexcept>

using core::DateTime;
using utils::awsDateFromJson;
using utils::awsDateTimeFromJson;
using utils::awsTimeFromJson;

namespace {

// Turns an optional result into text for failure messages, so a refused value prints as "absent"
// instead of being dereferenced.
std::string show(const std::optional<DateTime>& v) { return v ? v->toIso8601String().toStdString() : "absent"; }

TEST(AwsDateTime, ReadsTextsToUtcInstants) {
  struct Case {
    Json value;
    std::optional<DateTime> expected;
  };
  // Fractions are cut to milliseconds, not rounded: .123456789 gives 123. An offset is subtracted
  // to reach UTC, so 14:07:08+05:30:15 becomes 08:36:53, and 23:30-05:00 moves on to 04:30 the
  // next day. Text without a zone counts as UTC. One to nine fraction digits pass and ten are
  // refused. A text may also sit under "value" in an object, but a bare number, boolean, null or
  // array gives nothing.
  const Case cases[] = {
      {"2024-03-05T14:07:08.123456Z", DateTime::utc(2024, 3, 5, 14, 7, 8, 123)},
      {"2024-03-05T14:07:08.123Z", DateTime::utc(2024, 3, 5, 14, 7, 8, 123)},
      {"2024-03-05T14:07:08Z", DateTime::utc(2024, 3, 5, 14, 7, 8)},
      {"2024-03-05T14:07:08", DateTime::utc(2024, 3, 5, 14, 7, 8)},
      {"2024-03-05T14:07:08.5Z", DateTime::utc(2024, 3, 5, 14, 7, 8, 500)},
      // An offset after the time is honoured, with or without a fraction.
      {"2024-03-05T14:07:08.123+02:00", DateTime::utc(2024, 3, 5, 12, 7, 8, 123)},
      {"2024-03-05T14:07:08.123456-05:30", DateTime::utc(2024, 3, 5, 19, 37, 8, 123)},
      {"2024-03-05T14:07:08+02:00", DateTime::utc(2024, 3, 5, 12, 7, 8)},
      {"2024-03-05T14:07-0100", DateTime::utc(2024, 3, 5, 15, 7)},
      {"2024-03-05T14:07:08.123456789Z", DateTime::utc(2024, 3, 5, 14, 7, 8, 123)},
      {"2024-03-05T14:07:08.1+01:00", DateTime::utc(2024, 3, 5, 13, 7, 8, 100)},
      // Offsets with seconds, and a date-time without seconds.
      {"2024-03-05T14:07:08+05:30:15", DateTime::utc(2024, 3, 5, 8, 36, 53)},
      {"2024-03-05T14:07:08.250-00:00:30", DateTime::utc(2024, 3, 5, 14, 7, 38, 250)},
      {"2024-03-05T14:07Z", DateTime::utc(2024, 3, 5, 14, 7)},
      {"2024-03-05T23:30:00-05:00", DateTime::utc(2024, 3, 6, 4, 30)},
      // Garbage: ten fraction digits, a second fraction, a broken zone, a bad day.
      {"2024-03-05T14:07:08.1234567891Z", std::nullopt},
      {"2024-03-05T14:07:08.123.456Z", std::nullopt},
      {"2024-03-05T14:07:08+5", std::nullopt},
      {"2024-03-05T14:07:08+05:30:", std::nullopt},
      {"2024-03-05T14:07:08Zulu", std::nullopt},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2024-03-05T24:00:00Z", std::nullopt},
      {Json{{"value", "2024-03-05T14:07:08.123Z"}}, DateTime::utc(2024, 3, 5, 14, 7, 8, 123)},
      {"2024-03-05", std::nullopt},
      {"tomorrow", std::nullopt},
      {"", std::nullopt},
      {Json{{"value", 5}}, std::nullopt},
      {Json{{"other", "2024-03-05T14:07:08Z"}}, std::nullopt},
      {Json(1709647628), std::nullopt},
      {Json(true), std::nullopt},
      {Json(), std::nullopt},
      {Json::array({"2024-03-05T14:07:08Z"}), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = awsDateTimeFromJson(c.value);
    EXPECT_EQ(got, c.expected) << c.value.dump() << " gave " << show(got);
    if (got) {
      // Checked apart from the instant, so that a reader returning the right moment as a local
      // value would still fail.
      EXPECT_TRUE(got->isUtc());
    }
  }
}

TEST(AwsDateTime, ADateTimeValueBecomesUtc) {
  // In New York this is 19:07 UTC, so the conversion shows there; under UTC both sides have the
  // same clock time.
  const DateTime local = DateTime::local(2024, 3, 5, 14, 7);
  EXPECT_EQ(awsDateTimeFromJson(local), local.toUtc());
}

// A calendar day is local midnight of that day: the day shown is the day sent,
// also west of Greenwich where UTC midnight falls on the evening before.
TEST(AwsDate, DateOnlyTextIsLocalMidnight) {
  struct Case {
    Json value;
    std::optional<DateTime> expected;
  };
  // A zone after a bare date is accepted but does not shift the day: +14:00 and -08:00 both give
  // local midnight of 5 March. Once a time is present the offset counts, so 10:00+02:00 is 08:00
  // UTC, then shown in local time. On 2024-11-03 New York's clocks go back, after the midnight
  // expected here.
  const Case cases[] = {
      {"2024-03-05", DateTime::local(2024, 3, 5)},
      {"2024-11-03", DateTime::local(2024, 11, 3)},
      {"2024-02-29", DateTime::local(2024, 2, 29)},
      {"2024-03-05Z", DateTime::local(2024, 3, 5)},
      {"2024-03-05+14:00", DateTime::local(2024, 3, 5)},
      {"2024-03-05-08:00", DateTime::local(2024, 3, 5)},
      {"2024-03-05T10:00:00Z", DateTime::utc(2024, 3, 5, 10).toLocal()},
      {"2024-03-05T10:00:00.123456+02:00", DateTime::utc(2024, 3, 5, 8, 0, 0, 123).toLocal()},
      {"2023-02-29", std::nullopt},
      {"2024-03-05X", std::nullopt},
      {"2024-3-5", std::nullopt},
      {Json{{"value", "2024-03-05"}}, DateTime::local(2024, 3, 5)},
      {"5 March", std::nullopt},
      {Json(20240305), std::nullopt},
      {Json(), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = awsDateFromJson(c.value);
    EXPECT_EQ(got, c.expected) << c.value.dump() << " gave " << show(got);
  }
  for (const char* day : {"2024-03-05", "2024-03-05Z", "2024-03-05-08:00"}) {
    const auto got = awsDateFromJson(Json(day));
    // Stops the test here on an empty result, since the next check dereferences it.
    ASSERT_TRUE(got.has_value()) << day;
    EXPECT_EQ(got->toLocal().day(), 5) << day << " shows as " << show(got);
  }
  const DateTime v = DateTime::local(2024, 3, 5);
  EXPECT_EQ(awsDateFromJson(v), v);
}

// A wrapper holding a number, or an object without "value", must yield nullopt rather than throw.
TEST(AwsDate, WrappedValueThatIsNotATextGivesNothing) {
  EXPECT_EQ(awsDateFromJson(Json{{"value", 5}}), std::nullopt);
  EXPECT_EQ(awsDateFromJson(Json::object()), std::nullopt);
}

TEST(AwsDate, WrittenDateReadsBackAsTheSameInstant) {
  const auto day = awsDateFromJson(Json("2026-12-31"));
  ASSERT_TRUE(day.has_value());
  const std::string written = day->toUtc().toIso8601String().toStdString();
  // Local midnight is 05:00 UTC in a New York winter, hence the second text. Reading it back goes
  // by the instant, not by the bare-date rule.
  EXPECT_EQ(written, kqtest::byZone("2026-12-31T00:00:00.000Z", "2026-12-31T05:00:00.000Z").toStdString());
  EXPECT_EQ(awsDateFromJson(Json(written)), day);
}

TEST(AwsTime, TimeOfDayOnTodaysUtcDate) {
  // Half past one in the morning UTC: still the 14th in New York, the 15th in UTC.
  core::time::VirtualClock clock{DateTime::utc(2024, 3, 15, 1, 30).microsecondsSinceEpoch()};
  // Declared after the clock, so it is destroyed before the clock it was built on.
  core::time::ScopedClock scoped{clock};
  struct Case {
    Json value;
    std::optional<DateTime> expected;
  };
  // The time is placed on 15 March first and the offset applied afterwards, so 23:30-02:00 lands
  // at 01:30 on the 16th. A full date-time keeps its own date. Hours need two digits, which is why
  // "9:30" is refused.
  const Case cases[] = {
      {"10:20:30", DateTime::utc(2024, 3, 15, 10, 20, 30)},
      {"10:20:30.123", DateTime::utc(2024, 3, 15, 10, 20, 30, 123)},
      {"10:20", DateTime::utc(2024, 3, 15, 10, 20)},
      {"10:20:30.123456789", DateTime::utc(2024, 3, 15, 10, 20, 30, 123)},
      // A zone is honoured; one that moves the time past midnight stays on today's date.
      {"10:20:30Z", DateTime::utc(2024, 3, 15, 10, 20, 30)},
      {"10:20:30+01:00", DateTime::utc(2024, 3, 15, 9, 20, 30)},
      {"10:20-05:00", DateTime::utc(2024, 3, 15, 15, 20)},
      {"23:30:00-02:00", DateTime::utc(2024, 3, 16, 1, 30)},
      {"10:20:30.5+0130", DateTime::utc(2024, 3, 15, 8, 50, 30, 500)},
      {"2024-01-02T03:04:05Z", DateTime::utc(2024, 1, 2, 3, 4, 5)},
      {"9:30", std::nullopt},
      {"10:20:30Z+01:00", std::nullopt},
      {"10:60", std::nullopt},
      {"noon", std::nullopt},
      {Json(5), std::nullopt},
      {Json(), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = awsTimeFromJson(c.value);
    EXPECT_EQ(got, c.expected) << c.value.dump() << " gave " << show(got);
  }
}

}  // namespace
