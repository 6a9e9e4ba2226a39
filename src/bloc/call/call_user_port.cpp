/*
 * Wires the state machine's questions about the user to the live holder through small callbacks,
 * so a changed setting is seen at the next question.
 */
#include "bloc/call/call_user_port.h"

#include "bloc/feature_restrictions.h"
#include "bloc/user_bloc.h"

namespace bloc {

CallUserPort callUserPortOf(const UserBloc& u) {
  CallUserPort port;
  port.storedUser = [&u] { return u.storedUser(); };
  port.userSettings = [&u] { return u.userSettings(); };
  port.isAccessToCRMContacts = [&u] { return u.isAccessToCRMContacts(); };
  // Asks the restriction check, not the holder's access answer above; the two stay separate
  // answers.
  port.crmContactsRestricted = [&u] {
    return FeatureRestrictions::isFeatureRestricted(u, RestrictedFeature::crmContacts);
  };
  port.notesInCrm = [&u] { return u.notesInCrm(); };
  port.isVoicemailDropEnabled = [&u] { return u.isVoicemailDropEnabled(); };
  port.isSoftPhoneC2CDefaultDevice = [&u] { return u.isSoftPhoneC2CDefaultDevice(); };
  port.isDeskPhoneC2CDefaultDevice = [&u] { return u.isDeskPhoneC2CDefaultDevice(); };
  return port;
}

}  // namespace bloc
