// Renegotiation inside calls between our stack and SIPp through Kamailio and
// rtpengine: our hold and resume by re-INVITE and by UPDATE (the far end checks
// the directions and plays our audio back, so what we hear stops and returns);
// the far end's own offers, answered without any listener accepting; keypad tones
// by INFO both ways; and our session refresh by UPDATE.

#include "sipp_far_end.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using kqtest::waitUntil;

class SippInDialog : public kqtest::SippFarEnd {
 protected:
  void SetUp() override {
    SippFarEnd::SetUp();
    if (HasFatalFailure()) return;
    auto& events = *alice->events;
    events.on<sip::EventCallHold>([this](const sip::EventCallHold& e) { alice->seen << "hold " + e.originator; });
    events.on<sip::EventCallUnhold>([this](const sip::EventCallUnhold& e) { alice->seen << "unhold " + e.originator; });
    events.on<sip::EventReInvite>([this](const sip::EventReInvite& e) {
      alice->seen << QString("reinvite video=%1").arg(e.hasVideo);
    });
    events.on<sip::EventUpdate>([this](const sip::EventUpdate&) { alice->seen << "update"; });
    events.on<sip::EventNewDTMF>([this](const sip::EventNewDTMF& e) {
      if (e.request) alice->seen << "tone " + e.tone;
    });
    events.on<sip::EventNewInfo>([this](const sip::EventNewInfo&) { alice->seen << "info"; });
  }
  // The offer in flight got its answer.
  bool settled() {
    return waitUntil([&] { return alice->session->isReadyToReOffer(); }, 10000);
  }
  // Two holds and resumes by re-INVITE, two by UPDATE, with the far end answering in the
  // codec `keys` give it (Opus when none): audio quiet while held, our tone back after,
  // and our offers naming only the payload types `formats`.
  void holdAndResumeRounds(const char* formats, const QStringList& keys = {}) {
    startSipp("uas_hold_echo.xml", false, true, keys);
    alice->call("sipphold");
    ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("confirmed"); }, 15000)) << logs();
    kqtest::expectHears(*alice, 440, 880, "Alice (answered, echoed)");
    for (const bool update : {false, true}) {
      for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(std::string(update ? "UPDATE " : "re-INVITE ") + std::to_string(round));
        sip::HoldOptions options;
        options.useUpdate = update;
        alice->seen.clear();
        ASSERT_TRUE(alice->session->hold(options));
        ASSERT_TRUE(settled()) << logs();
        EXPECT_EQ(alice->seen, QStringList{"hold local"});
        kqtest::expectSilence(*alice, "Alice (holding)");
        bool resumed = false;
        ASSERT_TRUE(alice->session->unhold(options, [&] { resumed = true; }));
        ASSERT_TRUE(waitUntil([&] { return resumed; }, 10000)) << logs();
        EXPECT_EQ(alice->seen, (QStringList{"hold local", "unhold local"}));
        kqtest::expectHears(*alice, 440, 880, "Alice (resumed)");
        // Our new offers keep to the codec being sent.
        const QString offer = alice->session->connection()->localDescription()->sdp;
        EXPECT_EQ(QRegularExpression(QStringLiteral("m=audio \\S+ \\S+ ([0-9 ]+)")).match(offer).captured(1),
                  QString::fromLatin1(formats))
            << offer.toStdString();
      }
    }
    alice->session->terminate();
    EXPECT_TRUE(farEndDone());
  }
};

TEST_F(SippInDialog, OurHoldAndResumeByReinviteAndByUpdate) { holdAndResumeRounds("111"); }

// A G.711 call keeps its codec over the new offers of a hold and a resume.
TEST_F(SippInDialog, OurHoldAndResumeOnAPcmuCall) {
  holdAndResumeRounds("0", {"-key", "fmts", "0", "-key", "rtpmap", "0 PCMU/8000"});
}

TEST_F(SippInDialog, FarEndOffersAreAnsweredWithoutAListener) {
  startSipp("uac_offers.xml", true);
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("ringing"); }, 15000)) << logs();
  alice->answer();
  // The far end's scenario checks every answer; it ends with its BYE.
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("ended remote"); }, 40000)) << logs();
  EXPECT_TRUE(farEndDone());
  const QStringList renegotiation = alice->seen.mid(alice->seen.indexOf("confirmed") + 1);
  EXPECT_EQ(renegotiation, (QStringList{"hold remote", "reinvite video=0",  // sendonly
                                        "reinvite video=0",                 // inactive: still held
                                        "unhold remote", "reinvite video=0",  // sendrecv
                                        // no offer: ours went in the 200, no event
                                        "reinvite video=1",                 // video refused
                                        "reinvite video=0",                 // text refused
                                        "update", "hold remote", "update", "update", "update", "unhold remote",
                                        "tone 5", "info", "ended remote"}))
      << alice->seen.join(", ").toStdString();
}

// The far end hangs up while our 200 to its re-INVITE still waits for the ACK: the
// BYE gets its 200 and the call ends there, not when the 200 would have timed out
// (32 s); the far end checks that our 200 is not sent again after its BYE.
TEST_F(SippInDialog, FarEndByeWhileOurReinviteAnswerAwaitsItsAckEndsTheCall) {
  startSipp("uac_bye_before_reinvite_ack.xml", true);
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("ringing"); }, 15000)) << logs();
  alice->answer();
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("reinvite video=0"); }, 15000)) << logs();
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("ended remote"); }, 5000))
      << alice->seen.join(", ").toStdString() << "\n" << logs();
  EXPECT_EQ(alice->session->status(), sip::RTCSession::STATUS_TERMINATED);
  EXPECT_TRUE(farEndDone());
}

TEST_F(SippInDialog, OurTonesInOrderAndOurRefreshAtHalfTheInterval) {
  startSipp("uas_timer_info.xml", false, true);
  alice->call("sipptimer");
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("confirmed"); }, 15000)) << logs();
  EXPECT_EQ(alice->session->sessionTimers().currentExpires, 60);
  EXPECT_TRUE(alice->session->sessionTimers().refresher);
  alice->session->sendDTMF("1#9");
  // The far end checks the three INFOs, then waits for our refresh UPDATE at 30 s.
  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(waitUntil([&] { return alice->session->sessionTimers().running && t.elapsed() > 32000; }, 40000));
  EXPECT_EQ(alice->session->status(), sip::RTCSession::STATUS_CONFIRMED) << logs();
  alice->session->terminate();
  EXPECT_TRUE(farEndDone());
}

}  // namespace
