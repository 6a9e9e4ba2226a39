// Taking a second call while talking, on the virtual clock: which call is put on
// hold or ended, that the talking call is held before the new one is answered, and
// what becomes of both calls when the far end refuses the hold.

#include "call_manager_fixture.h"

namespace {

using namespace std::chrono_literals;

class SecondCallTest : public kqtest::CallManagerFixture {
 protected:
  void TearDown() override {
    // Calls still up end, so no coroutine is left suspended when the manager goes.
    cm->terminateCalls();
    clock.advance(31s);
    CallManagerFixture::TearDown();
  }
  kqtest::ScriptedPeerConnection* pcOf(const std::shared_ptr<sip::Call>& call) {
    return dynamic_cast<kqtest::ScriptedPeerConnection*>(call->peerConnection());
  }
  // An incoming call answered and acknowledged, its media flowing.
  std::shared_ptr<sip::Call> talking(const QString& callId) {
    auto call = incoming(callId);
    EXPECT_TRUE(call);
    if (!call) return call;
    establish(call, callId);
    pcOf(call)->connection = webrtc::PeerConnectionState::Connected;
    return call;
  }
  // A talking call put on hold, the far end agreeing.
  std::shared_ptr<sip::Call> held(const QString& callId) {
    auto call = talking(callId);
    call->hold();
    clock.advance(0ms);
    const QString reinvite = sentStartingWith("INVITE ");
    EXPECT_FALSE(reinvite.isEmpty());
    answerReinvite(reinvite);
    clock.advance(0ms);
    take();
    EXPECT_TRUE(call->isOnHold());
    return call;
  }
  // What went out, one line each: a request's method and Call-ID, a response's
  // status, Call-ID and method; an INVITE in a dialog also gives its direction.
  QStringList sentSummary() {
    QStringList out;
    for (const auto& m : take()) {
      const auto msg = sip::parser::parseMessage(m, nullptr);
      if (!msg) continue;
      const QString callId = msg->call_id.value_or(QString());
      if (!m.startsWith(QStringLiteral("SIP/2.0 "))) {
        const QString method = m.section(' ', 0, 0);
        QString line = method + " " + callId;
        if (method == QStringLiteral("INVITE")) {
          for (const char* d : {"sendonly", "inactive", "recvonly", "sendrecv"})
            if (m.contains(QStringLiteral("a=") + d + "\r\n")) line += QStringLiteral(" ") + d;
        }
        out << line;
      } else {
        const QString cseq = *msg->getHeader("cseq");
        out << m.section(' ', 1, 1) + " " + callId + " " + cseq.section(' ', 1);
      }
    }
    return out;
  }
  // The far end's ACK to our 200 for its INVITE.
  void acknowledge(const QString& ok, const QString& callId) {
    const auto to = QRegularExpression("\\r\\nTo: ([^\\r]*)").match(ok).captured(1);
    socket().fireData("ACK sip:1001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/WSS 192.0.2.1;branch=z9hG4bKack" + callId +
                      "\r\nFrom: <sip:2125550100@example.com>;tag=from1\r\nTo: " + to + "\r\nCall-ID: " + callId +
                      "\r\nCSeq: 1 ACK\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
  }
  static int indexOf(const QStringList& lines, const QString& head) {
    for (int i = 0; i < lines.size(); ++i)
      if (lines[i].startsWith(head)) return i;
    return -1;
  }
};

TEST_F(SecondCallTest, HoldAndAcceptHoldsTheTalkingCallThenAnswers) {
  startRegistered();
  const auto a = talking("talk-a");
  const auto b = incoming("ring-b");
  ASSERT_TRUE(b);
  take();
  cm->holdAndAccept(b);
  clock.advance(0ms);
  const QStringList sent = sentSummary();
  const int hold = indexOf(sent, "INVITE talk-a sendonly");
  const int answer = indexOf(sent, "200 ring-b INVITE");
  ASSERT_NE(hold, -1) << sent.join(" | ").toStdString();
  ASSERT_NE(answer, -1) << sent.join(" | ").toStdString();
  EXPECT_LT(hold, answer) << "the caller on hold must not hear the new call's first words: "
                          << sent.join(" | ").toStdString();
  EXPECT_EQ(sent.filter("INVITE ").size(), 1) << sent.join(" | ").toStdString();
  EXPECT_TRUE(a->isOnHold());
  EXPECT_EQ(sent.filter("BYE").size(), 0);
}

TEST_F(SecondCallTest, HoldAndAcceptHoldsOnlyTheFirstTalkingCall) {
  startRegistered();
  const auto older = held("held-a");
  const auto first = talking("talk-b");
  const auto second = talking("talk-c");
  const auto ringing = incoming("ring-d");
  take();
  cm->holdAndAccept(ringing);
  clock.advance(0ms);
  const QStringList sent = sentSummary();
  // The call already on hold is left alone; of the two talking calls only the
  // first one the manager got is held.
  EXPECT_EQ(sent.filter("INVITE "), QStringList{"INVITE talk-b sendonly"}) << sent.join(" | ").toStdString();
  EXPECT_NE(indexOf(sent, "200 ring-d INVITE"), -1) << sent.join(" | ").toStdString();
  EXPECT_TRUE(first->isOnHold());
  EXPECT_FALSE(second->isOnHold());
  EXPECT_TRUE(older->isOnHold());
}

TEST_F(SecondCallTest, EndAndAcceptHangsUpTheFirstConnectedCallAndAnswers) {
  struct Case {
    const char* name;
    QStringList held;     // calls on hold, oldest first
    QStringList talking;  // calls talking, after them
    QString ended;        // the call whose dialog gets a BYE
  };
  const Case cases[] = {
      {"one talking call", {}, {"end-a"}, "end-a"},
      // The oldest connected call goes, held or not.
      {"a held call before the talking one", {"end-h"}, {"end-t"}, "end-h"},
      {"two talking calls", {}, {"end-1", "end-2"}, "end-1"},
  };
  startRegistered();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<QString, std::shared_ptr<sip::Call>> calls;
    for (const QString& id : c.held) calls[id] = held(id);
    for (const QString& id : c.talking) calls[id] = talking(id);
    const QString ringId = QStringLiteral("ring-") + c.ended;
    const auto ringing = incoming(ringId);
    ASSERT_TRUE(ringing);
    take();
    cm->endAndAccept(ringing);
    clock.advance(200ms);
    const QStringList sent = sentSummary();
    EXPECT_EQ(sent.filter("BYE "), QStringList{"BYE " + c.ended}) << sent.join(" | ").toStdString();
    EXPECT_EQ(sent.filter("INVITE ").size(), 0) << "nothing is put on hold: " << sent.join(" | ").toStdString();
    EXPECT_NE(indexOf(sent, "200 " + ringId + " INVITE"), -1) << sent.join(" | ").toStdString();
    for (const auto& [id, call] : calls) {
      if (id == c.ended) continue;
      EXPECT_FALSE(call->session->isEnded()) << id.toStdString();
    }
    cm->terminateCalls();
    clock.advance(31s);
    take();
  }
}

// The far end refuses the hold: the held call ends, the answered one goes on.
TEST_F(SecondCallTest, ARefusedHoldEndsTheTalkingCallAndTheNewOneGoesOn) {
  startRegistered();
  const auto a = talking("talk-a");
  const auto b = incoming("ring-b");
  take();
  cm->holdAndAccept(b);
  clock.advance(0ms);
  QString reinvite, ok;
  for (const auto& m : take()) {
    if (m.startsWith("INVITE ")) reinvite = m;
    if (m.startsWith("SIP/2.0 200") && m.contains("Call-ID: ring-b")) ok = m;
  }
  ASSERT_FALSE(reinvite.isEmpty());
  ASSERT_FALSE(ok.isEmpty());
  acknowledge(ok, "ring-b");
  answer(reinvite, 488);
  clock.advance(200ms);
  const QStringList sent = sentSummary();
  EXPECT_EQ(sent.filter("BYE "), QStringList{"BYE talk-a"}) << sent.join(" | ").toStdString();
  clock.advance(1s);
  EXPECT_TRUE(a->session->isEnded());
  EXPECT_EQ(cm->findCall(a->id), nullptr);
  ASSERT_NE(cm->findCall(b->id), nullptr);
  EXPECT_TRUE(b->session->isEstablished());
  EXPECT_EQ(cm->callList.size(), 1u);
  EXPECT_EQ(cm->callList.front(), b);
}

}  // namespace
