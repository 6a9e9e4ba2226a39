#pragma once
// The signed-in user and its settings to their stored form: a new record tree, not
// yet stored, that AppStorage.saveUser hands to the user file.

#include "app_storage/realm_storage/users/models/r_user.h"
#include "entities/auth/user.h"

namespace storage {

// Writes the six product trace lines when the user has a product.
app_storage::RUser toRUser(const auth::User& user);
app_storage::r_user::RPhoneNumber toRPhoneNumber(const auth::PhoneNumber& number);
// The picture has no id of its own.
app_storage::RImage toRImage(const auth::Image& image);
app_storage::RSipCredentials toRSipCredentials(const auth::SipCredentials& credentials);
app_storage::RCredentials toRCredentials(const auth::Credentials& credentials);
app_storage::r_user::RTeam toRTeam(const auth::Team& team);

app_storage::RUserSettings toRUserSettings(const auth::UserSettings& settings);
app_storage::RUserPermissionSetting toRUserPermissionSetting(const auth::UserPermissionSetting& p);
app_storage::RUserPermissionVoicemail toRUserPermissionVoicemail(const auth::UserPermissionVoicemail& p);
app_storage::RUserPermissionVoicemailDrop toRUserPermissionVoicemailDrop(const auth::UserPermissionVoicemailDrop& p);
app_storage::RUserPermissionForward toRUserPermissionForward(const auth::UserPermissionForward& p);
app_storage::RUserPermissionAlwaysForward toRUserPermissionAlwaysForward(const auth::UserPermissionAlwaysForward& p);
app_storage::RUserPermissionCallPreferences toRUserPermissionCallPreferences(
    const auth::UserPermissionCallPreferences& p);

}  // namespace storage
