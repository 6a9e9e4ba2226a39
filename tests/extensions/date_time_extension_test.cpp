// Repairs of report and live-feed time texts.
#include "extensions/date_time_extension.h"

#include <gtest/gtest.h>

#include "../utils/qstring_printer.h"

namespace extensions {
namespace {

// Each row carries the function to run, so one loop covers all three repairs, and the name tells
// the rows apart in a failure message.
TEST(DateTimeTexts, Repairs) {
  struct Row {
    QString (*op)(const QString&);
    const char* name;
    const char* in;
    const char* out;
  };
  // Only zeros at the very end are replaced: .123000 becomes .123Z, while the 000 inside the year
  // 2000 stays. An empty text passes through unchanged.
  const Row rows[] = {
      {DateTimeExtension::replaceLastThreeZerosToZ, "replace", "2024-05-01 10:20:30.123000", "2024-05-01 10:20:30.123Z"},
      {DateTimeExtension::replaceLastThreeZerosToZ, "replace", "2024-05-01 10:20:30.000000", "2024-05-01 10:20:30.000Z"},
      {DateTimeExtension::replaceLastThreeZerosToZ, "replace", "2000-05-01 10:20:30.123", "2000-05-01 10:20:30.123"},
      {DateTimeExtension::replaceLastThreeZerosToZ, "replace", "", ""},
      {DateTimeExtension::addLastThreeZerosToZ, "add", "2024-05-01 10:20:30", "2024-05-01 10:20:30.000Z"},
      {DateTimeExtension::addLastThreeZerosToZ, "add", "2024-05-01 10:20:30.5Z", "2024-05-01 10:20:30.5Z"},
      {DateTimeExtension::addLastThreeZerosToZ, "add", "2024-05-01T10:20:30.5Z", "2024-05-01T10:20:30.5Z.000Z"},
      {DateTimeExtension::toTAndAppendZFormat, "toT", "2024-05-01 00:00:00.000", "2024-05-01T00:00:00.000Z"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.op(QString::fromUtf8(r.in)), QString::fromUtf8(r.out)) << r.name << " " << r.in;
}

// A valid format needs both a fraction and a closing Z. Microseconds mean a remainder below the
// millisecond, so .123456 has 456 left over and .123000 has none; a text that is not a time gives
// false.
TEST(DateTimeTexts, FormatAndMicrosecondTests) {
  EXPECT_TRUE(isValidFormat("2024-05-01 10:20:30.1Z"));
  EXPECT_FALSE(isValidFormat("2024-05-01 10:20:30Z"));
  EXPECT_FALSE(isValidFormat("2024-05-01 10:20:30.123"));
  EXPECT_TRUE(hasMicrosecondInformation("2024-05-01 10:20:30.123456"));
  EXPECT_FALSE(hasMicrosecondInformation("2024-05-01 10:20:30.123000"));
  EXPECT_FALSE(hasMicrosecondInformation("not a time"));
}

}  // namespace
}  // namespace extensions
