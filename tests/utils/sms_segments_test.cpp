/*
 * Checks how many parts a text message needs and which alphabet it is sent in. A single message
 * holds 160 GSM septets or 70 UCS-2 units; once it is split, each part holds only 153 or 67. The
 * rows therefore sit on both sides of these limits and on characters that take two places.
 */
#include "utils/sms_segments.h"

#include <gtest/gtest.h>

using utils::SmsSegments;

namespace {

QString times(const QString& s, int n) { return s.repeated(n); }

TEST(SmsSegments, CountsByTheAlphabetAndItsPartSizes) {
  const QString grin = QString::fromUtf8("😀");  // a surrogate pair
  const QString zhe = QString::fromUtf8("ж");    // outside the GSM alphabet: UCS-2
  const QString euro = QString::fromUtf8("€");   // the extension table: two septets
  struct Case {
    const char* what;
    QString text;
    int expected;
  };
  // 306 letters fill two parts of 153 and the 307th opens a third. When a pair would straddle a
  // boundary it moves on whole: after 66 units the second part takes 2 + 65, leaving one unit for
  // a third. U+0000 expects 2 because 100 units exceed 70; read as the GSM @ they would fit in
  // one.
  const Case cases[] = {
      {"empty", QString(), 0},
      {"one letter", QStringLiteral("a"), 1},
      {"160 GSM", times(QStringLiteral("a"), 160), 1},
      {"161 GSM", times(QStringLiteral("a"), 161), 2},
      {"306 GSM", times(QStringLiteral("a"), 306), 2},
      {"307 GSM", times(QStringLiteral("a"), 307), 3},
      {"euro x80 (160 septets)", times(euro, 80), 1},
      {"euro x81 (162 septets)", times(euro, 81), 2},
      {"UCS-2 70", times(zhe, 70), 1},
      {"UCS-2 71", times(zhe, 71), 2},
      {"UCS-2 134", times(zhe, 134), 2},
      {"UCS-2 135", times(zhe, 135), 3},
      {"one non-GSM letter turns 100 GSM into UCS-2", times(QStringLiteral("a"), 99) + zhe, 2},
      {"35 pairs = 70 units", times(grin, 35), 1},
      {"36 pairs = 72 units", times(grin, 36), 2},
      // 66 + 2 + 66 = 134 units would fill two parts of 67, but the pair may not be cut:
      // the first part ends after 66 units.
      {"pair at a part boundary", times(zhe, 66) + grin + times(zhe, 66), 3},
      {"pair just inside a part", times(zhe, 65) + grin + times(zhe, 67), 2},
      // 152 + 2 + 152 = 306 septets, but the escape may not be parted from its character.
      {"escape at a part boundary", times(QStringLiteral("a"), 152) + euro + times(QStringLiteral("a"), 152), 3},
      {"escape just inside a part", times(QStringLiteral("a"), 151) + euro + times(QStringLiteral("a"), 153), 2},
      {"GSM specials", QString::fromUtf8("@£$¥èéùìòÇØøÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ¤¡ÄÖÑÜ§¿äöñüà\n\r"), 1},
      {"form feed is GSM", times(QStringLiteral("\f"), 80), 1},
      {"U+0000 is not the @", times(QString(QChar(0)), 100), 2},
      {"lone high surrogate counts one unit", times(QString(QChar(0xD83D)), 70), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SmsSegments::count(c.text), c.expected) << c.what;
  }
}

TEST(SmsSegments, TellsTheEncoding) {
  EXPECT_EQ(SmsSegments::encoding(QStringLiteral("{hello}")), SmsSegments::Encoding::Gsm7);
  EXPECT_EQ(SmsSegments::encoding(QString::fromUtf8("héllo")), SmsSegments::Encoding::Gsm7);
  EXPECT_EQ(SmsSegments::encoding(QString::fromUtf8("hállo")), SmsSegments::Encoding::Ucs2);
  // The result is the cost in septets: 2 for a character of the extension table, 0 for one outside
  // the alphabet. The escape counts as 0 because it only introduces another character.
  EXPECT_EQ(SmsSegments::gsmSeptets(u'^'), 2);
  EXPECT_EQ(SmsSegments::gsmSeptets(u'`'), 0);
  EXPECT_EQ(SmsSegments::gsmSeptets(u'\x1b'), 0);
}

}  // namespace
