#pragma once
// The call-summary options: what the stored user and company say of them (read at once),
// and the mutation that writes the user's three options.

#include "core/json.h"
#include "entities/auth/company.h"
#include "entities/auth/user_settings.h"
#include "graphql/schema_types.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace menu {

struct CallSummaryUserSettingsModel {
  bool callSummary = false;
  bool aiAutoCallSummary = false;
  bool aiSyncSummaryToCRM = false;
  bool callRecording = false;
  bool isAccountCallSummaryEnabled = false;
  bool isAccountAiAutoCallSummaryEnabled = false;
  bool isAccountAiSyncSummaryToCrmEnabled = false;
  // The keys in the order callRecording, callSummary, aiAutoCallSummary, aiSyncSummaryToCRM
  // and the three account values.
  Json toJson() const;
  bool operator==(const CallSummaryUserSettingsModel&) const = default;
};

class CallSummarySettingsLocalDataSource {
 public:
  CallSummarySettingsLocalDataSource(std::function<std::optional<auth::UserSettings>()> userSettings,
                                     std::function<std::optional<auth::Company>()> company)
      : userSettings_(std::move(userSettings)), company_(std::move(company)) {}
  virtual ~CallSummarySettingsLocalDataSource() = default;
  // Anything missing reads as false.
  virtual CallSummaryUserSettingsModel getCallSummarySettings() const;

 private:
  std::function<std::optional<auth::UserSettings>()> userSettings_;
  std::function<std::optional<auth::Company>()> company_;
};

class CallSummarySettingsRemoteDataSource {
 public:
  virtual ~CallSummarySettingsRemoteDataSource() = default;
  // The updated user, or none; request errors reach the caller.
  virtual QCoro::Task<std::optional<graphql::User>> updateUserCallSummarySettings(bool aiAutoCallSummary,
                                                                                  bool aiSyncSummaryToCRM, bool callSummary);
  // Exactly "callSummary", "aiAutoCallSummary" and "aiSyncSummaryToCRM".
  static graphql::InputUpdateUserSettingsInput input(bool aiAutoCallSummary, bool aiSyncSummaryToCRM, bool callSummary);
};

}  // namespace menu
