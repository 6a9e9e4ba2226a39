// The add-to-call and transfer sheets against real peers: our call manager registered
// on Kamailio (with rtpengine), the real call state machine over it, and SIPp far ends.
// A blind transfer typed on the transfer sheet's KEYPAD tab reaches the far end as a
// REFER to that number; an attended transfer to a colleague holds the call, consults,
// and completes with a REFER carrying Replaces; a contact added to the call holds the
// first call and places the second.

#include "../add_to_call_support.h"
#include "dial_on_kamailio.h"

#include "features/dial/presentation/widgets/add_to_call/add_or_transfer_sheet.h"
#include "features/dial/presentation/widgets/add_to_call/colleague_tab.h"
#include "features/dial/presentation/widgets/add_to_call/contact_tab.h"

#include <QRegularExpression>

namespace {

using kqtest::waitUntil;

class AddToCallSipp : public kqtest::DialOnKamailio {
 protected:
  void SetUp() override {
    DialOnKamailio::SetUp();
    if (HasFatalFailure()) return;
    // The sheets' requests go to the real call state machine and call manager.
    rig.ports.add2Call = [this](const Json& p) { callBloc->add(bloc::OnAdd2CallEvent(p)); };
    rig.ports.blindTransfer = [this](const dial::CallPtr& c, const Json& p) {
      callBloc->add(bloc::OnBlindCallTransferCallEvent(c, p));
    };
    rig.ports.attendedTransfer = [this](const dial::CallPtr& c, const Json& p) {
      callBloc->add(bloc::OnAttendedCallTransferCallEvent(c, p));
    };
    rig.ports.lastCall = [this]() -> dial::CallPtr { return cm->callList.empty() ? nullptr : cm->callList.back(); };
  }
  // A call to the first far end, answered.
  dial::CallPtr answeredCall() {
    core::spawn(cm->call(Json{{"number", "2125550100"}}).then([](bool) {}), "call");
    if (!waitUntil([&] { return cm->activeCall() && cm->activeCall()->isConfirmed; }, 15000)) return nullptr;
    auto call = cm->activeCall();
    waitUntil([&] { return sip::CallManager::isConnected(*call); }, 10000);
    // Kamailio's workers may pass a request sent at once ahead of our ACK.
    waitUntil([] { return false; }, 300);
    return call;
  }
  // The modal the sheet or tab asked for, chosen as the user would.
  void choose(bool blind) {
    ASSERT_TRUE(waitUntil([&] { return !rig.modals.empty(); }, 5000));
    const dial::TransferCallDialogData* d = rig.modalData(rig.modals.size() - 1);
    ASSERT_NE(d, nullptr);
    dial::TransferCallModalDialog dialog(*d, &rig.ports);
    if (blind)
      dialog.blind();
    else
      dialog.attended();
  }
  QString referTo(quint16 port) {
    const QString messages = sippMessages(port);
    const auto m = QRegularExpression(QStringLiteral("^Refer-To: *(.*)$"), QRegularExpression::MultilineOption).match(messages);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
  }

  bloc::CallBlocPorts callBlocPorts() override {
    bloc::CallBlocPorts p;
    p.app.showCallFailed = [this](const QString& message, const bloc::CallPtr&) { failures << message; };
    return p;
  }

  kqtest::AddToCallRig rig;
  QStringList failures;  // what the machine told the user
};

TEST_F(AddToCallSipp, ABlindTransferTypedOnTheKeypadTabRefersTheCallToThatNumber) {
  struct Case {
    const char* scenario;
    bool callEnds;
  };
  for (const Case& c : {Case{"uas_blind_transfer_ok.xml", true}, Case{"uas_blind_transfer_busy.xml", false}}) {
    SCOPED_TRACE(c.scenario);
    rig.modals.clear();
    startSipp(QString::fromLatin1(c.scenario), false, true);
    const auto call = answeredCall();
    ASSERT_TRUE(call) << logs();
    auto* sheet = new dial::TransferCallBottomSheet(rig.ports.lastCall(), &rig.ports);
    sheet->resize(400, 560);
    sheet->show();
    sheet->selectTab(2);
    for (const char* k : {"2", "0", "0", "1"}) sheet->onKey(QString::fromLatin1(k), false);
    sheet->pressAction();
    choose(true);
    delete sheet;
    if (c.callEnds) {
      EXPECT_TRUE(farEndDone());  // REFER to 2001 checked, 202, NOTIFYs 100 and 200, then our BYE
      EXPECT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 10000)) << logs();
    } else {
      ASSERT_TRUE(waitUntil([&] { return sippMessages(peer.sippPort()).contains(QStringLiteral("SIP/2.0 486")); }, 10000))
          << logs();
      waitUntil([] { return false; }, 500);
      EXPECT_FALSE(cm->calls().empty()) << "a refused transfer keeps the call";
      cm->terminateCalls();
      EXPECT_TRUE(farEndDone());
    }
    EXPECT_TRUE(referTo(peer.sippPort()).contains(QStringLiteral(":2001@"))) << referTo(peer.sippPort()).toStdString();
    waitUntil([&] { return cm->calls().empty(); }, 10000);
    settle();
  }
}

// The attended transfer through the real call state machine and the page: held
// (sendonly), the REFER with the consultation's Replaces, 202, NOTIFY 100, then the
// final NOTIFY. A 200 ends both our legs and the page goes back to the keypad; a 486
// keeps both calls (the original held, the consultation shown), tells the user the
// transfer failed, and shows no conference.
TEST_F(AddToCallSipp, AnAttendedTransferToAColleagueHoldsConsultsAndRefersWithReplaces) {
  struct Case {
    const char* transferee;
    bool completes;
  };
  makePage();
  for (const Case& c : {Case{"uas_attended_transferee_ok.xml", true}, Case{"uas_attended_transferee_busy.xml", false}}) {
    SCOPED_TRACE(c.transferee);
    rig.modals.clear();
    failures.clear();
    startSipp(QString::fromLatin1(c.transferee), false, true);
    startSippOn(secondFarEnd, peer.secondSippPort(), QStringLiteral("uas_echo.xml"), false, true);
    const auto original = answeredCall();
    ASSERT_TRUE(original) << logs();
    rig.colleagues.now = contacts::TeammateState::loaded(
        {kqtest::colleague("u9", QStringLiteral("Consult"), QStringLiteral("Target"), QStringLiteral("9995550123"))},
        false, false, std::nullopt);
    auto* tab = new dial::ColleaguesAddOrTransferTab(dial::CallNavEnum::TRANSFER_CALL, original, &rig.ports);
    tab->resize(400, 480);
    tab->show();
    tab->pick(0);
    choose(false);
    delete tab;
    ASSERT_TRUE(waitUntil([&] { return cm->callList.size() == 2 && cm->callList.front()->isConfirmed; }, 15000))
        << logs();
    const auto consultation = cm->callList.front();
    EXPECT_TRUE(consultation->isAttemptingTransfer);
    ASSERT_TRUE(waitUntil([&] { return original->isOnHold(); }, 10000)) << logs();
    waitUntil([] { return false; }, 300);
    callBloc->add(bloc::OnCompleteCallAttendedTransferCallEvent(consultation));
    ASSERT_TRUE(waitUntil([&] { return !consultation->isAttemptingTransfer; }, 15000)) << logs();
    const QString refer = referTo(peer.sippPort());
    EXPECT_TRUE(refer.contains(QStringLiteral("9995550123"))) << refer.toStdString();
    EXPECT_TRUE(refer.contains(QStringLiteral("Replaces="), Qt::CaseInsensitive)) << refer.toStdString();
    if (c.completes) {
      // No hang-up of ours: both legs end (SIPp takes our BYEs) and the keypad comes back.
      ASSERT_TRUE(waitUntil([&] { return cm->calls().empty() && page->currentView() == dial::DialViewKind::dialPad; },
                            10000))
          << logs();
      EXPECT_TRUE(farEndDone());
      EXPECT_TRUE(done(secondFarEnd));
      EXPECT_TRUE(failures.isEmpty()) << failures.join(u'|').toStdString();
    } else {
      ASSERT_TRUE(waitUntil([&] { return failures.contains(QStringLiteral("Transfer failed")); }, 10000))
          << failures.join(u'|').toStdString() << logs();
      kqtest::pump(5);
      EXPECT_EQ(cm->calls().size(), 2u);
      EXPECT_TRUE(original->isOnHold());
      EXPECT_FALSE(original->isConference);
      EXPECT_FALSE(consultation->session->isEnded());
      EXPECT_FALSE(callBloc->state().is<bloc::CallConferenceState>());
      EXPECT_EQ(callBloc->state()->call, consultation);
      cm->terminateCalls();
      EXPECT_TRUE(farEndDone());  // never resumed: a re-INVITE would have failed the scenario
      EXPECT_TRUE(done(secondFarEnd));
      ASSERT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 10000)) << logs();
    }
    settle();
  }
}

TEST_F(AddToCallSipp, AContactAddedToTheCallHoldsTheFirstAndPlacesTheSecond) {
  startSipp(QStringLiteral("uas_hold_once.xml"), false, true);
  startSippOn(secondFarEnd, peer.secondSippPort(), QStringLiteral("uas_echo.xml"), false, true);
  const auto first = answeredCall();
  ASSERT_TRUE(first) << logs();
  auto* tab = new dial::ContactsAddOrTransferTab(dial::CallNavEnum::ADD_TO_CALL, first, &rig.ports);
  tab->resize(400, 480);
  tab->show();
  rig.contacts.publish({kqtest::contact("k1", QStringLiteral("Echo"), QStringLiteral("test"), {QStringLiteral("9995550124")})});
  tab->pick(0);
  delete tab;
  EXPECT_EQ(rig.toKeypad, 1);
  ASSERT_TRUE(waitUntil([&] { return cm->callList.size() == 2 && cm->callList.front()->isConfirmed; }, 15000)) << logs();
  EXPECT_TRUE(cm->callList.front()->isAdd2Call);
  ASSERT_TRUE(waitUntil([&] { return first->isOnHold(); }, 10000)) << logs();
  const QString firstLog = sippMessages(peer.sippPort());
  EXPECT_EQ(firstLog.count(QRegularExpression(QStringLiteral("^INVITE sip"), QRegularExpression::MultilineOption)), 2)
      << firstLog.left(3000).toStdString();
  EXPECT_TRUE(sippMessages(peer.secondSippPort()).contains(QStringLiteral("INVITE sip")));
  cm->terminateCalls();
  EXPECT_TRUE(farEndDone());
}

}  // namespace
