#include "bloc/feature_restrictions.h"

#include "bloc/user_bloc.h"

namespace bloc {

namespace {

UserRole roleFromText(const QString& text) {
  const QString upper = text.toUpper();
  if (upper == QStringLiteral("ADMIN")) return UserRole::admin;
  if (upper == QStringLiteral("SUPERVISOR")) return UserRole::supervisor;
  return UserRole::agent;
}

bool enabled(const std::optional<auth::UserPermissionSetting>& s) { return s && s->enabled; }

}  // namespace

bool FeatureRestrictions::isFeatureRestricted(const UserBloc& userBloc, RestrictedFeature feature) {
  const std::optional<auth::User> user = userBloc.storedUser();
  if (!user) return true;
  const UserRole role = roleFromText(user->role);
  switch (feature) {
    case RestrictedFeature::mwb: {
      if (role == UserRole::agent) return true;
      const auto company = userBloc.company();
      return !(company && company->settings && company->settings->mwbSettings &&
               company->settings->mwbSettings->enabled.value_or(false));
    }
    case RestrictedFeature::voicemailDrop:
      return false;
    case RestrictedFeature::callSummary: {
      const auto s = userBloc.userSettings();
      return !(s && enabled(s->callSummary));
    }
    case RestrictedFeature::crmContacts:
      return !userBloc.isAccessToCRMContacts();
    case RestrictedFeature::syncCallSummaryToCRM: {
      // Syncing a summary needs the summary and the CRM sync both switched on.
      const auto s = userBloc.userSettings();
      return !(s && enabled(s->callSummary) && enabled(s->aiSyncSummaryToCRM));
    }
  }
  return true;
}

}  // namespace bloc
