// Call sessions on the virtual clock, over a fake socket and a scripted engine:
// the INVITE on the wire, the ICE wait, every response rule, ending by status,
// in-dialog dispatch, incoming calls with their timers, and the failure paths.

#include "session_fixture.h"

namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// Outgoing

TEST_F(SessionTest, InviteOnTheWire) {
  make();
  const auto session = dial("1001");
  const QString inv = inviteSent();
  EXPECT_EQ(firstLine(inv), "INVITE sips:1001@sip.example.com:19306;transport=wss SIP/2.0");
  EXPECT_EQ(headerOf(inv, "Route"), "<sips:sip.example.com:19306;transport=wss;lr>");
  // The expected value is built from the user agent's own contact, so the test does not depend on
  // how that URI is chosen. The ob parameter sits inside the angle brackets and so belongs to the
  // URI, not to the header.
  EXPECT_EQ(headerOf(inv, "Contact"), "<" + ua->contact().uri->toString() + ";ob>");
  EXPECT_EQ(headerOf(inv, "Content-Type"), "application/sdp");
  EXPECT_EQ(headerOf(inv, "Session-Expires"), "90");
  EXPECT_EQ(headerOf(inv, "To"), "<sips:1001@sip.example.com:19306;transport=wss>");
  EXPECT_TRUE(headerOf(inv, "From").startsWith("<sip:alice@example.com>;tag="));
  const QString body = bodyOf(inv);
  EXPECT_TRUE(body.contains("m=audio 9 UDP/TLS/RTP/SAVPF 96\r\n"));
  EXPECT_TRUE(body.contains("a=candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host\r\n"));
  const auto parsed = parseSent(inv);
  // The session id is the Call-ID followed directly by the From tag, with no separator, so it can
  // be worked out from the message on the wire.
  EXPECT_EQ(session->id, *parsed->call_id + *parsed->from_tag);
  EXPECT_EQ(session->status(), sip::RTCSession::STATUS_INVITE_SENT);
  EXPECT_EQ(takeEvents(), (QStringList{"new local", "sending"}));
  // The microphone was captured once and given to the connection; no camera.
  EXPECT_EQ(engine.devices.captures, 1);
  EXPECT_EQ(engine.last()->tracks.size(), 1);
  EXPECT_EQ(session->data["video"], false);
}

TEST_F(SessionTest, EndpointSettingAndGivenRoute) {
  make([](sip::config::Given& g) { g.sip_websocket_endpoint = "wss://edge.example.net:8443/ws"; });
  sip::CallOptions options;
  options.extraHeaders = {"Route: <sip:proxy.example.net;lr>"};
  dial("1002", options);
  const QString inv = inviteSent();
  EXPECT_EQ(firstLine(inv), "INVITE sips:1002@edge.example.net:8443;transport=wss SIP/2.0");
  // Comparing the whole list shows that a Route given by the caller takes the place of the default
  // one. If both were sent, the list would have two entries.
  EXPECT_EQ(parseSent(inv)->getHeaders("route"), QStringList{"<sip:proxy.example.net;lr>"});

  // A malformed endpoint is refused while the user agent is being set up, not later when a call is
  // dialled.
  EXPECT_THROW(make([](sip::config::Given& g) { g.sip_websocket_endpoint = "not a url"; }), sip::ConfigurationError);
}

TEST_F(SessionTest, AnonymousCallHidesTheCaller) {
  make();
  sip::CallOptions options;
  options.anonymous = true;
  dial("1001", options);
  const QString inv = inviteSent();
  // From and Contact both have to lose the real address, since either would identify the caller.
  // The identity moves to P-Preferred-Identity, and Privacy: id asks the network to withhold it
  // from the callee.
  EXPECT_TRUE(headerOf(inv, "From").startsWith("\"Anonymous\" <sip:anonymous@anonymous.invalid>;tag="));
  EXPECT_EQ(headerOf(inv, "Privacy"), "id");
  EXPECT_EQ(headerOf(inv, "P-Preferred-Identity"), "sip:alice@example.com");
  EXPECT_EQ(headerOf(inv, "Contact"), "<sip:anonymous@anonymous.invalid;transport=ws;ob>");
  // The user agent's own contact is left as it was for the next calls.
  EXPECT_FALSE(ua->contact().anonymous);
}

TEST_F(SessionTest, UndiallableTextFailsBeforeSending) {
  make();
  // Covers a line break, which could otherwise split a header, a control character, and empty
  // text. The empty string has its own message; the other two are reported as invalid targets with
  // the text quoted back.
  for (const QString& bad : {QString("10\r\n01"), QString("1001\x01"), QString()}) {
    try {
      dial(bad);
      ADD_FAILURE() << "no error for " << bad.toStdString();
    } catch (const sip::TypeError& e) {
      EXPECT_EQ(e.message, bad.isEmpty() ? QString("Must have at least 3 digits") : "Invalid target: " + bad);
    }
  }
  // The error has to come before any trace of the call exists: no message on the socket and no
  // session left registered with the user agent.
  EXPECT_TRUE(take().isEmpty());
  EXPECT_EQ(ua->sessionCount(), 0);
}

TEST_F(SessionTest, InviteWaitsForGatheringOrTwoSecondsAfterFirstCandidate) {
  make();
  engine.gatherAtOnce = false;
  dial();
  EXPECT_TRUE(take().isEmpty());
  auto* pc = engine.last();
  clock.advance(5000ms);  // no candidate yet: no limit runs
  EXPECT_TRUE(take().isEmpty());
  pc->addCandidate("candidate:1 1 UDP 5 127.0.0.1 40000 typ host");
  clock.advance(1999ms);
  // The second candidate arrives 1999 ms after the first and must not restart the limit. If it
  // did, the INVITE would leave 3999 ms after the first candidate instead of 2000, and the check
  // one millisecond later would find nothing. Both candidates go into the offer because its text
  // is read when the INVITE is sent.
  pc->addCandidate("candidate:2 1 UDP 4 127.0.0.1 40002 typ host");
  EXPECT_TRUE(take().isEmpty());
  clock.advance(1ms);
  const QString body = bodyOf(inviteSent());
  EXPECT_TRUE(body.contains("40000 typ host") && body.contains("40002 typ host"));

  // Gathering that completes goes out at once, with no timer left behind.
  dial("1002");
  auto* second = engine.last();
  second->addCandidate("candidate:1 1 UDP 5 127.0.0.1 41000 typ host");
  // The clock is not advanced between here and the check, so the INVITE can only have been sent by
  // the completion signal itself.
  second->completeGathering();
  EXPECT_TRUE(bodyOf(inviteSent()).contains("41000 typ host"));
}

// Once the media says its host candidates are all in, a STUN server that is slow,
// silent or unresolvable holds the INVITE for the pace of one STUN transaction (RFC
// 8445's Ta, 50 ms) and no longer; what it answers within that time goes along.
TEST_F(SessionTest, InviteWaitsForReflexiveCandidatesOnlyBrieflyAfterTheHostOnes) {
  make();
  engine.gatherAtOnce = false;
  dial();
  auto* pc = engine.last();
  pc->addCandidate("candidate:1 1 UDP 5 192.0.2.7 40000 typ host");
  Q_EMIT pc->hostCandidatesGathered();
  clock.advance(49ms);
  EXPECT_TRUE(take().isEmpty());
  clock.advance(1ms);
  const QString silent = bodyOf(inviteSent());
  EXPECT_TRUE(silent.contains("40000 typ host"));
  EXPECT_FALSE(silent.contains("typ srflx"));

  // A server that answers in time: its candidate is in the offer.
  dial("1002");
  pc = engine.last();
  pc->addCandidate("candidate:1 1 UDP 5 192.0.2.7 41000 typ host");
  Q_EMIT pc->hostCandidatesGathered();
  clock.advance(20ms);
  pc->addCandidate("candidate:2 1 UDP 3 203.0.113.9 41000 typ srflx raddr 192.0.2.7 rport 41000");
  // Completion ends the short wait at 20 ms; the clock is not moved on to 50 ms before the INVITE
  // is expected.
  pc->completeGathering();
  const QString answered = bodyOf(inviteSent());
  EXPECT_TRUE(answered.contains("41000 typ host") && answered.contains("typ srflx"));

  // No host address at all: the offer still goes, candidate-less, after the same wait.
  dial("1003");
  Q_EMIT engine.last()->hostCandidatesGathered();
  clock.advance(50ms);
  EXPECT_FALSE(inviteSent().isEmpty());
}

// One row of the response table. The events are written as takeEvents() returns them, and status
// is the number the session reports afterwards: 2 after a provisional response, 8 once terminated,
// 9 once confirmed.
struct ResponseCase {
  const char* what;
  int code;
  bool body;
  QStringList events;
  QStringList sentAfter;  // first lines
  int status;
};

class ResponseRules : public SessionTest, public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(ResponseRules, OneResponse) {
  const ResponseCase& c = GetParam();
  make();
  const auto session = dial();
  const QString inv = inviteSent();
  // Drops the events of dialling, so that the comparison below holds only what the response
  // caused.
  takeEvents();
  socket->fireData(response(inv, c.code, "far1", c.body ? farSdp() : QString()));
  const QStringList sent = lines(take());
  EXPECT_EQ(takeEvents(), c.events) << c.what;
  EXPECT_EQ(sent, c.sentAfter) << c.what;
  EXPECT_EQ(session->status(), c.status) << c.what;
}

// The ACK targets differ by design of SIP. For a failure response the ACK repeats the request URI
// of the INVITE, while for a 2xx it goes to the Contact of the answering side. A 2xx without SDP
// has still set up a dialog, so it needs an ACK first and then a BYE, even though the session
// reports the call as failed.
INSTANTIATE_TEST_SUITE_P(
    Table, ResponseRules,
    ::testing::Values(
        ResponseCase{"100 trying", 100, false, {}, {}, 2},
        ResponseCase{"180 without SDP", 180, false, {"progress remote 180 Missing SDP"}, {}, 2},
        ResponseCase{"183 with SDP", 183, true, {"progress remote 183 none"}, {}, 2},
        ResponseCase{"486", 486, false, {"failed remote Code: [486], Cause: Busy, Reason: Busy Here"},
                     {"ACK sips:1001@sip.example.com:19306;transport=wss SIP/2.0"}, 8},
        ResponseCase{"404", 404, false, {"failed remote Code: [404], Cause: Not Found, Reason: Not Found"},
                     {"ACK sips:1001@sip.example.com:19306;transport=wss SIP/2.0"}, 8},
        ResponseCase{"499", 499, false, {"failed remote Code: [499], Cause: SIP Failure Code, Reason: Unknown"},
                     {"ACK sips:1001@sip.example.com:19306;transport=wss SIP/2.0"}, 8},
        ResponseCase{"2xx without SDP", 200, false,
                     {"failed remote Code: [400], Cause: Bad Media Description, Reason: Missing SDP"},
                     {"ACK sip:far@192.0.2.5:5060;transport=ws SIP/2.0", "BYE sip:far@192.0.2.5:5060;transport=ws SIP/2.0"},
                     8},
        ResponseCase{"2xx with SDP", 200, true, {"accepted remote", "confirmed local"},
                     {"ACK sip:far@192.0.2.5:5060;transport=ws SIP/2.0"}, 9}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a test name, so "183 with SDP"
      // becomes 183_with_SDP. The cast matters because std::isalnum is undefined for negative char
      // values.
      std::string n = info.param.what;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(SessionTest, EarlyMediaThenAnswerReoffersAndAppliesTheAnswer) {
  make();
  dial();
  const QString inv = inviteSent();
  auto* pc = engine.last();
  socket->fireData(response(inv, 183, "far1", farSdp()));
  ASSERT_EQ(pc->remoteSet.size(), 1);
  socket->fireData(response(inv, 200, "far1", farSdp()));
  EXPECT_EQ(pc->remoteSet.size(), 2);
  // The 183 already consumed the first offer, and a connection in the stable state cannot take
  // another answer. The session therefore makes a new local offer on the same connection and
  // applies the SDP of the 200 to that. The list is cut at the first setRemote, which leaves out
  // the original createOffer and setLocal. This exchange stays local: only an ACK goes out, no
  // second INVITE.
  EXPECT_EQ(pc->calls.mid(pc->calls.indexOf("setRemote answer")),
            (QStringList{"setRemote answer", "createOffer", "setLocal offer", "setRemote answer"}));
  EXPECT_EQ(lines(take()), QStringList{"ACK sip:far@192.0.2.5:5060;transport=ws SIP/2.0"});

  // Without early media the answer goes to the offer that was sent, unchanged.
  dial("1002");
  auto* second = engine.last();
  socket->fireData(response(inviteSent(), 200, "far1", farSdp()));
  EXPECT_EQ(second->calls, (QStringList{"createOffer", "setLocal offer", "setRemote answer"}));
}

TEST_F(SessionTest, TwoHundredWithoutSdpByeCarriesReason400) {
  make();
  dial();
  const QString inv = inviteSent();
  socket->fireData(response(inv, 200));
  const QStringList sent = take();
  ASSERT_EQ(sent.size(), 2);
  // The text is compared exactly, and the separators depend on the method: a BYE writes "; text="
  // where a CANCEL writes " ;text=". A change to one format must leave the other alone.
  EXPECT_EQ(headerOf(sent[1], "Reason"), "SIP ;cause=400; text=\"Missing SDP\"");
}

TEST_F(SessionTest, RepeatedAndOtherBranchTwoHundredsGetAckAndBye) {
  make();
  const auto session = dial();
  const QString inv = inviteSent();
  socket->fireData(response(inv, 200, "far1", farSdp()));
  take();
  takeEvents();
  // The same 200 again: a new ACK, nothing else.
  socket->fireData(response(inv, 200, "far1", farSdp()));
  EXPECT_EQ(lines(take()), QStringList{"ACK sip:far@192.0.2.5:5060;transport=ws SIP/2.0"});
  // Another branch answered too: ACK and BYE on its own dialog.
  socket->fireData(response(inv, 200, "far2", farSdp()));
  const QStringList sent = take();
  EXPECT_EQ(lines(sent), (QStringList{"ACK sip:far@192.0.2.5:5060;transport=ws SIP/2.0",
                                      "BYE sip:far@192.0.2.5:5060;transport=ws SIP/2.0"}));
  EXPECT_TRUE(headerOf(sent[1], "To").endsWith(";tag=far2"));
  EXPECT_TRUE(takeEvents().isEmpty());
  EXPECT_EQ(session->status(), sip::RTCSession::STATUS_CONFIRMED);
}

TEST_F(SessionTest, TerminateBeforeAnyResponseCancelsOnTheFirstProvisional) {
  make();
  const auto session = dial();
  const QString inv = inviteSent();
  takeEvents();
  session->terminate();
  // SIP does not allow a CANCEL before a provisional response has arrived. The session reports the
  // failure at once but holds the CANCEL back until the 180 below.
  EXPECT_TRUE(take().isEmpty());
  EXPECT_EQ(takeEvents(), QStringList{"failed local Code: [100], Cause: Canceled, Reason: Canceled by local"});
  socket->fireData(response(inv, 180));
  const QStringList sent = take();
  ASSERT_EQ(lines(sent).value(0).left(7), "CANCEL ");
  // terminate() was called without a status code, so there is no cause to put in a Reason header.
  EXPECT_TRUE(headerOf(sent[0], "Reason").isEmpty());
  // The 200 that crossed the CANCEL is taken and ended at once.
  socket->fireData(response(inv, 200, "far1", farSdp()));
  EXPECT_EQ(lines(take()), (QStringList{"ACK sip:far@192.0.2.5:5060;transport=ws SIP/2.0",
                                        "BYE sip:far@192.0.2.5:5060;transport=ws SIP/2.0"}));
  // The failure was already reported by terminate(). A second event for the crossing 200 would
  // make the application see one call end twice.
  EXPECT_TRUE(takeEvents().isEmpty());
  EXPECT_EQ(ua->dialogCount(), 0);
}

TEST_F(SessionTest, CancelledSessionOutlivesItsOwnersUntilTheFinalResponse) {
  make();
  auto session = dial();
  const QString inv = inviteSent();
  // Watches the session without keeping it alive. Once the local pointer is reset, the session has
  // to be held elsewhere until the final response, or nobody would send the CANCEL, the ACK and
  // the BYE. The last check shows that this hold is released afterwards and does not leak.
  const std::weak_ptr<sip::RTCSession> weak = session;
  session->terminate();
  session.reset();  // the caller forgets the failed call at once
  ASSERT_FALSE(weak.expired());
  socket->fireData(response(inv, 180));
  EXPECT_TRUE(lines(take()).value(0).startsWith("CANCEL "));
  socket->fireData(response(inv, 200, "far1", farSdp()));
  EXPECT_EQ(lines(take()).size(), 2);  // ACK and BYE
  EXPECT_TRUE(weak.expired());
}

TEST_F(SessionTest, TerminateWhileRingingCancelsWithReasonAndEndsACrossingAnswer) {
  make();
  const auto session = dial();
  const QString inv = inviteSent();
  socket->fireData(response(inv, 180));
  takeEvents();
  sip::TerminateOptions o;
  // The given code ends up both in the Reason header of the CANCEL and in the failed event, with
  // its standard phrase filled in: 480 gives "Temporarily Unavailable".
  o.status_code = 480;
  session->terminate(o);
  const QStringList sent = take();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_TRUE(sent[0].startsWith("CANCEL "));
  EXPECT_EQ(headerOf(sent[0], "Reason"), "SIP ;cause=480 ;text=\"Temporarily Unavailable\"");
  EXPECT_EQ(takeEvents(), QStringList{"failed local Code: [480], Cause: Canceled, Reason: SIP ;cause=480 "
                                      ";text=\"Temporarily Unavailable\""});
  socket->fireData(response(inv, 200, "far1", farSdp()));
  EXPECT_EQ(lines(take()), (QStringList{"ACK sip:far@192.0.2.5:5060;transport=ws SIP/2.0",
                                        "BYE sip:far@192.0.2.5:5060;transport=ws SIP/2.0"}));
  // Ending the call must also stop the captured microphone track, or the device would stay in use
  // after the hang-up.
  EXPECT_TRUE(engine.devices.captured.value(0)->ended());
}

TEST_F(SessionTest, TerminateEstablishedCallSendsBye) {
  make();
  // Runs once without a status code and once with 486. Without one the event reports 200 and the
  // BYE has no Reason header; with one both carry the code.
  for (const std::optional<int> code : {std::optional<int>(), std::optional<int>(486)}) {
    const auto session = dial();
    const QString inv = inviteSent();
    socket->fireData(response(inv, 200, "far1", farSdp()));
    take();
    takeEvents();
    sip::TerminateOptions o;
    o.status_code = code;
    session->terminate(o);
    const QStringList sent = take();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].startsWith("BYE "));
    if (code) {
      EXPECT_EQ(headerOf(sent[0], "Reason"), "SIP ;cause=486; text=\"Busy Here\"");
      EXPECT_EQ(takeEvents(), QStringList{"ended local Code: [486], Cause: Terminated, Reason: Terminated by local"});
    } else {
      EXPECT_TRUE(headerOf(sent[0], "Reason").isEmpty());
      EXPECT_EQ(takeEvents(), QStringList{"ended local Code: [200], Cause: Terminated, Reason: Terminated by local"});
    }
    // The session hands its connection to deleteLater, so by now it may be gone and last() null.
    // If it still exists, it has to be closed.
    EXPECT_TRUE(engine.last() == nullptr || engine.last()->closed);
    try {
      // A session can be terminated only once. The second call throws and names the current
      // status, 8, which is the terminated state.
      session->terminate();
      ADD_FAILURE();
    } catch (const sip::InvalidStateError& e) {
      EXPECT_EQ(e.message, QString("Invalid status: 8"));
    }
    EXPECT_EQ(ua->sessionCount(), 0);
  }
}

// ---------------------------------------------------------------------------
// Incoming

TEST_F(SessionTest, IncomingRingAnswerAckBye) {
  make();
  // The To tag chosen for this call comes back from ring(). Later requests must carry it to be
  // matched to the dialog.
  const QString toTag = ring();
  ASSERT_TRUE(incoming);
  EXPECT_EQ(incoming->status(), sip::RTCSession::STATUS_WAITING_FOR_ANSWER);
  EXPECT_EQ(takeEvents(), (QStringList{"new remote", "progress local none none"}));
  const QString ok = answer();
  EXPECT_EQ(headerOf(ok, "Contact"), "<" + ua->contact().uri->toString() + ";ob>");
  EXPECT_EQ(headerOf(ok, "Session-Expires"), "90;refresher=uas");
  EXPECT_TRUE(bodyOf(ok).contains("a=setup:active"));
  EXPECT_EQ(incoming->status(), sip::RTCSession::STATUS_WAITING_FOR_ACK);
  socket->fireData(inDialog("ACK", 1, toTag));
  // Sending the 200 is not enough to confirm the call; the status stays at waiting for ACK until
  // the ACK arrives.
  EXPECT_EQ(incoming->status(), sip::RTCSession::STATUS_CONFIRMED);
  socket->fireData(inDialog("BYE", 2, toTag));
  EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 200 OK"});
  EXPECT_EQ(takeEvents(), (QStringList{"accepted local", "confirmed remote",
                                       "ended remote Code: [200], Cause: Terminated, Reason: BYE Received"}));
  EXPECT_TRUE(engine.devices.captured.value(0)->ended());
}

TEST_F(SessionTest, AnswerResentUntilAckThenByeAfter32Seconds) {
  make();
  ring();
  answer();
  takeEvents();
  QList<qint64> resends;
  // Steps of 250 ms for 32 seconds, recording when each message went out; the BYE is stored as a
  // negative number to tell it from a repeated 200. The gaps double from 500 ms up to 4 seconds
  // and then stay there: 500, 1500, 3500, 7500, 11500 and so on. At 32000 ms, 64 times the first
  // gap, the session gives up and sends the BYE.
  const qint64 start = clock.monotonicMillis();
  for (int ms = 0; ms < 32000; ms += 250) {
    clock.advance(250ms);
    for (const QString& m : take()) {
      if (m.startsWith("SIP/2.0 200")) resends << clock.monotonicMillis() - start;
      if (m.startsWith("BYE ")) resends << -(clock.monotonicMillis() - start);
    }
  }
  EXPECT_EQ(resends, (QList<qint64>{500, 1500, 3500, 7500, 11500, 15500, 19500, 23500, 27500, 31500, -32000}));
  EXPECT_EQ(takeEvents(),
            QStringList{"ended remote Code: [408], Cause: No ACK, Reason: no ACK received, terminating the session"});
}

TEST_F(SessionTest, UnansweredCallEndsByTimerOrExpires) {
  make();
  ring();
  takeEvents();
  // The local limit is 62 seconds. Stopping one millisecond short shows that the call is still
  // ringing, and the next millisecond ends it with 486.
  clock.advance(61999ms);
  EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 180 Ringing"});  // the transaction's minute repeat
  clock.advance(1ms);
  EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 486 Busy Here"});
  EXPECT_EQ(takeEvents(), QStringList{"failed local Code: [486], Cause: Busy, Reason: No Answer"});

  clock.flush();
  callId_ = "in-call-2";
  // An Expires header from the caller ends the call sooner than the local limit, here after 20
  // seconds. The reply is then 487 and the event names the system, not the local side, as its
  // origin.
  ring(farSdp(), "Expires: 20\r\n");
  takeEvents();
  clock.advance(20000ms);
  EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 487 Request Terminated"});
  EXPECT_EQ(takeEvents(), QStringList{"failed system Code: [487], Cause: Expires, Reason: Timeout"});
}

TEST_F(SessionTest, BodyTypesAndMissingContact) {
  make();
  struct Case {
    QString contentType;
    bool contact;
    QString answer;
  };
  // The second row shows that the media type is compared without regard to case and that its
  // parameters are ignored. The third has a valid body but no Contact, without which later
  // requests would have no target.
  const Case cases[] = {
      {"text/plain", true, "SIP/2.0 415 Unsupported Media Type"},
      {"application/SDP; charset=utf-8", true, "SIP/2.0 180 Ringing"},
      {"application/sdp", false, "SIP/2.0 500 Missing Contact header field"},
  };
  for (const Case& c : cases) {
    clock.flush();
    callId_ = "call-" + QString::number(++branch_);
    socket->fireData(invite(farSdp(), {}, c.contentType, c.contact));
    // Compares the second message sent for each INVITE. With fewer messages, value(1) gives an
    // empty string and the check fails instead of reading past the list.
    EXPECT_EQ(lines(take()).value(1), c.answer) << c.contentType.toStdString() << " " << lines(take()).join("|").toStdString();
    if (incoming && incoming->status() != sip::RTCSession::STATUS_TERMINATED) incoming->terminate();
    take();
  }
}

TEST_F(SessionTest, TerminateRingingIncomingByStatusCode) {
  make();
  ring();
  sip::TerminateOptions bad;
  // Ringing can only be ended by a refusal, so a success code is rejected. The error must leave
  // the call untouched: nothing is sent, and the plain terminate() that follows still works and
  // uses 480 by default.
  bad.status_code = 200;
  try {
    incoming->terminate(bad);
    ADD_FAILURE();
  } catch (const sip::InvalidStateError& e) {
    EXPECT_EQ(e.message, QString("Invalid status: Invalid status_code: 200"));
  }
  EXPECT_TRUE(take().isEmpty());
  incoming->terminate();
  EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 480 Temporarily Unavailable"});
}

TEST_F(SessionTest, CancelWhileRinging) {
  make();
  ring();
  takeEvents();
  // The tag is empty because a CANCEL repeats the To header of the INVITE, which had none yet. Two
  // replies follow, since CANCEL is a transaction of its own: 200 answers the CANCEL and 487
  // finishes the INVITE.
  socket->fireData(inDialog("CANCEL", 1, {}));
  EXPECT_EQ(lines(take()), (QStringList{"SIP/2.0 200 OK", "SIP/2.0 487 Request Terminated"}));
  EXPECT_EQ(takeEvents(), QStringList{"failed remote Code: [487], Cause: Canceled, Reason: null"});
}

TEST_F(SessionTest, LateOfferAndEmptyAckEndWithReason400) {
  make();
  // An INVITE without SDP turns the roles round: this side puts an offer in the 200, hence
  // createOffer and actpass, and the answer is due in the ACK. An ACK with an empty body leaves
  // the media unsettled, so the call ends with a BYE.
  const QString toTag = ring(QString());
  const QString ok = answer();
  EXPECT_EQ(engine.last()->calls.value(0), "createOffer");
  EXPECT_TRUE(bodyOf(ok).contains("a=setup:actpass"));
  socket->fireData(inDialog("ACK", 1, toTag));
  const QStringList sent = take();
  ASSERT_EQ(lines(sent).size(), 1);
  EXPECT_TRUE(sent[0].startsWith("BYE "));
  EXPECT_EQ(headerOf(sent[0], "Reason"), "SIP ;cause=400; text=\"Bad Request\"");
}

TEST_F(SessionTest, VideoOfferAnsweredWithPortZeroInPlace) {
  make();
  ring(farSdp("m=audio 30000 RTP/AVP 0\r\na=mid:0\r\nm=video 30002 RTP/AVP 96\r\na=mid:1\r\na=rtpmap:96 VP8/90000\r\n")
           .replace("t=0 0\r\n", "t=0 0\r\na=group:BUNDLE 0 1\r\n"));
  const QString ok = answer();
  const Json a = sip::sdp::parse(bodyOf(ok));
  // An SDP answer must have as many media sections as the offer, in the same order. The engine is
  // given the audio section only and answers with one, so the session has to put the video section
  // back at index 1, with port 0 to decline it.
  ASSERT_EQ(a["media"].size(), 2u);
  EXPECT_EQ(a["media"][0]["type"], "audio");
  EXPECT_EQ(a["media"][1]["type"], "video");
  EXPECT_EQ(a["media"][1]["port"], 0);
  // The engine saw the audio section alone.
  const QString given = engine.last()->remoteSet.value(0).sdp;
  EXPECT_FALSE(given.contains("m=video"));
  // The group line has to shrink from "0 1" to "0" along with the removed section, or it would
  // name a mid that the description no longer contains.
  EXPECT_TRUE(given.contains("a=group:BUNDLE 0\r\n"));
  EXPECT_EQ(engine.devices.captures, 1);
}

TEST_F(SessionTest, InDialogDispatchByStatus) {
  make();
  const QString toTag = ring();
  answer();
  // The dispatch depends on the call's status: a REFER before the ACK gets 403. After the ACK, the
  // unsupported PUBLISH gets 501 and the INFO gets 415. None of these refusals may end the call,
  // as the last check confirms.
  socket->fireData(inDialog("REFER", 2, toTag));
  EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 403 Wrong Status"});
  socket->fireData(inDialog("ACK", 1, toTag));
  take();
  socket->fireData(inDialog("PUBLISH", 3, toTag, "hi", "Content-Type: text/plain\r\n"));
  EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 501 Not Implemented"});
  socket->fireData(inDialog("INFO", 4, toTag, "x"));
  EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 415 Unsupported Media Type"});
  EXPECT_EQ(incoming->status(), sip::RTCSession::STATUS_CONFIRMED);
}

TEST_F(SessionTest, ByeAfterAckWhenTerminatedWhileWaitingForIt) {
  make();
  const QString toTag = ring();
  answer();
  takeEvents();
  incoming->terminate();
  EXPECT_TRUE(take().isEmpty());  // the BYE may not overtake the ACK
  // The application learns of the end immediately although the BYE is held back. The code is null
  // because terminate() was given none.
  EXPECT_EQ(takeEvents(), QStringList{"ended local Code: [null], Cause: Terminated, Reason: null"});
  socket->fireData(inDialog("ACK", 1, toTag));
  EXPECT_EQ(lines(take()).value(0).left(4), "BYE ");
  EXPECT_EQ(ua->dialogCount(), 0);
}

TEST_F(SessionTest, FailureAfterAnsweringEndsTheSessionAndReleasesMedia) {
  make();
  // Set before ring() because a connection copies the engine's flags when it is created; a later
  // change would not reach it.
  engine.failCreateAnswer = true;
  ring();
  takeEvents();
  sip::AnswerOptions options;
  options.mediaConstraints = Json{{"audio", true}};
  core::spawn(incoming->answer(options), "answer");
  EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 500 " + *sip::reasonPhrase(500)});
  EXPECT_EQ(takeEvents(), QStringList{"failed system Code: [500], Cause: WebRTC Error, Reason: _createLocalDescription() failed"});
  EXPECT_EQ(incoming->status(), sip::RTCSession::STATUS_TERMINATED);
  EXPECT_TRUE(engine.last()->closed);
  // The microphone was captured before the answer failed, so the failure path has to end the track
  // as well as close the connection.
  EXPECT_TRUE(engine.devices.captured.value(0)->ended());
}

TEST_F(SessionTest, RefusedOfferGets488) {
  make();
  engine.failSetRemote = true;
  ring();
  takeEvents();
  sip::AnswerOptions options;
  options.mediaConstraints = Json{{"audio", true}};
  core::spawn(incoming->answer(options), "answer");
  // The answer is 488 and not the 500 used when createAnswer fails: here the engine refused the
  // caller's offer, so the fault lies in the description that was received.
  EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 488 Not Acceptable Here"});
  EXPECT_EQ(takeEvents(),
            QStringList{"failed system Code: [488], Cause: WebRTC Error, Reason: SetRemoteDescription(offer) failed"});
}

}  // namespace

// A call ringing here when the connection drops has lost the transaction its answer
// would go out on: declining it, or letting it ring out, ends the session quietly
// instead of throwing out of a timer.
TEST_F(SessionTest, ARingingCallWhoseConnectionDroppedEndsWithoutAReply) {
  for (const bool declined : {true, false}) {
    SCOPED_TRACE(declined ? "declined" : "rang out");
    // Each round needs its own socket and Call-ID. The second cannot reuse the connection the
    // first one closed, and a new Call-ID makes its INVITE a separate call.
    socket = std::make_shared<kqtest::FakeSocket>("wss://sip.example.com/ws");
    callId_ = declined ? "in-dropped-1" : "in-dropped-2";
    make();
    ring();
    socket->fireClose();
    takeEvents();
    if (declined) {
      EXPECT_NO_THROW(incoming->terminate());
    } else {
      // Goes one millisecond past the configured limit, so the no-answer timer fires within this
      // call and an exception from it would surface here.
      EXPECT_NO_THROW(clock.advance(core::time::Millis(ua->configuration().no_answer_timeout + 1)));
    }
    EXPECT_EQ(incoming->status(), sip::RTCSession::STATUS_TERMINATED);
    // Exactly one failure event: the call is reported as ended even though no reply could be sent,
    // and it is not reported twice.
    EXPECT_TRUE(takeEvents().filter("failed local").size() == 1);
    incoming.reset();
    ua.reset();
  }
}
