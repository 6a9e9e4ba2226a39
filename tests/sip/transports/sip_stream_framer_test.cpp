/*
 * Feeds raw bytes to the framer that cuts a TCP stream into SIP messages, and checks where it
 * cuts, when it waits and when it gives up. Bytes go in through append(), and next() hands out one
 * whole message at a time, or nothing if more bytes are needed or the stream is broken. A length
 * that cannot be read, or a message beyond the size bound, leaves no way to find the next start,
 * so the framer then reports itself broken.
 */
#include "sip/transports/sip_stream_framer.h"

#include "../qstring_printer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const QByteArray kOptions =
    "OPTIONS sip:a@b SIP/2.0\r\nCall-ID: 1\r\nContent-Length: 0\r\n\r\n";
// "é" is two bytes: Content-Length counts bytes, not characters.
const QByteArray kMessage = "MESSAGE sip:a@b SIP/2.0\r\nl: 6\r\nContent-Type: text/plain\r\n\r\nh\xC3\xA9llo";

// Stops both when the rest is incomplete and when the stream is broken, so a test that cares which
// it was must ask broken(). Unfinished bytes stay in the framer for the next append.
std::vector<QString> drain(sip::SipStreamFramer& f) {
  std::vector<QString> out;
  while (auto m = f.next()) out.push_back(QString::fromUtf8(*m));
  return out;
}

TEST(SipStreamFramer, CutsBackToBackMessagesAndSkipsKeepAlives) {
  sip::SipStreamFramer f;
  f.append("\r\n\r\n" + kOptions + "\r\n" + kMessage + kOptions);
  const auto got = drain(f);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], QString::fromUtf8(kOptions));
  EXPECT_EQ(got[1], QString::fromUtf8(kMessage));
  EXPECT_TRUE(got[1].endsWith(QString::fromUtf8("h\xC3\xA9llo")));
  EXPECT_EQ(got[2], QString::fromUtf8(kOptions));
  EXPECT_EQ(f.buffered(), 0);
  EXPECT_FALSE(f.broken());
}

TEST(SipStreamFramer, WaitsForTheWholeBodyWhenBytesTrickleIn) {
  sip::SipStreamFramer f;
  const QByteArray stream = kMessage + kOptions;
  std::vector<QString> got;
  for (char c : stream) {
    f.append(QByteArray(1, c));
    // Draining after each byte shows that no message comes out early, not even when its header is
    // complete but its body is not.
    for (auto& m : drain(f)) got.push_back(m);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], QString::fromUtf8(kMessage));
  EXPECT_EQ(got[1], QString::fromUtf8(kOptions));
}

TEST(SipStreamFramer, MessageWithoutContentLengthHasNoBody) {
  sip::SipStreamFramer f;
  f.append("SIP/2.0 200 OK\r\nCSeq: 1 OPTIONS\r\n\r\nSIP/2.0 180 Ringing\r\n\r\n");
  const auto got = drain(f);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], "SIP/2.0 180 Ringing\r\n\r\n");
}

// The three values are no number, a negative one and one too large for a 32-bit integer. Reading
// any of them as 0 would make "body" look like the start of the next message.
TEST(SipStreamFramer, UnreadableContentLengthBreaksTheStream) {
  for (const QByteArray& bad : {QByteArray("Content-Length: x\r\n"), QByteArray("Content-Length: -3\r\n"),
                                QByteArray("content-length: 999999999999\r\n")}) {
    sip::SipStreamFramer f;
    f.append("SIP/2.0 200 OK\r\n" + bad + "\r\nbody");
    EXPECT_FALSE(f.next().has_value()) << bad.constData();
    EXPECT_TRUE(f.broken()) << bad.constData();
  }
}

TEST(SipStreamFramer, EndlessHeaderBreaksTheStream) {
  sip::SipStreamFramer f;
  // The filler alone fills the limit, so with the text before it the header exceeds it, and no
  // blank line has come.
  f.append("SIP/2.0 200 OK\r\nX: " + QByteArray(sip::SipStreamFramer::kMaxHeaderBytes, 'a'));
  EXPECT_FALSE(f.next().has_value());
  EXPECT_TRUE(f.broken());
}

// The bound covers header and body together. The head is 45 bytes, so with a body of 10 a bound of
// 55 fits and one of 54 does not.
TEST(SipStreamFramer, AMessageAboveTheBoundBreaksTheStreamAsTooLarge) {
  const QByteArray head = "MESSAGE sip:a SIP/2.0\r\nContent-Length: 10\r\n\r\n";
  sip::SipStreamFramer exact(head.size() + 10);
  exact.append(head + QByteArray(10, 'b'));
  EXPECT_TRUE(exact.next().has_value());
  EXPECT_FALSE(exact.broken());

  sip::SipStreamFramer over(head.size() + 9);
  over.append(head);  // the declared length is enough to tell
  EXPECT_FALSE(over.next().has_value());
  EXPECT_TRUE(over.broken());
  EXPECT_TRUE(over.tooLarge());

  // Here no length is declared at all: the unfinished header by itself passes the bound.
  sip::SipStreamFramer endless(1000);
  endless.append("SIP/2.0 200 OK\r\nX: " + QByteArray(1000, 'a'));
  EXPECT_FALSE(endless.next().has_value());
  EXPECT_TRUE(endless.tooLarge());
}

}  // namespace
