/*
 * Defines the records for the user's settings and the single permissions, with their conversions
 * from the auth entities and to JSON. Most of them write JSON through their entity, so its form is
 * decided there. RUserPermissionSetting and RUserSettings write theirs straight from the field
 * list instead, which lets the settings' JSON differ from that of the entity.
 */
#include "app_storage/realm_storage/users/models/r_user_settings.h"

#include "app_storage/realm_storage/users/user_storage.h"

namespace app_storage {

// --- RUserPermissionSetting

KQ_DEFINE_DECLARED_RECORD(RUserPermissionSetting, KQ_R_USER_PERMISSION_SETTING_FIELDS, UserStorage::findClass, "enabled")
RUserPermissionSetting::RUserPermissionSetting(bool enabled) : Record(schema()) { object_.set(u"enabled", enabled); }
Json RUserPermissionSetting::toJson() const {
  // The macro is given only the field list and fills the local named o, so that name has to stay.
  Json o = Json::object();
  KQ_FIELD_JSON(KQ_R_USER_PERMISSION_SETTING_FIELDS)
  return o;
}

// --- RUserPermissionVoicemail

KQ_DEFINE_DECLARED_RECORD(RUserPermissionVoicemail, KQ_R_USER_PERMISSION_VOICEMAIL_FIELDS, UserStorage::findClass, "id")
RUserPermissionVoicemail::RUserPermissionVoicemail(const Fields& f) : Record(schema()) {
  // No value is required for this record, so its whole content comes through Fields.
  KQ_FIELD_SETS(KQ_R_USER_PERMISSION_VOICEMAIL_FIELDS)
}
RUserPermissionVoicemail RUserPermissionVoicemail::fromEntity(const auth::UserPermissionVoicemail& p) {
  return RUserPermissionVoicemail(fieldsFrom(p));
}
// A key renamed in the entity's JSON changes here too; the same holds for the four permission
// records that follow.
Json RUserPermissionVoicemail::toJson() const { return toEntity().toJson(); }

// --- RUserPermissionVoicemailDrop

KQ_DEFINE_DECLARED_RECORD(RUserPermissionVoicemailDrop, KQ_R_USER_PERMISSION_VOICEMAIL_DROP_FIELDS, UserStorage::findClass,
                          "id")
RUserPermissionVoicemailDrop::RUserPermissionVoicemailDrop(std::optional<qint64> id, std::optional<bool> enabled)
    : Record(schema()) {
  object_.set(u"id", id);
  // Optional, so a switch that was not given stays distinct from one that is off.
  object_.set(u"enabled", enabled);
}
Json RUserPermissionVoicemailDrop::toJson() const { return toEntity().toJson(); }

// --- RUserPermissionForward

KQ_DEFINE_DECLARED_RECORD(RUserPermissionForward, KQ_R_USER_PERMISSION_FORWARD_FIELDS, UserStorage::findClass, "id",
                          "enabled")
RUserPermissionForward::RUserPermissionForward(bool enabled, const Fields& f) : Record(schema()) {
  object_.set(u"enabled", enabled);
  KQ_FIELD_SETS(KQ_R_USER_PERMISSION_FORWARD_FIELDS)
}
RUserPermissionForward RUserPermissionForward::fromEntity(const auth::UserPermissionForward& p) {
  // The switch is passed on its own because the constructor has no default for it; the optional
  // values travel in the set of fields.
  return RUserPermissionForward(p.enabled, fieldsFrom(p));
}
Json RUserPermissionForward::toJson() const { return toEntity().toJson(); }

// --- RUserPermissionAlwaysForward

KQ_DEFINE_DECLARED_RECORD(RUserPermissionAlwaysForward, KQ_R_USER_PERMISSION_ALWAYS_FORWARD_FIELDS, UserStorage::findClass,
                          "enabled")
RUserPermissionAlwaysForward::RUserPermissionAlwaysForward(bool enabled, const Fields& f) : Record(schema()) {
  // A plain bool, unlike the optional switch of RUserPermissionVoicemailDrop, so the caller has to
  // decide between on and off.
  object_.set(u"enabled", enabled);
  KQ_FIELD_SETS(KQ_R_USER_PERMISSION_ALWAYS_FORWARD_FIELDS)
}
RUserPermissionAlwaysForward RUserPermissionAlwaysForward::fromEntity(const auth::UserPermissionAlwaysForward& p) {
  return RUserPermissionAlwaysForward(p.enabled, fieldsFrom(p));
}
Json RUserPermissionAlwaysForward::toJson() const { return toEntity().toJson(); }

// --- RUserPermissionCallPreferences

KQ_DEFINE_DECLARED_RECORD(RUserPermissionCallPreferences, KQ_R_USER_PERMISSION_CALL_PREFERENCES_FIELDS,
                          UserStorage::findClass, "id", "enabled")
RUserPermissionCallPreferences::RUserPermissionCallPreferences(bool enabled, std::optional<qint64> wrapUpTime,
                                                               std::optional<qint64> id)
    : Record(schema()) {
  // The constructor takes the wrap-up time before the id. Both are optional numbers of the same
  // type, so swapping them in a call still compiles and stores each under the other's name.
  object_.set(u"id", id);
  object_.set(u"enabled", enabled);
  object_.set(u"wrapUpTime", wrapUpTime);
}
Json RUserPermissionCallPreferences::toJson() const { return toEntity().toJson(); }

// --- RUserSettings

KQ_DEFINE_DECLARED_RECORD(RUserSettings, KQ_R_USER_SETTINGS_FIELDS, UserStorage::findClass, "id")

RUserSettings::RUserSettings(std::optional<QString> id, const Fields& f) : Record(schema()) {
  // May be unset: fromEntity hands over the entity's id as it is and makes none up.
  object_.set(u"id", id);
  KQ_FIELD_SETS(KQ_R_USER_SETTINGS_FIELDS)
}

RUserSettings RUserSettings::fromEntity(const auth::UserSettings& s) { return RUserSettings(s.id, fieldsFrom(s)); }

Json RUserSettings::toJson() const {
  // RUser::toJson puts this result in place of the entity's settings, so a key added or erased
  // here changes the user's JSON as well.
  Json o = Json::object();
  KQ_FIELD_JSON(KQ_R_USER_SETTINGS_FIELDS)
  // The JSON form has never carried the two AI switches.
  o.erase("aiAutoCallSummary");
  // Erasing a key that is not there does nothing, so both calls also hold when a switch was not
  // written. Only the JSON loses the keys; the record is not touched.
  o.erase("aiSyncSummaryToCRM");
  return o;
}

}  // namespace app_storage
