// The call manager registered on Kamailio (with rtpengine) from the account's
// credentials, calling a SIPp far end and called by one.

#include "call_manager_on_kamailio.h"
#include "plain_rtp_endpoint.h"
#include "tools/loop_wait.h"
#include "utils/user_locale_provider.h"

#include <QFile>
#include <QRegularExpression>

namespace {

using kqtest::waitUntil;
using sip::CallStateEnum;

// Every state the manager reports, in order, with the call and the time it came.
class StateLog final : public sip::CallManagerListener {
 public:
  StateLog() { clock.start(); }
  void callStateChanged(sip::Call& call, const sip::CallManagerState& state) override {
    states << sip::toString(state.state).mid(14);
    calls << call.id;
    at << clock.elapsed();
    last = &call;
  }
  void clear() {
    states.clear();
    calls.clear();
    at.clear();
  }
  // When the state was first reported for the call (any call when empty); -1 if never.
  qint64 when(const QString& state, const QString& callId = {}) const {
    for (int i = 0; i < states.size(); ++i)
      if (states[i] == state && (callId.isEmpty() || calls[i] == callId)) return at[i];
    return -1;
  }
  void transportStateChanged(const sip::TransportState&) override {}
  void registrationStateChanged(const sip::RegistrationState& s) override { registration << sip::toString(s.state); }
  QStringList states;
  QStringList calls;
  QList<qint64> at;
  QStringList registration;
  sip::Call* last = nullptr;
  QElapsedTimer clock;
};

class CallManagerSipp : public kqtest::CallManagerOnKamailio {
 protected:
  CallManagerSipp() { listener = &log; }

  // The far end's media go to a test endpoint instead of SIPp: its SDP names the
  // endpoint's port (scenarios "..._heard.xml").
  QStringList mediaAt(quint16 rtpPort) {
    return {"-mi", "127.0.0.1", "-mp", QString::number(kqtest::freeUdpPort() & ~1), "-set", "rtp",
            QString::number(rtpPort)};
  }
  // Starts the endpoint that stands in for the media of the SIPp far end on `sippPort`,
  // sending towards the address our offer reached it with.
  ::testing::AssertionResult startEar(kqtest::PlainRtpEndpoint& ear, quint16 sippPort) {
    QFile messages(messagesLog(sippPort));
    if (!messages.open(QIODevice::ReadOnly)) return ::testing::AssertionFailure() << "no SIPp log";
    const QString text = QString::fromUtf8(messages.readAll());
    const qsizetype invite = text.indexOf(QRegularExpression("\\nINVITE sips?:"));
    if (invite < 0 || !ear.start(text.mid(invite))) return ::testing::AssertionFailure() << "no offer in the SIPp log";
    return ::testing::AssertionSuccess();
  }
  static std::function<kqtest::Heard()> listenTo(kqtest::PlainRtpEndpoint& ear) {
    return [&ear] { return kqtest::analyse(kqtest::pullSamples(ear.heard(), 500), 500); };
  }

  // Participants format their numbers for the user's country.
  utils::FixedUserLocale locale{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scopedLocale{locale};
  StateLog log;
};

// An outside number (7 digits or more) reaches SIPp's echo.
TEST_F(CallManagerSipp, OutgoingCallHeardThroughTheEchoAndHungUp) {
  EXPECT_EQ(cm->registrationState.state, sip::RegistrationStateEnum::REGISTERED);
  startSipp("uas_echo.xml", false, true);
  bool placed = false, done = false;
  Json participant = Json::object();
  participant["number"] = "2125550100";
  core::spawn(
      [](sip::CallManager* m, Json p, bool* out, bool* d) -> QCoro::Task<> {
        *out = co_await m->call(std::move(p));
        *d = true;
      }(cm.get(), participant, &placed, &done),
      "call");
  ASSERT_TRUE(waitUntil([&] { return done; }, 5000));
  ASSERT_TRUE(placed);
  ASSERT_TRUE(waitUntil([&] { return log.states.contains("CONFIRMED"); }, 15000)) << logs();
  EXPECT_EQ(log.states.first(), "CALL_INITIATION");
  EXPECT_TRUE(log.states.contains("PROGRESS"));
  EXPECT_TRUE(log.states.contains("ACCEPTED"));
  const auto call = cm->activeCall();
  ASSERT_TRUE(call);
  EXPECT_EQ(call->direction, sip::CallDirectionEnum::OUTBOUND);
  EXPECT_TRUE(call->isConfirmed);
  // Our tone comes back from the far end: media flows both ways.
  double amp = 0;
  for (int i = 0; i < 8 && amp < 0.02; ++i) amp = heard440(500);
  EXPECT_GT(amp, 0.02) << logs();
  core::spawn(call->hangup(), "hangup");
  ASSERT_TRUE(waitUntil([&] { return log.states.contains("ENDED"); }, 5000)) << logs();
  EXPECT_TRUE(farEndDone());
  ASSERT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 2000));
  EXPECT_EQ(published, log.states.size());
}

TEST_F(CallManagerSipp, IncomingCallAnsweredAndEndedByTheFarEnd) {
  startSipp("uac_echo.xml", true, true);
  ASSERT_TRUE(waitUntil([&] { return log.states.contains("CALL_INITIATION"); }, 15000)) << logs();
  const auto call = cm->activeCall();
  ASSERT_TRUE(call);
  EXPECT_EQ(call->direction, sip::CallDirectionEnum::INBOUND);
  EXPECT_FALSE(call->uuid.isEmpty());
  core::spawn(call->answer(cm->_answerOptions()), "answer");
  ASSERT_TRUE(waitUntil([&] { return log.states.contains("CONFIRMED"); }, 15000)) << logs();
  EXPECT_TRUE(call->isConfirmed);
  ASSERT_TRUE(waitUntil([&] { return log.states.contains("ENDED"); }, 20000)) << logs();
  EXPECT_TRUE(farEndDone());
  ASSERT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 2000));
  EXPECT_TRUE(call->isEnded);
}

// End all: the established call gets a BYE, the one still ringing 486.
TEST_F(CallManagerSipp, EndAllHangsUpTheCallAndRefusesTheRingingOne) {
  startSipp("uas_echo.xml", false, true);
  Json participant = Json::object();
  participant["number"] = "sippecho";
  core::spawn(cm->call(participant).then([](bool) {}), "call");
  ASSERT_TRUE(waitUntil([&] { return log.states.contains("CONFIRMED"); }, 15000)) << logs();
  startSippOn(secondFarEnd, secondPort, "uac_expect_busy.xml", true);
  ASSERT_TRUE(waitUntil([&] { return cm->callList.size() == 2; }, 15000)) << logs();
  const auto ringing = cm->callList.front();
  EXPECT_EQ(ringing->direction, sip::CallDirectionEnum::INBOUND);
  cm->terminateCalls();
  EXPECT_TRUE(done(secondFarEnd));  // it received 486
  EXPECT_TRUE(farEndDone());       // it received BYE
  ASSERT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 3000));
}

// Hold to take: the first call is held (SIPp checks sendonly) while the second is
// answered; when the second one's far end hangs up, the first is active again and
// resumed (SIPp checks sendrecv).
TEST_F(CallManagerSipp, HoldToTakeThenTheHeldCallComesBack) {
  startSipp("uas_hold_take.xml", false, true);
  Json participant = Json::object();
  participant["number"] = "2125550101";
  core::spawn(cm->call(participant).then([](bool) {}), "call");
  ASSERT_TRUE(waitUntil([&] { return log.states.contains("CONFIRMED"); }, 15000)) << logs();
  const auto first = cm->activeCall();
  ASSERT_TRUE(first);
  ASSERT_TRUE(waitUntil([&] { return sip::CallManager::isConnected(*first); }, 10000));
  startSippOn(secondFarEnd, secondPort, "uac_echo.xml", true);
  ASSERT_TRUE(waitUntil([&] { return cm->callList.size() == 2; }, 15000)) << logs();
  const auto second = cm->callList.front();
  EXPECT_EQ(second->direction, sip::CallDirectionEnum::INBOUND);
  cm->holdAndAccept(second);
  ASSERT_TRUE(waitUntil([&] { return second->isConfirmed && first->isOnHold(); }, 15000)) << logs();
  EXPECT_EQ(cm->activeCall(), second);
  // The second caller hangs up after a few seconds.
  ASSERT_TRUE(waitUntil([&] { return second->isEnded; }, 20000)) << logs();
  EXPECT_TRUE(log.states.contains("CALL_SWAP"));
  EXPECT_EQ(cm->activeCall(), first);
  ASSERT_TRUE(waitUntil([&] { return !first->isOnHold(); }, 10000)) << logs();
  EXPECT_TRUE(done(secondFarEnd));
  core::spawn(first->hangup(), "hangup");
  EXPECT_TRUE(farEndDone());
  ASSERT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 3000));
}

// Add to call holds the first call; that call's far end then hangs up while held:
// the added call stays active and is not put on hold.
TEST_F(CallManagerSipp, HeldCallEndedFarAwayLeavesTheActiveOneAlone) {
  startSipp("uas_held_hangup.xml", false, true);
  startSippOn(secondFarEnd, peer.secondSippPort(), "uas_echo.xml", false, true);
  Json participant = Json::object();
  participant["number"] = "2125550102";
  core::spawn(cm->call(participant).then([](bool) {}), "call");
  ASSERT_TRUE(waitUntil([&] { return log.states.contains("CONFIRMED"); }, 15000)) << logs();
  const auto first = cm->activeCall();
  ASSERT_TRUE(waitUntil([&] { return sip::CallManager::isConnected(*first); }, 10000));
  log.clear();
  Json target = Json::object();
  target["number"] = "sipptarget2";
  core::spawn(cm->add2Call(target).then([](bool) {}), "add2Call");
  ASSERT_TRUE(waitUntil([&] { return cm->callList.size() == 2 && cm->callList.front()->isConfirmed; }, 15000))
      << logs();
  const auto added = cm->callList.front();
  EXPECT_TRUE(added->isAdd2Call);
  EXPECT_TRUE(waitUntil([&] { return first->isOnHold(); }, 5000));
  log.clear();
  // The held call's far end hangs up.
  ASSERT_TRUE(waitUntil([&] { return first->isEnded; }, 15000)) << logs();
  EXPECT_TRUE(farEndDone());
  kqtest::pump(50);
  EXPECT_FALSE(log.states.contains("CALL_SWAP")) << log.states.join(",").toStdString();
  EXPECT_EQ(log.states.filter(QRegularExpression("^(ENDED|HOLD|UNHOLD|CALL_SWAP)$")), QStringList{"ENDED"});
  EXPECT_FALSE(added->isOnHold());
  EXPECT_EQ(cm->activeCall(), added);
  ASSERT_TRUE(waitUntil([&] { return cm->callList.size() == 1; }, 3000));
  core::spawn(added->hangup(), "hangup");
  EXPECT_TRUE(done(secondFarEnd));
}

// Swap: the added call goes on hold (its far end checks sendonly) and the first
// call is resumed (its far end checks sendrecv); the first is active again. Our
// microphone reaches the active call only: each far end's media go to an RTP
// endpoint of the test, where the active call's hears our tone and the held call's
// silence (audio that arrives and is quiet).
TEST_F(CallManagerSipp, SwapHoldsTheOtherCallAndResumesTheChosenOne) {
  // Each endpoint holds its port once made, so the next free one differs.
  const quint16 firstEarPort = kqtest::freeUdpPort();
  kqtest::PlainRtpEndpoint firstEar{firstEarPort};
  const quint16 addedEarPort = kqtest::freeUdpPort();
  kqtest::PlainRtpEndpoint addedEar{addedEarPort};
  const auto tone = [](const kqtest::Heard& h) { return kqtest::isTone(h, 440); };
  const auto silence = [](const kqtest::Heard& h) { return kqtest::isSilence(h); };
  startSippOn(farEnd, peer.sippPort(), "uas_hold_take_heard.xml", false, false, mediaAt(firstEarPort));
  startSippOn(secondFarEnd, peer.secondSippPort(), "uas_hold_once_heard.xml", false, false, mediaAt(addedEarPort));
  Json participant = Json::object();
  participant["number"] = "2125550103";
  core::spawn(cm->call(participant).then([](bool) {}), "call");
  ASSERT_TRUE(waitUntil([&] { return log.states.contains("CONFIRMED"); }, 15000)) << logs();
  const auto first = cm->activeCall();
  ASSERT_TRUE(waitUntil([&] { return sip::CallManager::isConnected(*first); }, 10000));
  ASSERT_TRUE(startEar(firstEar, peer.sippPort()));
  EXPECT_TRUE(kqtest::waitToHear("the only call", listenTo(firstEar), tone, "our tone"));
  Json target = Json::object();
  target["number"] = "sipptarget3";
  core::spawn(cm->add2Call(target).then([](bool) {}), "add2Call");
  ASSERT_TRUE(waitUntil([&] { return cm->callList.size() == 2 && cm->callList.front()->isConfirmed; }, 15000))
      << logs();
  const auto added = cm->callList.front();
  ASSERT_TRUE(waitUntil([&] { return first->isOnHold() && sip::CallManager::isConnected(*added); }, 10000)) << logs();
  ASSERT_TRUE(startEar(addedEar, peer.secondSippPort()));
  EXPECT_TRUE(kqtest::waitToHear("the added call (active)", listenTo(addedEar), tone, "our tone"));
  EXPECT_TRUE(kqtest::waitToHear("the first call (held)", listenTo(firstEar), silence, "silence"));
  log.clear();
  cm->swapCall(first);
  EXPECT_EQ(cm->activeCall(), first);
  // The active call's hold and the chosen call's resume are reported as they start, then the swap.
  EXPECT_EQ(log.states, (QStringList{"HOLD", "UNHOLD", "CALL_SWAP"}));
  ASSERT_TRUE(waitUntil([&] { return added->isOnHold() && !first->isOnHold(); }, 10000)) << logs();
  EXPECT_TRUE(kqtest::waitToHear("the first call (active again)", listenTo(firstEar), tone, "our tone"));
  EXPECT_TRUE(kqtest::waitToHear("the added call (held)", listenTo(addedEar), silence, "silence"));
  core::spawn(first->hangup(), "hangup first");
  core::spawn(added->hangup(), "hangup added");
  EXPECT_TRUE(farEndDone());
  EXPECT_TRUE(done(secondFarEnd));
  ASSERT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 3000));
}

// The far end refers us to an extension of our domain (followed: a new call goes
// out, its outcome reported in NOTIFYs) and to an outside number (declined with
// NOTIFY 603, no call). SIPp checks the NOTIFYs.
TEST_F(CallManagerSipp, FarEndReferFollowedToAnExtensionDeclinedToANumber) {
  startSipp("uac_refers_us.xml", true);
  ASSERT_TRUE(waitUntil([&] { return log.states.contains("CALL_INITIATION"); }, 15000)) << logs();
  const auto call = cm->activeCall();
  core::spawn(call->answer(cm->_answerOptions()), "answer");
  EXPECT_TRUE(farEndDone());
  EXPECT_EQ(log.states.count("REFER"), 2) << log.states.join(",").toStdString();
  // One call of ours went out: to the extension only.
  EXPECT_EQ(log.states.count("CALL_INITIATION"), 2) << log.states.join(",").toStdString();
  ASSERT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 5000));
}

// Blind transfer: our REFER to 2001; a NOTIFY 200 ends the call, a NOTIFY 486 keeps it.
TEST_F(CallManagerSipp, BlindTransferEndedOnNotify200KeptOn486) {
  for (const auto& [scenario, ends] :
       std::vector<std::pair<QString, bool>>{{"uas_blind_transfer_busy.xml", false}, {"uas_blind_transfer_ok.xml", true}}) {
    startSipp(scenario, false, true);
    log.clear();
    Json participant = Json::object();
    participant["number"] = "2125550104";
    core::spawn(cm->call(participant).then([](bool) {}), "call");
    ASSERT_TRUE(waitUntil([&] { return log.states.contains("CONFIRMED"); }, 15000)) << logs();
    const auto call = cm->activeCall();
    // Kamailio's workers may pass a REFER sent at once ahead of our ACK.
    kqtest::waitUntil([] { return false; }, 300);
    call->refer("2001");
    if (ends) {
      EXPECT_TRUE(farEndDone()) << scenario.toStdString();
      ASSERT_TRUE(waitUntil([&] { return call->isEnded; }, 5000));
    } else {
      // The far end reports the failure; the call goes on until we hang up.
      kqtest::waitUntil([] { return false; }, 2000);
      EXPECT_FALSE(call->isEnded);
      core::spawn(call->hangup(), "hangup");
      EXPECT_TRUE(farEndDone()) << scenario.toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 5000));
    settle();
  }
}

}  // namespace

namespace {

// Merge into a platform conference. The held call (its platform id learnt from the
// back end) and an outside number: merging the number sends the "twc" REFER on it,
// naming the held call. The platform accepts and calls us again within 3 s, accepts
// and stays quiet, or refuses (SIPp checks the REFER's target).
TEST_F(CallManagerSipp, MergeIntoAPlatformConference) {
  struct Case {
    const char* name;
    QString platform;
    QString held;  // the held call's far end: resumed after an accepted merge, else left held
    bool invites;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"accepted, then the platform's INVITE", "uas_platform_merge.xml", "uas_hold_take.xml", true, true},
      {"accepted, no INVITE", "uas_platform_merge.xml", "uas_hold_take.xml", false, true},
      {"refused", "uas_platform_merge_refused.xml", "uas_hold_once.xml", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    startSipp(c.platform, false, true);
    startSippOn(secondFarEnd, peer.secondSippPort(), c.held, false, true);
    core::spawn(cm->call(Json{{"number", "sipptarget8"}, {"firstName", "Held"}}).then([](bool) {}), "call");
    ASSERT_TRUE(waitUntil([&] { return log.states.contains("CONFIRMED"); }, 15000)) << logs();
    const auto held = cm->activeCall();
    ASSERT_TRUE(waitUntil([&] { return sip::CallManager::isConnected(*held); }, 10000));
    held->storedOrvixCallId = "CA-MERGE-1";
    held->cdrCallId = "cdr-held";
    ASSERT_EQ(held->session->participants.size(), 1u);
    core::spawn(cm->add2Call(Json{{"number", "2125550110"}, {"firstName", "Pat"}}).then([](bool) {}), "add2Call");
    ASSERT_TRUE(waitUntil([&] { return cm->callList.size() == 2 && cm->callList.front()->isConfirmed; }, 15000))
        << logs();
    const auto chosen = cm->callList.front();
    ASSERT_TRUE(waitUntil([&] { return held->isOnHold() && sip::CallManager::isConnected(*chosen); }, 10000))
        << logs();
    // The chosen call's microphone is switched off and on again once the merge is through.
    QList<bool> toggles;
    QObject toggleContext;
    ASSERT_TRUE(chosen->session->localStream());
    for (const auto& track : chosen->session->localStream()->audioTracks())
      QObject::connect(track.get(), &webrtc::MediaStreamTrack::enabledChanged, &toggleContext,
                       [&](bool on) { toggles << on; });

    const qint64 mergedAt = log.clock.elapsed();
    cm->mergeToConference(chosen);
    EXPECT_EQ(cm->activeCall(), chosen);
    if (!c.accepted) {
      ASSERT_TRUE(waitUntil([&] { return log.states.contains("CALL_CONFERENCED_FAIL"); }, 10000)) << logs();
      EXPECT_EQ(log.calls[log.states.indexOf("CALL_CONFERENCED_FAIL")], held->id);
      // One second before the REFER, 400 ms after its refusal.
      EXPECT_GE(log.when("CALL_CONFERENCED_FAIL") - mergedAt, 1400);
      EXPECT_FALSE(held->isConference);
      EXPECT_FALSE(held->mergedCdrCallId);
      EXPECT_EQ(held->session->participants.size(), 1u);
      EXPECT_TRUE(held->isOnHold());
      EXPECT_TRUE(toggles.isEmpty());
    } else {
      ASSERT_TRUE(waitUntil([&] { return held->isConference; }, 10000)) << logs();
      if (c.invites) startSippOn(thirdFarEnd, secondPort, "uac_expect_busy.xml", true);
      ASSERT_TRUE(waitUntil([&] { return log.states.contains("CALL_CONFERENCED"); }, 10000)) << logs();
      EXPECT_EQ(log.calls[log.states.indexOf("CALL_CONFERENCED")], held->id);
      const qint64 conferenced = log.when("CALL_CONFERENCED");
      if (c.invites) {
        // 100 ms after the platform's INVITE, long before the 3 s wait would end.
        ASSERT_EQ(cm->callList.size(), 3u);
        const auto joinedCall = cm->callList.front();
        EXPECT_EQ(joinedCall->direction, sip::CallDirectionEnum::INBOUND);
        const qint64 invited = log.when("CALL_INITIATION", joinedCall->id);
        ASSERT_GE(invited, 0);
        EXPECT_GE(conferenced - invited, 100);
        EXPECT_LT(conferenced - invited, 1500);
      } else {
        // The REFER one second after the merge, then the whole 3 s wait and 100 ms.
        EXPECT_GE(conferenced - mergedAt, 4100);
      }
      EXPECT_EQ(held->mergedCdrCallId, std::optional<QString>("cdr-held"));
      EXPECT_EQ(held->session->participants.size(), 2u);
      EXPECT_EQ(held->session->participants.back().firstName, "Pat");
      // The joined call leaves hold (its far end checks sendrecv) without the speaker.
      ASSERT_TRUE(waitUntil([&] { return !held->isOnHold(); }, 10000)) << logs();
      waitUntil([&] { return toggles.size() >= 2; }, 5000);
      EXPECT_EQ(toggles.mid(0, 2), (QList<bool>{false, true}));
      EXPECT_TRUE(chosen->session->localStream()->audioTracks().front()->enabled());
    }
    cm->terminateCalls();
    EXPECT_TRUE(farEndDone());
    EXPECT_TRUE(done(secondFarEnd));
    if (c.invites) {
      EXPECT_TRUE(done(thirdFarEnd));  // its ringing call was refused busy
    }
    ASSERT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 5000));
    settle();
  }
}

}  // namespace

namespace {

QString uriComponent(const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v, "!*'()")); }

// Attended transfer: the call to an outside number is held while we consult a second
// far end (the number 999...); completing it sends, on the first call, a REFER to the
// consultation number whose Replaces names the consultation dialog.
// - The transferee's NOTIFY 200 completes it, and so does its leaving the call after
//   the 202: both our legs end (our BYEs), and the held call is never resumed, also when
//   the transfer target leaves the replaced consultation call before the NOTIFY 200.
// - A NOTIFY 486 (a phone that cannot act on Replaces), or no final NOTIFY within the
//   limit, fails it: both calls stay as they were (the original held: a resuming
//   re-INVITE fails its SIPp scenario; the consultation up) and no platform REFER goes out.
// - A refused REFER hands over to the platform: the "twc" REFER on the consultation
//   call, whose 200 NOTIFY confirms the conference; then the held call comes back.
TEST_F(CallManagerSipp, AttendedTransferWithReplacesAndThePlatformFallback) {
  enum class Outcome { Completed, Failed, Platform };
  struct Case {
    const char* name;
    QString transferee;
    QString consulted;
    Outcome outcome;
    bool farEndLeaves = false;  // the transferee ends the original itself
    bool targetLeaves = false;  // the consultation's far end ends it itself
  };
  const std::vector<Case> cases = {
      {"NOTIFY 200", "uas_attended_transferee_ok.xml", "uas_echo.xml", Outcome::Completed},
      {"NOTIFY 200 after the target left", "uas_attended_transferee_replaces.xml", "uas_replaced_target.xml",
       Outcome::Completed, false, true},
      {"BYE after the 202", "uas_attended_transferee_leaves.xml", "uas_echo.xml", Outcome::Completed, true},
      {"NOTIFY 486", "uas_attended_transferee_busy.xml", "uas_echo.xml", Outcome::Failed},
      {"no final NOTIFY", "uas_attended_transferee_silent.xml", "uas_echo.xml", Outcome::Failed},
      {"REFER refused", "uas_attended_transferee_refuses.xml", "uas_twc_transfer_target.xml", Outcome::Platform},
  };
  // The limit for the final NOTIFY, shortened from its 32 s to keep the case short.
  cm->transferOutcomeLimit = std::chrono::milliseconds(4000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    startSipp(c.transferee, false, true);
    startSippOn(secondFarEnd, peer.secondSippPort(), c.consulted, false, true);
    core::spawn(cm->call(Json{{"number", "2125550120"}}).then([](bool) {}), "call");
    ASSERT_TRUE(waitUntil([&] { return log.states.contains("CONFIRMED"); }, 15000)) << logs();
    const auto original = cm->activeCall();
    ASSERT_TRUE(waitUntil([&] { return sip::CallManager::isConnected(*original); }, 10000));
    original->storedOrvixCallId = "CA-XFER-1";
    core::spawn(cm->transferCall(Json{{"number", "9995550123"}}).then([](bool) {}), "transferCall");
    ASSERT_TRUE(waitUntil([&] { return cm->callList.size() == 2 && cm->callList.front()->isConfirmed; }, 15000))
        << logs();
    const auto consultation = cm->callList.front();
    EXPECT_TRUE(consultation->isAttemptingTransfer);
    ASSERT_TRUE(waitUntil([&] { return original->isOnHold(); }, 10000)) << logs();
    // Kamailio's workers may pass a REFER sent at once ahead of our ACK.
    kqtest::waitUntil([] { return false; }, 300);

    const qint64 transferAt = log.clock.elapsed();
    cm->attendedTransfer(consultation, consultation->isAttemptingTransfer);
    const QString settled = c.outcome == Outcome::Failed ? "CALL_CONFERENCED_FAIL" : "CALL_CONFERENCED";
    ASSERT_TRUE(waitUntil([&] { return log.states.contains(settled); }, 15000)) << logs();
    EXPECT_EQ(log.calls[log.states.indexOf(settled)], original->id);
    EXPECT_FALSE(original->isAttemptingTransfer);
    EXPECT_FALSE(consultation->isAttemptingTransfer);
    switch (c.outcome) {
      case Outcome::Completed:
        EXPECT_FALSE(log.states.contains("CALL_CONFERENCED_FAIL"));
        // Not on the 202: on the final NOTIFY or the far end's BYE, a second or more after the first NOTIFY.
        EXPECT_GE(log.when("CALL_CONFERENCED") - transferAt, 1000);
        EXPECT_FALSE(original->isConference);
        if (c.farEndLeaves) {
          // Its end is reported first.
          EXPECT_GE(log.when("ENDED", original->id), 0);
          EXPECT_LT(log.states.indexOf("ENDED"), log.states.indexOf("CALL_CONFERENCED"));
        }
        if (c.targetLeaves) {
          EXPECT_GE(log.when("ENDED", consultation->id), 0);
          EXPECT_LT(log.when("ENDED", consultation->id), log.when("CALL_CONFERENCED"));
        }
        // Both legs end without any hang-up of ours: the far ends take our BYEs (or sent theirs).
        ASSERT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 5000)) << logs();
        EXPECT_FALSE(log.states.contains("UNHOLD")) << log.states.join(",").toStdString();
        EXPECT_TRUE(farEndDone());
        EXPECT_TRUE(done(secondFarEnd));
        break;
      case Outcome::Failed:
        EXPECT_FALSE(log.states.contains("CALL_CONFERENCED")) << log.states.join(",").toStdString();
        if (c.transferee.contains("silent")) {
          EXPECT_GE(log.when("CALL_CONFERENCED_FAIL") - transferAt, 4000);
        }
        // Both calls as they were for a while: the original held, the consultation up.
        kqtest::waitUntil([] { return false; }, 1000);
        EXPECT_EQ(cm->calls().size(), 2u);
        EXPECT_TRUE(original->isOnHold());
        EXPECT_FALSE(original->isConference);
        EXPECT_FALSE(consultation->session->isEnded());
        EXPECT_FALSE(log.states.contains("UNHOLD")) << log.states.join(",").toStdString();
        break;
      case Outcome::Platform:
        EXPECT_TRUE(original->isConference);
        // The held call comes back (SIPp checks sendrecv).
        ASSERT_TRUE(waitUntil([&] { return !original->isOnHold(); }, 10000)) << logs();
        break;
    }

    // The Replaces value, as the transferee received it, names the consultation dialog:
    // its Call-ID, the far end's tag (To) and ours (From).
    QFile transfereeLog(messagesLog(peer.sippPort()));
    ASSERT_TRUE(transfereeLog.open(QIODevice::ReadOnly));
    const QString received = QString::fromUtf8(transfereeLog.readAll());
    const QString referTo =
        QRegularExpression("\\nRefer-To: ([^\\r\\n]*Replaces[^\\r\\n]*)").match(received).captured(1);
    QFile consultedLog(messagesLog(peer.secondSippPort()));
    ASSERT_TRUE(consultedLog.open(QIODevice::ReadOnly));
    const QString consulted = QString::fromUtf8(consultedLog.readAll());
    const auto invite = QRegularExpression("INVITE sips?:[\\s\\S]*?\\nFrom: [^\\r\\n]*;tag=([^;\\s>]+)[\\s\\S]*?"
                                           "\\nCall-ID: ([^\\r\\n]+)")
                            .match(consulted);
    const auto answered =
        QRegularExpression("SIP/2.0 200 OK[\\s\\S]*?\\nTo: [^\\r\\n]*;tag=([^;\\s>]+)").match(consulted);
    ASSERT_TRUE(invite.hasMatch() && answered.hasMatch()) << consulted.left(3000).toStdString();
    EXPECT_EQ(referTo, "<sip:+9995550123@127.0.0.1?Replaces=" + uriComponent(invite.captured(2).trimmed()) +
                           "%3Bto-tag%3D" + uriComponent(answered.captured(1)) + "%3Bfrom-tag%3D" +
                           uriComponent(invite.captured(1)) + ">")
        << referTo.toStdString();

    cm->terminateCalls();
    EXPECT_TRUE(farEndDone());
    EXPECT_TRUE(done(secondFarEnd));
    ASSERT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 5000));
    settle();
  }
}

}  // namespace
