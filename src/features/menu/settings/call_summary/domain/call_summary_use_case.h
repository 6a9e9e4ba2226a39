/*
 * Passes the call-summary reads and writes from the state holder down to the data sources. A call
 * enters at the use case, goes through the abstract repository, and its implementation picks the
 * local source for reading and the remote one for saving. Reading is synchronous, while saving
 * returns a task. No layer caches or changes a value, so a read after a save reflects whatever the
 * local source then reports.
 */
#pragma once
// The call-summary options' repository (the stored values from the local source, the
// change through the remote one) and the use case the state holder is given.

#include "features/menu/settings/call_summary/data/call_summary_data_sources.h"

#include <memory>

namespace menu {

class CallSummaryUserSettingsRepository {
 public:
  virtual ~CallSummaryUserSettingsRepository() = default;
  virtual CallSummaryUserSettingsModel getCallSummarySettings() const = 0;
  virtual QCoro::Task<std::optional<graphql::User>> updateCallSummaryUserSettings(bool aiAutoCallSummary,
                                                                                  bool aiSyncSummaryToCRM, bool callSummary) = 0;
};

class CallSummaryUserSettingsRepositoryImpl : public CallSummaryUserSettingsRepository {
 public:
  // Both sources must be non-null, because the methods below dereference them without a check.
  CallSummaryUserSettingsRepositoryImpl(std::shared_ptr<CallSummarySettingsLocalDataSource> local,
                                        std::shared_ptr<CallSummarySettingsRemoteDataSource> remote)
      : local_(std::move(local)), remote_(std::move(remote)) {}
  CallSummaryUserSettingsModel getCallSummarySettings() const override { return local_->getCallSummarySettings(); }
  QCoro::Task<std::optional<graphql::User>> updateCallSummaryUserSettings(bool aiAutoCallSummary, bool aiSyncSummaryToCRM,
                                                                          bool callSummary) override {
    // The task is returned without being awaited here, so a failure of the request surfaces where
    // the caller awaits it. The three booleans keep the same order through all layers.
    return remote_->updateUserCallSummarySettings(aiAutoCallSummary, aiSyncSummaryToCRM, callSummary);
  }

 private:
  std::shared_ptr<CallSummarySettingsLocalDataSource> local_;
  std::shared_ptr<CallSummarySettingsRemoteDataSource> remote_;
};

class GetCallSummaryUserSettings {
 public:
  explicit GetCallSummaryUserSettings(std::shared_ptr<CallSummaryUserSettingsRepository> repository)
      : repository_(std::move(repository)) {}
  CallSummaryUserSettingsModel execute() const { return repository_->getCallSummarySettings(); }
  QCoro::Task<std::optional<graphql::User>> updateCallSummaryUserSettings(bool aiAutoCallSummary, bool aiSyncSummaryToCRM,
                                                                          bool callSummary) {
    return repository_->updateCallSummaryUserSettings(aiAutoCallSummary, aiSyncSummaryToCRM, callSummary);
  }

 private:
  std::shared_ptr<CallSummaryUserSettingsRepository> repository_;
};

}  // namespace menu
