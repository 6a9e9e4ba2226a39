// What the dial page reads of the call state machine's own state classes.

#include "features/dial/presentation/pages/dial_call_state.h"
#include "sip/call.h"

#include <gtest/gtest.h>

namespace {

using dial::DialStateKind;

// Makes a call whose confirmed flag is set by hand. The test below relies on such a call being
// read as not inbound.
std::shared_ptr<sip::Call> outbound(const char* id, bool confirmed) {
  auto c = std::make_shared<sip::Call>(QString::fromUtf8(id), nullptr, true);
  c->isConfirmed = confirmed;
  return c;
}

// Each state is built with as little as its constructor takes, since only the class decides the
// kind. The last row is a state class without a kind of its own here, which must fall back to
// Other.
TEST(DialCallState, EachClassIsToldApart) {
  const std::vector<std::pair<bloc::CallBlocState, DialStateKind>> table{
      {bloc::CallInitialState(), DialStateKind::CallInitialState},
      {bloc::ContactNameSearchedState(QStringLiteral("Ann")), DialStateKind::ContactNameSearchedState},
      {bloc::C2CDeskPhoneCallInitiatedState(Json::object(), {}), DialStateKind::C2CDeskPhoneCallInitiatedState},
      {bloc::CallConnectingState(nullptr, std::nullopt, {}, Json::object(), {}), DialStateKind::CallConnectingState},
      {bloc::CallAcceptedState(nullptr, std::nullopt, {}, Json::object(), {}), DialStateKind::CallAcceptedState},
      {bloc::CallConfirmedState(nullptr, std::nullopt, {}, Json::object(), {}), DialStateKind::CallConfirmedState},
      {bloc::CallConnectedState(nullptr, std::nullopt, {}, Json::object(), {}), DialStateKind::CallConnectedState},
      {bloc::CallConferenceState(nullptr, std::nullopt, {}, Json::object(), {}), DialStateKind::CallConferenceState},
      {bloc::CallInboundConnectingNotificationState({}, QStringLiteral("+1"), {}, Json::object(), {}),
       DialStateKind::CallInboundConnectingNotificationState},
      {bloc::CallFailedState(), DialStateKind::CallFailedState},
      {bloc::CallResetState(), DialStateKind::CallResetState},
      {bloc::CallEndedState(), DialStateKind::CallEndedState},
      {bloc::CallEmptyInputState(nullptr, {}, QStringLiteral("1"), Json::object(), {}), DialStateKind::Other},
  };
  // The type name is printed on failure, because the loop alone would not tell which row went
  // wrong.
  for (const auto& [state, kind] : table)
    EXPECT_EQ(dial::dialStateKindOf(state), kind) << state.typeName().toStdString();
}

// The first call is unconfirmed and the current one confirmed, so callConfirmed can only be true
// if it is read from the current call and not from the head of the list. The count of 2 comes from
// the list, while the direction is that of its first entry.
TEST(DialCallState, ReadsTheCallsAndTheCurrentCallsConfirmation) {
  auto first = outbound("a", false);
  auto current = outbound("b", true);
  const bloc::CallBlocState s = bloc::CallConnectedState(current, sip::CallStateEnum::CONFIRMED, {first, current},
                                                         Json::object(), {});
  const auto page = dial::dialPageStateOf(s);
  EXPECT_EQ(page.facts.callCount, 2);
  EXPECT_FALSE(page.facts.firstCallInbound);
  EXPECT_TRUE(page.facts.callConfirmed);
  EXPECT_TRUE(page.hasCall);
  EXPECT_EQ(dial::chooseDialView(page.facts), dial::DialViewKind::callConnected);
  // A state made again is a new state for the page; its copy with the same stamp is not.
  const bloc::CallBlocState again = s;
  EXPECT_EQ(dial::dialPageStateOf(again), page);
  // One microsecond is enough to make the page state unequal: the stamp is part of the comparison
  // although every other field stays the same.
  const auto later = s.copyWith(core::DateTime::fromMicrosecondsSinceEpoch(page.stampMicros + 1));
  // copyWith may come back empty, so this is checked before the result is dereferenced.
  ASSERT_TRUE(later);
  EXPECT_FALSE(dial::dialPageStateOf(*later) == page);
}

// A name state carries the text as given and reports no call, because a search can happen while
// nothing is being dialled.
TEST(DialCallState, TheFoundNameIsCarried) {
  const auto page = dial::dialPageStateOf(bloc::ContactNameSearchedState(QStringLiteral("Emergency Call")));
  EXPECT_EQ(page.contactName, QStringLiteral("Emergency Call"));
  EXPECT_FALSE(page.hasCall);
}

}  // namespace
