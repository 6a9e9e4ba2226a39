#pragma once
// Whether the signed-in user's role and settings keep a feature from them.

namespace bloc {

class UserBloc;

enum class UserRole { admin, supervisor, agent };
enum class RestrictedFeature { mwb, voicemailDrop, callSummary, crmContacts, syncCallSummaryToCRM };

class FeatureRestrictions {
 public:
  static bool isFeatureRestricted(const UserBloc& userBloc, RestrictedFeature feature);
};

}  // namespace bloc
