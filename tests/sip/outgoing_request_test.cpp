/*
 * Builds outgoing SIP requests against a stub user agent and checks them through their wire text
 * and header lookups. Two tests pin the identifiers and compare whole messages, so header order,
 * spelling and line ends count as well. The others leave the identifiers to be drawn and check
 * their shape, the Supported list by method, header replacement, refused input and cloning. The
 * last one follows a CANCEL from an INVITE to the transaction attached to it.
 */
#include "sip/outgoing_request.h"

#include "qstring_printer.h"
#include "sip/exceptions.h"
#include "sip/user_agent_view.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The User-Agent names the system the program runs on.
#if defined(Q_OS_WIN)
#define kPlatform "Windows"
#elif defined(Q_OS_MACOS)
// A macro and not a constant, because the expected texts place it between string literals, which
// the compiler joins into one.
#define kPlatform "macOS"
#else
#define kPlatform "Linux"
#endif

// The settings and contact are handed out by reference and stay public, so a test can change them
// between two requests built from the same object.
struct TestUa final : sip::UserAgentView {
  TestUa() {
    settings.uri = sip::URI::parse("sip:alice@example.com");
    settings.call_id_prefix = "k7q2p";
    settings.user_agent = "Kestrelio 1.0";
  }
  const sip::Settings& configuration() const override { return settings; }
  const sip::Contact& contact() const override { return own; }
  sip::Settings settings;
  sip::Contact own;
};

// Pins the tag, Call-ID and CSeq number that would otherwise be drawn anew for each request;
// without this the wire text could not be compared whole.
sip::OutgoingRequestParams fixed() {
  sip::OutgoingRequestParams p;
  p.from_tag = "ft7a9b2c4d";
  p.call_id = "k7q2pabcdefghij12345";
  p.cseq = 4711;
  return p;
}

TEST(OutgoingRequest, RegisterWireText) {
  TestUa ua;
  // The padded Expires line is expected back trimmed, and the extra headers are expected in the
  // given order between CSeq and Allow.
  sip::OutgoingRequest r(sip::SipMethod::REGISTER, sip::URI::parse("sip:example.com"), ua, fixed(),
                         {"Contact: <sip:alice@h1.invalid;transport=ws>;expires=300", "  Expires: 300  "});
  // Set by a lower-case name after construction, the value still has to appear as "Via" in its
  // fixed place ahead of Max-Forwards.
  r.setHeader("via", "SIP/2.0/WSS h1.invalid;branch=z9hG4bK12345");
  EXPECT_EQ(r.toString(),
            "REGISTER sip:example.com SIP/2.0\r\n"
            "Via: SIP/2.0/WSS h1.invalid;branch=z9hG4bK12345\r\n"
            "Max-Forwards: 69\r\n"
            "To: <sip:example.com>\r\n"
            "From: <sip:alice@example.com>;tag=ft7a9b2c4d\r\n"
            "Call-ID: k7q2pabcdefghij12345\r\n"
            "CSeq: 4711 REGISTER\r\n"
            "Contact: <sip:alice@h1.invalid;transport=ws>;expires=300\r\n"
            "Expires: 300\r\n"
            "Allow: INVITE,ACK,CANCEL,BYE,UPDATE,MESSAGE,OPTIONS,REFER,INFO,NOTIFY\r\n"
            "Supported: path,gruu,outbound\r\n"
            "User-Agent: Kestrelio 1.0 " kPlatform "\r\n"
            "Content-Length: 0\r\n"
            "\r\n");
}

TEST(OutgoingRequest, InviteWithRoutesTagAndBodyWireText) {
  TestUa ua;
  auto p = fixed();
  // Each route gets a Route line of its own, in list order and ahead of Via.
  p.route_set = QStringList{"<sip:edge1.example.com;lr>", "<sip:edge2.example.com;lr>"};
  p.to_tag = "tt0123";
  p.to_display_name = "Bob";
  // The two escaped bytes are one character in UTF-8. The body is therefore 13 characters but 14
  // bytes, and Content-Length counts bytes, hence the size() + 1 below.
  const QString sdp = QString::fromUtf8("v=0\r\ns=caf\xC3\xA9\r\n");
  sip::OutgoingRequest r(sip::SipMethod::INVITE, sip::URI::parse("sip:bob@example.com"), ua, p,
                         {"Content-Type: application/sdp"}, sdp);
  // No Via was set on this request, so its line is expected with an empty value rather than left
  // out.
  EXPECT_EQ(r.toString(),
            "INVITE sip:bob@example.com SIP/2.0\r\n"
            "Route: <sip:edge1.example.com;lr>\r\n"
            "Route: <sip:edge2.example.com;lr>\r\n"
            "Via: \r\n"
            "Max-Forwards: 69\r\n"
            "To: \"Bob\" <sip:bob@example.com>;tag=tt0123\r\n"
            "From: <sip:alice@example.com>;tag=ft7a9b2c4d\r\n"
            "Call-ID: k7q2pabcdefghij12345\r\n"
            "CSeq: 4711 INVITE\r\n"
            "Content-Type: application/sdp\r\n"
            "Allow: INVITE,ACK,CANCEL,BYE,UPDATE,MESSAGE,OPTIONS,REFER,INFO,NOTIFY\r\n"
            "Supported: timer,ice,replaces,outbound\r\n"
            "User-Agent: Kestrelio 1.0 " kPlatform "\r\n"
            "Content-Length: " +
                QString::number(sdp.size() + 1) + "\r\n\r\n" + sdp);
}

TEST(OutgoingRequest, DefaultsDrawFreshIdentifiers) {
  TestUa ua;
  sip::OutgoingRequest r(sip::SipMethod::OPTIONS, sip::URI::parse("sip:bob@example.com"), ua);
  EXPECT_TRUE(QRegularExpression("^[a-z0-9]{10}$").match(*r.from.getParam("tag")).hasMatch());
  // The 5 characters of the configured prefix plus 15 drawn ones.
  EXPECT_EQ(r.call_id.size(), 20);
  EXPECT_TRUE(r.call_id.startsWith("k7q2p"));
  EXPECT_GE(r.cseq, 0);
  EXPECT_LE(r.cseq, 9999);
  EXPECT_EQ(r.getHeader("max-forwards"), "69");
  EXPECT_EQ(r.getHeader("to"), "<sip:bob@example.com>");
  // The lookup ignores case: "CSEQ" finds the CSeq header.
  EXPECT_EQ(r.getHeader("CSEQ"), QString::number(r.cseq) + " OPTIONS");
  sip::OutgoingRequest other(sip::SipMethod::OPTIONS, sip::URI::parse("sip:bob@example.com"), ua);
  // The CSeq numbers are not compared: with 10000 possible values, two requests may well draw the
  // same one.
  EXPECT_NE(other.call_id, r.call_id);
  EXPECT_NE(other.from.getParam("tag"), r.from.getParam("tag"));
}

TEST(OutgoingRequest, SupportedOptionTagsByMethod) {
  TestUa ua;
  // INVITE and UPDATE list "timer" with session timers on, and INVITE lists "gruu" once the
  // contact has a public GRUU. The REGISTER and BYE rows turn both on: REGISTER still has no
  // "timer", and BYE keeps just "outbound".
  const struct {
    sip::SipMethod method;
    bool timers;
    bool gruu;
    QString supported;
  } cases[] = {
      {sip::SipMethod::REGISTER, true, true, "path,gruu,outbound"},
      {sip::SipMethod::INVITE, true, false, "timer,ice,replaces,outbound"},
      {sip::SipMethod::INVITE, false, true, "gruu,ice,replaces,outbound"},
      {sip::SipMethod::UPDATE, true, false, "timer,ice,outbound"},
      {sip::SipMethod::UPDATE, false, false, "ice,outbound"},
      {sip::SipMethod::BYE, true, true, "outbound"},
  };
  for (const auto& c : cases) {
    // Both values are written for each row before the request is built, so nothing carries over
    // from the row before.
    ua.settings.session_timers = c.timers;
    ua.own.pub_gruu = c.gruu ? std::optional<QString>("sip:alice@example.com;gr=urn:x") : std::nullopt;
    sip::OutgoingRequest r(c.method, sip::URI::parse("sip:bob@example.com"), ua);
    const auto text = r.toString();
    // The line ends on both sides make the whole list match; without the last one, a longer list
    // that starts the same way would pass too.
    EXPECT_TRUE(text.contains("\r\nSupported: " + c.supported + "\r\n"))
        << sip::SipMethodHelper::getName(c.method).toStdString() << " " << text.toStdString();
  }
}

TEST(OutgoingRequest, SetHeaderReplacesAnExtraLineOfTheSameHeader) {
  TestUa ua;
  // The first line has a lower-case name and a space before the colon, and must still count as
  // Contact.
  sip::OutgoingRequest r(sip::SipMethod::INVITE, sip::URI::parse("sip:bob@example.com"), ua, fixed(),
                         {"  contact : <sip:old@h.invalid>", "X-Foo:   bar  ", "X-Foo: baz"});
  EXPECT_TRUE(r.hasHeader("Contact"));
  // With two lines of one name, getHeader gives the first value and getHeaders gives both in
  // order.
  EXPECT_EQ(r.getHeader("x-foo"), "bar");
  EXPECT_EQ(r.getHeaders("X-Foo"), (QStringList{"bar", "baz"}));
  EXPECT_FALSE(r.hasHeader("Subject"));
  // A header that is absent gives nullopt, unlike an unset Via, which gives an empty string.
  EXPECT_EQ(r.getHeader("Subject"), std::nullopt);
  EXPECT_TRUE(r.getHeaders("Subject").isEmpty());

  r.setHeader("contact", "<sip:new@h.invalid>");
  const auto text = r.toString();
  // The first letter is left out so that "contact" and "Contact" both count; a count of 2 would
  // mean the old line is still there beside the new one.
  EXPECT_EQ(text.count("ontact"), 1) << text.toStdString();
  EXPECT_TRUE(text.contains("\r\nContact: <sip:new@h.invalid>\r\n"));
  EXPECT_TRUE(r.hasHeader("contact"));
}

TEST(OutgoingRequest, RefusesMissingRequestUriAndHeaderInjection) {
  TestUa ua;
  try {
    sip::OutgoingRequest r(sip::SipMethod::BYE, std::nullopt, ua);
    // Reached only if the constructor did not throw.
    FAIL();
  } catch (const sip::TypeError& e) {
    EXPECT_EQ(e.message, "OutgoingRequest: ctor parameters invalid!");
  }
  sip::OutgoingRequest r(sip::SipMethod::MESSAGE, sip::URI::parse("sip:bob@example.com"), ua);
  // A line break inside a value would start a header of its own on the wire, so it has to be
  // refused here and, below, in the extra headers given to the constructor.
  EXPECT_THROW(r.setHeader("Subject", "hi\r\nX-Evil: 1"), sip::TypeError);
  EXPECT_THROW(sip::OutgoingRequest(sip::SipMethod::MESSAGE, sip::URI::parse("sip:bob@example.com"), ua, {},
                                    {"X-A: 1\r\nX-Evil: 2"}),
               sip::TypeError);
}

TEST(OutgoingRequest, CloneKeepsIdentifiersAndCopiesHeaders) {
  TestUa ua;
  sip::OutgoingRequest r(sip::SipMethod::INFO, sip::URI::parse("sip:bob@example.com"), ua);
  auto c = r.clone();
  EXPECT_EQ(c.toString(), r.toString());
  // Changing the clone must leave the original's Via empty, which shows that the two do not share
  // their headers.
  c.setHeader("via", "SIP/2.0/WSS x.invalid;branch=z9hG4bK1");
  EXPECT_EQ(r.getHeader("via"), "");
}

struct RecordingTransaction final : sip::CancellableTransaction {
  void cancel(const std::optional<QString>& reason) override { reasons << reason.value_or("<none>"); }
  QStringList reasons;
};

TEST(InitialOutgoingInviteRequest, CancelGoesThroughItsTransaction) {
  TestUa ua;
  sip::InitialOutgoingInviteRequest invite(sip::URI::parse("sip:bob@example.com"), ua);
  EXPECT_EQ(invite.method, sip::SipMethod::INVITE);
  EXPECT_FALSE(invite.body.has_value());
  // With no transaction attached there is nothing to carry the CANCEL, and cancel() throws.
  EXPECT_THROW(invite.cancel(std::nullopt), sip::TypeError);
  RecordingTransaction t;
  invite.transaction = &t;
  // Cloned after the transaction is set, so the copy must carry it along: cancelling the copy has
  // to reach the same object, with the reason unchanged.
  auto copy = invite.clone();
  copy.cancel(QStringLiteral("SIP ;cause=487"));
  EXPECT_EQ(t.reasons, QStringList{"SIP ;cause=487"});
}

}  // namespace
