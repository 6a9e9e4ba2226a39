// The call details cards' call backs against real peers: our call manager registered on
// Kamailio (with rtpengine), the real call state machine and KEYPAD tab, and a SIPp far
// end. The participant card's button (awake after 3.5 s) makes SIPp receive an INVITE
// for the callee's number; during that answered call the information card's call back
// reaches SIPp too, and the connected view stays.

#include "bloc/call/call_bloc.h"
#include "components/icon_tap.h"
#include "features/call_details/presentation/widgets/call_cards.h"
#include "dial_on_kamailio.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

namespace {

using kqtest::waitUntil;
using namespace call_details;

class CallDetailsCallBackSipp : public kqtest::DialOnKamailio {
 protected:
  CallCardPorts ports() {
    CallCardPorts p;
    p.resetCall = [this] {
      ++resets;
      callBloc->add(bloc::CallInitialEvent());
    };
    p.hasActiveCall = [this] { return cm->hasActiveCalls(); };
    p.makeCall = [this](const Json& participant) { callBloc->add(bloc::OnMakeCallEvent(participant)); };
    p.navigateToKeypad = [] {};
    p.currentUserId = [] { return std::optional<QString>(QStringLiteral("me-1")); };
    return p;
  }
  int invites() const {
    return sippMessages(peer.sippPort())
        .count(QRegularExpression(QStringLiteral("^INVITE sips?:"), QRegularExpression::MultilineOption));
  }
  int resets = 0;
};

entities::Call call(const QString& callee, const QString& caller) {
  entities::Call c;
  c.id = QStringLiteral("ucd-1");
  c.callId = QStringLiteral("sess-1");
  c.typeName = QStringLiteral("ExternalCall");
  c.status = QStringLiteral("COMPLETED");
  c.direction = QStringLiteral("INBOUND");
  c.calleeName = QStringLiteral("Ada Lovelace");
  c.calleePhoneNumber = callee;
  c.callerName = QStringLiteral("Grace Hopper");
  c.callerPhoneNumber = caller;
  c.userId = QStringLiteral("someone-else");
  return c;
}

TEST_F(CallDetailsCallBackSipp, BothCardsReachSippAndACallBackDuringACallKeepsTheConnectedView) {
  makePage();
  startSipp(QStringLiteral("uas_echo.xml"), false, true);
  CallParticipantWidget participant(call(QStringLiteral("+1 (212) 555-0147"), QStringLiteral("+12125550199")), std::nullopt,
                                    ports(), {});
  participant.show();
  participant.callButton()->button()->click();
  EXPECT_EQ(invites(), 0) << "the call-back button called before it woke up";
  ASSERT_TRUE(waitUntil([&] { return participant.callButton()->isActive(); }, 6000));
  participant.callButton()->button()->click();
  ASSERT_TRUE(waitUntil([&] { return page->currentView() == dial::DialViewKind::callConnected; }, 20000)) << logs();
  const auto active = cm->activeCall();
  ASSERT_TRUE(active);
  ASSERT_TRUE(waitUntil([&] { return active->isConfirmed; }, 10000)) << logs();
  ASSERT_TRUE(waitUntil([&] { return invites() >= 1; }, 5000)) << logs();
  EXPECT_EQ(resets, 1);
  EXPECT_TRUE(sippMessages(peer.sippPort())
                  .contains(QRegularExpression(QStringLiteral("^INVITE sips?:\\+12125550147@"), QRegularExpression::MultilineOption)))
      << sippMessages(peer.sippPort()).left(2000).toStdString();

  // During the answered call, the information card calls the caller back: the call state
  // is not reset, so the connected view stays while the new INVITE reaches SIPp.
  // Past the call state machine's own 2-second guard against a repeated call.
  QElapsedTimer t;
  t.start();
  waitUntil([&] { return t.elapsed() >= 2500; }, 4000);
  CallInformationWidget information(call(QStringLiteral("+12125550147"), QStringLiteral("+12125550199")), ports());
  information.show();
  information.tapCall();
  // The new call's INVITE (the first call is held meanwhile).
  auto invitedCaller = [&] {
    for (const QString& line : sippMessages(peer.sippPort()).split(u'\n'))
      if (line.startsWith(QStringLiteral("INVITE ")) && line.contains(QStringLiteral("2125550199"))) return true;
    return false;
  };
  ASSERT_TRUE(waitUntil(invitedCaller, 15000)) << sippMessages(peer.sippPort()).left(3000).toStdString() << logs();
  EXPECT_EQ(resets, 1) << "the call state was reset during a call";
  EXPECT_NE(page->currentView(), dial::DialViewKind::dialPad);
  EXPECT_GE(cm->calls().size(), 2u);

  const auto up = cm->calls();
  for (const auto& entry : up) core::spawn(entry.second->hangup(), "hangup");
  EXPECT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 15000)) << logs();
}

}  // namespace
