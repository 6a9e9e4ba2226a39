// Session descriptions: the rule table, reading into the keyed tree, writing in
// rule order, and round trips of descriptions from the peers we meet.

#include "sip/sdp.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

namespace sdp = sip::sdp;

namespace {

QString S(const char* s) { return QString::fromUtf8(s); }

QStringList linesOf(const QString& text) {
  QStringList out = text.split(QStringLiteral("\r\n"));
  if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
  return out;
}

QStringList sorted(QStringList l) {
  std::sort(l.begin(), l.end());
  return l;
}

QString roundTrip(const QString& text) {
  Json record = sdp::parse(text);
  return sdp::write(record);
}

// An offer of our engine (GStreamer webrtcbin) after gathering on loopback.
const char* kEngineOffer =
    "v=0\r\n"
    "o=- 3462283949385123004 0 IN IP4 0.0.0.0\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "a=ice-options:trickle\r\n"
    "a=group:BUNDLE audio0\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 96\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=rtpmap:96 OPUS/48000/2\r\n"
    "a=fmtp:96 sprop-maxcapturerate=48000;sprop-stereo=0\r\n"
    "a=rtcp-fb:96 nack\r\n"
    "a=rtcp-fb:96 nack pli\r\n"
    "a=setup:actpass\r\n"
    "a=mid:audio0\r\n"
    "a=sendrecv\r\n"
    "a=ice-ufrag:8CcoDIr0eYhaqYFxAC0ad2dd2qTmcZoB\r\n"
    "a=ice-pwd:Yd1PZ0v0j2ifA4NLaSyC6Ot7HtLYXLVs\r\n"
    "a=fingerprint:sha-256 "
    "5A:3B:0A:36:D3:31:65:2F:3A:E0:B3:A8:44:FC:FE:8D:F3:44:39:66:96:CE:6E:A3:1D:42:53:4E:2E:0B:2A:DD\r\n"
    "a=candidate:1 1 UDP 2015363327 127.0.0.1 44097 typ host\r\n"
    "a=candidate:2 1 TCP 1015021823 127.0.0.1 9 typ host tcptype active\r\n"
    "a=candidate:3 1 TCP 1010827519 127.0.0.1 36617 typ host tcptype passive\r\n"
    "a=end-of-candidates\r\n"
    "a=rtcp-mux\r\n"
    "a=ssrc:3484075215 msid:user1240571532@host-9a2bd1c1 webrtctransceiver0\r\n"
    "a=ssrc:3484075215 cname:user1240571532@host-9a2bd1c1\r\n";

// rtpengine's answer on the WebRTC leg.
const char* kRtpengineAnswer =
    "v=0\r\n"
    "o=- 1702998123 1702998124 IN IP4 127.0.0.1\r\n"
    "s=SIPp call\r\n"
    "t=0 0\r\n"
    "a=group:BUNDLE audio0\r\n"
    "m=audio 30004 UDP/TLS/RTP/SAVPF 96\r\n"
    "c=IN IP4 127.0.0.1\r\n"
    "a=mid:audio0\r\n"
    "a=rtpmap:96 opus/48000/2\r\n"
    "a=fmtp:96 sprop-maxcapturerate=48000;sprop-stereo=0\r\n"
    "a=sendrecv\r\n"
    "a=rtcp:30004\r\n"
    "a=rtcp-mux\r\n"
    "a=setup:passive\r\n"
    "a=fingerprint:sha-256 "
    "9F:41:1E:DB:4F:2B:6C:30:85:F4:5B:B8:9D:8A:17:26:D7:9E:77:6E:0D:2E:41:15:D4:0B:8C:68:2E:91:C3:10\r\n"
    "a=tls-id:d3c1b8ffa5e3c5d8a2fc6e2fd4a9b6c1\r\n"
    "a=ice-ufrag:0012\r\n"
    "a=ice-pwd:4Ykgq7CfXjEJ8nj0pKqGcZs2Bvy\r\n"
    "a=ice-options:trickle\r\n"
    "a=candidate:Ah4Ls5RTd3BZfTo1 1 UDP 2130706431 127.0.0.1 30004 typ host generation 0 network-id 1 "
    "network-cost 10\r\n"
    "a=candidate:Zq1 1 UDP 2130706175 127.0.0.1 30006 typ host network-id 2\r\n"
    "a=end-of-candidates\r\n";

// SIPp's plain RTP description.
const char* kSippOffer =
    "v=0\r\n"
    "o=user1 53655765 2353687637 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "c=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\n"
    "m=audio 6000 RTP/AVP 0 8 101\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "a=rtpmap:8 PCMA/8000\r\n"
    "a=rtpmap:101 telephone-event/8000\r\n"
    "a=fmtp:101 0-15\r\n"
    "a=ptime:20\r\n"
    "a=sendrecv\r\n";

TEST(SdpGrammar, TableAsTranscribed) {
  const auto& g = sdp::grammar();
  QString types;
  for (const auto& t : g) types += QLatin1Char(t.type);
  EXPECT_EQ(types, S("vosiuepzrtcbma"));
  const auto a = std::find_if(g.begin(), g.end(), [](const auto& t) { return t.type == 'a'; });
  ASSERT_NE(a, g.end());
  ASSERT_EQ(a->rules.size(), 42u);
  EXPECT_EQ(a->rules[0].push, S("rtp"));
  EXPECT_EQ(a->rules[7].name, S("extmap-allow-mixed"));
  EXPECT_EQ(a->rules[7].push, S("extmapAllowMixed"));
  EXPECT_EQ(a->rules[19].names.size(), 13);
  EXPECT_EQ(a->rules[41].push, S("invalid"));
  for (const auto& t : g)
    for (const auto& r : t.rules)
      if (!r.reg.isEmpty()) {
        EXPECT_TRUE(r.compiled.isValid()) << r.reg.toStdString();
      }
  EXPECT_EQ(sdp::defaultOuterOrder(), S("vosiuepcbtrza"));
  EXPECT_EQ(sdp::defaultInnerOrder(), S("icba"));
}

TEST(SdpRead, EmptyTextWritesVersionAndBlankName) {
  Json r = sdp::parse(QString());
  EXPECT_EQ(r, (Json{{"media", Json::array()}}));
  EXPECT_EQ(sdp::write(r), S("v=0\r\ns= \r\n"));
  EXPECT_EQ(r["version"], 0);
  EXPECT_EQ(r["name"], " ");
}

struct ReadCase {
  const char* what;
  const char* line;      // one line, read at session level unless it starts with m=
  const char* pointer;   // JSON pointer into the record
  Json value;
};

class SdpReadValues : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SdpReadValues, ValueInRecord) {
  const ReadCase& c = GetParam();
  const Json r = sdp::parse(S(c.line));
  const Json::json_pointer p(c.pointer);
  ASSERT_TRUE(r.contains(p)) << r.dump();
  EXPECT_EQ(r.at(p), c.value) << r.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SdpReadValues,
    ::testing::Values(
        ReadCase{"19-digit session id is an integer", "o=- 9223372036854775807 2 IN IP4 127.0.0.1",
                 "/origin/sessionId", Json(std::int64_t{9223372036854775807})},
        ReadCase{"beyond 64 bits stays text", "o=- 9223372036854775808 2 IN IP4 127.0.0.1", "/origin/sessionId",
                 Json("9223372036854775808")},
        ReadCase{"ip version is an integer", "o=- 1 2 IN IP6 ::1", "/origin/ipVer", Json(6)},
        ReadCase{"user name stays text", "o=- 1 2 IN IP4 a", "/origin/username", Json("-")},
        ReadCase{"name keeps all its words", "s=SIPp call here", "/name", Json("SIPp call here")},
        ReadCase{"three payloads are text", "m=audio 9 RTP/AVP 0 8 101", "/media/0/payloads", Json("0 8 101")},
        ReadCase{"one payload is an integer", "m=audio 9 RTP/AVP 111", "/media/0/payloads", Json(111)},
        ReadCase{"port is an integer", "m=audio 9 RTP/AVP 111", "/media/0/port", Json(9)},
        ReadCase{"m line starts rtp and fmtp lists", "m=audio 9 RTP/AVP 111", "/media/0/rtp", Json::array()},
        ReadCase{"msid-semantic without token", "a=msid-semantic: WMS", "/msidSemantic/token", Json("")},
        ReadCase{"bundle of one mid is an integer", "a=group:BUNDLE 0", "/groups/0/mids", Json(0)},
        ReadCase{"bundle of two mids is text", "a=group:BUNDLE 0 1", "/groups/0/mids", Json("0 1")},
        ReadCase{"leading zero stays text", "a=ice-ufrag:0012", "/iceUfrag", Json("0012")},
        ReadCase{"mid 01 stays text", "a=mid:01", "/mid", Json("01")},
        ReadCase{"hex stays text", "a=mid:0x1F", "/mid", Json("0x1F")},
        ReadCase{"minus zero stays text", "a=mid:-0", "/mid", Json("-0")},
        ReadCase{"negative canonical is an integer", "a=mid:-12", "/mid", Json(-12)},
        ReadCase{"absent optional group is null", "a=rtcp:9", "/rtcp/address", Json()},
        ReadCase{"extmap-allow-mixed record", "a=extmap-allow-mixed", "/extmapAllowMixed/0",
                 Json{{"extmap-allow-mixed", "extmap-allow-mixed"}}},
        ReadCase{"unknown attribute is invalid", "a=tls-id:abc", "/invalid/0", Json{{"value", "tls-id:abc"}}},
        ReadCase{"i line is description", "i=A talk", "/description", Json("A talk")},
        ReadCase{"rtcp-fb trr-int goes first", "a=rtcp-fb:* trr-int 5", "/rtcpFbTrrInt/0/value", Json(5)},
        ReadCase{"candidate generation", "a=candidate:1 1 UDP 5 1.2.3.4 9 typ host generation 0",
                 "/candidates/0/generation", Json(0)}),
    [](const auto& info) {
      std::string n = info.param.what;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

struct WriteCase {
  const char* what;
  const char* input;
  const char* expected;  // the whole written text
};

class SdpWriteText : public ::testing::TestWithParam<WriteCase> {};

TEST_P(SdpWriteText, WrittenText) {
  EXPECT_EQ(roundTrip(S(GetParam().input)), S(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SdpWriteText,
    ::testing::Values(
        WriteCase{"origin", "v=0\r\no=- 9223372036854775807 2 IN IP4 127.0.0.1\r\ns=-\r\n",
                  "v=0\r\no=- 9223372036854775807 2 IN IP4 127.0.0.1\r\ns=-\r\n"},
        WriteCase{"rtpmap with and without encoding",
                  "v=0\ns=-\nm=audio 9 RTP/AVP 0 111\na=rtpmap:0 PCMU/8000\na=rtpmap:111 opus/48000/2\n",
                  "v=0\r\ns=-\r\nm=audio 9 RTP/AVP 0 111\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:111 opus/48000/2\r\n"},
        WriteCase{"msid-semantic keeps its trailing blank", "v=0\ns=-\na=msid-semantic: WMS\n",
                  "v=0\r\ns=-\r\na=msid-semantic: WMS \r\n"},
        WriteCase{"unknown attribute last in its section",
                  "v=0\ns=-\nm=audio 9 RTP/AVP 0\na=x-unknown:1\na=sendrecv\na=rtcp-mux\n",
                  "v=0\r\ns=-\r\nm=audio 9 RTP/AVP 0\r\na=sendrecv\r\na=rtcp-mux\r\na=x-unknown:1\r\n"},
        WriteCase{"rtpmap before fmtp",
                  "v=0\ns=-\nm=audio 9 RTP/AVP 0 101\na=rtpmap:0 PCMU/8000\na=fmtp:0 x=1\na=rtpmap:101 "
                  "telephone-event/8000\na=fmtp:101 0-15\n",
                  "v=0\r\ns=-\r\nm=audio 9 RTP/AVP 0 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:101 "
                  "telephone-event/8000\r\na=fmtp:0 x=1\r\na=fmtp:101 0-15\r\n"},
        WriteCase{"broken line of another type keeps its type", "v=0\ns=-\nt=sendrecv\nc=IN X\nm=audio 9 X 0\nb=AS\n",
                  "v=0\r\ns=-\r\nt=sendrecv\r\nc=IN X\r\nm=audio 9 X 0\r\nb=AS\r\n"},
        WriteCase{"session i line written once", "v=0\ns=-\ni=About\nt=0 0\n", "v=0\r\ns=-\r\ni=About\r\nt=0 0\r\n"},
        WriteCase{"line type without rules disappears", "v=0\ns=-\nk=clear:secret\nt=0 0\n",
                  "v=0\r\ns=-\r\nt=0 0\r\n"},
        WriteCase{"candidate without generation keeps network-id and cost",
                  "v=0\ns=-\nm=audio 9 X 0\na=candidate:1 1 UDP 5 1.2.3.4 9 typ host network-id 3 network-cost 10\n",
                  "v=0\r\ns=-\r\nm=audio 9 X 0\r\na=candidate:1 1 UDP 5 1.2.3.4 9 typ host network-id 3 "
                  "network-cost 10\r\n"},
        WriteCase{"candidate with raddr and tcptype",
                  "v=0\ns=-\nm=audio 9 X 0\na=candidate:1 1 TCP 5 1.2.3.4 9 typ srflx raddr 10.0.0.1 rport 7 "
                  "tcptype active generation 0\n",
                  "v=0\r\ns=-\r\nm=audio 9 X 0\r\na=candidate:1 1 TCP 5 1.2.3.4 9 typ srflx raddr 10.0.0.1 rport 7 "
                  "tcptype active generation 0\r\n"},
        WriteCase{"placeholders inside values are written verbatim", "v=0\ns=100%s sure\ni=%d%v\n",
                  "v=0\r\ns=100%s sure\r\ni=%d%v\r\n"},
        WriteCase{"text numbers verbatim", "v=0\ns=-\nm=audio 9 X 0\na=ice-ufrag:0012\na=mid:01\na=ptime:020\n",
                  "v=0\r\ns=-\r\nm=audio 9 X 0\r\na=mid:01\r\na=ptime:020\r\na=ice-ufrag:0012\r\n"},
        WriteCase{"CR, LF and CRLF endings, empty and one-character lines", "v=0\rs=-\r\n\r\nx\nt=0 0",
                  "v=0\r\ns=-\r\nt=0 0\r\n"}),
    [](const auto& info) {
      std::string n = info.param.what;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(SdpWrite, FillsDefaultsIntoTheCallersRecord) {
  Json r = Json{{"media", Json::array({Json{{"type", "audio"}, {"port", 0}, {"protocol", "RTP/AVP"}}})}};
  EXPECT_EQ(sdp::write(r), S("v=0\r\ns= \r\nm=audio 0 RTP/AVP \r\n"));
  EXPECT_EQ(r["media"][0]["payloads"], "");
}

// Descriptions of our engine, rtpengine and SIPp keep every line through a round
// trip (order aside), and the written text is stable from then on.
TEST(SdpRoundTrip, PeerDescriptionsKeepEveryLine) {
  for (const char* text : {kEngineOffer, kRtpengineAnswer, kSippOffer}) {
    const QString in = S(text);
    const QString once = roundTrip(in);
    EXPECT_EQ(sorted(linesOf(once)), sorted(linesOf(in))) << once.toStdString();
    EXPECT_EQ(roundTrip(once), once);
    // Same content; key order follows line order, which the writer changes.
    EXPECT_EQ(nlohmann::json::parse(sdp::parse(once).dump()), nlohmann::json::parse(sdp::parse(in).dump()));
  }
}

TEST(SdpRoundTrip, EditedRecordWritesTheChange) {
  Json r = sdp::parse(S(kSippOffer));
  r["media"][0]["direction"] = "sendonly";
  r["media"][0]["port"] = 0;
  const QString out = sdp::write(r);
  EXPECT_TRUE(out.contains(S("m=audio 0 RTP/AVP 0 8 101\r\n")));
  EXPECT_TRUE(out.contains(S("a=sendonly\r\n")));
  EXPECT_FALSE(out.contains(S("a=sendrecv")));
}

TEST(SdpRead, HostileTextNeverThrows) {
  const QString hostile[] = {
      S("="),
      S("a"),
      S("\r\n\r\n"),
      S("m="),
      S("m=\na=rtpmap:\na=candidate:\n"),
      S("v=0\xff\xfe\nz=\xc3\x28\n"),
      S("\x01=\x02\x03\n\x7f=x"),
      S("a=simulcast: \t send 1\n"),
      S("a=imageattr:* send [x=1] recv *\n"),
      QString(200000, QLatin1Char('a')),
      QStringLiteral("a=") + QString(100000, QLatin1Char('x')) + S("\nm=audio 1 X 1\n"),
  };
  for (const QString& h : hostile) {
    Json r;
    ASSERT_NO_THROW(r = sdp::parse(h));
    EXPECT_TRUE(r["media"].is_array());
    QString once;
    ASSERT_NO_THROW(once = sdp::write(r));
    EXPECT_EQ(roundTrip(roundTrip(once)), roundTrip(once));
  }
}

TEST(SdpContentType, MediaTypeAnyCaseParametersIgnored) {
  EXPECT_TRUE(sdp::isSdpContentType(S("application/sdp")));
  EXPECT_TRUE(sdp::isSdpContentType(S("application/SDP; charset=utf-8")));
  EXPECT_TRUE(sdp::isSdpContentType(S(" Application/Sdp ")));
  EXPECT_FALSE(sdp::isSdpContentType(S("text/plain")));
  EXPECT_FALSE(sdp::isSdpContentType(S("application/sdpx")));
  EXPECT_FALSE(sdp::isSdpContentType(QString()));
}

}  // namespace
