/*
 * Gives the permission structs and UserSettings their hash() and toJson() bodies, one macro line
 * per struct, from the same field lists that declare the members.
 */
#include "entities/auth/user_settings.h"

#include "entities/value_hash.h"

namespace auth {

using entities::hashing::tupleHash;

// Hashing the tuple that equality compares makes equal values hash alike.
#define KQ_USER_PERMISSION_DEFS_(Class, LIST)                       \
  std::size_t Class::hash() const { return tupleHash(props()); } \
  KQ_ENTITY_TO_JSON(Class, LIST)

// A struct without its line here compiles but fails to link once hash() or toJson() is used.
KQ_USER_PERMISSION_DEFS_(UserPermissionSetting, KQ_USER_PERMISSION_SETTING_FIELDS)
KQ_USER_PERMISSION_DEFS_(UserPermissionVoicemail, KQ_USER_PERMISSION_VOICEMAIL_FIELDS)
KQ_USER_PERMISSION_DEFS_(UserPermissionVoicemailDrop, KQ_USER_PERMISSION_VOICEMAIL_DROP_FIELDS)
KQ_USER_PERMISSION_DEFS_(UserPermissionForward, KQ_USER_PERMISSION_FORWARD_FIELDS)
KQ_USER_PERMISSION_DEFS_(UserPermissionAlwaysForward, KQ_AUTH_ALWAYS_FORWARD_FIELDS)
KQ_USER_PERMISSION_DEFS_(UserPermissionCallPreferences, KQ_USER_PERMISSION_CALL_PREFERENCES_FIELDS)
KQ_USER_PERMISSION_DEFS_(UserSettings, KQ_USER_SETTINGS_FIELDS)

}  // namespace auth
