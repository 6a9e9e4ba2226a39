/*
 * Checks DateTime's text form, parser and calendar arithmetic. A value is an instant in
 * microseconds plus a flag that says whether it is shown in UTC or local time, and both writing
 * and parsing must keep the two. Expected instants are built with DateTime::utc, so the parser is
 * checked against the constructor and not against literal numbers, except at the ends of the
 * range.
 */
#include "core/time/date_time.h"

#include <gtest/gtest.h>

using core::DateTime;

TEST(DateTimeTest, Iso8601RoundTripKeepsMicrosecondsAndZoneFlag) {
  struct Case {
    DateTime value;
    const char* text;
  } cases[] = {
      {DateTime::utc(2024, 3, 5, 14, 7, 9, 120), "2024-03-05T14:07:09.120Z"},
      {DateTime::utc(2024, 3, 5, 14, 7, 9, 120, 456), "2024-03-05T14:07:09.120456Z"},
      {DateTime::utc(1969, 12, 31, 23, 59, 59, 999, 999), "1969-12-31T23:59:59.999999Z"},
      {DateTime::utc(12345, 1, 1), "+012345-01-01T00:00:00.000Z"},
      {DateTime::utc(-1, 1, 1), "-000001-01-01T00:00:00.000Z"},
  };
  // Microseconds are written just when they are not zero, so the fraction has three digits or six.
  // Years outside four digits get a sign and six digits. The 1969 row covers an instant below
  // zero, where the fields must still come out positive.
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.toIso8601String(), QString::fromLatin1(c.text));
    auto back = DateTime::tryParse(QString::fromLatin1(c.text));
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(*back, c.value) << c.text;
  }
}

TEST(DateTimeTest, LocalValuesRoundTripThroughTheirWallClock) {
  const DateTime l = DateTime::local(2024, 7, 1, 9, 30, 0, 5, 7);
  EXPECT_FALSE(l.isUtc());
  EXPECT_EQ(l.hour(), 9);
  EXPECT_EQ(l.microsecond(), 7);
  EXPECT_EQ(l.toIso8601String(), QStringLiteral("2024-07-01T09:30:00.005007"));
  EXPECT_EQ(DateTime::tryParse(l.toIso8601String()), l);
  // The instant is the same whichever way it is shown.
  EXPECT_TRUE(l.toUtc().isAtSameMomentAs(l));
  // Equality includes the UTC flag, so the same moment shown in the other zone is not equal;
  // isAtSameMomentAs compares the instant alone.
  EXPECT_NE(l.toUtc(), l);
}

TEST(DateTimeTest, ParserIsLenientInTheIsoForms) {
  struct Case {
    const char* text;
    std::optional<qint64> utcMicros;  // only for zoned inputs
    bool ok;
  } cases[] = {
      {"2024-03-05T14:07:09Z", DateTime::utc(2024, 3, 5, 14, 7, 9).microsecondsSinceEpoch(), true},
      {"20240305T140709Z", DateTime::utc(2024, 3, 5, 14, 7, 9).microsecondsSinceEpoch(), true},
      {"2024-03-05 14:07Z", DateTime::utc(2024, 3, 5, 14, 7).microsecondsSinceEpoch(), true},
      {"2024-03-05T14:07:09.1234567Z", DateTime::utc(2024, 3, 5, 14, 7, 9, 123, 456).microsecondsSinceEpoch(), true},
      {"2024-03-05T14:07:09+02:00", DateTime::utc(2024, 3, 5, 12, 7, 9).microsecondsSinceEpoch(), true},
      {"2024-03-05T14:07:09-0530", DateTime::utc(2024, 3, 5, 19, 37, 9).microsecondsSinceEpoch(), true},
      {"2024-03-05T14:07:09 z", DateTime::utc(2024, 3, 5, 14, 7, 9).microsecondsSinceEpoch(), true},
      {"2024-02-30T00:00:00Z", DateTime::utc(2024, 3, 1).microsecondsSinceEpoch(), true},
      {"2024-03-05", std::nullopt, true},
      {"", std::nullopt, false},
      {"2024-3-5", std::nullopt, false},
      {"yesterday", std::nullopt, false},
      {"2024-03-05T14:07:09ZZ", std::nullopt, false},
      // Years whose instant microseconds cannot hold are refused, not wrapped around.
      {"+275760-09-13T00:00:00Z", 8'640'000'000'000'000'000LL, true},
      {"+275760-09-13T00:00:00.001Z", std::nullopt, false},
      {"-271821-04-20T00:00:00Z", -8'640'000'000'000'000'000LL, true},
      {"-271821-04-19T23:59:59Z", std::nullopt, false},
      {"4557600000", std::nullopt, false},
      {"999999-12-31T23:59:59Z", std::nullopt, false},
  };
  // An offset is taken off to reach UTC: 14:07 at +02:00 is 12:07, and at -0530 it is 19:37. A
  // seventh fraction digit is cut, and 30 February rolls over to 1 March. The range ends at
  // 8.64e18 microseconds, 100,000,000 days either side of the epoch, with the end itself accepted
  // and one millisecond more refused.
  for (const auto& c : cases) {
    auto v = DateTime::tryParse(QString::fromLatin1(c.text));
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    // The date-only row carries no instant, because it is read as local midnight and its
    // microseconds depend on the machine's zone.
    if (v && c.utcMicros) {
      EXPECT_TRUE(v->isUtc()) << c.text;
      EXPECT_EQ(v->microsecondsSinceEpoch(), *c.utcMicros) << c.text;
    }
  }
  // Local times before year 1 keep their year (the platform's calendar has no year 0).
  for (const char* text : {"-007871-11-14T00:00:00.000", "0000-03-01T12:00:00.000", "-000001-12-31T23:00:00.000"}) {
    const auto local = DateTime::tryParse(QString::fromLatin1(text));
    ASSERT_TRUE(local) << text;
    EXPECT_EQ(local->toIso8601String(), QString::fromLatin1(text));
  }
  auto dateOnly = DateTime::tryParse(u"2024-03-05");
  ASSERT_TRUE(dateOnly);
  EXPECT_FALSE(dateOnly->isUtc());
  EXPECT_EQ(dateOnly->hour(), 0);
  EXPECT_EQ(dateOnly->day(), 5);
}

TEST(DateTimeTest, CalendarFieldsAndWeekday) {
  const DateTime d = DateTime::utc(2024, 2, 29, 23, 59, 59, 999, 1);
  EXPECT_EQ(d.year(), 2024);
  EXPECT_EQ(d.month(), 2);
  EXPECT_EQ(d.day(), 29);
  EXPECT_EQ(d.weekday(), 4);  // Thursday
  // 999 microseconds on top of 59.999001 seconds make exactly midnight, which carries past the
  // leap day into 1 March.
  EXPECT_EQ(d.add(core::Micros(999)).day(), 1);
  // A month past 12 carries into the next year instead of being refused.
  EXPECT_EQ(DateTime::utc(2024, 13, 1), DateTime::utc(2025, 1, 1));
}
