#pragma once
// The states of the call state machine, as the call screens render them. Every state
// shares the fields of CallState and a time stamp, so a state rebuilt from the same
// values (or an in-call state re-emitted through copyWith) differs from the current one
// and reaches the screens again. CallBlocState holds whichever of the 13 is current.

#include "bloc/call/call_event.h"
#include "core/time/date_time.h"
#include "graphql/schema_types.h"

#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace bloc {

// When a state was made. A stamp read from the clock also carries a sequence number,
// so two states made within the same microsecond still differ; a stamp given by the
// caller carries none and compares by its time alone.
struct CallStateStamp {
  core::DateTime time;
  quint64 sequence = 0;
  static CallStateStamp now();
  static CallStateStamp at(core::DateTime time) { return {time, 0}; }
  friend bool operator==(const CallStateStamp&, const CallStateStamp&) = default;
};

// The fields every state has, in the order of their equality.
struct CallState {
  Json participantJson = Json::object();
  std::vector<Participant> participants;
  CallPtr call;
  std::vector<CallPtr> calls;
  std::optional<sip::CallStateEnum> callState;
  std::optional<graphql::CallDirection> cdrCallDirection;
  bool showVMDropButton = false;
  CallStateStamp stamp = CallStateStamp::now();

  const core::DateTime& timestamp() const { return stamp.time; }

  // The common fields (the class is compared by CallBlocState).
  friend bool operator==(const CallState& a, const CallState& b);

 protected:
  CallState() = default;
  CallState(CallPtr call, std::vector<CallPtr> calls, Json participantJson, std::vector<Participant> participants,
            std::optional<sip::CallStateEnum> callState = std::nullopt,
            std::optional<graphql::CallDirection> cdrCallDirection = std::nullopt, bool showVMDropButton = false,
            std::optional<core::DateTime> timestamp = std::nullopt);
};

// Back to no call: the manager's calls (normally none) and no call shown.
struct CallInitialState : CallState {
  explicit CallInitialState(std::vector<CallPtr> calls = {}, Json participantJson = Json::object(),
                            std::vector<Participant> participants = {})
      : CallState(nullptr, std::move(calls), std::move(participantJson), std::move(participants),
                  sip::CallStateEnum::NONE) {}
};

// Everything cleared; callState NONE or FAILED.
struct CallResetState : CallState {
  explicit CallResetState(sip::CallStateEnum callState = sip::CallStateEnum::NONE)
      : CallState(nullptr, {}, Json::object(), {}, callState) {}
};

struct CallEndedState : CallState {
  CallEndedState() : CallState(nullptr, {}, Json::object(), {}, sip::CallStateEnum::ENDED) {}
};

struct CallFailedState : CallState {
  CallFailedState() : CallState(nullptr, {}, Json::object(), {}, sip::CallStateEnum::FAILED) {}
};

// The five in-call states. copyWith gives the same state with a new time stamp: the
// given one, or now.
template <typename Self>
struct InCallState : CallState {
  InCallState(CallPtr call, std::optional<sip::CallStateEnum> callState, std::vector<CallPtr> calls,
              Json participantJson, std::vector<Participant> participants,
              std::optional<graphql::CallDirection> cdrCallDirection = std::nullopt, bool showVMDropButton = false,
              std::optional<core::DateTime> timestamp = std::nullopt)
      : CallState(std::move(call), std::move(calls), std::move(participantJson), std::move(participants), callState,
                  cdrCallDirection, showVMDropButton, timestamp) {}

  Self copyWith(std::optional<core::DateTime> timestamp = std::nullopt) const {
    Self copy = static_cast<const Self&>(*this);
    copy.stamp = timestamp ? CallStateStamp::at(*timestamp) : CallStateStamp::now();
    return copy;
  }
};

struct CallConnectingState : InCallState<CallConnectingState> {
  CallConnectingState(CallPtr call, std::optional<sip::CallStateEnum> callState, std::vector<CallPtr> calls,
                      Json participantJson, std::vector<Participant> participants)
      : InCallState(std::move(call), callState, std::move(calls), std::move(participantJson),
                    std::move(participants)) {}
};

struct CallAcceptedState : InCallState<CallAcceptedState> {
  CallAcceptedState(CallPtr call, std::optional<sip::CallStateEnum> callState, std::vector<CallPtr> calls,
                    Json participantJson, std::vector<Participant> participants)
      : InCallState(std::move(call), callState, std::move(calls), std::move(participantJson),
                    std::move(participants)) {}
};

struct CallConferenceState : InCallState<CallConferenceState> {
  CallConferenceState(CallPtr call, std::optional<sip::CallStateEnum> callState, std::vector<CallPtr> calls,
                      Json participantJson, std::vector<Participant> participants)
      : InCallState(std::move(call), callState, std::move(calls), std::move(participantJson),
                    std::move(participants)) {}
};

struct CallConnectedState : InCallState<CallConnectedState> {
  CallConnectedState(CallPtr call, std::optional<sip::CallStateEnum> callState, std::vector<CallPtr> calls,
                     Json participantJson, std::vector<Participant> participants,
                     std::optional<graphql::CallDirection> cdrCallDirection = std::nullopt,
                     bool showVMDropButton = false)
      : InCallState(std::move(call), callState, std::move(calls), std::move(participantJson), std::move(participants),
                    cdrCallDirection, showVMDropButton) {}
};

struct CallConfirmedState : InCallState<CallConfirmedState> {
  CallConfirmedState(CallPtr call, std::optional<sip::CallStateEnum> callState, std::vector<CallPtr> calls,
                     Json participantJson, std::vector<Participant> participants,
                     std::optional<graphql::CallDirection> cdrCallDirection = std::nullopt,
                     bool showVMDropButton = false)
      : InCallState(std::move(call), callState, std::move(calls), std::move(participantJson), std::move(participants),
                    cdrCallDirection, showVMDropButton) {}
};

// The name found for the number being typed.
struct ContactNameSearchedState : CallState {
  explicit ContactNameSearchedState(QString contactName) : contactName(std::move(contactName)) {}
  QString contactName;
  friend bool operator==(const ContactNameSearchedState& a, const ContactNameSearchedState& b) {
    return static_cast<const CallState&>(a) == static_cast<const CallState&>(b) && a.contactName == b.contactName;
  }
};

// A click-to-call link the desk phone places.
struct C2CDeskPhoneCallInitiatedState : CallState {
  C2CDeskPhoneCallInitiatedState(Json participantJson, std::vector<Participant> participants)
      : CallState(nullptr, {}, std::move(participantJson), std::move(participants), sip::CallStateEnum::NONE) {}
};

// An incoming call announced by the call-kit plug-in before its INVITE.
struct CallInboundConnectingNotificationState : CallState {
  CallInboundConnectingNotificationState(std::vector<CallPtr> calls, QString number, QString nameCaller,
                                         Json participantJson, std::vector<Participant> participants)
      : CallState(nullptr, std::move(calls), std::move(participantJson), std::move(participants)),
        number(std::move(number)),
        nameCaller(std::move(nameCaller)) {}
  QString number;  // formatted for display
  QString nameCaller;
  friend bool operator==(const CallInboundConnectingNotificationState& a,
                         const CallInboundConnectingNotificationState& b) {
    return static_cast<const CallState&>(a) == static_cast<const CallState&>(b) && a.number == b.number &&
           a.nameCaller == b.nameCaller;
  }
};

// The keypad was tapped with nothing typed: the last dialled number to fill in.
// The number is not part of the equality.
struct CallEmptyInputState : CallState {
  CallEmptyInputState(CallPtr call, std::vector<CallPtr> calls, QString number, Json participantJson,
                      std::vector<Participant> participants)
      : CallState(std::move(call), std::move(calls), std::move(participantJson), std::move(participants)),
        number(std::move(number)) {}
  QString number;
};

// The current state of the machine: one of the 13 classes above.
class CallBlocState {
 public:
  using Variant = std::variant<CallInitialState, CallResetState, CallEndedState, CallFailedState, CallConnectingState,
                               CallAcceptedState, CallConferenceState, CallConnectedState, CallConfirmedState,
                               ContactNameSearchedState, C2CDeskPhoneCallInitiatedState,
                               CallInboundConnectingNotificationState, CallEmptyInputState>;

  CallBlocState() : value_(CallInitialState()) {}
  template <typename S, typename = std::enable_if_t<std::is_base_of_v<CallState, std::decay_t<S>>>>
  CallBlocState(S state) : value_(std::move(state)) {}  // NOLINT: implicit on purpose

  template <typename S>
  bool is() const {
    return std::holds_alternative<S>(value_);
  }
  template <typename S>
  const S* as() const {
    return std::get_if<S>(&value_);
  }
  // The fields every state has.
  const CallState& base() const {
    return std::visit([](const auto& s) -> const CallState& { return s; }, value_);
  }
  const CallState* operator->() const { return &base(); }
  const Variant& value() const { return value_; }

  // One of the five in-call states (connecting, accepted, confirmed, conference, connected).
  bool isInCall() const;
  // The same in-call state with a new time stamp; an empty value for any other state.
  std::optional<CallBlocState> copyWith(std::optional<core::DateTime> timestamp = std::nullopt) const;
  // The class name ("CallConnectingState").
  QString typeName() const;

  friend bool operator==(const CallBlocState& a, const CallBlocState& b) { return a.value_ == b.value_; }

 private:
  Variant value_;
};

}  // namespace bloc
