// The KEYPAD tab against real peers: our call manager registered on Kamailio (with
// rtpengine for the media), the call state machine over it, and a SIPp far end.
// A number typed on the keypad reaches SIPp as the INVITE's Request-URI; the
// in-call keypad of that call makes SIPp receive INFO with the pressed digit; the
// call button is green while registered and turns grey once Kamailio is gone.

#include "bloc/call/call_bloc.h"
#include "components/call_keypad.h"
#include "components/number_input.h"
#include "features/dial/presentation/blocs/call_button/call_button_bloc.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/pages/dial_call_state.h"
#include "features/dial/presentation/widgets/call_button/call_button.h"
#include "dial_on_kamailio.h"
#include "kestrelio_kit/kestrelio_kit.h"
#include "scripted_call_kit.h"
#include "sip/connectivity_source.h"
#include "sip/ua.h"
#include "utils/user_locale_provider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTest>

namespace {

using kqtest::waitUntil;

class KeypadPeers : public kqtest::DialOnKamailio {
 protected:
  QString sippLog() const { return sippMessages(peer.sippPort()); }
  bool green(dial::CallButton* b) const { return b->bloc().state() == dial::CallButtonState::CallButtonEnabled; }
};

TEST_F(KeypadPeers, ATypedNumberIsTheInviteRequestUriAndTheInCallKeypadSendsItsDigitByInfo) {
  makePage();
  auto* button = page->findChild<dial::CallButton*>();
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(green(button));
  startSipp(QStringLiteral("uas_echo_keypad.xml"), false, true);
  type(QStringLiteral("2125550147"));
  EXPECT_EQ(page->numberController().text(), QStringLiteral("(212) 555-0147"));
  button->press();
  ASSERT_TRUE(waitUntil([&] { return page->currentView() == dial::DialViewKind::callConnected; }, 20000))
      << sippLog().right(3000).toStdString() << "\nSIPp: " << farEnd.readAll().right(3000).toStdString()
      << "\nKamailio: " << peer.output().right(3000).toStdString();
  // The field was cleared once the call started.
  ASSERT_TRUE(waitUntil([&] { return page->numberController().text().isEmpty(); }, 2000));

  const auto call = cm->activeCall();
  ASSERT_TRUE(call);
  ASSERT_TRUE(waitUntil([&] { return call->isConfirmed; }, 10000));
  CallKeypad keypad(call);
  keypad.resize(400, 600);
  keypad.show();
  QTest::mousePress(keypad.keypad()->key(QStringLiteral("5")), Qt::LeftButton);
  kqtest::pump(5);
  QTest::mouseRelease(keypad.keypad()->key(QStringLiteral("5")), Qt::LeftButton);
  EXPECT_EQ(keypad.controller().text(), QStringLiteral("5"));
  // The tone goes out after its queue's pause; the far end takes it before our BYE
  // (an early BYE would fail its scenario).
  QElapsedTimer sent;
  sent.start();
  waitUntil([&] { return sent.elapsed() > 1500; }, 3000);

  core::spawn(call->hangup(), "hangup");
  ASSERT_TRUE(waitUntil([&] { return farEnd.state() == QProcess::NotRunning; }, 20000)) << sippLog().right(3000).toStdString();
  EXPECT_EQ(farEnd.exitCode(), 0) << farEnd.readAll().right(2000).toStdString() << sippLog().right(3000).toStdString();
  // SIPp's message log is complete once it has ended.
  const QString log = sippLog();
  // The Request-URI's user is the typed number in dialling form (sips: over the secure WebSocket).
  EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("INVITE sips?:\\+12125550147@"))))
      << log.left(2000).toStdString();
  EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("INFO sips?:")))) << log.right(3000).toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Signal=5"))) << log.right(3000).toStdString();
}

TEST_F(KeypadPeers, TheCallButtonIsGreenWhileRegisteredAndGreyAfterTheServerStops) {
  makePage();
  auto* button = page->findChild<dial::CallButton*>();
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(cm->ua() && cm->ua()->isRegistered());
  EXPECT_TRUE(green(button));
  peer.stop();
  // The transport drops; the button turns grey once the 5 s recheck still finds it down.
  // Every failed reconnection attempt is a new check that starts the 5 s again, and the
  // first attempts come 2 to 4 s apart at random: grey comes with the first gap over 5 s,
  // which the growing back-off (at most 30 s) brings.
  ASSERT_TRUE(waitUntil([&] { return !cm->ua() || !cm->ua()->isConnected(); }, 30000));
  EXPECT_TRUE(waitUntil([&] { return !green(button); }, 60000));
}

}  // namespace
