#pragma once
// The CALL SUMMARY page's state holder: a working copy of the user's three options and
// the account's three switches, the rules that tie the options together, and the save.

#include "core/bloc/bloc.h"
#include "features/menu/settings/call_summary/domain/call_summary_use_case.h"

#include <functional>
#include <memory>

namespace menu {

struct CallSummaryState {
  bool isCallSummaryEnabled = false;
  bool isAccountCallSummaryEnabled = false;
  bool isAiAutoCallSummaryEnabled = false;
  bool isAccountAiAutoCallSummaryEnabled = false;
  bool isAccountAiSyncSummaryToCrmEnabled = false;
  bool isAiSyncSummaryToCRMEnabled = false;
  bool isCallSummaryChanged = false;
  bool isAiAutoCallSummaryChanged = false;
  bool isAiSyncSummaryToCRMChanged = false;
  bool savingSettings = false;
  bool operator==(const CallSummaryState&) const = default;
};

struct GetCallSummaryUserSettingsEvent {};
struct CallSummaryToggled {
  bool value = false;
};
struct AutoGenerateCallSummaryToggled {
  bool value = false;
};
struct SyncCallSummaryToCrmToggled {
  bool value = false;
};
struct SaveCallSummarySettingsEvent {};

struct CallSummaryPorts {
  std::shared_ptr<GetCallSummaryUserSettings> useCase;
  std::function<void(const graphql::User&)> updateUser;
  std::function<void()> pop;
  std::function<void(const QString&)> toast;
};

class CallSummaryBloc : public core::bloc::Bloc<CallSummaryState> {
  Q_OBJECT
 public:
  explicit CallSummaryBloc(CallSummaryPorts ports, QObject* parent = nullptr);
  // The working copy the page reads.
  const CallSummaryUserSettingsModel& settings() const { return s_; }

 private:
  QCoro::Task<> save();
  void emitWorking();

  CallSummaryPorts ports_;
  CallSummaryUserSettingsModel s_;
  bool changedSummary_ = false, changedAuto_ = false, changedSync_ = false;
};

}  // namespace menu
