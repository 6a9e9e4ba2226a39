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

std::string show(const std::optional<DateTime>& v) { return v ? v->toIso8601String().toStdString() : "absent"; }

TEST(AwsDateTime, ReadsTextsToUtcInstants) {
  struct Case {
    Json value;
    std::optional<DateTime> expected;
  };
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
      {"2024-03-05T14:07:08.123.456Z", DateTime::utc(2024, 3, 5, 14, 7, 8, 123)},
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
      EXPECT_TRUE(got->isUtc());
    }
  }
}

TEST(AwsDateTime, ADateTimeValueBecomesUtc) {
  const DateTime local = DateTime::local(2024, 3, 5, 14, 7);
  EXPECT_EQ(awsDateTimeFromJson(local), local.toUtc());
}

TEST(AwsDate, DateOnlyTextIsLocalMidnight) {
  struct Case {
    Json value;
    std::optional<DateTime> expected;
  };
  const Case cases[] = {
      {"2024-03-05", DateTime::local(2024, 3, 5)},
      {"2024-11-03", DateTime::local(2024, 11, 3)},
      {"2024-03-05T10:00:00Z", DateTime::utc(2024, 3, 5, 10)},
      {Json{{"value", "2024-03-05"}}, DateTime::local(2024, 3, 5)},
      {"5 March", std::nullopt},
      {Json(20240305), std::nullopt},
      {Json(), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = awsDateFromJson(c.value);
    EXPECT_EQ(got, c.expected) << c.value.dump() << " gave " << show(got);
  }
  const DateTime v = DateTime::local(2024, 3, 5);
  EXPECT_EQ(awsDateFromJson(v), v);
}

TEST(AwsDate, WrappedValueThatIsNotATextIsATypeError) {
  EXPECT_THROW(awsDateFromJson(Json{{"value", 5}}), std::invalid_argument);
  EXPECT_THROW(awsDateFromJson(Json::object()), std::invalid_argument);
}

TEST(AwsTime, TimeOfDayOnTodaysUtcDate) {
  // Half past one in the morning UTC: still the 14th in New York, the 15th in UTC.
  core::time::VirtualClock clock{DateTime::utc(2024, 3, 15, 1, 30).microsecondsSinceEpoch()};
  core::time::ScopedClock scoped{clock};
  struct Case {
    Json value;
    std::optional<DateTime> expected;
  };
  const Case cases[] = {
      {"10:20:30", DateTime::utc(2024, 3, 15, 10, 20, 30)},
      {"10:20:30.123", DateTime::utc(2024, 3, 15, 10, 20, 30, 123)},
      {"10:20", DateTime::utc(2024, 3, 15, 10, 20)},
      {"10:20:30Z", std::nullopt},
      {"10:20:30+01:00", std::nullopt},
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
