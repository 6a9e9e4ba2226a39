// The segment counter against gammu's SMS encoder (python3-gammu), code point by code
// point. Gammu differs only where it substitutes: it sends U+0000 as the GSM '@' and
// U+00B9 (superscript one) as the digit, so 100 of either fit one GSM message there.

#include "utils/sms_segments.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

TEST(SmsSegmentsGammu, EveryCodePointAloneAndTimesAHundredCountsAsGammuDoes) {
  const QString script = QStringLiteral(KQ_SOURCE_DIR "/tests/utils/integration/sms_segments_gammu.py");
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {script});
  ASSERT_TRUE(python.waitForStarted()) << "python3 is missing";
  ASSERT_TRUE(python.waitForFinished(240000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  const QList<QByteArray> lines = python.readAllStandardOutput().split('\n');
  int checked = 0;
  QStringList differences;
  for (const QByteArray& line : lines) {
    const QList<QByteArray> f = line.split(' ');
    if (f.size() != 3) continue;
    bool ok = false;
    const char32_t cp = f[0].toUInt(&ok, 16);
    ASSERT_TRUE(ok) << line.toStdString();
    // Built unit by unit: a decoder would drop U+FEFF as a byte-order mark.
    QString one;
    if (QChar::requiresSurrogates(cp)) {
      const QChar pair[] = {QChar(QChar::highSurrogate(cp)), QChar(QChar::lowSurrogate(cp))};
      one = QString(pair, 2);
    } else {
      one = QString(QChar(char16_t(cp)));
    }
    const int alone = utils::SmsSegments::count(one);
    const int hundred = utils::SmsSegments::count(one.repeated(100));
    if (alone != f[1].toInt()) differences << QStringLiteral("U+%1 alone: %2 vs %3").arg(f[0]).arg(alone).arg(f[1]);
    if (hundred != f[2].toInt()) differences << QStringLiteral("U+%1 x100: %2 vs %3").arg(f[0]).arg(hundred).arg(f[2]);
    ++checked;
  }
  EXPECT_EQ(checked, 0x20000 - 0x800);
  const QStringList expected{QStringLiteral("U+0 x100: 2 vs 1"), QStringLiteral("U+b9 x100: 2 vs 1")};
  EXPECT_EQ(differences, expected);
}

}  // namespace
