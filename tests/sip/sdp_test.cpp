// Session descriptions: the rule table, reading into the keyed tree, writing in
// rule order, and round trips of descriptions from the peers we meet.

#include "sip/sdp.h"

#include "sdp_rfc_order.h"

#include <gst/sdp/sdp.h>
#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

namespace sdp = sip::sdp;

namespace {

// A null pointer gives a null QString, which readByGStreamer relies on for fields its getters may
// leave unset. Bytes that are not UTF-8 become replacement characters, so the malformed literals
// further down reach the parser as valid QStrings.
QString S(const char* s) { return QString::fromUtf8(s); }

// The CRLF that ends the last line leaves one empty piece behind the split, and only that one is
// removed: "a\r\nb\r\n" splits into three pieces and two remain. Blank lines elsewhere stay in the
// list, so a comparison still notices them.
QStringList linesOf(const QString& text) {
  QStringList out = text.split(QStringLiteral("\r\n"));
  if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
  return out;
}

// Comparing two sorted lists ignores the order of lines but still counts duplicates, so a line
// lost, doubled or changed shows up.
QStringList sorted(QStringList l) {
  std::sort(l.begin(), l.end());
  return l;
}

// The record needs a name of its own because write() changes what it is given: it fills in
// defaults for keys that are absent.
QString roundTrip(const QString& text) {
  Json record = sdp::parse(text);
  return sdp::write(record);
}

// Captured in the call tests on 127.0.0.1.
// Our engine's offer (in the 200 of a late-offer call), after gathering.
const char* kEngineOffer =
    "v=0\r\n"
    "o=- 4075703982909792550 1 IN IP4 0.0.0.0\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "a=ice-options:trickle\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=setup:actpass\r\n"
    "a=ice-ufrag:70azosEnlhFKox1COkYkvsikzQmgCXml\r\n"
    "a=ice-pwd:MOLU9rLfF2BjrlusDW2PZIHJhDHjrCe/\r\n"
    "a=rtcp-mux\r\n"
    "a=rtcp-rsize\r\n"
    "a=sendrecv\r\n"
    "a=rtpmap:111 OPUS/48000/2\r\n"
    "a=rtcp-fb:111 transport-cc\r\n"
    "a=mid:audio0\r\n"
    "a=fingerprint:sha-256 "
    "58:EE:01:44:AA:9C:DF:44:80:15:62:E8:BD:E9:E9:86:6D:48:20:1E:0C:35:D9:4D:CE:FD:6F:3A:67:B2:1A:AC\r\n"
    "a=rtcp-mux-only\r\n"
    "a=candidate:1 1 UDP 2015364095 127.0.0.1 37447 typ host\r\n"
    "a=candidate:2 1 TCP 1015022591 127.0.0.1 9 typ host tcptype active\r\n"
    "a=candidate:3 1 TCP 1010828287 127.0.0.1 56479 typ host tcptype passive\r\n"
    "a=end-of-candidates\r\n";

// Our engine's answer to rtpengine's offer.
const char* kEngineAnswer =
    "v=0\r\n"
    "o=- 53655765 1 IN IP4 0.0.0.0\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 96\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=ice-ufrag:zgO41YF/pEjTuJgV7tTFXXUjN7OtZ/v+\r\n"
    "a=ice-pwd:z4avbmlBvgqpcD7bLcsHCa1lYDVciTDW\r\n"
    "a=mid:1\r\n"
    "a=rtcp-mux\r\n"
    "a=setup:active\r\n"
    "a=rtpmap:96 OPUS/48000/2\r\n"
    "a=sendrecv\r\n"
    "a=fingerprint:sha-256 "
    "72:6C:01:8D:B6:A8:DB:AF:DA:86:81:AF:8B:52:1E:3D:A0:95:F4:1A:B7:0C:AC:3F:BE:05:69:2F:84:F6:0D:56\r\n"
    "a=candidate:1 1 UDP 2015364095 127.0.0.1 39886 typ host\r\n"
    "a=candidate:2 1 TCP 1015022591 127.0.0.1 9 typ host tcptype active\r\n"
    "a=candidate:3 1 TCP 1010828287 127.0.0.1 55837 typ host tcptype passive\r\n"
    "a=end-of-candidates\r\n";

// rtpengine's WebRTC offer made from SIPp's plain one.
const char* kRtpengineOffer =
    "v=0\r\n"
    "o=sipp 53655765 2353687637 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "c=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\n"
    "m=audio 38500 UDP/TLS/RTP/SAVPF 96\r\n"
    "a=mid:1\r\n"
    "a=rtpmap:96 opus/48000/2\r\n"
    "a=sendrecv\r\n"
    "a=rtcp:38501\r\n"
    "a=rtcp-mux\r\n"
    "a=setup:actpass\r\n"
    "a=fingerprint:sha-256 "
    "3D:DF:D6:8F:7A:A1:42:7E:11:E3:C9:AA:F7:12:66:CE:A0:E5:B9:65:2F:FA:63:96:6C:39:E9:DB:CC:38:63:E7\r\n"
    "a=ice-ufrag:mjHA0vFd\r\n"
    "a=ice-pwd:NLKTqU3csbGQKaqwfsXUWh7whK\r\n"
    "a=candidate:rgwNTXOMO1NqdcaS 1 UDP 2130706431 127.0.0.1 38500 typ host\r\n"
    "a=candidate:rgwNTXOMO1NqdcaS 2 UDP 2130706430 127.0.0.1 38501 typ host\r\n";

// rtpengine's plain offer to SIPp made from ours.
const char* kRtpenginePlainOffer =
    "v=0\r\n"
    "o=- 78778573278960877 1 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "m=audio 44000 RTP/AVP 111\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=rtcp-rsize\r\n"
    "a=rtcp-mux-only\r\n"
    "a=mid:audio0\r\n"
    "a=rtpmap:111 OPUS/48000/2\r\n"
    "a=rtcp-fb:111 transport-cc\r\n"
    "a=sendonly\r\n"
    "a=rtcp:44001\r\n"
    "a=end-of-candidates\r\n";

// SIPp's answer (from our scenario files).
const char* kSippAnswer =
    "v=0\r\n"
    "o=sipp 53655765 2353687637 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "c=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\n"
    "m=audio 38250 RTP/AVP 96\r\n"
    "a=rtpmap:96 opus/48000/2\r\n"
    "a=sendrecv\r\n";

// SIPp's own built-in description, with several payloads.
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

// Pins the table by position. Inserting or moving an attribute rule shifts the indices below, so
// such a change has to be made here too.
TEST(SdpGrammar, TableAsTranscribed) {
  const auto& g = sdp::grammar();
  QString types;
  for (const auto& t : g) types += QLatin1Char(t.type);
  // This is the order of the table, not the order of writing: here z and r come before t, c and b,
  // while the outer order checked below puts c, b, t and r before z. There is no k, which is why
  // such lines vanish in a round trip.
  EXPECT_EQ(types, S("vosiuepzrtcbma"));
  const auto a = std::find_if(g.begin(), g.end(), [](const auto& t) { return t.type == 'a'; });
  // Both checks are ASSERTs because the lines after them dereference the iterator and index up to
  // 41, the last of the 42 rules.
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
        // A rule with an empty pattern is skipped, as it has nothing to compile. For the others a
        // mistyped expression shows up here with its text, rather than as lines that silently fail
        // to match.
        EXPECT_TRUE(r.compiled.isValid()) << r.reg.toStdString();
      }
  // Neither order has an m: media sections follow all the session lines, and each starts with its
  // own m line before i, c, b and a.
  EXPECT_EQ(sdp::defaultOuterOrder(), S("vosiuepcbtrza"));
  EXPECT_EQ(sdp::defaultInnerOrder(), S("icba"));
}

// Reading adds nothing but the empty media list. The version and the one-blank name come from
// write(), and the last two checks look them up in r to show that they were stored there and not
// just printed.
TEST(SdpRead, EmptyTextWritesVersionAndBlankName) {
  Json r = sdp::parse(QString());
  EXPECT_EQ(r, (Json{{"media", Json::array()}}));
  EXPECT_EQ(sdp::write(r), S("v=0\r\ns= \r\n"));
  EXPECT_EQ(r["version"], 0);
  EXPECT_EQ(r["name"], " ");
}

// The type of the expected value matters as much as its content: Json(6) and Json("6") are
// unequal, so each row also fixes whether a field is read as a number or as text.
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
  // Checked first because at() throws on a missing path. It also separates a key that is present
  // with a null value, as /rtcp/address is for "a=rtcp:9", from a key that was never made.
  ASSERT_TRUE(r.contains(p)) << r.dump();
  EXPECT_EQ(r.at(p), c.value) << r.dump();
}

// The number rows follow one rule: text becomes an integer only if printing that integer gives the
// same characters back. So -12 converts, while 01, 0012, 0x1F and -0 stay text.
// 9223372036854775807 is the largest signed 64-bit value and converts; one more no longer fits and
// stays text. A field of several words such as "0 8 101" is text, while a lone 111 is a number, so
// code that uses payloads or mids must handle both types.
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
        ReadCase{"rtcp-mux-only is not rtcp-mux", "a=rtcp-mux-only", "/invalid/0", Json{{"value", "rtcp-mux-only"}}},
        ReadCase{"i line is description", "i=A talk", "/description", Json("A talk")},
        ReadCase{"rtcp-fb trr-int goes first", "a=rtcp-fb:* trr-int 5", "/rtcpFbTrrInt/0/value", Json(5)},
        ReadCase{"candidate generation", "a=candidate:1 1 UDP 5 1.2.3.4 9 typ host generation 0",
                 "/candidates/0/generation", Json(0)}),
    [](const auto& info) {
      std::string n = info.param.what;
      // GoogleTest takes only letters, digits and underscores in parameter names, so "19-digit
      // session id is an integer" runs as 19_digit_session_id_is_an_integer. Two rows whose names
      // become equal this way would clash, so keep them distinct in more than punctuation.
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// Inputs may use any line ending, but the expected text has CRLF throughout, since that is what
// write() puts out.
struct WriteCase {
  const char* what;
  const char* input;
  const char* expected;  // the whole written text
};

class SdpWriteText : public ::testing::TestWithParam<WriteCase> {};

// An exact comparison, so the order of lines, the line endings and trailing blanks all count.
TEST_P(SdpWriteText, WrittenText) {
  EXPECT_EQ(roundTrip(S(GetParam().input)), S(GetParam().expected));
}

// Attribute lines follow a fixed order, not that of the input: ice-ufrag, mid, ptime comes out as
// mid, ptime, ice-ufrag, and x-unknown moves from first to last. A line that does not fit its
// type's pattern, such as "t=sendrecv", still comes back under its own letter. In the last row the
// blank line and the lone "x" are dropped, a bare CR ends a line, and the final line needs no
// ending at all. The msid-semantic row ends in a blank because the missing token is kept as an
// empty string.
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

// The section lacks payloads as well as the rtp and fmtp lists a parsed one would have. Absent
// lists write no lines, but absent payloads become an empty string, which leaves the blank after
// "RTP/AVP" in the m line.
TEST(SdpWrite, FillsDefaultsIntoTheCallersRecord) {
  Json r = Json{{"media", Json::array({Json{{"type", "audio"}, {"port", 0}, {"protocol", "RTP/AVP"}}})}};
  EXPECT_EQ(sdp::write(r), S("v=0\r\ns= \r\nm=audio 0 RTP/AVP \r\n"));
  EXPECT_EQ(r["media"][0]["payloads"], "");
}

// Descriptions of our engine, rtpengine and SIPp keep every line through a round
// trip (order aside), and the written text is stable from then on.
TEST(SdpRoundTrip, PeerDescriptionsKeepEveryLine) {
  // The texts hold no k line, since one would be lost. Attributes without a rule of their own,
  // such as rtcp-mux-only, survive through the invalid list, which is written last in the section;
  // that alone can move lines.
  for (const char* text :
       {kEngineOffer, kEngineAnswer, kRtpengineOffer, kRtpenginePlainOffer, kSippAnswer, kSippOffer}) {
    const QString in = S(text);
    const QString once = roundTrip(in);
    EXPECT_EQ(sorted(linesOf(once)), sorted(linesOf(in))) << once.toStdString();
    // From here on the order counts too: text that write() has produced must come back character
    // for character.
    EXPECT_EQ(roundTrip(once), once);
    // Same content; key order follows line order, which the writer changes.
    EXPECT_EQ(nlohmann::json::parse(sdp::parse(once).dump()), nlohmann::json::parse(sdp::parse(in).dump()));
  }
}

// Changing the record is how a caller puts a stream on hold or rejects it. Direction is a single
// value rather than a list, so the new one replaces a=sendrecv instead of standing beside it, and
// the payload text "0 8 101" passes through the port change untouched.
TEST(SdpRoundTrip, EditedRecordWritesTheChange) {
  Json r = sdp::parse(S(kSippOffer));
  r["media"][0]["direction"] = "sendonly";
  r["media"][0]["port"] = 0;
  const QString out = sdp::write(r);
  EXPECT_TRUE(out.contains(S("m=audio 0 RTP/AVP 0 8 101\r\n")));
  EXPECT_TRUE(out.contains(S("a=sendonly\r\n")));
  EXPECT_FALSE(out.contains(S("a=sendrecv")));
}

// The order of lines is the RFC's, whatever order the text came in and whatever order
// a record's keys were made in.
TEST(SdpWrite, LinesComeInTheOrderOfRfc4566) {
  // In the first section a=sendrecv goes from first place to last, and k=prompt disappears. Lines
  // of one kind keep their relative order: b=AS:64 stays ahead of b=RR:800 although other lines
  // stood between them.
  EXPECT_EQ(roundTrip(S(kqtest::kSdpOutOfOrder)), S(kqtest::kSdpInRfcOrder));

  // Keys made last to first.
  Json media = Json::object();
  // Json keeps keys in the order they were made, so a writer that simply walked the record would
  // put a=sendrecv first and the m line last. Only one that follows the order strings can pass.
  media["direction"] = "sendrecv";
  media["ptime"] = 20;
  media["fmtp"] = Json::array({Json{{"payload", 101}, {"config", "0-16"}}});
  // Order inside a list is the caller's and is kept, so payload 0 is written before 101. With no
  // channel count given, the first entry becomes "a=rtpmap:0 PCMU/8000" without a third part.
  media["rtp"] = Json::array({Json{{"payload", 0}, {"codec", "PCMU"}, {"rate", 8000}},
                              Json{{"payload", 101}, {"codec", "telephone-event"}, {"rate", 8000}}});
  media["bandwidth"] = Json::array({Json{{"type", "AS"}, {"limit", 64}}, Json{{"type", "RR"}, {"limit", 800}}});
  media["connection"] = Json{{"version", 4}, {"ip", "203.0.113.7"}};
  media["description"] = "The voice";
  media["payloads"] = "0 101";
  media["protocol"] = "RTP/AVP";
  media["port"] = 49170;
  media["type"] = "audio";
  Json second = Json::object();
  second["rtp"] = Json::array({Json{{"payload", 8}, {"codec", "PCMA"}, {"rate", 8000}}});
  // An empty list, as parsing leaves in a section without fmtp lines, must write nothing.
  second["fmtp"] = Json::array();
  second["connection"] = Json{{"version", 4}, {"ip", "203.0.113.8"}};
  second["description"] = "The second voice";
  second["type"] = "audio";
  second["port"] = 49172;
  second["protocol"] = "RTP/AVP";
  // A number here and the text "0 101" in the first section: the two forms parse() gives for one
  // payload and for several.
  second["payloads"] = 8;
  Json record = Json::object();
  // The sections are copied in, so later changes to media or second would not reach the record.
  // This key is made first, yet the sections must be written after every session line.
  record["media"] = Json::array({media, second});
  record["iceOptions"] = "trickle";
  record["timing"] = Json{{"start", 0}, {"stop", 0}};
  record["bandwidth"] = Json::array({Json{{"type", "CT"}, {"limit", 128}}});
  record["connection"] = Json{{"version", 4}, {"ip", "203.0.113.1"}};
  record["description"] = "A call of the tests";
  record["name"] = "-";
  record["origin"] = Json{{"username", "-"}, {"sessionId", 20518}, {"sessionVersion", 0},
                          {"netType", "IN"},  {"ipVer", 4},          {"address", "203.0.113.1"}};
  record["version"] = 0;
  // The same expected text as for the parsed description: how a record came about must leave no
  // trace in what is written.
  EXPECT_EQ(sdp::write(record), S(kqtest::kSdpInRfcOrder));
}

// What another reader, GStreamer's, finds in a description: each line under the
// section it read it into, in the order it read them.
QStringList readByGStreamer(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  GstSDPMessage* msg = nullptr;
  // Failures are returned as list entries, so the caller's comparison fails and prints the reason.
  if (gst_sdp_message_new(&msg) != GST_SDP_OK) return {QStringLiteral("no message")};
  QStringList out;
  if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(bytes.constData()),
                                   static_cast<guint>(bytes.size()), msg) != GST_SDP_OK)
    out << QStringLiteral("not read");
  // Session and media attributes come from different GStreamer functions, so the caller passes the
  // count and a getter. An attribute without a value is listed by its key alone, "a sendrecv", and
  // one with a value as "a rtpmap:0 PCMU/8000".
  auto attributes = [&out](const QString& where, guint n, auto get) {
    for (guint i = 0; i < n; ++i) {
      const GstSDPAttribute* a = get(i);
      out << where + " a " + S(a->key) + (a->value && *a->value ? ":" + S(a->value) : QString());
    }
  };
  // The sequence of kinds, i, c, b, a, is that of these calls and not of the text, so it proves
  // nothing about how the lines were ordered. Only the order within one kind, and the section each
  // entry falls under, come from what GStreamer read.
  out << "session i " + S(gst_sdp_message_get_information(msg));
  out << "session c " + S(gst_sdp_message_get_connection(msg)->address);
  for (guint i = 0; i < gst_sdp_message_bandwidths_len(msg); ++i) {
    const GstSDPBandwidth* b = gst_sdp_message_get_bandwidth(msg, i);
    out << "session b " + S(b->bwtype) + ":" + QString::number(b->bandwidth);
  }
  attributes("session", gst_sdp_message_attributes_len(msg), [msg](guint i) { return gst_sdp_message_get_attribute(msg, i); });
  for (guint m = 0; m < gst_sdp_message_medias_len(msg); ++m) {
    // Borrowed from msg, like the strings the getters return. S() copies each of them into a
    // QString, so the list stays valid once the message is freed.
    const GstSDPMedia* media = gst_sdp_message_get_media(msg, m);
    const QString where = "media " + QString::number(m);
    QStringList formats;
    // GStreamer splits the payloads of the m line into separate formats; joining them with blanks
    // restores "0 101".
    for (guint f = 0; f < gst_sdp_media_formats_len(media); ++f) formats << S(gst_sdp_media_get_format(media, f));
    out << where + " m " + S(gst_sdp_media_get_media(media)) + " " + QString::number(gst_sdp_media_get_port(media)) +
               " " + S(gst_sdp_media_get_proto(media)) + " " + formats.join(' ');
    out << where + " i " + S(gst_sdp_media_get_information(media));
    for (guint c = 0; c < gst_sdp_media_connections_len(media); ++c)
      out << where + " c " + S(gst_sdp_media_get_connection(media, c)->address);
    for (guint b = 0; b < gst_sdp_media_bandwidths_len(media); ++b) {
      const GstSDPBandwidth* bw = gst_sdp_media_get_bandwidth(media, b);
      out << where + " b " + S(bw->bwtype) + ":" + QString::number(bw->bandwidth);
    }
    attributes(where, gst_sdp_media_attributes_len(media), [media](guint i) { return gst_sdp_media_get_attribute(media, i); });
  }
  // Has to come after the last getter, because the media, bandwidth and attribute pointers all
  // lead into this message.
  gst_sdp_message_free(msg);
  return out;
}

// Another reader takes the written text apart into the same sections and values.
TEST(SdpWrite, AnotherReaderFindsEveryLineInItsSection) {
  // A c or b line written ahead of its m line would be listed under the session or the previous
  // section here, which a check of line order alone does not explain as clearly. No entry stands
  // for k=prompt, since the writer dropped it.
  EXPECT_EQ(readByGStreamer(roundTrip(S(kqtest::kSdpOutOfOrder))),
            (QStringList{"session i A call of the tests", "session c 203.0.113.1", "session b CT:128",
                         "session a ice-options:trickle", "media 0 m audio 49170 RTP/AVP 0 101", "media 0 i The voice",
                         "media 0 c 203.0.113.7", "media 0 b AS:64", "media 0 b RR:800",
                         "media 0 a rtpmap:0 PCMU/8000", "media 0 a rtpmap:101 telephone-event/8000",
                         "media 0 a fmtp:101 0-16", "media 0 a ptime:20", "media 0 a sendrecv",
                         "media 1 m audio 49172 RTP/AVP 8", "media 1 i The second voice", "media 1 c 203.0.113.8",
                         "media 1 a rtpmap:8 PCMA/8000"}));
}

TEST(SdpRead, HostileTextNeverThrows) {
  // The texts cover lines without "=", types with an empty value, bytes that are not UTF-8,
  // control characters as line types, half-complete attributes, and very long lines with and
  // without a valid section after them.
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
    // Declared outside the macro because its argument is a block of its own, and the result is
    // needed afterwards.
    Json r;
    ASSERT_NO_THROW(r = sdp::parse(h));
    // Callers may loop over media without a check: the list exists even when the text has no m
    // line.
    EXPECT_TRUE(r["media"].is_array());
    QString once;
    ASSERT_NO_THROW(once = sdp::write(r));
    // Weaker than for the peers' descriptions: the first written text may still change when read
    // again, as a damaged line can fit another rule by then. After one more round trip it has to
    // stay the same.
    EXPECT_EQ(roundTrip(roundTrip(once)), roundTrip(once));
  }
}

// Blanks around the value and everything from the semicolon on are ignored, but the type itself
// must match whole: "application/sdpx" is refused although it starts with the right one. An absent
// header, passed as a null string, is no match.
TEST(SdpContentType, MediaTypeAnyCaseParametersIgnored) {
  EXPECT_TRUE(sdp::isSdpContentType(S("application/sdp")));
  EXPECT_TRUE(sdp::isSdpContentType(S("application/SDP; charset=utf-8")));
  EXPECT_TRUE(sdp::isSdpContentType(S(" Application/Sdp ")));
  EXPECT_FALSE(sdp::isSdpContentType(S("text/plain")));
  EXPECT_FALSE(sdp::isSdpContentType(S("application/sdpx")));
  EXPECT_FALSE(sdp::isSdpContentType(QString()));
}

}  // namespace
