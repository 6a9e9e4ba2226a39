// A plain SIP phone with G.711 only (SIPp, started with the formats it has) calls us
// and is called by us through Kamailio and rtpengine, which passes the codecs through.
// Our offer lists Opus first, then PCMU and PCMA; a phone with Opus still gets Opus.
// The phone plays our audio back, so our own tone heard in every window crossed the
// negotiated codec both ways.

#include "sipp_far_end.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using kqtest::waitUntil;

struct Phone {
  const char* name;
  QStringList keys;      // the formats the phone offers or answers with
  const char* expected;  // the codec of the call, as our answer or the phone's names it
};

void PrintTo(const Phone& phone, std::ostream* os) { *os << phone.name; }

const Phone kPhones[] = {
    {"PcmuOnly", {"-key", "fmts", "0", "-key", "rtpmap", "0 PCMU/8000"}, "PCMU"},
    {"PcmaOnly", {"-key", "fmts", "8", "-key", "rtpmap", "8 PCMA/8000"}, "PCMA"},
    // A phone with Opus and G.711 keeps Opus (an answer takes the offer's payload type:
    // ours is 111).
    {"OpusAndPcmu", {"-key", "fmts", "111 0", "-key", "rtpmap", "111 opus/48000/2"}, "opus"},
};

// The codecs of the first audio m-line in their order, by name (static types by RFC 3551).
QStringList audioCodecs(const QString& sdp) {
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^m=audio \\S+ \\S+ ([0-9 ]+)\\r?$"),
                                                       QRegularExpression::MultilineOption)
                                        .match(sdp);
  QStringList names;
  for (const QString& pt : m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QRegularExpressionMatch map =
        QRegularExpression(QStringLiteral("^a=rtpmap:%1 ([^/\\s]+)").arg(pt), QRegularExpression::MultilineOption)
            .match(sdp);
    names << (map.hasMatch() ? map.captured(1) : pt == QLatin1String("0") ? QStringLiteral("PCMU")
                                             : pt == QLatin1String("8")   ? QStringLiteral("PCMA")
                                                                          : pt);
  }
  return names;
}

class G711Phone : public kqtest::SippFarEnd, public ::testing::WithParamInterface<Phone> {
 protected:
  QString ours() const {
    const auto d = alice->session->connection()->localDescription();
    return d ? d->sdp : QString();
  }
};

TEST_P(G711Phone, WeCallThePhoneAndHearOurToneBack) {
  startSipp("uas_g711_echo.xml", false, true, GetParam().keys);
  alice->call("sippg711");
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("confirmed"); }, 15000)) << logs();
  // Opus first, G.711 after it, whatever the phone then picks.
  const QStringList offered = audioCodecs(ours());
  ASSERT_GE(offered.size(), 3) << ours().toStdString();
  EXPECT_EQ(offered.mid(0, 3), (QStringList{"OPUS", "PCMU", "PCMA"})) << ours().toStdString();
  // The phone's answer, as rtpengine passed it on, names the codec of the call.
  const QString answer = alice->session->connection()->remoteDescription()->sdp;
  ASSERT_FALSE(audioCodecs(answer).isEmpty()) << answer.toStdString();
  EXPECT_EQ(audioCodecs(answer).first().toUpper(), QString::fromLatin1(GetParam().expected).toUpper())
      << answer.toStdString();
  kqtest::expectHears(*alice, 440, 880, "Alice (calling the phone)");
  alice->session->terminate();
  EXPECT_TRUE(alice->seen.contains("ended local"));
  EXPECT_TRUE(farEndDone());
}

TEST_P(G711Phone, ThePhoneCallsUsAndHearsUs) {
  startSipp("uac_g711_echo.xml", true, true, GetParam().keys);
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("ringing"); }, 15000)) << logs();
  alice->answer();
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("confirmed"); }, 15000)) << logs();
  // Our answer sends in the phone's codec (Opus where it has it).
  const QStringList answered = audioCodecs(ours());
  ASSERT_FALSE(answered.isEmpty()) << ours().toStdString();
  EXPECT_EQ(answered.first().toUpper(), QString::fromLatin1(GetParam().expected).toUpper()) << ours().toStdString();
  kqtest::expectHears(*alice, 440, 880, "Alice (called by the phone)");
  alice->session->terminate();
  EXPECT_TRUE(alice->seen.contains("ended local"));
  EXPECT_TRUE(farEndDone());
}

INSTANTIATE_TEST_SUITE_P(Codecs, G711Phone, ::testing::ValuesIn(kPhones),
                         [](const ::testing::TestParamInfo<Phone>& info) { return std::string(info.param.name); });

}  // namespace
