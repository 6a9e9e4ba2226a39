// Renegotiation of an established call on the virtual clock: hold and resume by
// re-INVITE and UPDATE, glare, the far end's re-INVITEs and UPDATEs with their
// hold verdicts, mute, keypad tones by INFO and received INFOs, and session timers.

#include "session_fixture.h"
#include "sip/rtc_session_dtmf.h"

#include <cmath>

namespace {

using namespace std::chrono_literals;

// Handed to ring() as a raw header line, so it has to end with its own CRLF. Requests inside the
// dialog are later expected to carry this URI in Route.
const QString kRecordRoute = QStringLiteral("Record-Route: <sip:proxy.example.com;lr>\r\n");

// One audio section with payload type 0 and a single direction attribute. The same text serves as
// an offer or an answer, depending on which message carries it.
QString withDirection(const QString& direction) {
  return farSdp("m=audio 30000 RTP/AVP 0\r\na=" + direction + "\r\n");
}

// Reads the first media section only, so the body must hold at least one. A missing direction
// attribute comes back as an empty string and not as the SDP default sendrecv, so a test expecting
// "sendrecv" demands that the attribute is written out.
QString directionOfBody(const QString& message) {
  const Json record = sip::sdp::parse(bodyOf(message));
  const Json& m = record["media"][0];
  return m.contains("direction") ? core::qstr(m["direction"]) : QString();
}

// Turns the events of the call into short strings in one ordered list, so a test can compare both
// which events came and in what order. A test starts with established() or placed(), acts on
// session, and then drains messages with take() and events with takeEvents(); whatever is not
// drained shows up in the next check.
class HoldTest : public SessionTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because the handlers below are attached through recorder.
    SessionTest::SetUp();
    recorder->on<sip::EventCallHold>([this](const sip::EventCallHold& e) { events << "hold " + e.originator; });
    recorder->on<sip::EventCallUnhold>([this](const sip::EventCallUnhold& e) { events << "unhold " + e.originator; });
    // The two flags print as 1 or 0, audio first: "muted 1 0" means audio was muted and video was
    // not.
    recorder->on<sip::EventCallMuted>([this](const sip::EventCallMuted& e) {
      events << QString("muted %1 %2").arg(e.audio).arg(e.video);
    });
    recorder->on<sip::EventCallUnmuted>([this](const sip::EventCallUnmuted& e) {
      events << QString("unmuted %1 %2").arg(e.audio).arg(e.video);
    });
    recorder->on<sip::EventReInvite>([this](const sip::EventReInvite& e) {
      // The line is logged before the hook runs, so events caused by the hook's own actions come
      // after it in the list.
      events << QString("reinvite audio=%1 video=%2").arg(e.hasAudio).arg(e.hasVideo);
      if (onReInvite) onReInvite(e);
    });
    recorder->on<sip::EventUpdate>([this](const sip::EventUpdate&) { events << "update"; });
    // A tone that carries a request was received from the far end and is logged as "in"; without
    // one it is ours and logged as "out".
    recorder->on<sip::EventNewDTMF>([this](const sip::EventNewDTMF& e) {
      events << "dtmf " + e.tone + (e.request ? " in" : " out");
    });
    recorder->on<sip::EventNewInfo>([this](const sip::EventNewInfo&) { events << "info"; });
    recorder->on<sip::EventSetRemoteDescriptionFailed>([this](const auto&) { events << "remote sdp failed"; });
  }
  // An incoming call through a record-routing proxy, answered and acknowledged.
  void established(std::function<void(sip::config::Given&)> adjust = {}) {
    make(std::move(adjust));
    toTag = ring(farSdp(), kRecordRoute);
    answer();
    // The ACK repeats CSeq 1 of the first INVITE. far() counts on from there, so its first request
    // in a fresh test has CSeq 2.
    socket->fireData(inDialog("ACK", 1, toTag));
    // Drops the messages and events of the call set-up, so that a test sees only what it causes
    // itself.
    take();
    takeEvents();
    session = incoming;
    // A failed ASSERT leaves only this helper; the calling test runs on with whatever state the
    // call has.
    ASSERT_EQ(session->status(), sip::RTCSession::STATUS_CONFIRMED);
  }
  // A call we placed, answered by the far end.
  void placed(const QString& extra = {}, std::function<void(sip::config::Given&)> adjust = {}) {
    make(std::move(adjust));
    // Only session is set here, not toTag, so far() and inDialog() with toTag belong to calls made
    // by established().
    session = dial();
    socket->fireData(response(inviteSent(), 200, "far1", farSdp(), extra));
    take();
    takeEvents();
    ASSERT_EQ(session->status(), sip::RTCSession::STATUS_CONFIRMED);
  }
  // Returns the first request with this method, or an empty string if there is none. It drains the
  // whole queue on the way, so the other messages waiting there are lost; a test that needs two
  // messages of one batch must call take() once and look through the list. The added space makes
  // the whole method name match.
  QString sentWith(const QString& method) {
    for (const QString& m : take())
      if (m.startsWith(method + " ")) return m;
    return {};
  }
  // Looks at the most recent capture only, and counts a call that never captured as having its
  // microphone off.
  bool micOn() const { return !engine.devices.captured.isEmpty() && engine.devices.captured.last()->enabled(); }
  // What went out, without the 100 Trying of received INVITEs.
  QStringList take() {
    // This take() hides the one in the base class, so the qualified name is needed; a plain take()
    // would call itself without end.
    QStringList out = SessionTest::take();
    out.removeIf([](const QString& m) { return m.startsWith("SIP/2.0 100 "); });
    return out;
  }
  // A far-end request in the established incoming call.
  void far(const QString& method, const QString& body = {}, const QString& contentType = "application/sdp",
           const QString& extra = {}) {
    QString headers = extra;
    // Passing an empty content type leaves the header out altogether, which is how tests send
    // requests without a body or with an untyped one.
    if (!contentType.isEmpty()) headers += "Content-Type: " + contentType + "\r\n";
    // The counter is raised before use, so after the call cseq still names the request just sent.
    // Tests rely on that when they send the ACK of a re-INVITE with the same number.
    socket->fireData(inDialog(method, ++cseq, toTag, body,
                              "Contact: <sip:bob@192.0.2.1;transport=ws>\r\n" + headers));
  }

  std::shared_ptr<sip::RTCSession> session;
  QString toTag;
  int cseq = 1;
  // Runs inside the event, before the re-INVITE has been answered. Left empty, nobody decides on
  // the offer and the session answers by itself.
  std::function<void(const sip::EventReInvite&)> onReInvite;
};

// ---------------------------------------------------------------------------
// Hold and unhold

TEST_F(HoldTest, HoldByReinviteResumeByUpdateThroughTheRouteSet) {
  established();
  EXPECT_TRUE(micOn());
  ASSERT_TRUE(session->hold());
  // The event and the muted microphone come before the answer.
  EXPECT_EQ(takeEvents(), QStringList{"hold local"});
  EXPECT_FALSE(micOn());
  EXPECT_EQ(session->isOnHold(), (Json{{"local", true}, {"remote", false}}));
  const QString reinvite = sentWith("INVITE");
  ASSERT_FALSE(reinvite.isEmpty());
  EXPECT_EQ(directionOfBody(reinvite), "sendonly");
  EXPECT_EQ(headerOf(reinvite, "Content-Type"), "application/sdp");
  EXPECT_EQ(headerOf(reinvite, "Contact"), "<" + ua->contact().uri->toString() + ";ob>");
  EXPECT_EQ(headerOf(reinvite, "Session-Expires"), "90;refresher=uac");
  EXPECT_EQ(headerOf(reinvite, "Route"), "<sip:proxy.example.com;lr>");
  EXPECT_TRUE(bodyOf(reinvite).contains("a=group:BUNDLE 0\r\n"));
  // One offer at a time.
  EXPECT_FALSE(session->hold());
  // The resume is refused as well, since the offer of the hold has not been answered yet.
  EXPECT_FALSE(session->unhold());

  // recvonly is the matching answer to our sendonly. The message is kept in a variable so that
  // exactly the same 200 can be delivered twice.
  const QString ok = response(reinvite, 200, "", withDirection("recvonly"));
  socket->fireData(ok);
  // The request line names the far end's contact and not the proxy: with a loose route the proxy
  // appears only in Route.
  EXPECT_EQ(lines(take()), QStringList{"ACK sip:bob@192.0.2.1;transport=ws SIP/2.0"});
  EXPECT_EQ(engine.last()->remoteSet.last().type, webrtc::SdpType::Answer);
  // Counts the descriptions applied so far; an unchanged count after the repeated 200 shows that
  // the answer was not applied a second time.
  const int applied = engine.last()->remoteSet.size();
  // A repeated 2xx is acknowledged again and otherwise ignored.
  socket->fireData(ok);
  EXPECT_EQ(lines(take()), QStringList{"ACK sip:bob@192.0.2.1;transport=ws SIP/2.0"});
  EXPECT_EQ(engine.last()->remoteSet.size(), applied);
  EXPECT_TRUE(takeEvents().isEmpty());
  EXPECT_EQ(session->status(), sip::RTCSession::STATUS_CONFIRMED);

  // Counts calls of the completion callback. It has to stay 0 while the UPDATE is pending and
  // become 1 once the 200 arrives, although the event and the microphone change at once.
  int resumed = 0;
  sip::HoldOptions viaUpdate;
  viaUpdate.useUpdate = true;
  ASSERT_TRUE(session->unhold(viaUpdate, [&] { ++resumed; }));
  EXPECT_EQ(takeEvents(), QStringList{"unhold local"});
  EXPECT_TRUE(micOn());
  const QString update = sentWith("UPDATE");
  ASSERT_FALSE(update.isEmpty());
  EXPECT_EQ(directionOfBody(update), "sendrecv");
  // The endpoint's Route yields to the dialog's route set; no Session-Expires.
  EXPECT_EQ(headerOf(update, "Route"), "<sip:proxy.example.com;lr>");
  EXPECT_EQ(update.count("\r\nRoute:"), 1);
  EXPECT_TRUE(headerOf(update, "Session-Expires").isEmpty());
  EXPECT_EQ(resumed, 0);
  socket->fireData(response(update, 200, "", withDirection("sendrecv")));
  EXPECT_EQ(resumed, 1);
  // A 2xx to UPDATE gets no ACK, unlike one to INVITE.
  EXPECT_TRUE(take().isEmpty());
  EXPECT_EQ(session->isOnHold(), (Json{{"local", false}, {"remote", false}}));
}

TEST_F(HoldTest, FailedHoldEndsTheCallFailedUnholdHoldsAgain) {
  established();
  ASSERT_TRUE(session->hold());
  takeEvents();
  // The hold must be completed first, because unhold() is refused while an offer is pending.
  socket->fireData(response(sentWith("INVITE"), 200, "", withDirection("recvonly")));
  take();
  ASSERT_TRUE(session->unhold());
  EXPECT_EQ(takeEvents(), QStringList{"unhold local"});
  // The resume has already announced "unhold local" and opened the microphone. The refusal takes
  // both back: a new "hold local" event, the microphone off, and the call stays up.
  socket->fireData(response(sentWith("INVITE"), 488));
  take();
  EXPECT_EQ(takeEvents(), QStringList{"hold local"});
  EXPECT_FALSE(micOn());
  EXPECT_EQ(session->status(), sip::RTCSession::STATUS_CONFIRMED);

  // An answer that is not SDP makes the resume fail the same way.
  ASSERT_TRUE(session->unhold());
  takeEvents();
  socket->fireData(response(sentWith("INVITE"), 200, "", withDirection("sendrecv"))
                       .replace("Content-Type: application/sdp", "Content-Type: text/plain"));
  take();
  EXPECT_EQ(takeEvents(), QStringList{"hold local"});

  // A refused hold is fatal.
  callId_ = "in-call-2";
  clock.flush();
  established();
  ASSERT_TRUE(session->hold());
  takeEvents();
  socket->fireData(response(sentWith("INVITE"), 500));
  // The status code of the refusal travels on: 500 appears as the cause in the Reason header of
  // the BYE and as the code of the ended event.
  const QString bye = sentWith("BYE");
  EXPECT_EQ(headerOf(bye, "Reason"), "SIP ;cause=500; text=\"Hold Failed\"");
  EXPECT_EQ(takeEvents(), QStringList{"ended local Code: [500], Cause: WebRTC Error, Reason: Hold Failed"});
}

TEST_F(HoldTest, AnswerContentTypeIsMatchedOnTheMediaType) {
  established();
  ASSERT_TRUE(session->hold());
  takeEvents();
  // Upper case and a charset parameter must not matter: the body is still taken as the SDP answer.
  // If it were not, the hold would fail and end the call.
  socket->fireData(response(sentWith("INVITE"), 200, "", withDirection("recvonly"))
                       .replace("Content-Type: application/sdp", "Content-Type: Application/SDP; charset=utf-8"));
  take();
  EXPECT_TRUE(takeEvents().isEmpty());
  EXPECT_EQ(session->status(), sip::RTCSession::STATUS_CONFIRMED);
  EXPECT_EQ(engine.last()->remoteSet.last().type, webrtc::SdpType::Answer);
}

TEST_F(HoldTest, HoldRefusedOutsideAnEstablishedCall) {
  make();
  // The call is only dialled, with no response from the far end, so there is no established
  // session to renegotiate.
  const auto out = dial();
  EXPECT_FALSE(out->hold());
  EXPECT_FALSE(out->unhold());
  // The one INVITE is the initial one; the refused calls sent nothing.
  EXPECT_EQ(lines(take()).filter("INVITE").size(), 1);
  // Here the wrong state is reported by an exception that carries the status, whereas hold() and
  // unhold() just return false.
  try {
    out->sendDTMF("1");
    ADD_FAILURE();
  } catch (const sip::InvalidStateError& e) {
    EXPECT_EQ(e.message, QString("Invalid status: 1"));
  }
  EXPECT_TRUE(take().isEmpty());
}

// The glare wait of RFC 3261: 2.1 to 4 s for the side that chose the Call-ID, 0 to
// 2 s for the other; one resend, and a second 491 gives the hold up.
TEST_F(HoldTest, GlareResendsOnceWithinItsWindowThenGivesTheHoldUp) {
  // One end of the call with the bounds of its wait in milliseconds, both inclusive.
  struct Side {
    bool weCalled;
    qint64 from;
    qint64 to;
  };
  for (const Side side : {Side{true, 2100, 4000}, Side{false, 0, 2000}}) {
    // The lowest value, the middle and a value just below 1, to reach both edges of the window.
    for (const double chance : {0.0, 0.5, 0.9999999}) {
      SCOPED_TRACE(std::string(side.weCalled ? "outgoing " : "incoming ") + std::to_string(chance));
      callId_ = QString("glare-%1-%2").arg(side.weCalled).arg(chance);
      clock.flush();
      if (side.weCalled)
        placed();
      else
        established();
      // A fixed random source makes the wait predictable. It has to be in place before the 491
      // arrives.
      session->setRandomSource([chance] { return chance; });
      ASSERT_TRUE(session->hold());
      const QString first = sentWith("INVITE");
      socket->fireData(response(first, 491));
      take();
      // While the resend is pending the session counts as busy, although no request is on the
      // wire.
      EXPECT_FALSE(session->isReadyToReOffer());
      EXPECT_FALSE(session->unhold());
      qint64 waited = 0;
      // With chance 0 the incoming side waits 0 ms. Advancing by nothing lets such a timer run, so
      // that the resend is found with waited still at 0.
      clock.advance(0ms);
      QString again = sentWith("INVITE");
      // The limit lies just past the longest window of 4000 ms, so a resend that never comes ends
      // the loop and fails the assertion below.
      while (waited <= 4010 && again.isEmpty()) {
        clock.advance(10ms);
        waited += 10;
        again = sentWith("INVITE");
      }
      ASSERT_FALSE(again.isEmpty());
      // The wait is a whole number of 10 ms steps, and the + 1 makes the upper bound reachable.
      // Outgoing: 1900 / 10 + 1 = 191 steps, so chance 0.5 gives floor(95.5) = 95 and 2100 + 950 =
      // 3050 ms, while 0.9999999 gives step 190 and 4000 ms. Incoming: 201 steps, so 0.5 gives
      // 1000 ms.
      EXPECT_EQ(waited, side.from + qint64(std::floor(chance * ((side.to - side.from) / 10 + 1))) * 10);
      EXPECT_GE(waited, side.from);
      EXPECT_LE(waited, side.to);
      EXPECT_EQ(directionOfBody(again), "sendonly");
      // The resend is a new request in the dialog and so needs a new CSeq.
      EXPECT_NE(headerOf(again, "CSeq"), headerOf(first, "CSeq"));
      takeEvents();
      socket->fireData(response(again, 491));
      take();
      // Giving up undoes the local hold that was announced at the start, but does not end the call
      // as a 500 would.
      EXPECT_EQ(takeEvents(), QStringList{"unhold local"});
      EXPECT_EQ(session->isOnHold()["local"], false);
      EXPECT_TRUE(micOn());
      EXPECT_EQ(session->status(), sip::RTCSession::STATUS_CONFIRMED);
      // Longer than either window, so a third attempt would have shown up by now.
      clock.advance(5000ms);
      EXPECT_TRUE(sentWith("INVITE").isEmpty());
      session->terminate();
      take();
    }
  }
}

// ---------------------------------------------------------------------------
// Offers of the far end

TEST_F(HoldTest, FarEndHoldAndResumeAreAnsweredWithoutAListener) {
  established();
  struct Step {
    QString direction;
    QStringList events;
    bool mic;
  };
  // The order of the rows matters, since each starts from the state the one before left. sendonly
  // and inactive both count as held by the far end, so the second row brings no new hold event.
  // recvonly is no hold: the far end still wants our audio, so the microphone stays on.
  const Step steps[] = {
      {"sendonly", {"reinvite audio=1 video=0", "hold remote"}, false},
      {"inactive", {"reinvite audio=1 video=0"}, false},
      {"sendrecv", {"unhold remote", "reinvite audio=1 video=0"}, true},
      {"recvonly", {"reinvite audio=1 video=0"}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.direction.toStdString());
    far("INVITE", withDirection(step.direction));
    const QStringList sent = take();
    ASSERT_EQ(lines(sent), QStringList{"SIP/2.0 200 OK"});
    EXPECT_EQ(headerOf(sent[0], "Session-Expires"), "90;refresher=uas");
    EXPECT_TRUE(bodyOf(sent[0]).contains("m=audio"));
    EXPECT_EQ(session->status(), sip::RTCSession::STATUS_WAITING_FOR_ACK);
    // Only the sendonly row is swapped, to "hold remote" and then the reinvite line. The sendrecv
    // row has two events as well but already lists the verdict first.
    QStringList expected = step.events;
    // The verdict comes while the offer is applied, the event once the answer is ready.
    if (step.events.size() == 2 && step.events[0].startsWith("reinvite")) std::swap(expected[0], expected[1]);
    EXPECT_EQ(takeEvents(), expected);
    EXPECT_EQ(micOn(), step.mic);
    // cseq still holds the number of the re-INVITE, which its ACK must repeat. Without this ACK
    // the session would stay in STATUS_WAITING_FOR_ACK and the next step would start from the
    // wrong state.
    socket->fireData(inDialog("ACK", cseq, toTag));
    EXPECT_EQ(session->status(), sip::RTCSession::STATUS_CONFIRMED);
    EXPECT_TRUE(take().isEmpty());
  }
}

TEST_F(HoldTest, ListenersAcceptOrRejectTheReinvite) {
  established();
  // Optional, so that a listener that was never called can be told from a callback that returned
  // false.
  std::optional<bool> acceptResult;
  onReInvite = [&](const sip::EventReInvite& e) { acceptResult = e.callback(); };
  far("INVITE", withDirection("sendrecv"));
  EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 200 OK"});
  EXPECT_EQ(acceptResult, true);
  socket->fireData(inDialog("ACK", cseq, toTag));

  // Keeps the reject function beyond its event, to call it again when there is nothing left to
  // reject.
  std::function<bool(const sip::ReInviteRejectOptions&)> reject;
  onReInvite = [&](const sip::EventReInvite& e) {
    reject = e.reject;
    sip::ReInviteRejectOptions bad;
    // A success code is refused by an exception and does not use up the decision: the 488 given
    // afterwards in the same handler still goes out.
    bad.status_code = 200;
    try {
      e.reject(bad);
      ADD_FAILURE() << "200 is no rejection";
    } catch (const sip::TypeError& x) {
      EXPECT_EQ(x.message, QString("Invalid status_code: 200"));
    }
    sip::ReInviteRejectOptions o;
    o.status_code = 488;
    EXPECT_TRUE(e.reject(o));
  };
  far("INVITE", withDirection("sendrecv"));
  EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 488 Not Acceptable Here"});
  EXPECT_EQ(session->status(), sip::RTCSession::STATUS_CONFIRMED);
  session->terminate();
  take();
  // By now the offer has been rejected and the call has ended; a late call just reports false.
  EXPECT_FALSE(reject({}));
}

// While the far end's offer waits for its answer, no offer of ours may start.
TEST_F(HoldTest, NoHoldWhileTheFarEndsReinviteIsUnanswered) {
  established();
  std::optional<bool> held;
  std::optional<bool> resumed;
  // The listener runs before the answer is sent, which is the moment when an offer of ours would
  // collide with the far end's.
  onReInvite = [&](const sip::EventReInvite&) {
    held = session->hold();
    resumed = session->unhold();
  };
  far("INVITE", withDirection("sendrecv"));
  EXPECT_EQ(held, false);
  EXPECT_EQ(resumed, false);
  EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 200 OK"});
  EXPECT_EQ(session->isOnHold()["local"], false);
  // The ACK completes the far end's exchange, and from then on hold() is accepted again.
  socket->fireData(inDialog("ACK", cseq, toTag));
  EXPECT_TRUE(session->hold());
}

TEST_F(HoldTest, ReinviteWithoutBodyGetsOurMangledOfferAndTheAckBringsTheAnswer) {
  established();
  ASSERT_TRUE(session->hold());
  socket->fireData(response(sentWith("INVITE"), 200, "", withDirection("recvonly")));
  take();
  takeEvents();
  // No body and no content type: the far end asks us to make the offer, so our 200 carries it and
  // the answer has to come in the ACK.
  far("INVITE", {}, {});
  const QStringList sent = take();
  ASSERT_EQ(lines(sent), QStringList{"SIP/2.0 200 OK"});
  EXPECT_EQ(directionOfBody(sent[0]), "sendonly");  // our offer, with our hold in it
  EXPECT_TRUE(session->lateOffer());
  // Without an offer from the far end, no reinvite event is raised.
  EXPECT_TRUE(takeEvents().isEmpty());
  socket->fireData(inDialog("ACK", cseq, toTag, withDirection("recvonly"), "Content-Type: application/sdp\r\n"));
  EXPECT_EQ(engine.last()->remoteSet.last().type, webrtc::SdpType::Answer);
  EXPECT_EQ(session->status(), sip::RTCSession::STATUS_CONFIRMED);
  EXPECT_TRUE(take().isEmpty());

  // An ACK without the answer ends the call.
  far("INVITE", {}, {});
  take();
  // The far end has left our offer unanswered, so the session hangs up with cause 400.
  socket->fireData(inDialog("ACK", cseq, toTag));
  EXPECT_EQ(headerOf(sentWith("BYE"), "Reason"), "SIP ;cause=400; text=\"Bad Request\"");
}

TEST_F(HoldTest, UpdatesWithAndWithoutOffers) {
  established();
  // An UPDATE without a body makes no offer, so its 200 carries no SDP either.
  far("UPDATE", {}, {});
  QStringList sent = take();
  ASSERT_EQ(lines(sent), QStringList{"SIP/2.0 200 OK"});
  EXPECT_EQ(headerOf(sent[0], "Contact"), "<" + ua->contact().uri->toString() + ";ob>");
  EXPECT_TRUE(bodyOf(sent[0]).isEmpty());
  EXPECT_EQ(takeEvents(), QStringList{"update"});

  far("UPDATE", "hello", "text/plain");
  EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 415 Unsupported Media Type"});
  takeEvents();

  far("UPDATE", withDirection("inactive"), "application/sdp;charset=utf-8");
  sent = take();
  ASSERT_EQ(lines(sent), QStringList{"SIP/2.0 200 OK"});
  EXPECT_TRUE(bodyOf(sent[0]).contains("m=audio"));
  // For an UPDATE the event comes before the hold verdict, the other way round from a re-INVITE.
  EXPECT_EQ(takeEvents(), (QStringList{"update", "hold remote"}));
  EXPECT_EQ(session->status(), sip::RTCSession::STATUS_CONFIRMED);
  EXPECT_FALSE(micOn());
}

TEST_F(HoldTest, OffersTheEngineRefusesOrWithoutAudioGet488) {
  established();
  // Video alone: nothing for the audio engine.
  far("INVITE", farSdp("m=video 30002 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\n"));
  EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 488 Not Acceptable Here"});
  EXPECT_EQ(takeEvents(), QStringList{"remote sdp failed"});
  // Makes the test engine fail when the offer is applied, so this 488 comes from the engine and
  // not from a missing audio section.
  engine.last()->failSetRemote = true;
  far("UPDATE", withDirection("sendonly"));
  EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 488 Not Acceptable Here"});
  EXPECT_EQ(takeEvents(), (QStringList{"update", "remote sdp failed"}));
  // The refused offer said sendonly. As it was never applied, it must not leave the call marked as
  // held by the far end.
  EXPECT_EQ(session->isOnHold()["remote"], false);
  far("INVITE", withDirection("sendrecv"), "text/plain");
  EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 415 Unsupported Media Type"});
  EXPECT_EQ(session->status(), sip::RTCSession::STATUS_CONFIRMED);
}

TEST_F(HoldTest, VideoAndTextSectionsAnsweredWithPortZeroAndNoCapture) {
  established();
  // Taken before the offer, so that the comparison below shows that the video section opened no
  // further capture.
  const int captures = engine.devices.captures;
  // Audio is deliberately not the first section. An SDP answer must keep the number and order of
  // the offered sections and refuse one by giving it port 0, so the answer needs text, audio and
  // video in these places.
  far("INVITE", farSdp("m=text 30004 RTP/AVP 98\r\na=mid:t\r\nm=audio 30000 RTP/AVP 0\r\na=mid:a\r\n"
                       "m=video 30002 RTP/AVP 96\r\na=mid:v\r\na=rtpmap:96 VP8/90000\r\n"));
  const QStringList sent = take();
  ASSERT_EQ(lines(sent), QStringList{"SIP/2.0 200 OK"});
  const Json a = sip::sdp::parse(bodyOf(sent[0]));
  ASSERT_EQ(a["media"].size(), 3u);
  EXPECT_EQ(a["media"][0]["type"], "text");
  EXPECT_EQ(a["media"][0]["port"], 0);
  EXPECT_EQ(a["media"][1]["type"], "audio");
  EXPECT_EQ(a["media"][2]["type"], "video");
  EXPECT_EQ(a["media"][2]["port"], 0);
  // video=1 tells what was offered, not what was accepted.
  EXPECT_EQ(takeEvents(), QStringList{"reinvite audio=1 video=1"});
  EXPECT_EQ(engine.devices.captures, captures);
  // The engine is given the offer without the video and text sections; they are put back only in
  // the answer on the wire.
  EXPECT_FALSE(engine.last()->remoteSet.last().sdp.contains("m=video"));
  EXPECT_FALSE(engine.last()->remoteSet.last().sdp.contains("m=text"));
}

TEST_F(HoldTest, ReinviteStillUnansweredWhenTheCallEndsGets487) {
  established();
  // Ends the call from inside the event, while the INVITE is still open. The BYE goes out first,
  // and then the pending INVITE is closed with 487.
  onReInvite = [&](const sip::EventReInvite&) { session->terminate(); };
  far("INVITE", withDirection("sendrecv"));
  EXPECT_EQ(lines(take()), (QStringList{"BYE sip:bob@192.0.2.1;transport=ws SIP/2.0", "SIP/2.0 487 Request Terminated"}));
}

// The far end may hang up while our 200 to its re-INVITE still waits for the ACK
// (RFC 3261 15): the BYE is answered 200, the call ends there, and the 200 goes
// out no more. The same holds for the 200 to the first INVITE.
TEST_F(HoldTest, ByeWhileOurAnswerAwaitsItsAckEndsTheCallAtOnce) {
  for (const bool first : {false, true}) {
    SCOPED_TRACE(first ? "the first INVITE" : "a re-INVITE");
    if (first) {
      make();
      toTag = ring(farSdp(), kRecordRoute);
      answer();
      session = incoming;
      // The re-INVITE of the first round has raised the counter. Back at 1 it matches the INVITE
      // of this call, and the BYE below gets 2.
      cseq = 1;
    } else {
      established();
      far("INVITE", withDirection("sendrecv"));
    }
    ASSERT_EQ(session->status(), sip::RTCSession::STATUS_WAITING_FOR_ACK);
    take();
    takeEvents();
    socket->fireData(inDialog("BYE", cseq + 1, toTag));
    EXPECT_EQ(lines(take()), QStringList{"SIP/2.0 200 OK"});
    EXPECT_EQ(takeEvents(), QStringList{"ended remote Code: [200], Cause: Terminated, Reason: BYE Received"});
    EXPECT_EQ(session->status(), sip::RTCSession::STATUS_TERMINATED);
    // 32 s is 64 times the default T1 of 500 ms, the span over which RFC 3261 lets a 2xx without
    // an ACK be repeated.
    clock.advance(std::chrono::milliseconds(32000));
    EXPECT_TRUE(take().isEmpty()) << "the 200 was sent again after the call ended";
    EXPECT_TRUE(takeEvents().isEmpty());
    EXPECT_EQ(ua->dialogCount(), 0);
  }
}

// ---------------------------------------------------------------------------
// Mute

TEST_F(HoldTest, MuteAnnouncesChangesOnlyAndHoldKeepsTheMicrophoneOff) {
  established();
  session->mute();
  session->mute();
  // Two calls but one event, because the second changes nothing. mute() without arguments reports
  // audio only, while unmute() below reports both kinds.
  EXPECT_EQ(takeEvents(), QStringList{"muted 1 0"});
  EXPECT_FALSE(micOn());
  EXPECT_EQ(session->isMuted(), (Json{{"audio", true}, {"video", false}}));
  session->unmute();
  EXPECT_EQ(takeEvents(), QStringList{"unmuted 1 1"});
  EXPECT_TRUE(micOn());
  session->unmute();
  EXPECT_TRUE(takeEvents().isEmpty());

  // Mute, hold, unmute, unhold: the microphone stays off until the unhold.
  session->mute();
  ASSERT_TRUE(session->hold());
  socket->fireData(response(sentWith("INVITE"), 200, "", withDirection("recvonly")));
  take();
  session->unmute();
  // The unmute during the hold clears the flag but raises no event, so just the mute and the hold
  // are listed.
  EXPECT_EQ(takeEvents(), (QStringList{"muted 1 0", "hold local"}));
  EXPECT_FALSE(micOn());
  EXPECT_EQ(session->isMuted()["audio"], false);
  ASSERT_TRUE(session->unhold());
  EXPECT_TRUE(micOn());
  EXPECT_EQ(takeEvents(), QStringList{"unhold local"});
  socket->fireData(response(sentWith("INVITE"), 200, "", withDirection("sendrecv")));
  take();

  // Held by the far end: unmuting clears the flag, the microphone stays off.
  session->mute();
  // Two reasons now keep the microphone off, the mute and the far end's hold. It may open only
  // when both are gone.
  far("UPDATE", withDirection("sendonly"));
  session->unmute();
  EXPECT_FALSE(micOn());
  far("UPDATE", withDirection("sendrecv"));
  EXPECT_TRUE(micOn());
}

// ---------------------------------------------------------------------------
// Keypad tones and INFO

TEST_F(HoldTest, TonesArePacedByTheQueue) {
  established();
  const qint64 start = clock.monotonicMillis();
  // The time since start in milliseconds, paired with the first line of the INFO body.
  QList<QPair<qint64, QString>> infos;
  auto collect = [&] {
    for (const QString& m : take())
      if (m.startsWith("INFO ")) infos << qMakePair(clock.monotonicMillis() - start, bodyOf(m).section("\r\n", 0, 0));
  };
  // Tones follow each other at 600 ms, and the comma adds a pause of 2000 ms, so "2" is due at
  // 2600.
  session->sendDTMF("1,2");
  collect();
  // Queued while the first string is still running, so these tones wait behind "2" and go out at
  // 3200 and 3800. The letter is sent in upper case.
  session->sendDTMF("a#");
  // Six seconds in steps of 100 ms, well past the last tone at 3800. The pacing times are
  // multiples of the step, so each tone is recorded at its exact time.
  for (int i = 0; i < 60; ++i) {
    clock.advance(100ms);
    collect();
  }
  EXPECT_EQ(infos, (QList<QPair<qint64, QString>>{
                       {0, "Signal=1"}, {2600, "Signal=2"}, {3200, "Signal=A"}, {3800, "Signal=#"}}));
  EXPECT_EQ(takeEvents(), (QStringList{"dtmf 1 out", "dtmf 2 out", "dtmf A out", "dtmf # out"}));

  // "12" and then "3": in order, 600 ms apart.
  infos.clear();
  // Measured from the original start, because collect() goes on subtracting that: the clock stands
  // at 6000, and the tones are expected at 6000, 6600 and 7200.
  const qint64 again = clock.monotonicMillis() - start;
  session->sendDTMF("12");
  session->sendDTMF("3");
  collect();
  for (int i = 0; i < 20; ++i) {
    clock.advance(100ms);
    collect();
  }
  EXPECT_EQ(infos, (QList<QPair<qint64, QString>>{
                       {again, "Signal=1"}, {again + 600, "Signal=2"}, {again + 1200, "Signal=3"}}));
}

TEST_F(HoldTest, ToneInfoOnTheWireAndTheQueueAfterErrorsAndTheEnd) {
  established();
  session->sendDTMF("#5");
  const QString info = sentWith("INFO");
  EXPECT_EQ(headerOf(info, "Content-Type"), "application/dtmf-relay");
  EXPECT_EQ(bodyOf(info), "Signal=#\r\nDuration=100");
  // A refused tone does not stop the next.
  socket->fireData(response(info, 486));
  clock.advance(600ms);
  EXPECT_EQ(bodyOf(sentWith("INFO")), "Signal=5\r\nDuration=100");

  // An empty string, an unknown letter and a space. The string is checked as a whole before
  // anything is queued, so the valid "1" in "1x" must not be sent either, as the empty queue after
  // 5 s confirms.
  for (const QString bad : {"", "1x", "12 "}) {
    try {
      session->sendDTMF(bad);
      ADD_FAILURE() << bad.toStdString();
    } catch (const sip::TypeError& e) {
      EXPECT_EQ(e.message, "Invalid tones: " + bad);
    }
  }
  clock.advance(5000ms);
  EXPECT_TRUE(take().isEmpty());

  // The call ends mid-queue: nothing more goes out.
  session->sendDTMF("789");
  EXPECT_EQ(bodyOf(sentWith("INFO")), "Signal=7\r\nDuration=100");
  // Stops before the next tone is due at 600 ms, so "8" and "9" are still queued when the call
  // ends.
  clock.advance(100ms);
  session->terminate();
  take();
  clock.advance(5000ms);
  EXPECT_TRUE(take().isEmpty());
}

TEST_F(HoldTest, ReceivedInfosByContentType) {
  established();
  struct Case {
    QString contentType;
    QString body;
    QString reply;
    QStringList events;
  };
  // The media type is matched without regard to case, and a space before the tone is dropped. A
  // relay body without a usable tone still gets 200 but raises no event. Any other type is handed
  // on as a plain info event, while a missing Content-Type is refused with 415.
  const Case cases[] = {
      {"application/dtmf-relay", "Signal=5\r\nDuration=160", "SIP/2.0 200 OK", {"dtmf 5 in"}},
      {"Application/DTMF-Relay", "Signal= #\r\nDuration=160", "SIP/2.0 200 OK", {"dtmf # in"}},
      {"application/dtmf-relay", "Signal=x\r\nDuration=160", "SIP/2.0 200 OK", {}},
      {"application/dtmf-relay", "", "SIP/2.0 200 OK", {}},
      {"application/json", "{}", "SIP/2.0 200 OK", {"info"}},
      {"", "Signal=5", "SIP/2.0 415 Unsupported Media Type", {}},
  };
  for (const Case& c : cases) {
    far("INFO", c.body, c.contentType);
    EXPECT_EQ(lines(take()), QStringList{c.reply}) << c.contentType.toStdString() << c.body.toStdString();
    EXPECT_EQ(takeEvents(), c.events) << c.contentType.toStdString() << c.body.toStdString();
  }
}

// ---------------------------------------------------------------------------
// Session timers

TEST_F(HoldTest, WeRefreshAtHalfTheInterval) {
  struct Case {
    QString sessionExpires;  // in the far end's 2xx
    qint64 refreshAt;
  };
  // Without a header, with the too short 30 or with the unreadable "soon", the interval stays at
  // 90 s and the refresh falls at 45 s. Only the valid 120 changes it, to a refresh at 60 s.
  for (const Case& c : {Case{"", 45000}, Case{"Session-Expires: 30\r\n", 45000},
                        Case{"Session-Expires: soon\r\n", 45000},
                        Case{"Session-Expires: 120;refresher=uac\r\n", 60000}}) {
    SCOPED_TRACE(c.sessionExpires.toStdString());
    callId_ = c.sessionExpires;
    clock.flush();
    placed(c.sessionExpires);
    // One millisecond short of the refresh nothing may be sent; the next millisecond brings it.
    clock.advance(std::chrono::milliseconds(c.refreshAt - 1));
    EXPECT_TRUE(take().isEmpty());
    clock.advance(1ms);
    const QString update = sentWith("UPDATE");
    ASSERT_FALSE(update.isEmpty());
    // Twice the refresh time in seconds gives the interval back: 45000 * 2 / 1000 = 90, and 60000
    // gives 120.
    EXPECT_EQ(headerOf(update, "Session-Expires"), QString::number(c.refreshAt * 2 / 1000) + ";refresher=uac");
    EXPECT_TRUE(bodyOf(update).isEmpty());
    socket->fireData(response(update, 200));
    // The answer starts the next cycle.
    clock.advance(std::chrono::milliseconds(c.refreshAt));
    EXPECT_FALSE(sentWith("UPDATE").isEmpty());
    session->terminate();
    take();
  }
}

TEST_F(HoldTest, RefreshByReinviteWhenConfigured) {
  placed({}, [](sip::config::Given& g) { g.session_timers_refresh_method = sip::SipMethod::INVITE; });
  clock.advance(45000ms);
  const QString reinvite = sentWith("INVITE");
  ASSERT_FALSE(reinvite.isEmpty());
  // Unlike the refresh by UPDATE, which has no body, a re-INVITE carries a full offer. It
  // therefore needs an SDP answer and an ACK before the next cycle.
  EXPECT_EQ(directionOfBody(reinvite), "sendrecv");
  EXPECT_EQ(headerOf(reinvite, "Session-Expires"), "90;refresher=uac");
  socket->fireData(response(reinvite, 200, "", withDirection("sendrecv")));
  EXPECT_EQ(lines(take()).value(0).left(4), "ACK ");
  clock.advance(45000ms);
  EXPECT_FALSE(sentWith("INVITE").isEmpty());
}

TEST_F(HoldTest, TheFarEndRefreshesOrTheCallEndsAtOnePointOneTimesTheInterval) {
  placed("Session-Expires: 100;refresher=uas\r\n");
  // In the answer to our INVITE, uas means the far end, so false says that refreshing is not our
  // task.
  EXPECT_EQ(session->sessionTimers().refresher, false);
  // The call may outlive the interval by a tenth: 100 s * 1.1 = 110 s. At 109999 ms it is still
  // up, and one millisecond later it is ended.
  clock.advance(109999ms);
  EXPECT_TRUE(take().isEmpty());
  clock.advance(1ms);
  const QString bye = sentWith("BYE");
  EXPECT_EQ(headerOf(bye, "Reason"), "SIP ;cause=408; text=\"Session Timer Expired\"");
  EXPECT_EQ(takeEvents(),
            QStringList{"ended local Code: [408], Cause: Request Timeout, Reason: Session Timer Expired"});

  // A refresh from the far end restarts the wait.
  callId_ = "in-call-refreshed";
  clock.flush();
  established();
  // In an UPDATE from the far end, uac is its sender, so the far end stays the one who refreshes.
  far("UPDATE", {}, {}, "Session-Expires: 100;refresher=uac\r\n");
  EXPECT_EQ(headerOf(take().value(0), "Session-Expires"), "100;refresher=uac");
  // Ten seconds before the limit of 110 s. The second UPDATE restarts the wait, so after another
  // 100 s, 200 s after the first refresh, the call is still up; the last 10 s complete 110 s
  // without a refresh and bring the BYE.
  clock.advance(100000ms);
  far("UPDATE", {}, {}, "Session-Expires: 100;refresher=uac\r\n");
  take();
  clock.advance(100000ms);
  EXPECT_TRUE(sentWith("BYE").isEmpty());
  clock.advance(10000ms);
  EXPECT_FALSE(sentWith("BYE").isEmpty());
}

}  // namespace
