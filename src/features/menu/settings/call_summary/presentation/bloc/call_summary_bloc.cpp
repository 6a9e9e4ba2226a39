/*
 * Keeps a working copy of the call-summary options, applies the toggles to it and saves it on
 * request. Toggle handlers change the copy and its changed flags first, then publish both as a new
 * state. Saving publishes a busy state, awaits the use case, and then either passes on the updated
 * user and leaves the page or restores the earlier state with a message.
 */
#include "features/menu/settings/call_summary/presentation/bloc/call_summary_bloc.h"

#include "loggers/app_logger.h"
#include "services/service_support.h"

namespace menu {

CallSummaryBloc::CallSummaryBloc(CallSummaryPorts ports, QObject* parent)
    : core::bloc::Bloc<CallSummaryState>(CallSummaryState{}, parent), ports_(std::move(ports)) {
  on<GetCallSummaryUserSettingsEvent>([this](const GetCallSummaryUserSettingsEvent&) {
    if (ports_.useCase) s_ = ports_.useCase->execute();
    emitWorking();
  });
  on<CallSummaryToggled>([this](const CallSummaryToggled& e) {
    s_.callSummary = e.value;
    changedSummary_ = true;
    // Both dependent options go off with the summary and are flagged as changed, even if they were
    // off already.
    if (!e.value) {
      s_.aiAutoCallSummary = s_.aiSyncSummaryToCRM = false;
      changedAuto_ = changedSync_ = true;
    }
    emitWorking();
  });
  on<AutoGenerateCallSummaryToggled>([this](const AutoGenerateCallSummaryToggled& e) {
    s_.aiAutoCallSummary = e.value;
    changedAuto_ = true;
    // Turning this on with the summary off turns the summary on too; turning it off leaves the
    // summary alone.
    if (e.value) {
      s_.callSummary = true;
      changedSummary_ = true;
    }
    emitWorking();
  });
  on<SyncCallSummaryToCrmToggled>([this](const SyncCallSummaryToCrmToggled& e) {
    s_.aiSyncSummaryToCRM = e.value;
    changedSync_ = true;
    if (e.value) {
      s_.callSummary = true;
      changedSummary_ = true;
    }
    emitWorking();
  });
  on<SaveCallSummarySettingsEvent>([this](const SaveCallSummarySettingsEvent&) { return save(); });
}

void CallSummaryBloc::emitWorking() {
  // Starting from the current state keeps savingSettings as it is.
  CallSummaryState n = state();
  n.isCallSummaryEnabled = s_.callSummary;
  n.isAiAutoCallSummaryEnabled = s_.aiAutoCallSummary;
  n.isAiSyncSummaryToCRMEnabled = s_.aiSyncSummaryToCRM;
  n.isAccountCallSummaryEnabled = s_.isAccountCallSummaryEnabled;
  n.isAccountAiAutoCallSummaryEnabled = s_.isAccountAiAutoCallSummaryEnabled;
  n.isAccountAiSyncSummaryToCrmEnabled = s_.isAccountAiSyncSummaryToCrmEnabled;
  n.isCallSummaryChanged = changedSummary_;
  n.isAiAutoCallSummaryChanged = changedAuto_;
  n.isAiSyncSummaryToCRMChanged = changedSync_;
  emit(n);
}

QCoro::Task<> CallSummaryBloc::save() {
  auto alive = guard();
  // A save requested while one is running ends here without a new state.
  if (state().savingSettings || !ports_.useCase) co_return;
  const CallSummaryState before = state();
  CallSummaryState saving = before;
  saving.isCallSummaryEnabled = s_.callSummary;
  saving.isAiAutoCallSummaryEnabled = s_.aiAutoCallSummary;
  saving.isAiSyncSummaryToCRMEnabled = s_.aiSyncSummaryToCRM;
  saving.savingSettings = true;
  emit(saving);
  std::optional<graphql::User> user;
  try {
    const bool autoGenerate = s_.aiAutoCallSummary, sync = s_.aiSyncSummaryToCRM, summary = s_.callSummary;
    user = co_await alive(ports_.useCase->updateCallSummaryUserSettings(autoGenerate, sync, summary));
  } catch (const core::OwnerGone&) {
    // Leaves the coroutine at once, so the code below, which uses members, does not run.
    throw;
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("CallSummaryBloc: saving the call summary options failed: ") + services::errorText(e));
    user.reset();
  }
  if (user) {
    if (ports_.updateUser) ports_.updateUser(*user);
    CallSummaryState done = saving;
    done.savingSettings = false;
    emit(done);
    if (ports_.pop) ports_.pop();
    co_return;
  }
  // Reached on an exception and on an empty result alike. The changed flags come back with the
  // earlier state, so the save can be tried again.
  CallSummaryState failed = before;
  failed.savingSettings = false;
  emit(failed);
  if (ports_.toast) ports_.toast(QStringLiteral("Something went wrong"));
}

}  // namespace menu
