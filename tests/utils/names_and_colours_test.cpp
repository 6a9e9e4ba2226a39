/*
 * Checks small helpers that derive display values: name parts, initials, contact colours, country
 * codes and text styles. Most tests walk a table of inputs and expected results. They share no
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "resources/app_text_style.h"
#include "utils/contact_color.h"
#include "utils/initial_util.h"
#include "utils/locale_util.h"
#include "utils/name_parser.h"

namespace {

TEST(ParseFullName, SplitsAndCapitalises) {
  struct Case {
    std::optional<QString> in;
    const char* first;
    const char* last;
  };
  // Commas and spaces, the no-break space included, only separate words, so "Smith, John" keeps
  // its order. With three words the first two form the first name; with four, only the first two
  // words are used, one for each name.
  const std::vector<Case> cases{
      {QStringLiteral("john smith"), "John", "Smith"},
      {QStringLiteral("  JOHN    mcDONALD "), "John", "Mcdonald"},
      {QStringLiteral("mary ann smith"), "Mary Ann", "Smith"},
      {QStringLiteral("a b c d"), "A", "B"},
      {QStringLiteral("Smith, John"), "Smith", "John"},
      {QStringLiteral("Smith,,John"), "Smith", "John"},
      {QStringLiteral("Cher"), "Cher", ""},
      {QStringLiteral(" , ,, "), "", ""},
      {QStringLiteral(""), "", ""},
      {std::nullopt, "", ""},
      {QStringLiteral("jean\u00A0dupont"), "Jean", "Dupont"},
      {QStringLiteral("élodie ÉTÉ"), "Élodie", "Été"},
  };
  for (const auto& c : cases) {
    const auto name = utils::parseFullName(c.in);
    // Both keys must be present even for absent input, so callers can look them up without a
    // check.
    EXPECT_EQ(name.keys(), (QStringList{"firstName", "lastName"}));
    EXPECT_EQ(name.value("firstName"), QString::fromUtf8(c.first)) << c.in.value_or("<absent>").toStdString();
    EXPECT_EQ(name.value("lastName"), QString::fromUtf8(c.last)) << c.in.value_or("<absent>").toStdString();
  }
}

TEST(InitialUtil, NeedsBothNames) {
  EXPECT_EQ(utils::initialUtil(QStringLiteral("ada"), QStringLiteral("lovelace")), QStringLiteral("AL"));
  EXPECT_EQ(utils::initialUtil(QStringLiteral("Ada"), QString()), QString());
  EXPECT_EQ(utils::initialUtil(std::nullopt, QStringLiteral("Lovelace")), QString());
  EXPECT_EQ(utils::initialUtil(QString(), QString()), QString());
}

TEST(ContactColor, ByCrmAndEntityType) {
  using utils::ContactColor;
  struct Case {
    const char* url;
    const char* type;
    quint32 colour;
  };
  // The URL is matched without regard to case, the entity type with regard to it: "lead" falls
  // back to 0xFF60627B. A type that belongs to the other CRM falls back too. When the URL names
  // both CRMs, the colour follows the one in the path here.
  const std::vector<Case> cases{
      {"https://cls.bullhornstaffing.com/x", "Candidate", 0xFF14BE8F},
      {"https://cls.bullhornstaffing.com/x", "ClientContact", 0xFFE79F3C},
      {"https://cls.bullhornstaffing.com/x", "Lead", 0xFFAA6699},
      {"https://cls.bullhornstaffing.com/x", "lead", 0xFF60627B},
      {"https://eu.salesforce.com/x", "Account", 0xFF5867E8},
      {"https://EU.SALESFORCE.COM/x", "Lead", 0xFF1B96FF},
      {"https://eu.salesforce.com/x", "Contact", 0xFF9602C7},
      {"https://eu.salesforce.com/x", "Candidate", 0xFF60627B},
      {"https://salesforce.example/bullhorn", "Lead", 0xFFAA6699},
      {"", "Account", 0xFF60627B},
      {"", "Candidate", 0xFF60627B},
      {"https://crm.example/x", "Lead", 0xFF60627B},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ContactColor::getContactColor(QString::fromUtf8(c.url), QString::fromUtf8(c.type)), c.colour)
        << c.url << " " << c.type;
  EXPECT_EQ(ContactColor::toHexText(0xFF14BE8F), QStringLiteral("ff14be8f"));
  // With a zero alpha byte the text is padded to six digits, not eight.
  EXPECT_EQ(ContactColor::toHexText(0x00012345), QStringLiteral("012345"));
}

TEST(ProcessLocale, GivesTheLowerCaseCountryPart) {
  // Everything after the first separator is joined, so "zh_Hant_TW" gives "hanttw". Without a
  // separator the result is empty.
  const std::vector<std::pair<const char*, const char*>> cases{
      {"en_GB", "gb"}, {"en-US", "us"}, {"zh_Hant_TW", "hanttw"}, {"en", ""}, {"", ""}};
  for (const auto& [in, want] : cases) EXPECT_EQ(utils::processLocale(QString::fromUtf8(in)), QString::fromUtf8(want));
}

TEST(AppTextStyle, DefaultsAndLineHeight) {
  const InterReg reg(0xFF112233, 16);
  EXPECT_EQ(reg.weight, 400);
  EXPECT_EQ(reg.family(), QStringLiteral("Inter"));
  EXPECT_FALSE(reg.height.has_value());
  EXPECT_TRUE(reg.inherit);
  EXPECT_EQ(InterMed(0xFF000000, 14).weight, 500);
  EXPECT_EQ(InterSemiBold(0xFF000000, 14).weight, 600);
  const InterSemiBold light(0xFF000000, 16, 300, 1, 24);
  EXPECT_EQ(light.weight, 300);
  EXPECT_EQ(light.letterSpacing, 1);
  ASSERT_TRUE(light.height.has_value());
  // The style stores a ratio: line height 24 over font size 16 is 1.5.
  EXPECT_DOUBLE_EQ(*light.height, 1.5);
  // Equality goes by the values, not by which class built the style.
  EXPECT_EQ(InterReg(0xFF000000, 14, 500), InterMed(0xFF000000, 14));
}

}  // namespace
