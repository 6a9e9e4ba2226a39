// The call state machine's events and states as values: which fields their equality
// reads, the time stamp that keeps rebuilt states distinct, and copyWith.

#include "bloc/call/call_event.h"
#include "bloc/call/call_state.h"
#include "core/time/virtual_clock.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace bloc;
using namespace std::chrono_literals;
using sip::CallStateEnum;

// Both fixture calls are built alike and differ only by this id, so where they compare unequal,
// the id is the reason.
CallPtr makeCall(const QString& id) { return std::make_shared<sip::Call>(id, nullptr, true); }

// Each use builds a new Participant, so two events made from separate uses of it can be equal only
// if participants are compared by value.
Participant ada() {
  return Participant(QStringLiteral("+12125550100"), QStringLiteral("Ada"), QStringLiteral("Lovelace"),
                     QStringLiteral("(212) 555-0100"), QStringLiteral("c-1"), models::ParticipantTypeEnum::Contact);
}

struct CallValues : ::testing::Test {
  // Time stands still until a test advances it. The clock is declared before the scope that refers
  // to it, so it is also destroyed after it.
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  CallPtr a = makeCall(QStringLiteral("call-a"));
  CallPtr b = makeCall(QStringLiteral("call-b"));
};

TEST_F(CallValues, CallManagerEventsCompareClassAndTheirFiveFields) {
  // The reference event. The table below alters a copy of it, one change per entry, so a field
  // dropped from the comparison fails under its own name.
  const CallAcceptedEvent base(ada().toJson(), {ada()}, a, {a, b}, CallStateEnum::ACCEPTED);
  EXPECT_EQ(base, CallAcceptedEvent(ada().toJson(), {ada()}, a, {a, b}, CallStateEnum::ACCEPTED));
  // A copy of the call record with the same compared fields is the same call.
  auto twin = std::make_shared<sip::Call>(*a);
  // The twin is a separate object at another address. Equality therefore has to look through the
  // shared pointers, both in the call field and inside the calls list; comparing addresses would
  // fail here.
  EXPECT_EQ(base, CallAcceptedEvent(ada().toJson(), {ada()}, twin, {twin, b}, CallStateEnum::ACCEPTED));

  const std::vector<std::pair<const char*, std::function<void(CallAcceptedEvent&)>>> changes = {
      {"participantJson", [](CallAcceptedEvent& e) { e.participantJson = Json::object(); }},
      {"participants", [](CallAcceptedEvent& e) { e.participants.clear(); }},
      {"participant entity", [](CallAcceptedEvent& e) { e.participants[0].entity = QStringLiteral("Lead"); }},
      {"call", [&](CallAcceptedEvent& e) { e.call = b; }},
      {"absent call", [](CallAcceptedEvent& e) { e.call = nullptr; }},
      {"calls order", [&](CallAcceptedEvent& e) { e.calls = {b, a}; }},
      {"callState", [](CallAcceptedEvent& e) { e.callState = CallStateEnum::CONFIRMED; }},
      {"call record field", [&](CallAcceptedEvent& e) {
         // The change is made on a copy of the record because base holds a itself. Altering a
         // directly would change both sides of the comparison, and they would still be equal.
         auto changed = std::make_shared<sip::Call>(*a);
         changed->cdrCallId = QStringLiteral("cdr-9");
         e.call = changed;
       }},
  };
  for (const auto& [name, change] : changes) {
    CallAcceptedEvent other = base;
    change(other);
    EXPECT_FALSE(base == other) << name;
  }
  // Same fields, another class.
  const CallConfirmedEvent confirmed(ada().toJson(), {ada()}, a, {a, b}, CallStateEnum::ACCEPTED);
  // The casts select the comparison of the common base class, the one used when the concrete class
  // is not known. It has to tell the two classes apart although all the field values agree.
  EXPECT_FALSE(static_cast<const CallManagerEvent&>(base) == static_cast<const CallManagerEvent&>(confirmed));
}

TEST_F(CallValues, EventIdIsTheSessionIdOrEmpty) {
  // The call passed in has the id call-a, yet the event's id is empty, so id() is not taken from
  // the call.
  EXPECT_TRUE(CallAcceptedEvent({}, {}, a, {a}, CallStateEnum::ACCEPTED).id().isEmpty());
  EXPECT_TRUE(OnHangupCallEvent(a).id().isEmpty());
  EXPECT_EQ(CallInitialEvent(), CallInitialEvent());
  EXPECT_TRUE(CallInitialEvent().participantJson.empty());
  EXPECT_EQ(CallInitialEvent().call, nullptr);
}

TEST_F(CallValues, ClickToCallComparesItsElevenFields) {
  C2CDeskPhoneCallEvent base;
  base.number = "2125550100";
  // Pointers to members let one loop alter the fields in turn. A field that joins the comparison
  // needs an entry here and a higher count below. A failure prints the index, so 1 stands for
  // contactId.
  const std::vector<QString C2CDeskPhoneCallEvent::*> fields = {
      &C2CDeskPhoneCallEvent::number,           &C2CDeskPhoneCallEvent::contactId,
      &C2CDeskPhoneCallEvent::contactFullName,  &C2CDeskPhoneCallEvent::contactFirstName,
      &C2CDeskPhoneCallEvent::contactLastName,  &C2CDeskPhoneCallEvent::bullhornContactId,
      &C2CDeskPhoneCallEvent::vincereContactId, &C2CDeskPhoneCallEvent::salesForceContactId,
      &C2CDeskPhoneCallEvent::contactDeepLinkUrl, &C2CDeskPhoneCallEvent::extensionC2cMode,
      &C2CDeskPhoneCallEvent::crmContactId};
  EXPECT_EQ(fields.size(), 11u);
  for (size_t i = 0; i < fields.size(); ++i) {
    C2CDeskPhoneCallEvent other = base;
    // Appending changes the value whatever it held before: number goes from 2125550100 to
    // 2125550100x, which no longer equals the base.
    other.*fields[i] += QStringLiteral("x");
    EXPECT_FALSE(base == other) << i;
  }
  EXPECT_EQ(CallInboundConnectingNotificationEvent("Ada", "100"), CallInboundConnectingNotificationEvent("Ada", "100"));
  EXPECT_FALSE(CallInboundConnectingNotificationEvent("Ada", "100") == CallInboundConnectingNotificationEvent("Ada", "101"));
  EXPECT_FALSE(CallInboundConnectingNotificationEvent("Ada", "100") == CallInboundConnectingNotificationEvent("Bob", "100"));
}

TEST_F(CallValues, StatesMadeFromTheSameValuesDifferByTheirTimestamp) {
  const CallBlocState first = CallConnectingState(a, CallStateEnum::PROGRESS, {a}, ada().toJson(), {ada()});
  // The clock has not moved since the first state was built, yet the two must differ, so a plain
  // comparison of clock readings would not be enough to tell them apart.
  const CallBlocState sameInstant = CallConnectingState(a, CallStateEnum::PROGRESS, {a}, ada().toJson(), {ada()});
  EXPECT_FALSE(first == sameInstant);
  clock.advance(5ms);
  const CallBlocState later = CallConnectingState(a, CallStateEnum::PROGRESS, {a}, ada().toJson(), {ada()});
  EXPECT_FALSE(first == later);
  // The 5 ms advance shows up as exactly 5000 microseconds, even though another state was built
  // between the two.
  EXPECT_EQ(later->timestamp().microsecondsSinceEpoch() - first->timestamp().microsecondsSinceEpoch(), 5000);
  EXPECT_FALSE(later->timestamp().isUtc());
  EXPECT_EQ(first, first);
  // Copying keeps the original's stamp, so a copy equals its source; only building a state anew
  // makes it distinct.
  const CallBlocState copy = first;
  EXPECT_EQ(copy, first);
}

TEST_F(CallValues, CopyWithKeepsClassAndFieldsWithANewTimestamp) {
  const auto t = core::DateTime::fromMillisecondsSinceEpoch(1'700'000'123'000);
  // One state of each class that supports copyWith. The last two also carry a direction and a
  // flag, with different directions, so a copy that always filled in the same direction would fail
  // for one of them.
  const CallBlocState inCall[] = {
      CallConnectingState(a, CallStateEnum::PROGRESS, {a, b}, ada().toJson(), {ada()}),
      CallAcceptedState(a, CallStateEnum::ACCEPTED, {a, b}, ada().toJson(), {ada()}),
      CallConferenceState(a, CallStateEnum::CALL_CONFERENCED, {a, b}, ada().toJson(), {ada()}),
      CallConnectedState(a, CallStateEnum::HOLD, {a, b}, ada().toJson(), {ada()}, graphql::CallDirection::INBOUND, true),
      CallConfirmedState(a, CallStateEnum::CONFIRMED, {a, b}, ada().toJson(), {ada()}, graphql::CallDirection::OUTBOUND,
                         true),
  };
  for (const auto& s : inCall) {
    ASSERT_TRUE(s.isInCall()) << s.typeName().toStdString();
    const auto fresh = s.copyWith();
    // This must stop the test when the optional is empty, because the next lines dereference it.
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->typeName(), s.typeName());
    // No stamp was passed and no time has gone by, but the copy still counts as a new state.
    EXPECT_FALSE(*fresh == s) << s.typeName().toStdString();
    // Giving both copies the same stamp removes the one thing that keeps rebuilt states apart, so
    // the comparison now depends on the other fields.
    const auto given1 = s.copyWith(t);
    const auto given2 = s.copyWith(t);
    EXPECT_EQ(*given1, *given2) << s.typeName().toStdString();
    EXPECT_EQ((*given1)->timestamp(), t);
    // Every field but the stamp is the original's.
    auto back = *s.copyWith(t);
    auto orig = *s.copyWith(t);
    EXPECT_EQ(back, orig);
    EXPECT_EQ(back->callState, s->callState);
    EXPECT_EQ(back->cdrCallDirection, s->cdrCallDirection);
    EXPECT_EQ(back->showVMDropButton, s->showVMDropButton);
    // Comparing shared pointers compares addresses, so the copy has to hold the same call object
    // and not a clone of it.
    EXPECT_EQ(back->call, s->call);
    EXPECT_EQ(back->calls, s->calls);
    EXPECT_EQ(back->participantJson, s->participantJson);
  }
  // States outside a call have no copy to offer and return an empty optional, so a caller must
  // check the result before using it.
  EXPECT_FALSE(CallBlocState(CallInitialState()).copyWith());
  EXPECT_FALSE(CallBlocState(CallFailedState()).copyWith());
}

TEST_F(CallValues, StateConstructionAndOwnFields) {
  const CallInitialState initial;
  EXPECT_EQ(initial.callState, CallStateEnum::NONE);
  EXPECT_EQ(initial.call, nullptr);
  // The reset state takes its call state from the caller, while the ended and failed states below
  // set their own.
  EXPECT_EQ(CallResetState(CallStateEnum::FAILED).callState, CallStateEnum::FAILED);
  EXPECT_EQ(CallEndedState().callState, CallStateEnum::ENDED);
  EXPECT_EQ(CallFailedState().callState, CallStateEnum::FAILED);
  // An empty optional is not the same as NONE: this state says nothing about the call, whereas the
  // initial state above holds the value NONE.
  EXPECT_FALSE(ContactNameSearchedState("x").callState.has_value());
  EXPECT_EQ(C2CDeskPhoneCallInitiatedState(ada().toJson(), {ada()}).callState, CallStateEnum::NONE);
  EXPECT_FALSE(CallInboundConnectingNotificationState({}, "100", "Ada", {}, {}).callState.has_value());

  // Own fields: the searched name and the announcement's texts count; the empty-input
  // number does not.
  ContactNameSearchedState name("Ada Lovelace");
  // The second state is a copy, not a new construction, so it shares the stamp and differs only in
  // the field altered next. Two separately built states would be unequal anyway and prove nothing
  // about the field.
  ContactNameSearchedState otherName = name;
  otherName.contactName = "Bob";
  EXPECT_FALSE(name == otherName);
  CallInboundConnectingNotificationState note({}, "(212) 555-0100", "Ada", {}, {});
  auto otherNote = note;
  otherNote.nameCaller = "Bob";
  EXPECT_FALSE(note == otherNote);
  otherNote = note;
  otherNote.number = "100";
  EXPECT_FALSE(note == otherNote);
  CallEmptyInputState empty(nullptr, {}, "2125550100", {}, {});
  auto otherEmpty = empty;
  otherEmpty.number = "100";
  EXPECT_TRUE(empty == otherEmpty);
  // Same fields, another class: not equal.
  const CallBlocState ended = CallEndedState();
  EXPECT_FALSE(ended == CallBlocState(CallFailedState()));
}

}  // namespace
