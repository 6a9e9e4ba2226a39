/*
 * Guards the constant country tables that the phone rules and the country picker read. Row counts
 * are set against counts of distinct values, so a lost or doubled row shows up as a changed
 * number. Further tests compare the tables with one another, look up single rows, and check the
 * picker's list for positions, sort order and independence between loads. Several checks depend on
 * row order, so a new country has to go into the right place in more than one table.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <map>

#include "utils/general_util.h"
#include "utils/phone_number_formatter.h"

namespace {

using utils::PhoneNumberFormatter;

// Returns everything after the first dash: "en-GB" gives "GB". This is a bare region only while
// keys hold exactly one dash, which the size test checks; "zh-Hans-CN" would give "Hans-CN".
QString regionOfKey(const QString& key) { return key.section(QLatin1Char('-'), 1); }

// Each # stands for one digit, so this is the number of digits a mask can hold: 12 for "+## ###
// ### ####".
qsizetype slots(const QString& text) { return text.count(QLatin1Char('#')); }

TEST(CountryTables, HaveTheTranscribedSizes) {
  const auto& codes = PhoneNumberFormatter::countryCodeMap();
  QSet<QString> regions, dialCodes;
  for (const auto& [key, code] : codes) {
    EXPECT_EQ(key.count(QLatin1Char('-')), 1) << key.toStdString();
    regions.insert(regionOfKey(key));
    dialCodes.insert(code);
  }
  EXPECT_EQ(codes.size(), 243u);
  // As many distinct regions as rows means that no region occurs twice.
  EXPECT_EQ(regions.size(), 243);
  // 207 codes as the world assigns them, less 345 and 379 (Cayman and Vatican
  // dial under +1 345 and +39), plus the Cayman prefix 1345.
  EXPECT_EQ(dialCodes.size(), 206);
  // One row for each distinct dial code counted above. Countries sharing a code are thus
  // represented by a single locale.
  EXPECT_EQ(PhoneNumberFormatter::localeMap().size(), 206u);

  QSet<QString> firstMasks, allMasks;
  for (const auto& row : PhoneNumberFormatter::masks()) {
    // Calling first() on an empty list is not allowed, so a row must carry at least one mask.
    firstMasks.insert(row.masks.first());
    for (const auto& m : row.masks) allMasks.insert(m);
  }
  EXPECT_EQ(PhoneNumberFormatter::masks().size(), 243u);
  EXPECT_EQ(firstMasks.size(), 70);
  EXPECT_EQ(allMasks.size(), 78);

  EXPECT_EQ(PhoneNumberFormatter::countryNameMap().size(), 247u);
  EXPECT_EQ(PhoneNumberFormatter::isoCodeMap().size(), 243u);
  EXPECT_EQ(utils::GeneralUtil::countryList().size(), 247);
}

TEST(CountryTables, AgreeWithEachOther) {
  const auto& codes = PhoneNumberFormatter::countryCodeMap();
  const auto& masks = PhoneNumberFormatter::masks();
  std::map<QString, QString> codeOf(codes.begin(), codes.end());
  // The loop below indexes both tables with the same i, so a difference in length has to end the
  // test before it reads past the end of masks.
  ASSERT_EQ(masks.size(), codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(masks[i].locale, codes[i].first);

  // localeMap: ascending by code, each row a locale that really has that code.
  int previous = 0;
  // Codes are compared as numbers, which puts 44 before 358 although text order would reverse
  // them. Starting from 0 with a strict comparison also catches a repeated code and one that is
  // not a number, since toInt gives 0 for that.
  for (const auto& [code, locale] : PhoneNumberFormatter::localeMap()) {
    EXPECT_GT(code.toInt(), previous);
    previous = code.toInt();
    // An unknown locale makes operator[] insert an empty text, which then differs from the code
    // and fails the check.
    EXPECT_EQ(codeOf[locale], code) << locale.toStdString();
  }

  // The first mask holds the dial code in its first group; Vatican's and
  // Cayman's masks are kept from before their codes were corrected.
  const QSet<QString> keptMasks{QStringLiteral("it-VA"), QStringLiteral("en-KY")};
  for (const auto& row : masks) {
    const QString& m = row.masks.first();
    EXPECT_TRUE(m.startsWith(QLatin1Char('+'))) << m.toStdString();
    EXPECT_TRUE(m.endsWith(QLatin1Char('#'))) << m.toStdString();
    // Without a space, section() further down would return the whole mask as its first group and
    // count too many digits.
    ASSERT_TRUE(m.contains(QLatin1Char(' '))) << m.toStdString();
    EXPECT_GE(slots(m), 7);
    EXPECT_LE(slots(m), 13);
    if (!keptMasks.contains(row.locale)) {
      // For en-GB the first group is "+##", two slots for the two digits of 44. The Cayman mask
      // "+(###) ###-####" has three slots there against the four digits of 1345, hence the
      // exception.
      EXPECT_EQ(slots(m.section(QLatin1Char(' '), 0, 0)), codeOf[row.locale].size()) << row.locale.toStdString();
    }
  }

  QSet<QString> isoRegions, codeRegions;
  for (const auto& [a3, a2] : PhoneNumberFormatter::isoCodeMap()) {
    EXPECT_EQ(a3.size(), 3);
    isoRegions.insert(a2);
  }
  for (const auto& [key, code] : codes) codeRegions.insert(regionOfKey(key));
  // Equal sets mean that both tables cover the same regions. As the ISO table also has 243 rows,
  // each region has exactly one three-letter code.
  EXPECT_EQ(isoRegions, codeRegions);
}

TEST(CountryTables, KnownRows) {
  const auto value = [](const PhoneNumberFormatter::Table& t, const char* key) -> QString {
    for (const auto& [k, v] : t)
      if (k == QString::fromUtf8(key)) return v;
    return QStringLiteral("<none>");
  };
  const auto& lm = PhoneNumberFormatter::localeMap();
  // A shared code leads to one chosen locale: 599 gives nl-CW here, although nl-AN in the next
  // table has the same code. 345 and 379 must be absent, or a number beginning with them would be
  // taken for Cayman or Vatican.
  const std::vector<std::pair<const char*, const char*>> locales{
      {"1", "en-US"},  {"7", "ru-RU"},  {"44", "en-GB"},     {"34", "es-ES"},   {"358", "en-FI"},
      {"39", "it-IT"}, {"46", "sv-SE"}, {"1345", "en-KY"},   {"345", "<none>"}, {"379", "<none>"},
      {"599", "nl-CW"}, {"672", "en-AQ"}};
  for (const auto& [k, v] : locales) EXPECT_EQ(value(lm, k), QString::fromUtf8(v)) << k;

  const auto& cc = PhoneNumberFormatter::countryCodeMap();
  const std::vector<std::pair<const char*, const char*>> dial{
      {"sv-AX", "358"}, {"en-KY", "1345"}, {"it-VA", "39"}, {"nl-AN", "599"}, {"sq-XK", "383"}, {"en-AQ", "672"}};
  for (const auto& [k, v] : dial) EXPECT_EQ(value(cc, k), QString::fromUtf8(v)) << k;

  const std::vector<std::pair<const char*, const char*>> masks{
      {"en-GB", "+## ### ### ####"}, {"en-IE", "+### ## ### ####"}, {"en-AU", "+## #### ### ###"},
      {"es-ES", "+## ### ## ## ##"}, {"fr-FR", "+## # ## ## ## ##"}, {"de-DE", "+## #### ######"},
      {"en-US", "+# (###) ###-####"}, {"en-KY", "+(###) ###-####"}, {"en-XX", "<none>"}, {"", "<none>"}};
  for (const auto& [k, v] : masks)
    EXPECT_EQ(PhoneNumberFormatter::getMaskFromLocale(QString::fromUtf8(k)).value_or(QStringLiteral("<none>")),
              QString::fromUtf8(v))
        << k;
  for (const auto& row : PhoneNumberFormatter::masks())
    if (row.locale == QLatin1String("en-GB")) {
      // Order matters, because getMaskFromLocale returns the first entry. The last one is the
      // national form without a country code.
      EXPECT_EQ(row.masks, (QStringList{"+## ### ### ####", "+## ##### #######", "### ### ####"}));
    }

  const auto& names = PhoneNumberFormatter::countryNameMap();
  EXPECT_EQ(names.front(), std::make_pair(QStringLiteral("System Default"), QStringLiteral("System Default")));
  const std::vector<std::pair<const char*, const char*>> nameRows{
      {"GB", "United Kingdom"}, {"WW", "Worldwide"}, {"AQ", "<none>"}, {"SX", "<none>"}, {"CI", "Côte d'Ivoire"}};
  for (const auto& [k, v] : nameRows) EXPECT_EQ(value(names, k), QString::fromUtf8(v)) << k;
  // The picker order: "Worldwide" stands before "Western Sahara".
  auto pos = [&](const char* key) {
    // A missing key gives names.size(), one past the last row.
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i].first == QString::fromUtf8(key)) return i;
    return names.size();
  };
  EXPECT_EQ(pos("WW") + 1, pos("EH"));

  const auto& iso = PhoneNumberFormatter::isoCodeMap();
  const std::vector<std::pair<const char*, const char*>> isoRows{
      {"GBR", "GB"}, {"USA", "US"}, {"XKX", "XK"}, {"ANT", "AN"}, {"GGY", "<none>"}, {"BES", "<none>"}};
  for (const auto& [k, v] : isoRows) EXPECT_EQ(value(iso, k), QString::fromUtf8(v)) << k;
}

TEST(CountryList, RowsAndOrder) {
  const auto list = utils::GeneralUtil::countryList();
  // Fixed positions are read below, so a list of another length stops the test here.
  ASSERT_EQ(list.size(), 247);
  auto row = [](const CountryCodeModel& m) { return (m.name + "|" + m.dialCode + "|" + m.code).toStdString(); };
  EXPECT_EQ(row(list.first()), "Afghanistan|+93|AF");
  EXPECT_EQ(row(list.last()), "Zimbabwe|+263|ZW");
  // Macedonia stands in the list twice, at 126 in its sorted place and again at 161.
  EXPECT_EQ(row(list[126]), "Macedonia|+389|MK");
  EXPECT_EQ(row(list[161]), "Macedonia|+389|MK");
  EXPECT_EQ(row(list[113]), "Kosovo|+383|XK");
  EXPECT_EQ(row(list[152]), "Netherlands Antilles|+599|AN");

  std::map<QString, CountryCodeModel> byCode;
  QSet<QString> codes;
  for (const auto& m : list) {
    // A later row replaces an earlier one with the same code. For MK this changes nothing, as both
    // rows are equal.
    byCode[m.code] = m;
    codes.insert(m.code);
    EXPECT_TRUE(m.dialCode.startsWith(QLatin1Char('+'))) << row(m);
    EXPECT_TRUE(PhoneNumberFormatter::isNumericWithOptionalPlus(m.dialCode)) << row(m);
  }
  // 247 rows give 246 codes because MK is counted once.
  EXPECT_EQ(codes.size(), 246);
  for (const char* absent : {"BQ", "BV", "HM", "TF", "UM"}) EXPECT_FALSE(codes.contains(QString::fromUtf8(absent)));

  const std::vector<std::pair<const char*, const char*>> known{
      {"CC", "Cocos Islands|+61|CC"},     {"KY", "Cayman Islands|+1345|KY"}, {"VA", "Vatican|+39|VA"},
      {"AX", "Aland Islands|+358|AX"},    {"GG", "Guernsey|+441481|GG"},     {"DO", "Dominican Republic|+1809|DO"},
      {"US", "United States|+1|US"},      {"CA", "Canada|+1|CA"},            {"TR", "Türkiye|+90|TR"},
      {"CI", "Ivory Coast|+225|CI"},      {"SZ", "Swaziland|+268|SZ"},       {"PN", "Pitcairn|+64|PN"}};
  for (const auto& [code, want] : known) EXPECT_EQ(row(byCode[QString::fromUtf8(code)]), std::string(want)) << code;

  // Sorted by name (Türkiye as if with a plain u), except the second Macedonia row.
  auto sortKey = [](QString n) { return n.replace(QStringLiteral("ü"), QStringLiteral("u")).toLower(); };
  for (qsizetype i = 1; i < list.size(); ++i) {
    // Both skipped comparisons involve the second Macedonia row: at 161 it is the right-hand side,
    // at 162 the left-hand one.
    if (i == 161 || i == 162) continue;
    EXPECT_LT(sortKey(list[i - 1].name), sortKey(list[i].name)) << i;
  }
}

TEST(CountryList, EachLoadGivesAFreshEqualList) {
  // waitFor blocks until the coroutine has finished, so the test can use the lists like ordinary
  // values.
  const auto a = QCoro::waitFor(utils::GeneralUtil::loadJson());
  auto b = QCoro::waitFor(utils::GeneralUtil::loadJson());
  ASSERT_EQ(a.size(), b.size());
  // Changing one list must not show in the other, as it would if both loads handed out the same
  // shared rows.
  b[0].name = QStringLiteral("changed");
  EXPECT_EQ(a[0].name, QStringLiteral("Afghanistan"));
  for (qsizetype i = 1; i < a.size(); ++i) EXPECT_EQ(a[i].code, b[i].code);
}

}  // namespace
