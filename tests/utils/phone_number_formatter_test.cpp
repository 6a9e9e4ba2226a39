/*
 * Runs the phone number rules under a chosen user locale and compares the text they give. One
 * parameterised test takes its rows from a table: each row pins a locale, calls one operation on
 * the input and compares the result. Separate tests cover what a row cannot express, such as a
 * thrown LocaleError, the absence of a provider, or a locale changed between two calls. The rules
 * read the user's locale from the current provider, so a pin has to be in place before the call
 * and must end with its test.
 */
#include "utils/phone_number_formatter.h"

#include <gtest/gtest.h>

#include <QSet>
#include <functional>

#include "utils/user_locale_provider.h"

namespace {

using utils::FixedUserLocale;
using utils::LocaleError;
using utils::PhoneNumberFormatter;
using utils::ScopedUserLocaleProvider;

using Op = std::function<QString(const QString&)>;

QString maskOrNone(const std::optional<QString>& m) { return m.value_or(QStringLiteral("<none>")); }

// All operations are wrapped in one function type, which lets a single table mix them. Those
// returning plain text are bound directly; the two with optional results below go through
// maskOrNone.
const Op kDest = PhoneNumberFormatter::processNumberForDestination;
const Op kClean = PhoneNumberFormatter::cleanNumberAndProcessNumberForDestination;
const Op kFormat = PhoneNumberFormatter::formatPhoneNumber;
const Op kStatic = PhoneNumberFormatter::formatStaticPhoneNumber;
const Op kToDial = PhoneNumberFormatter::cleanNumberToDial;
const Op kInputMask = [](const QString& s) { return maskOrNone(PhoneNumberFormatter::getInputMaskOnInput(s)); };
const Op kLocaleOf = [](const QString& s) { return maskOrNone(PhoneNumberFormatter::getLocale(s)); };

// One row of the table. The texts are read as UTF-8, and opName exists only for the failure
// message, since a std::function has no printable form.
struct Case {
  const char* locale;
  const char* opName;
  Op op;
  const char* input;
  const char* expected;
};

// GoogleTest prints a parameter through this operator, and without it would show raw bytes. A
// failing row reads like a call, for example: en-GB kDest("7700900123").
std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << c.locale << " " << c.opName << "(\"" << c.input << "\")";
}

class PhoneNumberRules : public ::testing::TestWithParam<Case> {};

TEST_P(PhoneNumberRules, GivesTheExpectedText) {
  const Case& c = GetParam();
  // The pin refers to this provider, so the provider is declared first and destroyed last. In the
  // other order the current provider would briefly be a dead object.
  FixedUserLocale locale{QString::fromUtf8(c.locale)};
  ScopedUserLocaleProvider pin{locale};
  // Both sides become std::string so that a mismatch prints as readable UTF-8 text.
  EXPECT_EQ(c.op(QString::fromUtf8(c.input)).toStdString(), std::string(c.expected)) << c;
}

// Expands to two initialisers, the name as text and the operation itself, so OP(kDest) fills
// opName and op together and the two cannot drift apart.
#define OP(f) #f, f
// Under en-GB, 07700900123 loses its leading 0 and gains +44, and 7700900123 gives the same
// result. kDest keeps inner spacing where kClean removes it: 020 7946 0123 becomes +4420 7946 0123
// or +442079460123. Under en-US, 1234567 only gains a plus because it already begins with the
// country code, while the six digits 123456 pass unchanged. kFormat leaves a number that fits no
// mask as it is, such as +1555123456789, and puts "Ext: " before short numbers that are not
// emergency numbers. Where a region has no known code, as with en-ZZ, a leading 0 simply becomes a
// plus.
INSTANTIATE_TEST_SUITE_P(
    UsersOfAGivenCountry, PhoneNumberRules,
    ::testing::Values(
        Case{"en-GB", OP(kDest), "07700900123", "+447700900123"},
        Case{"en-GB", OP(kDest), "7700900123", "+447700900123"},
        Case{"en-GB", OP(kDest), "020 7946 0123", "+4420 7946 0123"},
        Case{"en-GB", OP(kClean), "020 7946 0123", "+442079460123"},
        Case{"en-GB", OP(kFormat), "020 7946 0123", "+44 207 946 0123"},
        Case{"en-GB", OP(kFormat), "7700900123", "770 090 0123"},
        // "00" is the international prefix and gets no country code of its own.
        Case{"en-US", OP(kDest), "0044 20 7946 0123", "+44 20 7946 0123"},
        Case{"en-US", OP(kClean), "0044 20 7946 0123", "+442079460123"},
        Case{"en-US", OP(kFormat), "00447700900123", "+44 770 090 0123"},
        Case{"en-US", OP(kLocaleOf), "00447700900123", "en-GB"},
        Case{"en-US", OP(kDest), "15551234567", "+15551234567"},
        Case{"en-US", OP(kDest), "1234567", "+1234567"},
        Case{"en-US", OP(kDest), "123456", "123456"},
        Case{"en-US", OP(kDest), "(555) 123-4567", "+1(555) 123-4567"},
        Case{"en-US", OP(kDest), "+447700900123", "+447700900123"},
        Case{"en-US", OP(kDest), "twc-0123456789abcdef", "twc-0123456789abcdef"},
        Case{"en-US", OP(kClean), "(555) 123-4567", "+15551234567"},
        Case{"en-US", OP(kClean), "Ext: 1234", "1234"},
        Case{"en-US", OP(kClean), "twc-12ab34", "1234"},
        Case{"en-US", OP(kFormat), "5551234567", "(555) 123-4567"},
        Case{"en-US", OP(kFormat), "+15551234567", "+1 (555) 123-4567"},
        Case{"en-US", OP(kFormat), "+1 (555) 123-4567 x89", "+1 (555) 123-4567"},
        Case{"en-US", OP(kFormat), "5551234", "5551234"},
        Case{"en-US", OP(kFormat), "15551234567", "15551234567"},
        Case{"en-US", OP(kFormat), "+1555123456789", "+1555123456789"},
        Case{"en-US", OP(kFormat), "+49 30 1234", "+49301234"},
        Case{"en-US", OP(kFormat), "+447700900123", "+44 770 090 0123"},
        Case{"en-US", OP(kFormat), "+999 123 4567", "+999 123 4567"},
        Case{"en-US", OP(kFormat), "+44 20 7946 0123 4567", "+44 20 7946 0123 4567"},
        Case{"en-US", OP(kFormat), "+911", "911"},
        Case{"en-US", OP(kFormat), "+123", "Ext: 123"},
        Case{"en-US", OP(kFormat), "9111", "Ext: 9111"},
        Case{"en-US", OP(kFormat), "112 ", "Ext: 112 "},
        Case{"en-US", OP(kFormat), "", ""},
        Case{"en-US", OP(kFormat), "   ", "   "},
        Case{"en-US", OP(kStatic), "", "Ext: "},
        Case{"en-US", OP(kStatic), "988", "988"},
        Case{"en-US", OP(kStatic), "5551234567", "(555) 123-4567"},
        Case{"fr-FR", OP(kFormat), "0639980123", "+33 6 39 98 01 23"},
        Case{"fr-CA", OP(kDest), "5551234567", "+15551234567"},
        Case{"fr-CA", OP(kFormat), "5551234567", "(555) 123-4567"},
        // The Cayman Islands dial inside the North American plan, as +1 345.
        Case{"en-KY", OP(kDest), "5550123", "+13455550123"},
        Case{"en-KY", OP(kDest), "13455550123", "+13455550123"},
        Case{"en-KY", OP(kFormat), "5550123", "555-0123"},
        Case{"en-US", OP(kFormat), "+13455550123", "+1 (345) 555-0123"},
        // +34 is Spain; a number beginning 345 is no longer taken for Cayman.
        Case{"en-US", OP(kFormat), "+3455550123", "+3455550123"},
        Case{"en-US", OP(kFormat), "+34612345678", "+34 612 34 56 78"},
        // Vatican numbers are dialled under +39, Åland under +358.
        Case{"it-VA", OP(kDest), "0669812345", "+39669812345"},
        Case{"sv-AX", OP(kDest), "0181234567", "+358181234567"},
        Case{"sv-AX", OP(kFormat), "0181234567", "+358 18 123 45 67"},
        // The region of a locale with a script subtag is the region subtag.
        Case{"zh-Hans-CN", OP(kDest), "13812345678", "+8613812345678"},
        Case{"zh-Hans-CN", OP(kFormat), "13812345678", "138 1234 5678"},
        Case{"zh_Hant_TW", OP(kDest), "0912345678", "+886912345678"},
        Case{"en-ZZ", OP(kDest), "0639980123", "+639980123"},
        Case{"en-ZZ", OP(kFormat), "5551234567", "5551234567"},
        Case{"en-US", OP(kInputMask), "+44", "+## ### ### ####"},
        Case{"en-US", OP(kInputMask), "+34 6", "+## ### ## ## ##"},
        Case{"en-US", OP(kInputMask), "5551234", "(###) ###-####"},
        Case{"en-US", OP(kInputMask), "55512345678", "(###) ###-####"},
        Case{"en-US", OP(kInputMask), "555", "<none>"},
        Case{"en-US", OP(kInputMask), "555123456789", "<none>"},
        Case{"en-US", OP(kInputMask), "+", "<none>"},
        Case{"en-US", OP(kInputMask), "+999", "<none>"},
        Case{"en-ZZ", OP(kInputMask), "5551234", "<none>"},
        Case{"en-GB", OP(kLocaleOf), "+15551234567", "en-US"},
        Case{"en-GB", OP(kLocaleOf), "+7 912 345 67 89", "ru-RU"},
        Case{"en-GB", OP(kLocaleOf), "5551234567", "en-GB"},
        Case{"en-GB", OP(kToDial), " +44 20", "4420"},
        Case{"en-GB", OP(kToDial), "+44 (0) 20", "+44020"},
        Case{"en-GB", OP(kToDial), "abc", ""},
        Case{"en-GB", OP(kToDial), "+abc", "+"}));
#undef OP

// A locale without a region cannot say which country a national number belongs
// to; the caller hears of it instead of getting a wrong number.
TEST(PhoneNumberRulesWithoutRegion, NationalNumbersFailOthersStillWork) {
  FixedUserLocale locale{QStringLiteral("en")};
  ScopedUserLocaleProvider pin{locale};
  // Three different operations must fail on a national number, because each needs the user's
  // country before it can choose a code or a mask.
  EXPECT_THROW(PhoneNumberFormatter::processNumberForDestination(QStringLiteral("5551234567")), LocaleError);
  EXPECT_THROW(PhoneNumberFormatter::formatPhoneNumber(QStringLiteral("5551234567")), LocaleError);
  EXPECT_THROW(PhoneNumberFormatter::getInputMaskOnInput(QStringLiteral("5551234")), LocaleError);
  // These two calls take the locale as an argument, so it is the argument's missing region that
  // makes them throw. A region that is present but unknown is a different case: "en-ZZ" gives an
  // empty optional, as PhoneNumberDialCodes shows.
  EXPECT_THROW(PhoneNumberFormatter::getMaskFromLocale(QStringLiteral("en")), LocaleError);
  EXPECT_THROW(PhoneNumberFormatter::getCountryCodeFromLocale(QStringLiteral("en")), LocaleError);

  // None of these needs the user's country: emergency numbers and the short 1234 stay as they are,
  // a twc- name is no phone number, and the last two carry their country after "+" or "00".
  for (const char* n : {"911", "112", "1234", "twc-1234567890", "+447700900123", "0044 20 7946 0123"})
    EXPECT_NO_THROW(PhoneNumberFormatter::processNumberForDestination(QString::fromUtf8(n))) << n;
  EXPECT_EQ(PhoneNumberFormatter::formatPhoneNumber(QStringLiteral("+447700900123")),
            QStringLiteral("+44 770 090 0123"));
  // A bare region code is accepted in place of a full locale, so the user's own locale plays no
  // part.
  EXPECT_EQ(PhoneNumberFormatter::getCountryNameFromLocale(QStringLiteral("GB")), QStringLiteral("United Kingdom"));
}

TEST(PhoneNumberRulesWithoutSession, OnlyCountryFreeNumbersWork) {
  // A provider left behind by an earlier test would supply a locale and make the throws below fail
  // for the wrong reason, so the test stops here if one is set.
  ASSERT_EQ(utils::UserLocaleProvider::current(), nullptr);
  EXPECT_THROW(PhoneNumberFormatter::processNumberForDestination(QStringLiteral("5551234567")), LocaleError);
  EXPECT_THROW(PhoneNumberFormatter::sourceLocale(), LocaleError);
  // An emergency number passes through before any locale is asked for, so it can be dialled even
  // with no session.
  EXPECT_EQ(PhoneNumberFormatter::processNumberForDestination(QStringLiteral("999")), QStringLiteral("999"));
  EXPECT_EQ(PhoneNumberFormatter::formatPhoneNumber(QStringLiteral("+15551234567")),
            QStringLiteral("+1 (555) 123-4567"));
}

// Derived values are kept between calls; a change of the user's locale must
// still show at the very next call.
TEST(PhoneNumberRulesLocaleChange, TakesEffectAtTheNextCall) {
  // The first call gives the rules a chance to keep values derived from en-GB. The locale is then
  // changed inside the same provider object, so a value kept per provider instead of per locale
  // would still yield +44 at the second call.
  FixedUserLocale locale{QStringLiteral("en-GB")};
  ScopedUserLocaleProvider pin{locale};
  EXPECT_EQ(PhoneNumberFormatter::processNumberForDestination(QStringLiteral("7700900123")),
            QStringLiteral("+447700900123"));
  locale.setLocale(QStringLiteral("fr-FR"));
  EXPECT_EQ(PhoneNumberFormatter::processNumberForDestination(QStringLiteral("7700900123")),
            QStringLiteral("+337700900123"));
  {
    // A nested pin hides the outer one, and leaving the block has to bring the outer one back. The
    // number is a national one, so getLocale answers with the user's own locale and shows directly
    // which provider was asked: de-DE inside, fr-FR afterwards.
    FixedUserLocale other{QStringLiteral("de-DE")};
    ScopedUserLocaleProvider inner{other};
    EXPECT_EQ(PhoneNumberFormatter::getLocale(QStringLiteral("5551234567")), QStringLiteral("de-DE"));
  }
  EXPECT_EQ(PhoneNumberFormatter::getLocale(QStringLiteral("5551234567")), QStringLiteral("fr-FR"));
}

// With two subtags the second is returned whatever its kind, so "zh-Hans" gives "Hans" and
// "es-419" gives "419". With three, as in "zh-Hans-CN", the last one wins. An underscore separates
// as well as a dash does, and without a second subtag the result is empty.
TEST(PhoneNumberLocaleRegion, TakesTheRegionSubtag) {
  const std::vector<std::pair<const char*, std::optional<QString>>> cases{
      {"en-GB", QStringLiteral("GB")},     {"zh-Hans-CN", QStringLiteral("CN")}, {"en_US", QStringLiteral("US")},
      {"zh-Hans", QStringLiteral("Hans")}, {"es-419", QStringLiteral("419")},    {"en", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [in, want] : cases) EXPECT_EQ(PhoneNumberFormatter::regionOf(QString::fromUtf8(in)), want) << in;
}

// A region without a name gives the input back unchanged, so "en-ZZ" stays "en-ZZ" and an empty
// text stays empty. "System Default" is a row of the name table and names itself.
TEST(PhoneNumberCountryNames, ByLocaleOrRegion) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {"en-GB", "United Kingdom"},     {"GB", "United Kingdom"}, {"System Default", "System Default"},
      {"en-ZZ", "en-ZZ"},              {"", ""},                 {"en-AQ", "en-AQ"},
      {"zh-Hans-CN", "China"},         {"sv-AX", "Åland Islands"}};
  for (const auto& [in, want] : cases)
    EXPECT_EQ(PhoneNumberFormatter::getCountryNameFromLocale(QString::fromUtf8(in)), QString::fromUtf8(want)) << in;
}

TEST(PhoneNumberTextTests, NumericWithOptionalPlusAndStripping) {
  // At least one digit is required and one leading plus is allowed. Spaces, brackets and letters
  // make the text non-numeric, so the caller has to strip them first.
  const std::vector<std::pair<const char*, bool>> numeric{{"", false},    {"+", false},      {"1", true},
                                                          {"+1", true},   {"+1 555", false}, {"(555)", false},
                                                          {"12a", false}, {"++1", false}};
  for (const auto& [in, want] : numeric)
    EXPECT_EQ(PhoneNumberFormatter::isNumericWithOptionalPlus(QString::fromUtf8(in)), want) << in;
  // Despite its name, the operation keeps digits and letters and drops the plus, spaces, brackets
  // and dash; the "x9" at the end therefore survives.
  EXPECT_EQ(PhoneNumberFormatter::stripNumericPartFromTextPhoneNumber(QStringLiteral("+1 (555) 123-4567 x9")),
            QStringLiteral("15551234567x9"));
}

TEST(PhoneNumberEmergency, OnlyTheFiveThreeDigitNumbers) {
  for (const char* n : {"911", "933", "988", "999", "112"})
    EXPECT_TRUE(PhoneNumberFormatter::hasEmergencyNumberMatch(QString::fromUtf8(n))) << n;
  // The match is exact: one more digit, a leading plus or a trailing space is enough to miss. That
  // "+911" still comes out as "911" in the table above is the work of formatPhoneNumber, not of
  // this check.
  for (const char* n : {"9111", "+911", "113", "", "11", "112 "})
    EXPECT_FALSE(PhoneNumberFormatter::hasEmergencyNumberMatch(QString::fromUtf8(n))) << n;
}

}  // namespace

namespace {

// The region alone decides and the language is ignored, so "fr-CA" gives 1 and "de-AX" gives 358.
// An unknown region and the empty one in "en-" both give an empty optional, whereas plain "en"
// throws.
TEST(PhoneNumberDialCodes, ByLocaleRegion) {
  const std::vector<std::pair<const char*, std::optional<QString>>> cases{
      {"fr-CA", QStringLiteral("1")},  {"en-KY", QStringLiteral("1345")}, {"zh-Hans-CN", QStringLiteral("86")},
      {"de-AX", QStringLiteral("358")}, {"it-VA", QStringLiteral("39")},  {"en-ZZ", std::nullopt},
      {"en-", std::nullopt}};
  for (const auto& [in, want] : cases)
    EXPECT_EQ(PhoneNumberFormatter::getCountryCodeFromLocale(QString::fromUtf8(in)), want) << in;
}

}  // namespace
