// Transfer by REFER on the virtual clock: the REFER we send and the NOTIFYs that
// follow it, the far end's REFER taken only when the layer above accepts it, and
// the INVITE with Replaces.

#include "session_fixture.h"
#include "sip/rtc_session_refer.h"

namespace {

// Callbacks and session events are written as short words into one list, events, so a test can
// compare what happened, and in which order, with a list of strings. Messages sent are read
// separately through take, notify and sentWith.
class ReferTest : public SessionTest {
 protected:
  void SetUp() override {
    // The base set-up goes first because recorder is used right after it.
    SessionTest::SetUp();
    recorder->on<sip::EventReplaces>([this](const sip::EventReplaces&) { events << "replaces"; });
  }
  // An incoming call, answered and acknowledged.
  void established() {
    make();
    toTag = ring();
    answer();
    // This ACK uses number 1, the starting value of cseq. far() counts up before sending, so the
    // far end's next request has number 2 and the numbers keep rising, as a SIP dialog requires.
    socket->fireData(inDialog("ACK", 1, toTag));
    take();
    takeEvents();
    session = incoming;
    ASSERT_EQ(session->status(), sip::RTCSession::STATUS_CONFIRMED);
  }
  QStringList take() {
    QStringList out = SessionTest::take();
    out.removeIf([](const QString& m) { return m.startsWith("SIP/2.0 100 "); });
    return out;
  }
  // The extra text is put in as raw header lines, so each one in it must end with its own CRLF.
  void far(const QString& method, const QString& extra, const QString& body = {}) {
    socket->fireData(inDialog(method, ++cseq, toTag, body, "Contact: <sip:bob@192.0.2.1;transport=ws>\r\n" + extra));
  }
  // A NOTIFY of the far end; the reply's status line.
  QString notify(const QString& event, const QString& body) {
    // A null event leaves the Event header out, which is the case for the 400 reply. All status
    // lines are joined, so a second reply would make the comparison with a single one fail.
    far("NOTIFY", (event.isNull() ? QString() : "Event: " + event + "\r\n") +
                      "Subscription-State: active;expires=60\r\nContent-Type: message/sipfrag;version=2.0\r\n",
        body);
    return lines(take()).join(" | ");
  }
  // Two levels of results end up in events: "refer ok" or "refer failed" with a cause for the
  // REFER request itself, and the plain words for what later NOTIFYs say about the new call. The
  // result is null when the session refuses to send.
  std::shared_ptr<sip::ReferSubscriber> referTo(const QString& target, sip::ReferOptions options = {}) {
    auto subscriber = session->refer(
        target, std::move(options), [this] { events << "refer ok"; },
        [this](const QString& cause) { events << "refer failed " + cause; });
    if (subscriber) {
      subscriber->on<sip::EventReferTrying>([this](const auto&) { events << "trying"; });
      subscriber->on<sip::EventReferProgress>([this](const auto&) { events << "progress"; });
      subscriber->on<sip::EventReferAccepted>([this](const auto&) { events << "accepted"; });
      subscriber->on<sip::EventReferFailed>([this](const auto&) { events << "failed"; });
    }
    return subscriber;
  }
  // Empties the list of sent messages. The first match is returned and everything else, further
  // matches included, goes to rest in order; without rest it is dropped.
  QString sentWith(const QString& method, QStringList* rest = nullptr) {
    QString found;
    for (const QString& m : take()) {
      if (found.isEmpty() && m.startsWith(method + " "))
        found = m;
      else if (rest)
        *rest << m;
    }
    return found;
  }

  std::shared_ptr<sip::RTCSession> session;
  QString toTag;
  int cseq = 1;
};

// ---------------------------------------------------------------------------
// Our REFER

TEST_F(ReferTest, AttendedReferCarriesTheEncodedReplacesAndFollowsItsNotifies) {
  established();
  sip::ReferOptions options;
  // The three parts are the call id, the to tag and the from tag. They travel inside the Refer-To
  // URI, so ";" becomes %3B and "=" becomes %3D; unescaped they would be read as part of the URI
  // or header.
  options.replaces = sip::ReplacesDialog{"c1", "x", "y"};
  options.extraHeaders << "X-Transfer: attended";
  const auto subscriber = referTo("2001", options);
  ASSERT_TRUE(subscriber);
  const QString refer = sentWith("REFER");
  ASSERT_FALSE(refer.isEmpty());
  EXPECT_EQ(headerOf(refer, "Refer-To"), "<sip:2001@example.com?Replaces=c1%3Bto-tag%3Dx%3Bfrom-tag%3Dy>");
  EXPECT_EQ(headerOf(refer, "Referred-By"), "<sip:alice@example.com>");
  EXPECT_EQ(headerOf(refer, "X-Transfer"), "attended");
  EXPECT_TRUE(headerOf(refer, "Contact").startsWith("<sip:"));
  const int id = parseSent(refer)->cseq.value();
  // The subscriber's id is the CSeq number of its REFER. The far end repeats it in "Event:
  // refer;id=", and that is how a NOTIFY finds its subscriber.
  EXPECT_EQ(subscriber->id, id);

  socket->fireData(response(refer, 202));
  EXPECT_EQ(takeEvents(), QStringList{"refer ok"});

  const QString e = "refer;id=" + QString::number(id);
  const struct {
    QString body;
    QString event;
  } rows[] = {{"SIP/2.0 100 Trying", "trying"},       {"SIP/2.0 180 Ringing\r\n", "progress"},
              {"SIP/2.0 183 Session Progress", "progress"}, {"  SIP/2.0 200 OK  ", "accepted"},
              {"SIP/2.0 486 Busy Here", "failed"},     {"SIP/2.0 603 Decline", "failed"}};
  // The status code in the body picks the event: 100 is trying, 180 and 183 are progress, 200 is
  // accepted, 486 and 603 are failed. Blanks around the line and a missing line end don't matter.
  // The NOTIFY itself is answered with 200 whatever the body reports.
  for (const auto& row : rows) {
    EXPECT_EQ(notify(e, row.body), "SIP/2.0 200 OK") << row.body.toStdString();
    EXPECT_EQ(takeEvents(), QStringList{row.event}) << row.body.toStdString();
  }
  EXPECT_EQ(session->status(), sip::RTCSession::STATUS_CONFIRMED);
}

TEST_F(ReferTest, BlindReferHasNoReplacesAndItsTargetIsOnlyAUserPart) {
  established();
  // The blanks are escaped as %20 while "+" and the parentheses stay, and our own domain is added
  // as the host.
  ASSERT_TRUE(referTo("+1 (555) 010"));
  const QString refer = sentWith("REFER");
  EXPECT_EQ(headerOf(refer, "Refer-To"), "<sip:+1%20(555)%20010@example.com>");
  take();
  // A target with its own host or a line break throws before anything is sent. A line break inside
  // the URI would end the header and start another one.
  EXPECT_THROW(referTo("2001@evil.example>\r\nX: y"), sip::TypeError);
  EXPECT_THROW(referTo("20\n01"), sip::TypeError);
  EXPECT_TRUE(sentWith("REFER").isEmpty());
}

TEST_F(ReferTest, ReferFailuresReachTheCallbackAndTheCallGoesOn) {
  established();
  ASSERT_TRUE(referTo("2001"));
  socket->fireData(response(sentWith("REFER"), 403));
  EXPECT_EQ(takeEvents(), QStringList{"refer failed Rejected"});
  ASSERT_TRUE(referTo("2002"));
  take();
  // 40 seconds is past the 32 seconds after which SIP by default gives up on a request other than
  // INVITE. No reply at all must reach the same callback as a refusal, and the call itself stays
  // up.
  clock.advance(40s);
  EXPECT_EQ(takeEvents(), QStringList{"refer failed Request Timeout"});
  EXPECT_EQ(session->status(), sip::RTCSession::STATUS_CONFIRMED);

  session->terminate();
  take();
  // After the end of the call a refer gives a null subscriber instead of an exception, and nothing
  // is sent.
  EXPECT_FALSE(referTo("2003"));
  EXPECT_TRUE(take().isEmpty());
}

TEST_F(ReferTest, NotifyReplyTable) {
  established();
  ASSERT_TRUE(referTo("2001"));
  const int id = parseSent(sentWith("REFER"))->cseq.value();
  const QString ok = "SIP/2.0 200 OK";
  // One subscriber: a NOTIFY without id reaches it.
  EXPECT_EQ(notify("refer", ok), ok);
  EXPECT_EQ(takeEvents(), (QStringList{"accepted"}));

  const struct {
    QString event;
    QString body;
    QString reply;
  } rows[] = {
      {QString(), ok, "SIP/2.0 400 Bad Request"},
      {"presence", ok, "SIP/2.0 489 Bad Event"},
      {"refer;id=" + QString::number(id + 100), ok, "SIP/2.0 481 Subscription does not exist"},
      {"refer;id=abc", ok, "SIP/2.0 481 Subscription does not exist"},
      {"refer;id=" + QString::number(id), "hello there", ok},
      {"refer;id=" + QString::number(id), "SIP/2.0 abc Nope", ok},
  };
  // The first four rows fail on the Event header: missing, another package, an unknown id, an id
  // that is no number. The last two reach the subscriber, but their body has no readable status
  // line, so they are acknowledged with 200 and raise no event.
  for (const auto& row : rows) {
    EXPECT_EQ(notify(row.event, row.body), row.reply) << row.event.toStdString();
    EXPECT_TRUE(takeEvents().isEmpty()) << row.event.toStdString();
  }
  // Two subscribers: an id is needed.
  ASSERT_TRUE(referTo("2002"));
  take();
  EXPECT_EQ(notify("refer", ok), "SIP/2.0 400 Missing event id parameter");
  // With the id the NOTIFY goes to the first subscriber again, so a second REFER does not displace
  // the earlier one.
  EXPECT_EQ(notify("refer;id=" + QString::number(id), "SIP/2.0 100 Trying"), ok);
  EXPECT_EQ(takeEvents(), QStringList{"trying"});
}

// ---------------------------------------------------------------------------
// The far end's REFER

class FarReferTest : public ReferTest {
 protected:
  void SetUp() override {
    ReferTest::SetUp();
  }
  // Kept apart from established() because a call without a listener is a case of its own. It needs
  // session to be set, so it must run after established(). The event is kept in offered so that a
  // test can accept or reject it after the handler has returned.
  void listen() {
    session->on<sip::EventCallRefer>([this](const sip::EventCallRefer& e) {
      events << "refer " + e.aor;
      offered = e;
      if (onRefer) onRefer(e);
    });
  }
  void referFromFar(const QString& referTo) {
    far("REFER", referTo.isNull() ? QString() : "Refer-To: " + referTo + "\r\n");
  }
  // The NOTIFYs sent: "<sipfrag> | <Subscription-State>" each.
  QStringList notifies(const QStringList& sent) {
    QStringList out;
    for (const auto& m : sent)
      if (m.startsWith("NOTIFY ")) {
        EXPECT_EQ(headerOf(m, "Event"), "refer;id=" + QString::number(cseq));
        EXPECT_EQ(headerOf(m, "Content-Type"), "message/sipfrag;version=2.0");
        out << bodyOf(m) + " | " + headerOf(m, "Subscription-State");
      }
    return out;
  }
  std::optional<sip::EventCallRefer> offered;
  std::function<void(const sip::EventCallRefer&)> onRefer;
};

TEST_F(FarReferTest, BadRefersAreRefusedAndStartNothing) {
  established();
  listen();
  // The replies are compared by their beginning, since one row gives only the code. The last two
  // rows lack a from tag and a call id, and a Replaces value without one of its parts is refused.
  const struct {
    QString referTo;
    QString reply;
  } rows[] = {
      {QString(), "SIP/2.0 400 Bad Request"},
      {"<sips:2001@example.com>", "SIP/2.0 416 Unsupported URI Scheme"},
      // Refused by the header's own parser already, or by the Replaces rule.
      {"<sip:2001@example.com?Replaces=c1%0D%0AX-Evil%3A%201%3Bto-tag%3Dx%3Bfrom-tag%3Dy>", "SIP/2.0 400 "},
      {"<sip:2001@example.com?Replaces=c1%3Bto-tag%3Dx>", "SIP/2.0 400 Bad Replaces"},
      {"<sip:2001@example.com?Replaces=%3Bto-tag%3Dx%3Bfrom-tag%3Dy>", "SIP/2.0 400 Bad Replaces"},
  };
  for (const auto& row : rows) {
    referFromFar(row.referTo);
    const QStringList sent = take();
    // Exactly one message, the refusal: a REFER that was not accepted must not start a
    // subscription, so there is no NOTIFY either.
    EXPECT_EQ(sent.size(), 1) << row.referTo.toStdString();
    EXPECT_TRUE(lines(sent).value(0).startsWith(row.reply)) << row.referTo.toStdString();
  }
  EXPECT_TRUE(takeEvents().isEmpty());
  EXPECT_FALSE(offered);
}

TEST_F(FarReferTest, WithoutAListenerTheReferIsDeclined) {
  established();
  referFromFar("<sip:2001@example.com>");
  const QStringList sent = take();
  EXPECT_EQ(lines(sent).value(0), "SIP/2.0 202 Accepted");
  // The REFER is accepted with 202 in any case; the refusal follows in the NOTIFYs. The first
  // opens the subscription with 100, the second carries 603 and closes it, so the far end is not
  // left waiting.
  EXPECT_EQ(notifies(sent), (QStringList{"SIP/2.0 100 Trying | active;expires=300",
                                         "SIP/2.0 603 Decline | terminated;reason=noresource"}));
  EXPECT_FALSE(incoming != session);
}

TEST_F(FarReferTest, DeclinedOnceAndAcceptAfterwardsDoesNothing) {
  established();
  listen();
  referFromFar("<sip:2001@far.example.net>");
  EXPECT_EQ(takeEvents(), QStringList{"refer sip:2001@far.example.net"});
  EXPECT_EQ(notifies(take()), QStringList{"SIP/2.0 100 Trying | active;expires=300"});
  ASSERT_TRUE(offered);
  // The first decision is final. Later calls of reject or accept return false and send nothing,
  // which keeps a second final NOTIFY from going out.
  EXPECT_TRUE(offered->reject());
  EXPECT_EQ(notifies(take()), QStringList{"SIP/2.0 603 Decline | terminated;reason=noresource"});
  EXPECT_FALSE(offered->reject());
  EXPECT_FALSE(offered->accept({}, {}));
  EXPECT_TRUE(take().isEmpty());
}

TEST_F(FarReferTest, AcceptedReferCallsTheTargetOnOurServerAndReportsItsProgress) {
  established();
  listen();
  // The Refer-To host differs from ours on purpose. Only the user part 2001 may be taken from it,
  // while the call must go to our own server.
  referFromFar("<sip:2001@far.example.net?Replaces=c1%3Bto-tag%3Dx%3Bfrom-tag%3Dy>");
  take();
  ASSERT_TRUE(offered);
  sip::CallOptions options;
  options.mediaConstraints = Json{{"audio", true}, {"video", false}};
  bool initialised = false;
  // The callback gets the new session and must have run by the time accept returns.
  ASSERT_TRUE(offered->accept([&](sip::RTCSession&) { initialised = true; }, options));
  EXPECT_FALSE(offered->accept({}, options));
  EXPECT_FALSE(offered->reject());
  EXPECT_TRUE(initialised);
  const QString newInvite = sentWith("INVITE");
  ASSERT_FALSE(newInvite.isEmpty());
  // Our own server, never the Refer-To host.
  EXPECT_TRUE(firstLine(newInvite).startsWith("INVITE sips:2001@sip.example.com")) << firstLine(newInvite).toStdString();
  // The escaped value from the URI arrives decoded in a header of its own: %3B is ";" again and
  // %3D is "=".
  EXPECT_EQ(headerOf(newInvite, "Replaces"), "c1;to-tag=x;from-tag=y");

  // Each reply to the new call turns into a NOTIFY on the old one. 180 keeps the subscription
  // active, while the final 200 ends it.
  socket->fireData(response(newInvite, 180, "t2"));
  EXPECT_EQ(notifies(take()), QStringList{"SIP/2.0 180 Ringing | active;expires=300"});
  socket->fireData(response(newInvite, 200, "t2", farSdp()));
  EXPECT_EQ(notifies(take()), QStringList{"SIP/2.0 200 OK | terminated;reason=noresource"});
}

TEST_F(FarReferTest, AFailedReferredCallIsReportedAndARefusedNotifyStopsTheReports) {
  established();
  listen();
  referFromFar("<sip:2001@example.com>");
  take();
  sip::CallOptions options;
  options.mediaConstraints = Json{{"audio", true}, {"video", false}};
  ASSERT_TRUE(offered->accept({}, options));
  const QString newInvite = sentWith("INVITE");
  socket->fireData(response(newInvite, 486, "t2"));
  // The far end learns the real status of the failed call, 486, and the subscription ends with it.
  EXPECT_EQ(notifies(take()), QStringList{"SIP/2.0 486 Busy Here | terminated;reason=noresource"});

  // A second REFER whose first NOTIFY is refused reports nothing more.
  offered.reset();
  referFromFar("<sip:2002@example.com>");
  QStringList rest;
  const QString first = sentWith("NOTIFY", &rest);
  // The 481 tells us that the far end no longer knows the subscription. The offer can still be
  // rejected, which returns true, but no NOTIFY may follow.
  socket->fireData(response(first, 481));
  take();
  ASSERT_TRUE(offered);
  EXPECT_TRUE(offered->reject());
  EXPECT_TRUE(notifies(take()).isEmpty());
}

TEST_F(ReferTest, InviteWithReplacesIsAnnouncedThenDeclined) {
  established();
  // The Replaces header names the tags of the running call. The layer above is told first, then
  // the INVITE is declined with 603, and the running call must stay confirmed.
  far("INVITE", "Replaces: " + callId_ + ";to-tag=" + toTag + ";from-tag=from1\r\nContent-Type: application/sdp\r\n",
      farSdp());
  EXPECT_EQ(takeEvents(), QStringList{"replaces"});
  EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 603 Decline"});
  EXPECT_EQ(session->status(), sip::RTCSession::STATUS_CONFIRMED);
}

// The value is taken apart and put together again, so the tags come out in a fixed order, to-tag
// first, whatever order they came in, and early-only is kept. A line break anywhere or an empty
// call id gives no value at all.
TEST(ReplacesValue, IsRebuiltFromItsPartsOrRefused) {
  EXPECT_EQ(sip::rebuiltReplaces("c1@host;from-tag=y;to-tag=x"), "c1@host;to-tag=x;from-tag=y");
  EXPECT_EQ(sip::rebuiltReplaces("c1;to-tag=x;from-tag=y;early-only"), "c1;to-tag=x;from-tag=y;early-only");
  EXPECT_FALSE(sip::rebuiltReplaces("c1\r\nX: 1;to-tag=x;from-tag=y"));
  EXPECT_FALSE(sip::rebuiltReplaces("c1;to-tag=x;from-tag=y\r\nX: 1"));
  EXPECT_FALSE(sip::rebuiltReplaces(";to-tag=x;from-tag=y"));
  EXPECT_FALSE(sip::rebuiltReplaces(""));
  // Blanks and "@" in the call id are escaped as well: "a b@c" becomes "a%20b%40c".
  EXPECT_EQ(sip::ReferSubscriber::encodeReplaces({"a b@c", "x", "y"}), "a%20b%40c%3Bto-tag%3Dx%3Bfrom-tag%3Dy");
}

}  // namespace
