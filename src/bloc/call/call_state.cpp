/*
 * Stamps, compares and names call states. A state takes its stamp when it is built and equality
 * includes that stamp, so a state rebuilt from the same values counts as a change while a plain
 * copy does not. On the wrapper, typeName and copyWith visit the variant and choose their result
 * per type at compile time. The stamps draw on one counter shared by the whole process.
 */
#include "bloc/call/call_state.h"

#include <atomic>
#include <typeinfo>

namespace bloc {

namespace {
// Atomic, so states built on different threads still draw different numbers.
std::atomic<quint64> g_sequence{0};

// Matches the exact type, so a new state needs its own line here or typeName gives the fallback
// name.
template <typename S>
constexpr const char* stateName() {
  if constexpr (std::is_same_v<S, CallInitialState>) return "CallInitialState";
  if constexpr (std::is_same_v<S, CallResetState>) return "CallResetState";
  if constexpr (std::is_same_v<S, CallEndedState>) return "CallEndedState";
  if constexpr (std::is_same_v<S, CallFailedState>) return "CallFailedState";
  if constexpr (std::is_same_v<S, CallConnectingState>) return "CallConnectingState";
  if constexpr (std::is_same_v<S, CallAcceptedState>) return "CallAcceptedState";
  if constexpr (std::is_same_v<S, CallConferenceState>) return "CallConferenceState";
  if constexpr (std::is_same_v<S, CallConnectedState>) return "CallConnectedState";
  if constexpr (std::is_same_v<S, CallConfirmedState>) return "CallConfirmedState";
  if constexpr (std::is_same_v<S, ContactNameSearchedState>) return "ContactNameSearchedState";
  if constexpr (std::is_same_v<S, C2CDeskPhoneCallInitiatedState>) return "C2CDeskPhoneCallInitiatedState";
  if constexpr (std::is_same_v<S, CallInboundConnectingNotificationState>) return "CallInboundConnectingNotificationState";
  if constexpr (std::is_same_v<S, CallEmptyInputState>) return "CallEmptyInputState";
  return "CallState";
}
}  // namespace

// The increment comes first, so clock stamps start at 1 and don't equal a stamp given by the
// caller, whose sequence is 0.
CallStateStamp CallStateStamp::now() { return {core::DateTime::now(), ++g_sequence}; }

// Two states given the same timestamp and equal fields compare equal; without a timestamp each
// draws its own sequence number and they differ.
CallState::CallState(CallPtr call, std::vector<CallPtr> calls, Json participantJson,
                     std::vector<Participant> participants, std::optional<sip::CallStateEnum> callState,
                     std::optional<graphql::CallDirection> cdrCallDirection, bool showVMDropButton,
                     std::optional<core::DateTime> timestamp)
    : participantJson(std::move(participantJson)),
      participants(std::move(participants)),
      call(std::move(call)),
      calls(std::move(calls)),
      callState(callState),
      cdrCallDirection(cdrCallDirection),
      showVMDropButton(showVMDropButton),
      stamp(timestamp ? CallStateStamp::at(*timestamp) : CallStateStamp::now()) {}

bool operator==(const CallState& a, const CallState& b) {
  return typeid(a) == typeid(b) && a.participantJson == b.participantJson &&
         sameParticipantList(a.participants, b.participants) && sameCall(a.call, b.call) &&
         sameCallList(a.calls, b.calls) && a.callState == b.callState && a.cdrCallDirection == b.cdrCallDirection &&
         a.showVMDropButton == b.showVMDropButton && a.stamp == b.stamp;
}

// Listed by hand, whereas copyWith goes by the InCallState base, so a new in-call state must be
// added here for the two to agree.
bool CallBlocState::isInCall() const {
  return is<CallConnectingState>() || is<CallAcceptedState>() || is<CallConfirmedState>() ||
         is<CallConferenceState>() || is<CallConnectedState>();
}

std::optional<CallBlocState> CallBlocState::copyWith(std::optional<core::DateTime> timestamp) const {
  return std::visit(
      [&](const auto& s) -> std::optional<CallBlocState> {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_base_of_v<InCallState<S>, S>) {
          return CallBlocState(s.copyWith(timestamp));
        } else {
          return std::nullopt;
        }
      },
      value_);
}

QString CallBlocState::typeName() const {
  return std::visit([](const auto& s) { return QString::fromLatin1(stateName<std::decay_t<decltype(s)>>()); },
                    value_);
}

}  // namespace bloc
