/*
 * Builds the call-summary model from two stored sources and sends the user's changed options to
 * the server. The local half asks its two callbacks for the user settings and the company on each
 * call and flattens the nested optional values into plain booleans. The remote half wraps three
 * booleans into one mutation input, awaits the request and hands back the user it returns.
 */
#include "features/menu/settings/call_summary/data/call_summary_data_sources.h"

#include "graphql/operations.h"

namespace menu {

Json CallSummaryUserSettingsModel::toJson() const {
  return Json{{"callRecording", callRecording},
              {"callSummary", callSummary},
              {"aiAutoCallSummary", aiAutoCallSummary},
              {"aiSyncSummaryToCRM", aiSyncSummaryToCRM},
              {"isAccountCallSummaryEnabled", isAccountCallSummaryEnabled},
              {"isAccountAiAutoCallSummaryEnabled", isAccountAiAutoCallSummaryEnabled},
              {"isAccountAiSyncSummaryToCrmEnabled", isAccountAiSyncSummaryToCrmEnabled}};
}

CallSummaryUserSettingsModel CallSummarySettingsLocalDataSource::getCallSummarySettings() const {
  // An unset callback counts the same as no stored user or company.
  const std::optional<auth::UserSettings> u = userSettings_ ? userSettings_() : std::nullopt;
  const std::optional<auth::Company> c = company_ ? company_() : std::nullopt;
  // Takes a pointer to member, so one presence test serves all four user options.
  auto user = [&u](auto member) { return u && (*u.*member) && (*u.*member)->enabled; };
  auto account = [&c](auto member) {
    // Here enabled is itself optional: a setting that is present but has no enabled value reads as
    // false.
    return c && c->settings && ((*c->settings).*member) && ((*c->settings).*member)->enabled.value_or(false);
  };
  CallSummaryUserSettingsModel m;
  m.callSummary = user(&auth::UserSettings::callSummary);
  m.aiAutoCallSummary = user(&auth::UserSettings::aiAutoCallSummary);
  m.aiSyncSummaryToCRM = user(&auth::UserSettings::aiSyncSummaryToCRM);
  m.callRecording = user(&auth::UserSettings::callRecording);
  using S = auth::Settings;
  m.isAccountCallSummaryEnabled = account(&S::callSummary);
  m.isAccountAiAutoCallSummaryEnabled = account(&S::aiAutoCallSummary);
  m.isAccountAiSyncSummaryToCrmEnabled = account(&S::aiSyncSummaryToCRM);
  return m;
}

// The order is auto, sync, summary; swapped booleans would still compile, so callers must keep to
// it.
graphql::InputUpdateUserSettingsInput CallSummarySettingsRemoteDataSource::input(bool aiAutoCallSummary,
                                                                                bool aiSyncSummaryToCRM, bool callSummary) {
  graphql::InputUpdateUserSettingsInput::Args args;
  args.callSummary = graphql::InputUserPermissionSettingInput({callSummary});
  args.aiAutoCallSummary = graphql::InputUserPermissionSettingInput({aiAutoCallSummary});
  args.aiSyncSummaryToCRM = graphql::InputUserPermissionSettingInput({aiSyncSummaryToCRM});
  return graphql::InputUpdateUserSettingsInput(args);
}

QCoro::Task<std::optional<graphql::User>> CallSummarySettingsRemoteDataSource::updateUserCallSummarySettings(
    bool aiAutoCallSummary, bool aiSyncSummaryToCRM, bool callSummary) {
  // Held in the coroutine's own frame, so the input lives until the awaited request has ended.
  const std::optional<graphql::InputUpdateUserSettingsInput> settings = input(aiAutoCallSummary, aiSyncSummaryToCRM, callSummary);
  const graphql::MutationUserResult r = co_await graphql::Mutation::updateUserCallActivity(settings);
  co_return r.value;
}

}  // namespace menu
