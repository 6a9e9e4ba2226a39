// Transfer by REFER between our stack and SIPp through Kamailio: our REFERs
// (attended and blind) with the far end's NOTIFYs and the replies we owe them,
// and the far end's REFERs: one accepted, which calls a second SIPp far end with
// the decoded Replaces and is reported back in NOTIFYs, and ones refused,
// declined or heard by nobody.

#include "sipp_far_end.h"

#include <gtest/gtest.h>

namespace {

using kqtest::waitUntil;

class SippTransfer : public kqtest::SippFarEnd {};

TEST_F(SippTransfer, AttendedAndBlindReferFollowedThroughTheirNotifies) {
  startSipp("uac_transferor.xml", true);
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("ringing"); }, 15000)) << logs();
  alice->answer();
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("confirmed"); }, 15000)) << logs();
  QStringList heard;
  const auto follow = [&](const std::shared_ptr<sip::ReferSubscriber>& s, const QString& name) {
    s->on<sip::EventReferTrying>([&heard, name](const auto&) { heard << name + " trying"; });
    s->on<sip::EventReferProgress>([&heard, name](const auto&) { heard << name + " progress"; });
    s->on<sip::EventReferAccepted>([&heard, name](const auto&) { heard << name + " accepted"; });
    s->on<sip::EventReferFailed>([&heard, name](const auto&) { heard << name + " failed"; });
  };
  sip::ReferOptions attended;
  attended.replaces = sip::ReplacesDialog{"c1", "x", "y"};
  bool referred = false;
  const auto first = alice->session->refer("2001", attended, [&] { referred = true; });
  ASSERT_TRUE(first);
  follow(first, "attended");
  ASSERT_TRUE(waitUntil([&] { return heard.contains("attended accepted"); }, 15000)) << logs();
  EXPECT_TRUE(referred);
  const auto second = alice->session->refer("2002");
  ASSERT_TRUE(second);
  follow(second, "blind");
  // The far end's scenario checks our replies to the NOTIFYs that follow, then hangs up.
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("ended remote"); }, 30000)) << logs();
  EXPECT_TRUE(farEndDone());
  EXPECT_EQ(heard, (QStringList{"attended trying", "attended progress", "attended accepted", "blind failed"}));
}

TEST_F(SippTransfer, ReferAcceptedCallsTheTargetRefusedDeclinedAndUnheardOnesStartNothing) {
  QProcess target;
  target.setProcessChannelMode(QProcess::MergedChannels);
  target.setWorkingDirectory(peer.runtimeDir());
  target.start("sipp", {"-sf", QStringLiteral(KQ_TEST_PEERS_DIR) + "/sipp/uas_transfer_target.xml", "-i", "127.0.0.1",
                        "-p", QString::number(peer.secondSippPort()), "-m", "1", "-nostdin", "-timeout", "60s", "-mi",
                        "127.0.0.1", "-mp", QString::number(kqtest::freeUdpPort() & ~1)});
  ASSERT_TRUE(target.waitForStarted(10000));
  startSipp("uac_transferee.xml", true);
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("ringing"); }, 15000)) << logs();
  alice->answer();
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("confirmed"); }, 15000)) << logs();
  const auto transferred = alice->session;

  QStringList offers;
  std::shared_ptr<sip::RTCSession> newCall;
  auto newCallEvents = std::make_shared<sip::EventManager>();
  QStringList newCallSeen;
  newCallEvents->on<sip::EventCallConfirmed>([&](const auto&) { newCallSeen << "confirmed"; });
  sip::EventManager::Subscription handle = 0;
  handle = transferred->on<sip::EventCallRefer>([&](const sip::EventCallRefer& e) {
    offers << e.aor;
    if (offers.size() == 1) {
      sip::CallOptions options;
      options.eventHandlers = newCallEvents;
      options.mediaConstraints = Json{{"audio", Json{{"deviceId", alice->tone.toStdString()}}}, {"video", false}};
      options.pcConfig = Json{{"iceServers", Json::array()}, {"sdpSemantics", "unified-plan"}};
      EXPECT_TRUE(e.accept([&](sip::RTCSession& s) { newCall = s.shared_from_this(); }, options));
    } else {
      // The second is declined; then nobody listens any more.
      EXPECT_TRUE(e.reject());
      transferred->remove(handle);
    }
  });
  ASSERT_TRUE(waitUntil([&] { return newCallSeen.contains("confirmed"); }, 20000)) << logs();
  ASSERT_TRUE(newCall);
  newCall->terminate();
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("ended remote"); }, 30000)) << logs();
  EXPECT_TRUE(farEndDone());
  EXPECT_TRUE(waitUntil([&] { return target.state() == QProcess::NotRunning; }, 15000));
  EXPECT_EQ(target.exitCode(), 0) << target.readAll().toStdString();
  // The refused REFERs never reached the listener.
  EXPECT_EQ(offers, (QStringList{"sip:sipptarget@127.0.0.1", "sip:sipptarget@127.0.0.1"}));
}

}  // namespace
