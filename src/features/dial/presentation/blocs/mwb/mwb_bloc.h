#pragma once
// The supervisor's monitor/whisper/barge leg: switching its mode and leaving it
// through the back end. Every answer passes through SUCCESS or FAILED and ends in
// INITIAL, so the screen sees each outcome once. Leaving hangs the SIP leg up at once
// through the call state machine (a port) and tells the back end beside it.

#include "core/bloc/bloc.h"
#include "core/ports/unfilled.h"
#include "features/dial/data/mwb/mwb_data_layer.h"

#include "core/time/clock.h"

#include <chrono>
#include <functional>
#include <map>

namespace mwb {

enum class MWBEnum { INITIAL, SUCCESS, FAILED };

struct MWBState {
  MWBEnum status = MWBEnum::INITIAL;
  sip::MwbParticipant mwbParticipant{};
  bool hasParticipant = false;  // the initial state's participant has no mode
  QString errorMessage;
  MWBState copyWith(MWBEnum s, std::optional<QString> message = {}, std::optional<sip::MwbParticipant> p = {}) const;
  friend bool operator==(const MWBState&, const MWBState&) = default;
};

struct MWBEvent {
  friend bool operator==(const MWBEvent&, const MWBEvent&) = default;
};
struct MWBSwitchModeEvent {
  sip::MwbParticipant mwbParticipant;
  friend bool operator==(const MWBSwitchModeEvent&, const MWBSwitchModeEvent&) = default;
};
struct MWBHangUpEvent {
  sip::MwbParticipant mwbParticipant;
  std::shared_ptr<sip::Call> call;  // the leg, ended here at once
  friend bool operator==(const MWBHangUpEvent&, const MWBHangUpEvent&) = default;
};

struct MWBPorts {
  // Ends the SIP leg through the call state machine (OnHangupCallEvent).
  std::function<void(std::shared_ptr<sip::Call> call)> hangUpLeg;
  core::ports::Optional<std::function<std::shared_ptr<MWBUseCase>()>> useCase;
  // Tells the user the back end's refusal to end its session: by then the leg and its
  // views are gone, so no view of the leg is left to show it.
  std::function<void(const QString& message)> showHangUpFailure;
};

class MWBBloc : public core::bloc::Bloc<MWBState> {
 public:
  explicit MWBBloc(MWBPorts ports, QObject* parent = nullptr);
  const MWBPorts& ports() const { return ports_; }
  static inline const QString kTryAgain = QStringLiteral("Please Try again.");
  // How long leaving waits for the back end's answer before it is told as a failure.
  static constexpr std::chrono::milliseconds kStopLimit{10000};

 protected:
  void onError(const char* what) override;

 private:
  QCoro::Task<> switchMode(MWBSwitchModeEvent e);
  void hangUp(MWBHangUpEvent e);
  void finishHangUp(quint64 id, std::optional<graphql::GenericStringValueResult> result, bool failed);
  struct PendingStop {
    core::time::Timer limit;
  };
  std::map<quint64, PendingStop> stops_;
  quint64 nextStop_ = 0;
  MWBPorts ports_;
  std::shared_ptr<MWBUseCase> useCase_;
};

}  // namespace mwb
