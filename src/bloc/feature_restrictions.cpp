/*
 * Decides from the stored role and the user's settings whether a feature is withheld; true means
 * withheld. Missing data counts against the user: no stored role withholds each feature, and an
 * absent setting reads as off.
 */
#include "bloc/feature_restrictions.h"

#include "bloc/user_bloc.h"

namespace bloc {

namespace {

// Case does not matter, and unknown text falls back to agent, the role that mwb is withheld from.
UserRole roleFromText(const QString& text) {
  const QString upper = text.toUpper();
  if (upper == QStringLiteral("ADMIN")) return UserRole::admin;
  if (upper == QStringLiteral("SUPERVISOR")) return UserRole::supervisor;
  return UserRole::agent;
}

bool enabled(const std::optional<app_storage::RUserPermissionSetting>& s) { return s && s->enabled(); }

}  // namespace

bool FeatureRestrictions::isFeatureRestricted(const UserBloc& userBloc, RestrictedFeature feature) {
  const std::optional<QString> roleText = userBloc.storedRole();
  if (!roleText) return true;
  const UserRole role = roleFromText(*roleText);
  switch (feature) {
    case RestrictedFeature::mwb:
      // A supervisor or admin still needs the setting switched on.
      return role == UserRole::agent || !userBloc.isMWBSettings();
    case RestrictedFeature::voicemailDrop:
      return false;
    case RestrictedFeature::callSummary:
      return userBloc.readingSettings([](const std::optional<app_storage::RUserSettings>& s) {
        return !(s && enabled(s->callSummary()));
      });
    case RestrictedFeature::crmContacts:
      return !userBloc.isAccessToCRMContacts();
    case RestrictedFeature::syncCallSummaryToCRM:
      // Syncing a summary needs the summary and the CRM sync both switched on.
      return userBloc.readingSettings([](const std::optional<app_storage::RUserSettings>& s) {
        return !(s && enabled(s->callSummary()) && enabled(s->aiSyncSummaryToCRM()));
      });
  }
  // Reached only by a value outside the enum, which is withheld.
  return true;
}

}  // namespace bloc
