// The strict reader of report times and the plain text form.
#include "models/report_time.h"

#include <gtest/gtest.h>

#include "../utils/qstring_printer.h"

namespace models {
namespace {

// A time without a zone is taken as UTC, and one with an offset is converted: 12:20:30+02:00 and
// 05:20:30-0500 both become 10:20:30.
TEST(ReportTime, ReadsTheReportFormsAsUtc) {
  struct Row {
    const char* text;
    std::optional<core::DateTime> expected;
  };
  // The accepted rows differ mostly in the fraction: .5 is 500 ms, and of .1234567 the seventh
  // digit is dropped, leaving 123 ms and 456 µs.
  const auto at = [](int ms, int us) { return core::DateTime::utc(2024, 5, 1, 10, 20, 30, ms, us); };
  const Row rows[] = {
      {"2024-05-01 10:20:30", at(0, 0)},
      {"2024-05-01 10:20:30.000", at(0, 0)},
      {"2024-05-01 10:20:30.000000", at(0, 0)},
      {"2024-05-01 10:20:30.123000", at(123, 0)},
      {"2024-05-01 10:20:30.123456", at(123, 456)},
      {"2024-05-01 10:20:30.1234567", at(123, 456)},
      {"2024-05-01T10:20:30.5", at(500, 0)},
      {"2024-05-01T10:20:30.123Z", at(123, 0)},
      {"2024-05-01 12:20:30+02:00", at(0, 0)},
      {"2024-05-01 05:20:30.123-0500", at(123, 0)},
      {"2024-05-01 10:20:30.123000Z", at(123, 0)},
      {"2024-02-29 10:20:30", core::DateTime::utc(2024, 2, 29, 10, 20, 30)},
      {"", std::nullopt},
      {"yesterday", std::nullopt},
      {"2024-05-01", std::nullopt},
      {"2024-05-01 10:20", std::nullopt},
      {"2024-05-01 10:20:30.", std::nullopt},
      {"2024-05-01 10:20:30.123Z.000Z", std::nullopt},
      {"2024-13-01 10:20:30", std::nullopt},
      {"2023-02-29 10:20:30", std::nullopt},
      {"2024-05-01 24:00:00", std::nullopt},
      {"2024-05-01 10:60:00", std::nullopt},
      {"2024-05-01 10:20:30+25:00", std::nullopt},
      {" 2024-05-01 10:20:30", std::nullopt},
  };
  for (const Row& r : rows) {
    const auto got = parseReportTime(QString::fromUtf8(r.text));
    // Rows expecting nullopt must be turned down, not adjusted: February 29 of 2023 does not roll
    // over to March, nor 24:00:00 to the next day.
    EXPECT_EQ(got, r.expected) << r.text << " -> " << (got ? got->toIso8601String().toStdString() : "absent");
    if (got) {
      EXPECT_TRUE(got->isUtc()) << r.text;
    }
  }
  EXPECT_FALSE(parseReportTime(std::optional<QString>()));
}

TEST(ReportTime, PlainTextHasABlankForTheT) {
  EXPECT_EQ(plainText(core::DateTime::utc(2024, 5, 1, 10, 20, 30, 123)), "2024-05-01 10:20:30.123Z");
  // The fraction has three digits, or six when there are microseconds left over.
  EXPECT_EQ(plainText(core::DateTime::utc(2024, 5, 1, 10, 20, 30, 123, 456)), "2024-05-01 10:20:30.123456Z");
  const auto local = core::DateTime::local(2024, 5, 1, 10, 20, 30);
  EXPECT_EQ(plainText(local), "2024-05-01 10:20:30.000");
  // Local time is written without a Z, so tryParse reads it back as local. parseReportTime would
  // take the same text as UTC.
  EXPECT_EQ(core::DateTime::tryParse(plainText(local)), local);
}

}  // namespace
}  // namespace models
