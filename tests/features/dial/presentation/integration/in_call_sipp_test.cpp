// The call views against real peers: our call manager registered on Kamailio (with
// rtpengine), the real call state machine over it, the KEYPAD tab with the call views,
// and SIPp far ends. Every call action is a click on the screen; what the far end
// receives (CANCEL, BYE, 486, the hold re-INVITE) is checked by its scenario and in
// its message log.

#include "bloc/call/call_bloc.h"
#include "components/number_input.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/pages/dial_call_state.h"
#include "features/dial/presentation/widgets/call_button/call_button.h"
#include "features/dial/presentation/widgets/connecting/call_connecting.h"
#include "features/dial/presentation/widgets/in_call/call_connected.h"
#include "features/dial/presentation/widgets/in_call/in_call_controls.h"
#include "features/dial/presentation/widgets/in_call/in_call_views.h"
#include "dial_on_kamailio.h"
#include "kestrelio_kit/kestrelio_kit.h"
#include "scripted_call_kit.h"
#include "sip/connectivity_source.h"
#include "utils/user_locale_provider.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>

namespace {

using kqtest::waitUntil;
using dial::DialViewKind;

class InCallSipp : public kqtest::DialOnKamailio {
 protected:
  void SetUp() override {
    DialOnKamailio::SetUp();
    if (HasFatalFailure()) return;
    bloc::CallBloc* holder = callBloc.get();
    ports.followCallBloc([holder] { return holder; });
    ports.queueNameByCallId = [this](const QString& id) { return cm->queueNameByCallId(id); };
    ports.isConnected = [] { return true; };
    dial::registerInCallViews(&ports);
    makePage();
  }
  void TearDown() override {
    dial::unregisterInCallViews();
    DialOnKamailio::TearDown();
  }
  bloc::CallBlocPorts callBlocPorts() override {
    bloc::CallBlocPorts callPorts;
    callPorts.user.storedUser = [] {
      auth::User u;
      u.id = QStringLiteral("u-1");
      u.extension = QStringLiteral("1001");
      return std::optional<auth::User>(u);
    };
    return callPorts;
  }

  // The number typed on the keys and the call button pressed.
  void dial(const QString& digits) {
    type(digits);
    auto* button = page->findChild<dial::CallButton*>();
    ASSERT_NE(button, nullptr);
    button->press();
  }
  QWidget* view() const { return page->currentViewWidget(); }
  // The visible control of the current view with that accessibility label.
  QWidget* control(const QString& name) const {
    QWidget* v = view();
    if (!v) return nullptr;
    for (QWidget* w : v->findChildren<QWidget*>())
      if (w->accessibleName() == name && w->isVisibleTo(v)) return w;
    return nullptr;
  }
  bool click(const QString& name) {
    QWidget* w = control(name);
    if (!w) return false;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
    return true;
  }
  QString shownText(const char* objectName) const {
    auto* l = view() ? view()->findChild<dial::ElidedLabel*>(QString::fromLatin1(objectName)) : nullptr;
    return l ? l->text() : QString();
  }
  QString header() const {
    auto* h = control(QStringLiteral("Connecting header"));
    return h ? h->property("text").toString() : QString();
  }
  void screenshot(const QString& name) {
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    page->grab().save(dir + QStringLiteral("/sipp_") + name + QStringLiteral(".png"));
  }
  // The connected view's header line ("CALL IN PROGRESS", "CALL ON HOLD").
  QString headerLine() const {
    for (const char* name : {"Call in progress header", "Call on hold header"})
      if (QWidget* h = control(QString::fromLatin1(name))) return h->property("text").toString();
    return {};
  }
  // Past the state machine's guard against a repeated request.
  void pastTheGuard() { waitUntil([] { return false; }, 1100); }
  QString log(quint16 port) const { return sippMessages(port); }

  dial::InCallPorts ports;
};

TEST_F(InCallSipp, AnOutgoingCallRingingIsCancelledByItsEndButton) {
  startSipp(QStringLiteral("uas_ring_cancel.xml"), false);
  dial(QStringLiteral("2125550100"));
  ASSERT_TRUE(waitUntil([&] { return page->currentView() == DialViewKind::callConnecting; }, 15000)) << logs();
  EXPECT_EQ(header(), QStringLiteral("CONNECTING..."));
  ASSERT_TRUE(waitUntil([&] { return !cm->callList.empty() && cm->callList.front()->session &&
                                     cm->callList.front()->session->status() == sip::RTCSession::STATUS_1XX_RECEIVED; },
                        10000))
      << logs();
  screenshot(QStringLiteral("outgoing_ringing"));
  ASSERT_TRUE(click(QStringLiteral("End call button")));
  EXPECT_TRUE(farEndDone());
  EXPECT_TRUE(log(peer.sippPort()).contains(QStringLiteral("CANCEL sip")));
  EXPECT_TRUE(waitUntil([&] { return page->currentView() == DialViewKind::dialPad && cm->calls().empty(); }, 10000));
}

TEST_F(InCallSipp, AnAnsweredCallShowsTheTimerIsHeldByHoldAndEndedByItsEndButton) {
  startSipp(QStringLiteral("uas_hold_once.xml"), false, true);
  dial(QStringLiteral("2125550100"));
  ASSERT_TRUE(waitUntil([&] { return page->currentView() == DialViewKind::callConnected; }, 15000)) << logs();
  const auto call = cm->activeCall();
  ASSERT_TRUE(call);
  // The timer runs: some seconds in, it no longer reads 00:00.
  ASSERT_TRUE(waitUntil(
      [&] {
        auto* timer = view()->findChild<dial::CallTimerBadge*>();
        return timer && timer->text() != QStringLiteral("00:00");
      },
      5000));
  EXPECT_TRUE(view()->findChild<dial::CallTimerBadge*>()->text().startsWith(QStringLiteral("00:0")));
  EXPECT_EQ(headerLine(), QStringLiteral("CALL IN PROGRESS"));
  screenshot(QStringLiteral("outgoing_answered"));
  pastTheGuard();
  ASSERT_TRUE(click(QStringLiteral("Hold button")));
  ASSERT_TRUE(waitUntil([&] { return call->isOnHold(); }, 10000)) << logs();
  // The view was rebuilt with HOLD highlighted and a header that says so.
  ASSERT_TRUE(waitUntil(
      [&] {
        auto* grid = view()->findChild<dial::CallControlGrid*>();
        return grid && grid->button(QStringLiteral("HOLD"))->isHighlighted();
      },
      5000));
  EXPECT_EQ(headerLine(), QStringLiteral("CALL ON HOLD"));
  EXPECT_EQ(control(QStringLiteral("Call in progress header")), nullptr);
  screenshot(QStringLiteral("outgoing_held"));
  ASSERT_TRUE(click(QStringLiteral("End call button")));
  EXPECT_TRUE(farEndDone());  // it took the hold re-INVITE (sendonly), then our BYE
  const QString messages = log(peer.sippPort());
  EXPECT_EQ(messages.count(QStringLiteral("INVITE sip")), 2) << messages.left(3000).toStdString();
  EXPECT_TRUE(messages.contains(QStringLiteral("BYE sip")));
  EXPECT_TRUE(waitUntil([&] { return page->currentView() == DialViewKind::dialPad; }, 10000));
}

// The end button ends an answered call whatever its far end does: one that never
// answers our BYE, one gone right after its ACK (no media ever came from either). The
// BYE goes out at once, the keypad comes back at once, and the BYE's transaction
// finishes (or times out) in the background.
TEST_F(InCallSipp, AnAnsweredCallWhoseFarEndIsSilentOrGoneLeavesAtOnceByItsEndButton) {
  struct Case {
    const char* scenario;
    bool farEndHearsTheBye;
  };
  for (const Case& c : {Case{"uas_bye_unanswered.xml", true}, Case{"uas_dies_after_ack.xml", false}}) {
    SCOPED_TRACE(c.scenario);
    startSipp(QString::fromLatin1(c.scenario), false, true);
    dial(QStringLiteral("2125550100"));
    ASSERT_TRUE(waitUntil([&] { return page->currentView() == DialViewKind::callConnected; }, 15000)) << logs();
    const auto call = cm->activeCall();
    ASSERT_TRUE(call);
    pastTheGuard();
    QElapsedTimer pressed;
    pressed.start();
    ASSERT_TRUE(click(QStringLiteral("End call button")));
    ASSERT_TRUE(waitUntil([&] { return page->currentView() == DialViewKind::dialPad && cm->calls().empty(); }, 3000))
        << logs();
    EXPECT_LT(pressed.elapsed(), 1500);
    EXPECT_EQ(call->session->status(), sip::RTCSession::STATUS_TERMINATED);
    if (c.farEndHearsTheBye) {
      EXPECT_TRUE(waitUntil([&] { return log(peer.sippPort()).contains(QStringLiteral("BYE sip")); }, 3000));
    }
    EXPECT_TRUE(farEndDone());
    // Nothing brings the ended call back while its BYE goes unanswered.
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(page->currentView(), DialViewKind::dialPad);
    EXPECT_FALSE(callBloc->state()->call && !callBloc->state()->call->isEnded);
  }
}

struct IncomingCase {
  const char* name;
  const char* scenario;
  const char* header;
  const char* queueLine;
  const char* turnAway;
};

class IncomingCall : public InCallSipp, public ::testing::WithParamInterface<IncomingCase> {};

TEST_P(IncomingCall, IsTurnedAwayWithBusyByItsRedButton) {
  const IncomingCase& k = GetParam();
  startSipp(QString::fromLatin1(k.scenario), true);
  ASSERT_TRUE(waitUntil([&] { return page->currentView() == DialViewKind::callConnecting; }, 15000)) << logs();
  EXPECT_EQ(header(), QString::fromLatin1(k.header));
  auto* connecting = qobject_cast<dial::CallConnectingView*>(view());
  ASSERT_NE(connecting, nullptr);
  EXPECT_EQ(connecting->queueLine(), QString::fromLatin1(k.queueLine));
  EXPECT_NE(control(QStringLiteral("Answer call button")), nullptr);
  screenshot(QString::fromLatin1(k.name));
  ASSERT_TRUE(click(QString::fromLatin1(k.turnAway)));
  EXPECT_TRUE(farEndDone());  // its scenario takes 486 and nothing else
  EXPECT_TRUE(log(peer.sippPort()).contains(QStringLiteral("SIP/2.0 486")));
  EXPECT_TRUE(waitUntil([&] { return page->currentView() == DialViewKind::dialPad && cm->calls().empty(); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(
    Table, IncomingCall,
    ::testing::Values(IncomingCase{"incoming_direct", "uac_expect_busy.xml", "INBOUND DIRECT CALL", "", "End call button"},
                      IncomingCase{"incoming_queue", "uac_queue_busy.xml", "QUEUE CALL", "(Q - Support Line)",
                                   "Ignore button"}),
    [](const auto& info) { return std::string(info.param.name); });

// A second caller rings over the call: HOLD & ACCEPT holds the first (re-INVITE) and
// answers the second (200); the first then shows as the card of the call on hold,
// whose hang-up ends it (BYE) while the second goes on.
TEST_F(InCallSipp, ASecondCallerIsTakenByHoldAndAcceptAndTheHeldCallIsEndedFromItsCard) {
  startSipp(QStringLiteral("uas_hold_once.xml"), false, true);
  dial(QStringLiteral("2125550100"));
  ASSERT_TRUE(waitUntil([&] { return page->currentView() == DialViewKind::callConnected; }, 15000)) << logs();
  const auto first = cm->activeCall();
  ASSERT_TRUE(waitUntil([&] { return sip::CallManager::isConnected(*first); }, 10000));
  pastTheGuard();
  startSippOn(secondFarEnd, secondPort, QStringLiteral("uac_echo.xml"), true, true);
  ASSERT_TRUE(waitUntil([&] { return page->currentView() == DialViewKind::callInboundWhileIncall; }, 15000)) << logs();
  for (const char* name : {"END & ACCEPT", "Voicemail button", "HOLD & ACCEPT"})
    EXPECT_NE(control(QString::fromLatin1(name)), nullptr) << name;
  screenshot(QStringLiteral("second_caller"));
  const auto second = cm->callList.front();
  ASSERT_NE(second, first);
  ASSERT_TRUE(click(QStringLiteral("HOLD & ACCEPT")));
  ASSERT_TRUE(waitUntil([&] { return second->isConfirmed && first->isOnHold(); }, 15000)) << logs();
  ASSERT_TRUE(waitUntil(
      [&] {
        return page->currentView() == DialViewKind::callConnected && control(QStringLiteral("Hangup Button")) != nullptr;
      },
      10000))
      << logs();
  auto* card = view()->findChild<QWidget*>(QStringLiteral("Add2CallConnectingHoldBadge"));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->findChild<dial::ElidedLabel*>(QStringLiteral("header"))->text(), QStringLiteral("CALL ON HOLD"));
  screenshot(QStringLiteral("held_call_card"));
  ASSERT_TRUE(click(QStringLiteral("Hangup Button")));
  EXPECT_TRUE(farEndDone());  // the hold re-INVITE, then BYE
  const QString held = log(peer.sippPort());
  EXPECT_EQ(held.count(QStringLiteral("INVITE sip")), 2);
  EXPECT_TRUE(held.contains(QStringLiteral("BYE sip")));
  EXPECT_FALSE(second->isEnded) << "the answered caller goes on";
  // ... on the screen: never hidden behind the keypad.
  EXPECT_EQ(page->currentView(), DialViewKind::callConnected);
  EXPECT_EQ(callBloc->state()->call, second);
  // The second caller hangs up by itself.
  EXPECT_TRUE(done(secondFarEnd));
  EXPECT_TRUE(log(secondPort).contains(QStringLiteral("SIP/2.0 200 OK")));
  EXPECT_TRUE(waitUntil([&] { return page->currentView() == DialViewKind::dialPad && cm->calls().empty(); }, 15000));
}

}  // namespace
