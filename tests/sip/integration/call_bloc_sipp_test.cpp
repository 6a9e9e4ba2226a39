// The call state machine on the real call manager, registered on Kamailio (with
// rtpengine) and talking to SIPp far ends: the states an outgoing and an incoming call
// go through, a decline, and the end of one of two calls.

#include "bloc/call/call_bloc.h"
#include "sip/call_manager.h"
#include "utils/user_locale_provider.h"

#include "call_manager_on_kamailio.h"

#include <QFile>
#include <QRegularExpression>

namespace {

using kqtest::waitUntil;
using sip::CallStateEnum;
using namespace std::chrono_literals;

class StateLog final : public sip::CallManagerListener {
 public:
  void callStateChanged(sip::Call& call, const sip::CallManagerState& state) override {
    // Cuts a fixed 14 characters, the length of "CallStateEnum.", so a prefix of another length
    // would leave mangled names in the log.
    states << sip::toString(state.state).mid(14);
    last = &call;
  }
  void transportStateChanged(const sip::TransportState&) override {}
  void registrationStateChanged(const sip::RegistrationState& s) override { registration << sip::toString(s.state); }
  QStringList states;
  QStringList registration;
  // Borrowed from the callback; it does not keep the call alive.
  sip::Call* last = nullptr;
};

class CallBlocSippBase : public kqtest::CallManagerOnKamailio {
 protected:
  // Set in the constructor so that it is already in place when SetUp runs.
  CallBlocSippBase() { listener = &log; }
  StateLog log;
};


// A fixed locale keeps the tests independent of the machine they run on.
struct UsLocale final : utils::UserLocaleProvider {
  QString sourceLocale() const override { return QStringLiteral("en-US"); }
};

class CallBlocSipp : public CallBlocSippBase {
 protected:
  void SetUp() override {
    utils::UserLocaleProvider::setCurrent(&locale);
    CallBlocSippBase::SetUp();
    // A fatal failure in the base SetUp only returns from that function. Without this check the
    // state machine would be built on a manager that may not exist.
    if (HasFatalFailure()) return;
    bloc::CallBlocPorts ports;
    ports.user.storedUser = [] {
      auth::User u;
      u.id = QStringLiteral("u-1");
      u.extension = QStringLiteral("1001");
      return std::optional<auth::User>(u);
    };
    // The back end's record of the call comes late: the confirmed state must not wait.
    ports.lookups.queryCallData = [this](bloc::CallPtr) -> QCoro::Task<std::optional<graphql::CallIdFragment>> {
      // The captured pointer lives in the lambda object, not in the coroutine, so the stored
      // function has to outlast this wait.
      co_await core::time::sleep(1500ms);
      recordFound = true;
      graphql::CallIdFragment f;
      f.id = QStringLiteral("cdr-e2e");
      f.callId = QStringLiteral("orvix-e2e");
      f.direction = graphql::CallDirection::OUTBOUND;
      co_return f;
    };
    bloc = std::make_unique<bloc::CallBloc>(*cm, ports, nullptr);
    bloc->listen(&context, [this](const bloc::CallBlocState& s) {
      states << s.typeName();
      if (s.is<bloc::CallConfirmedState>() && confirmedBeforeRecord < 0) confirmedBeforeRecord = recordFound ? 0 : 1;
    });
  }
  void TearDown() override {
    // The state machine was given a reference to the manager, so it goes before the base class
    // takes the manager down. The locale is cleared last, as it points into this fixture.
    bloc.reset();
    CallBlocSippBase::TearDown();
    utils::UserLocaleProvider::setCurrent(nullptr);
  }
  // The states from the first of `from` on, with repeats of one state folded.
  QStringList trail() const {
    // Only neighbouring repeats are folded: A, A, B, A gives A, B, A, so a return to an earlier
    // state still shows.
    QStringList out;
    for (const auto& s : states)
      if (out.isEmpty() || out.back() != s) out << s;
    return out;
  }

  UsLocale locale;
  std::unique_ptr<bloc::CallBloc> bloc;
  QStringList states;
  bool recordFound = false;
  // -1 until the call is first confirmed, then 1 if the record was still missing at that moment
  // and 0 if it had been found. Later confirmed states do not change it.
  int confirmedBeforeRecord = -1;
};

// Connecting, accepted, confirmed before the record is found, hold (the copy, then
// connected), hang-up, reset and initial.
TEST_F(CallBlocSipp, OutgoingCallThroughItsStates) {
  startSipp("uas_hold_once.xml", false, true);
  bloc->add(bloc::OnMakeCallEvent(Json{{"number", "2125550100"}}));
  ASSERT_TRUE(waitUntil([&] { return bloc->state().is<bloc::CallConfirmedState>(); }, 15000)) << logs();
  EXPECT_EQ(confirmedBeforeRecord, 1);
  const auto call = bloc->state()->call;
  ASSERT_TRUE(call);
  EXPECT_EQ(call->direction, sip::CallDirectionEnum::OUTBOUND);
  QStringList seen = trail();
  EXPECT_EQ(seen.first(), "CallConnectingState") << seen.join(",").toStdString();
  EXPECT_TRUE(seen.contains("CallAcceptedState")) << seen.join(",").toStdString();
  // The late record must reach the call object already held here, not a new one.
  ASSERT_TRUE(waitUntil([&] { return recordFound && call->cdrCallId == "cdr-e2e"; }, 5000));
  ASSERT_TRUE(waitUntil([&] { return sip::CallManager::isConnected(*call); }, 10000));
  // The condition never holds, so this is simply a pause of 1.1 seconds.
  kqtest::waitUntil([] { return false; }, 1100);  // past the guard of the call request
  states.clear();
  bloc->add(bloc::OnHoldCallEvent(call));
  // There is no wait before this check: the hold event has to publish its first state before add
  // returns.
  ASSERT_FALSE(states.isEmpty());
  EXPECT_EQ(states.first(), "CallConfirmedState");  // the copy, at once
  ASSERT_TRUE(waitUntil([&] { return bloc->state().is<bloc::CallConnectedState>(); }, 10000)) << logs();
  ASSERT_TRUE(waitUntil([&] { return call->isOnHold(); }, 10000)) << logs();
  states.clear();
  bloc->add(bloc::OnHangupCallEvent(call));
  ASSERT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 10000)) << logs();
  kqtest::pump(20);
  // The initial state appears both before and after the reset, and folding keeps both because the
  // reset stands between them.
  EXPECT_EQ(trail(), (QStringList{"CallInitialState", "CallResetState", "CallInitialState"}))
      << states.join(",").toStdString();
  EXPECT_TRUE(farEndDone());
}

TEST_F(CallBlocSipp, IncomingCallAcceptedAndConfirmed) {
  startSipp("uac_echo.xml", true, true);
  ASSERT_TRUE(waitUntil([&] { return bloc->state().is<bloc::CallConnectingState>(); }, 15000)) << logs();
  const auto call = bloc->state()->call;
  ASSERT_TRUE(call);
  EXPECT_EQ(call->direction, sip::CallDirectionEnum::INBOUND);
  bloc->add(bloc::OnAcceptCallEvent(call));
  ASSERT_TRUE(waitUntil([&] { return bloc->state().is<bloc::CallConfirmedState>(); }, 15000)) << logs();
  EXPECT_TRUE(trail().contains("CallAcceptedState")) << states.join(",").toStdString();
  // The far end hangs up after a few seconds.
  ASSERT_TRUE(waitUntil([&] { return bloc->state().is<bloc::CallInitialState>() && cm->calls().empty(); }, 20000))
      << logs();
  EXPECT_TRUE(trail().contains("CallResetState"));
  EXPECT_TRUE(farEndDone());
}

TEST_F(CallBlocSipp, DeclineSendsBusy) {
  startSipp("uac_expect_busy.xml", true);
  ASSERT_TRUE(waitUntil([&] { return bloc->state().is<bloc::CallConnectingState>(); }, 15000)) << logs();
  bloc->add(bloc::OnDeclineCallEvent(bloc->state()->call));
  // Declining returns to the initial state at once, without waiting for the far end; the manager
  // drops the call a little later.
  EXPECT_TRUE(bloc->state().is<bloc::CallInitialState>());
  EXPECT_TRUE(farEndDone());  // it received 486
  ASSERT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 5000));
}

// Of two calls, the end of the answered one leaves the first one connected.
TEST_F(CallBlocSipp, EndOfOneOfTwoCallsLeavesTheOtherConnected) {
  startSipp("uas_hold_take.xml", false, true);
  bloc->add(bloc::OnMakeCallEvent(Json{{"number", "2125550101"}}));
  ASSERT_TRUE(waitUntil([&] { return bloc->state().is<bloc::CallConfirmedState>(); }, 15000)) << logs();
  const auto first = bloc->state()->call;
  ASSERT_TRUE(waitUntil([&] { return sip::CallManager::isConnected(*first); }, 10000));
  startSippOn(secondFarEnd, secondPort, "uac_echo.xml", true);
  ASSERT_TRUE(waitUntil([&] { return cm->callList.size() == 2; }, 15000)) << logs();
  // The newest call is expected at the front of the list. If new calls were appended instead, this
  // would pick the first call again.
  const auto second = cm->callList.front();
  bloc->add(bloc::OnHoldCallAndAcceptCallEvent(second));
  // One event does both: the first call goes on hold and the second is answered.
  ASSERT_TRUE(waitUntil([&] { return second->isConfirmed && first->isOnHold(); }, 15000)) << logs();
  // The second caller hangs up.
  ASSERT_TRUE(waitUntil([&] { return second->isEnded; }, 20000)) << logs();
  // The state alone would not be enough; it must also carry the first call and not the one that
  // just ended.
  ASSERT_TRUE(waitUntil([&] { return bloc->state().is<bloc::CallConnectedState>() && bloc->state()->call == first; },
                        10000))
      << bloc->state().typeName().toStdString();
  EXPECT_TRUE(done(secondFarEnd));
  bloc->add(bloc::OnHangupCallEvent(first));
  EXPECT_TRUE(farEndDone());
  ASSERT_TRUE(waitUntil([&] { return cm->calls().empty(); }, 5000));
}

}  // namespace
