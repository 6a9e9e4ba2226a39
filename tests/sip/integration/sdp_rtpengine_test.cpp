// The text our SDP writer makes, read by rtpengine: an independent reader that takes
// the description apart media section by media section and writes its own.

#include "rtpengine_control.h"
#include "sdp_rfc_order.h"
#include "sip/sdp.h"

#include <gtest/gtest.h>

namespace {

TEST(SdpRtpengine, ReadsEverySectionOfTheWrittenText) {
  kqtest::RtpEngine rtpengine;
  ASSERT_TRUE(rtpengine.started()) << "rtpengine did not start: " << rtpengine.log().toStdString();
  Json record = sip::sdp::parse(QString::fromUtf8(kqtest::kSdpOutOfOrder));
  const QString written = sip::sdp::write(record);
  ASSERT_EQ(written, QString::fromUtf8(kqtest::kSdpInRfcOrder));
  const auto reply = rtpengine.command({{"command", "offer"},
                                       {"call-id", "kq-sdp-order"},
                                       {"from-tag", "writer"},
                                       {"sdp", written.toStdString()}});
  ASSERT_TRUE(reply && reply->value("result", "") == "ok") << (reply ? reply->dump() : "no reply") << "\n"
                                                           << rtpengine.log().toStdString();
  // rtpengine writes its own description, with its own addresses and ports, from what
  // it read into each section: every line we wrote is found in the section it belongs to.
  const QString relayed = QString::fromStdString((*reply)["sdp"].get<std::string>());
  const QStringList sections = relayed.split(QStringLiteral("\r\nm="));
  ASSERT_EQ(sections.size(), 3) << relayed.toStdString();
  const QStringList expected[] = {
      {"i=A call of the tests", "b=CT:128", "t=0 0"},
      {"audio ", "i=The voice", "b=AS:64", "b=RR:800", "a=rtpmap:0 PCMU/8000", "a=rtpmap:101 telephone-event/8000",
       "a=fmtp:101 0-16", "a=ptime:20", "a=sendrecv"},
      {"audio ", "i=The second voice", "a=rtpmap:8 PCMA/8000"},
  };
  for (int i = 0; i < 3; ++i) {
    const QStringList lines = sections[i].split(QStringLiteral("\r\n"));
    for (const QString& line : expected[i])
      EXPECT_TRUE(line.endsWith(' ') ? lines.value(0).startsWith(line) : lines.contains(line))
          << "section " << i << " lacks " << line.toStdString() << "\n" << relayed.toStdString();
  }
  rtpengine.command({{"command", "delete"}, {"call-id", "kq-sdp-order"}, {"from-tag", "writer"}});
}

}  // namespace
