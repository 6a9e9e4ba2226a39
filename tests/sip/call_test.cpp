// The live call record over a real session on the virtual clock: its UUID, the
// far end's identity and headers, and the guarded hang-up.

#include "sip/call.h"

#include "session_fixture.h"

namespace {

using sip::Call;

// The expected values can be fixed because a name-based UUID depends on nothing but its namespace
// and name. The third group of each starts with 5, the version digit of the SHA-1 kind. One name
// has letters outside ASCII to cover their encoding.
TEST(CallUuid, NameBasedInTheDnsNamespaceUpperCase) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"", "4EBD0208-8328-5D69-8C44-EC50939C0967"},
      {"abc123", "0B0AF0C5-3144-5F0F-8EB3-7D284FF26BC5"},
      {"a84b4c76e66710@pc33.atlanta.com", "9B9504FB-5746-5037-B71E-9918DC95ED1D"},
      {QString::fromUtf8("Ünïcode-Call"), "6DD7D6C3-3DDD-5E65-8140-DBC7F1D73100"},
  };
  for (const auto& [name, uuid] : cases) EXPECT_EQ(Call::uuidFor(name), uuid) << name.toStdString();
}

// Wraps the sessions of SessionTest in a Call. The tests feed SIP text to the fake socket as the
// far end and read the replies with take().
class CallRecordTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    make();
  }
  // An incoming call from the given From header value, with extra header lines.
  std::shared_ptr<Call> incomingFrom(const QString& from, const QString& extra = {}) {
    // Starts from the fixture's INVITE and swaps the From value. The replacement needs that exact
    // header text: if the fixture's line changed, nothing would be replaced and each call would
    // seem to come from bob.
    QString text = invite(farSdp(), extra);
    text.replace("From: <sip:bob@example.com>;tag=from1", "From: " + from + ";tag=from1");
    socket->fireData(text);
    // Takes away what the INVITE caused to be sent, so that the next take() in a test returns only
    // later messages.
    take();
    EXPECT_TRUE(incoming);
    return std::make_shared<Call>(incoming->id, incoming, true);
  }
};

TEST_F(CallRecordTest, RemoteIdentityByLengthAndForm) {
  struct Case {
    QString from, identity, display, first, last;
  };
  // Six digits stay as they are, ten digits gain a plus, and a number that has one keeps it. A
  // user that is no number is returned only when there is no display name: bob is an identity,
  // while frontdesk gives way to Ada Lovelace, whose name is split into first and last.
  const std::vector<Case> cases = {
      {"<sip:123456@example.com>", "123456", "", "", ""},
      {"<sip:2125550100@example.com>", "+2125550100", "", "", ""},
      {"<sip:+2125550100@example.com>", "+2125550100", "", "", ""},
      {"\"Ada Lovelace\" <sip:frontdesk@example.com>", "", "Ada Lovelace", "Ada", "Lovelace"},
      {"<sip:bob@example.com>", "bob", "", "", ""},
      {"<sip:example.com>", "", "", "", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each INVITE needs its own Call-ID to open a new session within the same test.
    callId_ = "id-call-" + QString::number(++n);
    const auto call = incomingFrom(c.from);
    EXPECT_EQ(call->remote_identity(), c.identity) << c.from.toStdString();
    EXPECT_EQ(call->remote_display_name(), c.display) << c.from.toStdString();
    EXPECT_EQ(call->remoteFirstName(), c.first) << c.from.toStdString();
    EXPECT_EQ(call->remoteLastName(), c.last) << c.from.toStdString();
    EXPECT_EQ(call->direction, sip::CallDirectionEnum::INBOUND);
  }
}

TEST_F(CallRecordTest, PlatformHeadersOfTheInvite) {
  // Without the headers the text getters return empty strings and the queue and MWB questions
  // answer no.
  const auto plain = incomingFrom("<sip:2125550100@example.com>");
  EXPECT_EQ(plain->orvixCallId(), "");
  EXPECT_FALSE(plain->isQueueCall());
  EXPECT_FALSE(plain->isMwb());
  EXPECT_EQ(plain->queueName(), "");

  callId_ = "hdr-call-2";
  const auto queued = incomingFrom("<sip:2125550100@example.com>",
                                   "X-Orvix-Call-Id: CA-77\r\nX-Queue-Name: Sales\r\nInteractionid: I-9\r\n"
                                   "X-Mwb-Destcallid: D-1\r\nX-Mwb-Mode: whisper\r\n");
  EXPECT_EQ(queued->orvixCallId(), "CA-77");
  EXPECT_TRUE(queued->isQueueCall());
  EXPECT_EQ(queued->queueName(), "Sales");
  EXPECT_EQ(queued->queueInteractionId(), "I-9");
  EXPECT_TRUE(queued->isMwb());
  EXPECT_EQ(queued->getMWBMode(), "whisper");
  // Once the back end told us the platform id, it wins over the header.
  queued->storedOrvixCallId = "CA-78";
  EXPECT_EQ(queued->orvixCallId(), "CA-78");
  // An empty stored id counts as not known, so the header's CA-77 shows through again.
  queued->storedOrvixCallId = "";
  EXPECT_EQ(queued->orvixCallId(), "CA-77");

  EXPECT_FALSE(queued->isMWBParticipantAdded());
  EXPECT_TRUE(queued->addMwbParticipant({"m1", "D-1", sip::MonitorWhisperBargeMode::MONITOR}));
  // Participants are matched by the second field, here D-1 for both. The second add therefore
  // returns false and overwrites the entry: one participant remains, now with m2 and barge mode.
  EXPECT_FALSE(queued->addMwbParticipant({"m2", "D-1", sip::MonitorWhisperBargeMode::BARGE}));
  ASSERT_EQ(queued->mwbParticipants.size(), 1u);
  EXPECT_EQ(queued->mwbParticipants[0].managerId, "m2");
  EXPECT_TRUE(queued->isMWBBargeMode());
}

// The participant first comes from the From header as Anonymous. Setting no contact leaves it
// alone, and setting a real one replaces it, so the list holds one entry throughout.
TEST_F(CallRecordTest, InboundParticipantThenAbsentContactKeepsIt) {
  const auto call = incomingFrom("\"Ada Lovelace\" <sip:2125550100@example.com>");
  call->setInboundParticipant();
  ASSERT_EQ(call->session->participants.size(), 1u);
  EXPECT_EQ(call->session->participants[0].number, "+2125550100");
  EXPECT_EQ(call->session->participants[0].firstName, "Ada");
  EXPECT_EQ(call->session->participants[0].participantType, models::ParticipantTypeEnum::Anonymous);
  EXPECT_EQ(call->participantNameOrNumber(), "Ada Lovelace");
  call->setContact(std::nullopt);
  ASSERT_EQ(call->session->participants.size(), 1u);
  EXPECT_EQ(call->session->participants[0].firstName, "Ada");

  entities::Contact contact;
  contact.id = "c1";
  contact.firstName = "Grace";
  contact.lastName = "Hopper";
  call->setContact(contact);
  ASSERT_EQ(call->session->participants.size(), 1u);
  EXPECT_EQ(call->session->participants[0].participantType, models::ParticipantTypeEnum::Contact);
  EXPECT_EQ(call->participantNameOrNumber(), "Grace Hopper");
}

TEST_F(CallRecordTest, HangupRunsOnceAndTakesFiveHundredMilliseconds) {
  const auto call = incomingFrom("<sip:2125550100@example.com>");
  // The call is answered and acknowledged first, because ending an established session is what
  // sends a BYE.
  const QString ok = answer();
  socket->fireData(inDialog("ACK", 1, toTagOf(ok)));
  take();
  // The flag is already set when spawn returns, and that is what turns the second hang-up away.
  core::spawn(call->hangup(), "hangup");
  EXPECT_TRUE(call->isHangingUp);
  core::spawn(call->hangup(), "second hangup");  // while running: ignored
  // The BYE goes out 200 ms after the start, and the hang-up is complete 300 ms later, at 500 ms
  // in all. Each mark is checked 1 ms before and on time.
  clock.advance(199ms);
  EXPECT_TRUE(lines(take()).filter("BYE").isEmpty());
  clock.advance(1ms);
  EXPECT_EQ(lines(take()).filter("BYE ").size(), 1);
  clock.advance(299ms);
  EXPECT_FALSE(call->hangupCompleted);
  clock.advance(1ms);
  EXPECT_TRUE(call->hangupCompleted);
  EXPECT_FALSE(call->isHangingUp);
  // Once hangupCompleted is set, another hang-up does not even raise the running flag, and the
  // following second sends nothing.
  core::spawn(call->hangup(), "after the end");
  EXPECT_FALSE(call->isHangingUp);
  clock.advance(1000ms);
  EXPECT_TRUE(take().isEmpty());
}

TEST_F(CallRecordTest, SpeakerIsReadyOneSecondAfterAnUnholdCompleted) {
  const auto call = incomingFrom("<sip:2125550100@example.com>");
  const QString ok = answer();
  socket->fireData(inDialog("ACK", 1, toTagOf(ok)));
  take();
  call->isSpeakerReady = true;
  // Plays the far end for hold and unhold: finds the re-INVITE just sent and accepts it. The
  // assertion inside leaves only the lambda, not the test.
  const auto reofferAnswered = [&] {
    QString reinvite;
    for (const auto& m : take())
      if (m.startsWith("INVITE ")) reinvite = m;
    ASSERT_FALSE(reinvite.isEmpty());
    socket->fireData(response(reinvite, 200, "", farSdp()));
    take();
  };
  // The speaker goes off as soon as hold is asked for, before the far end has answered; the hold
  // itself is checked only after the answer.
  call->hold();
  EXPECT_FALSE(call->isSpeakerReady);
  reofferAnswered();
  ASSERT_TRUE(call->isOnHold());
  call->unhold();
  reofferAnswered();
  EXPECT_FALSE(call->isOnHold());
  // The second counts from the answered unhold: still off after 999 ms, on at 1000 ms.
  clock.advance(999ms);
  EXPECT_FALSE(call->isSpeakerReady);
  clock.advance(1ms);
  EXPECT_TRUE(call->isSpeakerReady);
}

TEST_F(CallRecordTest, BlindTransferEndsTheCallOnlyOnASuccessfulNotify) {
  // Both rounds run the same transfer and differ only in the result reported by the NOTIFY. The
  // 486 leaves the first call alive, the 200 ends the second with one BYE.
  for (const auto& [sipfrag, ends] : std::vector<std::pair<QString, bool>>{{"SIP/2.0 486 Busy Here", false},
                                                                           {"SIP/2.0 200 OK", true}}) {
    callId_ = ends ? "blind-2" : "blind-1";
    const auto call = incomingFrom("<sip:2125550100@example.com>");
    const QString ok = answer();
    const QString toTag = toTagOf(ok);
    socket->fireData(inDialog("ACK", 1, toTag));
    take();
    call->refer("2001");
    QString refer;
    for (const auto& m : take())
      if (m.startsWith("REFER ")) refer = m;
    ASSERT_FALSE(refer.isEmpty());
    EXPECT_TRUE(headerOf(refer, "Refer-To").contains("2001@")) << refer.toStdString();
    // The 202 only says that the request was taken on; whether the transfer worked comes later in
    // the body of the NOTIFY.
    socket->fireData(response(refer, 202, ""));
    socket->fireData(inDialog("NOTIFY", 2, toTag, sipfrag,
                              "Event: refer\r\nSubscription-State: terminated;reason=noresource\r\n"
                              "Content-Type: message/sipfrag;version=2.0\r\nContact: <sip:bob@192.0.2.1;transport=ws>\r\n"));
    QStringList sent = lines(take());
    EXPECT_TRUE(sent.filter(QRegularExpression("^BYE ")).isEmpty());  // the NOTIFY is answered first
    // Runs the work put off until after the reply, among it the hang-up that sends the BYE.
    clock.flush();
    sent = lines(take());
    EXPECT_EQ(sent.filter(QRegularExpression("^BYE ")).size(), ends ? 1 : 0) << sent.join(" | ").toStdString();
    EXPECT_EQ(call->session->isEnded(), ends) << sipfrag.toStdString();
  }
}

}  // namespace

namespace {

// Media recovery on the record: the callback gets the far end's answer, and a call
// that was on hold is held again afterwards (the speaker stays off).
TEST_F(CallRecordTest, RenegotiateHandsOverTheAnswerAndKeepsAHeldCallHeld) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "active");
    callId_ = held ? "reneg-held" : "reneg-active";
    const auto call = incomingFrom("<sip:2125550100@example.com>");
    const QString ok = answer();
    socket->fireData(inDialog("ACK", 1, toTagOf(ok)));
    take();
    // Like the helper of the speaker test, but it hands back the offer for inspection. It uses
    // EXPECT with a check of its own, as ASSERT cannot be used in a function that returns a value.
    const auto answerReoffer = [&]() -> QString {
      QString reinvite;
      for (const auto& m : take())
        if (m.startsWith("INVITE ")) reinvite = m;
      EXPECT_FALSE(reinvite.isEmpty());
      if (!reinvite.isEmpty()) socket->fireData(response(reinvite, 200, "", farSdp()));
      return reinvite;
    };
    if (held) {
      call->hold();
      answerReoffer();
      ASSERT_TRUE(call->isOnHold());
    }
    // Set to true in both rounds, so that finding it false at the end of the held round shows that
    // holding again switched it off.
    call->isSpeakerReady = true;
    // Stays empty until the callback runs, which tells a missing callback apart from one with
    // another status code.
    std::optional<int> answered;
    ASSERT_TRUE(call->renegotiate([&](const std::shared_ptr<sip::IncomingResponse>& r) { answered = r->status_code; },
                                  true));
    const QString offer = answerReoffer();
    // The new offer already carries the direction of the call: sendonly while held, sendrecv
    // otherwise.
    EXPECT_TRUE(offer.contains(held ? "a=sendonly" : "a=sendrecv")) << offer.toStdString();
    EXPECT_EQ(answered, std::optional<int>(200));
    EXPECT_EQ(call->isOnHold(), held);
    EXPECT_EQ(call->isSpeakerReady, !held);
  }
}

}  // namespace
