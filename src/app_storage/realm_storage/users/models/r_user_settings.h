/*
 * Declares the records that hold a user's settings and the permission blocks attached to them.
 * Each class expands a field list placed just above it and adds little more than a constructor and
 * a fromEntity, so a new stored value starts as a new entry in a list. RUserSettings is the root:
 * its LINK fields name the small permission records, which is why those come first. Data enters
 * through the fromEntity functions, each building a fresh record from the matching auth type.
 */
#pragma once
// The stored settings and permissions of the user, linked from the stored user. They
// are parts of their owner: none has a primary key but the settings themselves (the
// user's id), so one owner's rules never merge with another's or with each other.
//
// Each record's fields are declared once, in its list below (stored order; see
// declared_fields.h); the class schema, the constructor, the getters, the JSON form
// and the conversions to and from the entity follow from it.

#include "app_storage/realm_storage/declared_fields.h"
#include "entities/auth/user_settings.h"

namespace app_storage {

// In these lists the kinds ending in _P are the fields the constructor takes as parameters of
// their own; the others travel together in a Fields struct. The one field here is such a
// parameter, so this record needs no Fields at all.
#define KQ_R_USER_PERMISSION_SETTING_FIELDS(F) F(BOOL_P, enabled)

// One class serves twelve links of RUserSettings, from accessToReport to aiSyncSummaryToCRM. A
// field added here is therefore added to each of those switches, not to a single one.
class RUserPermissionSetting : public Record {
  KQ_DECLARED_RECORD(RUserPermissionSetting, auth::UserPermissionSetting, KQ_R_USER_PERMISSION_SETTING_FIELDS)
  explicit RUserPermissionSetting(bool enabled);
  static RUserPermissionSetting fromEntity(const auth::UserPermissionSetting& p) { return RUserPermissionSetting(p.enabled); }
};

// No field here is a constructor parameter and all are optional, enabled included, so a record can
// say that the switch was not given, which is different from its being off.
#define KQ_R_USER_PERMISSION_VOICEMAIL_FIELDS(F) \
  F(OPT_INT, id)                                 \
  F(OPT_BOOL, enabled)                           \
  F(OPT_TEXT, type)                              \
  F(OPT_TEXT, text)                              \
  F(OPT_TEXT, audioLink)                         \
  F(OPT_TEXT, audioFile)                         \
  F(OPT_BOOL, voicemailToEmailAble)

class RUserPermissionVoicemail : public Record {
  // Supplies the Fields type that the constructor names in its parameter list, so it has to stand
  // before the constructor. Only the records with at least one field outside the _P kinds need it.
  KQ_DECLARED_FIELDS(KQ_R_USER_PERMISSION_VOICEMAIL_FIELDS)
  KQ_DECLARED_RECORD(RUserPermissionVoicemail, auth::UserPermissionVoicemail, KQ_R_USER_PERMISSION_VOICEMAIL_FIELDS)
  explicit RUserPermissionVoicemail(const Fields& f = {});
  static RUserPermissionVoicemail fromEntity(const auth::UserPermissionVoicemail& p);
};

// Both fields are constructor parameters, and both may be absent, so the record can be built with
// no arguments.
#define KQ_R_USER_PERMISSION_VOICEMAIL_DROP_FIELDS(F) \
  F(OPT_INT_P, id)                                    \
  F(OPT_BOOL_P, enabled)

class RUserPermissionVoicemailDrop : public Record {
  KQ_DECLARED_RECORD(RUserPermissionVoicemailDrop, auth::UserPermissionVoicemailDrop,
                      KQ_R_USER_PERMISSION_VOICEMAIL_DROP_FIELDS)
  explicit RUserPermissionVoicemailDrop(std::optional<qint64> id = std::nullopt, std::optional<bool> enabled = std::nullopt);
  static RUserPermissionVoicemailDrop fromEntity(const auth::UserPermissionVoicemailDrop& p) {
    // The id is passed as absent and only enabled comes from the entity: an enabled value of true
    // gives a record of no id and true. The explicit nullopt is needed, because enabled passed
    // alone would land in the id parameter; a bool converts to an integer and the compiler would
    // accept it.
    return RUserPermissionVoicemailDrop(std::nullopt, p.enabled);
  }
};

// Here enabled is a plain bool with no absent state, so the constructor demands it, while the
// rule's details are optional. waitingTime is the one field that the always-forward list further
// down does not have.
#define KQ_R_USER_PERMISSION_FORWARD_FIELDS(F) \
  F(OPT_INT, id)                               \
  F(BOOL_P, enabled)                           \
  F(OPT_TEXT, type)                            \
  F(OPT_TEXT, waitingTime)                     \
  F(OPT_TEXT, externalPhoneNumber)             \
  F(OPT_TEXT, teamId)                          \
  F(OPT_TEXT, teammateId)

// Serves two links of RUserSettings, ifBusyForward and ifNoAnswerForward, so a change to its list
// alters both rules.
class RUserPermissionForward : public Record {
  KQ_DECLARED_FIELDS(KQ_R_USER_PERMISSION_FORWARD_FIELDS)
  KQ_DECLARED_RECORD(RUserPermissionForward, auth::UserPermissionForward, KQ_R_USER_PERMISSION_FORWARD_FIELDS)
  explicit RUserPermissionForward(bool enabled, const Fields& f = {});
  static RUserPermissionForward fromEntity(const auth::UserPermissionForward& p);
};

#define KQ_R_USER_PERMISSION_ALWAYS_FORWARD_FIELDS(F) \
  F(OPT_INT, id)                                      \
  F(BOOL_P, enabled)                                  \
  F(OPT_TEXT, type)                                   \
  F(OPT_TEXT, externalPhoneNumber)                    \
  F(OPT_TEXT, teamId)                                 \
  F(OPT_TEXT, teammateId)

// Kept apart from RUserPermissionForward because its list has no waitingTime; RUserSettings links
// it once, as alwaysForward. A detail wanted in all three forwarding rules must be added to both
// lists.
class RUserPermissionAlwaysForward : public Record {
  KQ_DECLARED_FIELDS(KQ_R_USER_PERMISSION_ALWAYS_FORWARD_FIELDS)
  KQ_DECLARED_RECORD(RUserPermissionAlwaysForward, auth::UserPermissionAlwaysForward,
                      KQ_R_USER_PERMISSION_ALWAYS_FORWARD_FIELDS)
  explicit RUserPermissionAlwaysForward(bool enabled, const Fields& f = {});
  static RUserPermissionAlwaysForward fromEntity(const auth::UserPermissionAlwaysForward& p);
};

#define KQ_R_USER_PERMISSION_CALL_PREFERENCES_FIELDS(F) \
  F(OPT_INT_P, id)                                      \
  F(BOOL_P, enabled)                                    \
  F(OPT_INT_P, wrapUpTime)

// The constructor's order is not the list's: the list has id, enabled, wrapUpTime, the constructor
// enabled, wrapUpTime, id. The last two share one type, so swapping them in a call still compiles
// and stores each value in the other's place.
class RUserPermissionCallPreferences : public Record {
  KQ_DECLARED_RECORD(RUserPermissionCallPreferences, auth::UserPermissionCallPreferences,
                      KQ_R_USER_PERMISSION_CALL_PREFERENCES_FIELDS)
  explicit RUserPermissionCallPreferences(bool enabled, std::optional<qint64> wrapUpTime = std::nullopt,
                                          std::optional<qint64> id = std::nullopt);
  static RUserPermissionCallPreferences fromEntity(const auth::UserPermissionCallPreferences& p) {
    // Leaves out the third argument, so the id stays absent: an entity with enabled true and a
    // wrapUpTime of 30 gives true, 30 and no id.
    return RUserPermissionCallPreferences(p.enabled, p.wrapUpTime);
  }
};

// The third argument of a LINK is the class of the linked record, and that class must also be
// listed in UserStorage::classes(). Adding, removing or retyping an entry changes the layout that
// UserStorage::kSchemaVersion numbers. The id is the key, yet it is optional, so the constructor
// accepts a user without one.
#define KQ_R_USER_SETTINGS_FIELDS(F)                                 \
  F(OPT_KEY_P, id)                                                   \
  F(OPT_TEXT, accessToOthersActivityHistory)                         \
  F(LINK, accessToReport, RUserPermissionSetting)                    \
  F(LINK, alwaysForward, RUserPermissionAlwaysForward)               \
  F(LINK, autoRecordInboundCall, RUserPermissionSetting)             \
  F(LINK, autoRecordOutboundCall, RUserPermissionSetting)            \
  F(LINK, callPreferences, RUserPermissionCallPreferences)           \
  F(LINK, callRecording, RUserPermissionSetting)                     \
  F(LINK, callSummary, RUserPermissionSetting)                       \
  F(LINK, callTranscription, RUserPermissionSetting)                 \
  F(OPT_BOOL, clickToCallFromCrm)                                    \
  F(OPT_BOOL, clickToSmsFromCrm)                                     \
  F(OPT_BOOL, crmOpenDeeplinkWhenCallingInSoftphone)                 \
  F(OPT_BOOL, crmNotesAndCategoriesInSoftphone)                      \
  F(OPT_TEXT, crmLocationForNotesInSoftphone)                        \
  F(OPT_BOOL, enableAutoOpenContactInCrm)                            \
  F(TEXTS, exceptionList)                                            \
  F(OPT_BOOL, highlightNumbersInCrm)                                 \
  F(LINK, ifBusyForward, RUserPermissionForward)                     \
  F(LINK, ifNoAnswerForward, RUserPermissionForward)                 \
  F(OPT_TEXT, locale)                                                \
  F(LINK, missedCallEmailNotifications, RUserPermissionSetting)      \
  F(LINK, notesAndCategories, RUserPermissionSetting)                \
  F(LINK, pauseResumeControls, RUserPermissionSetting)               \
  F(OPT_TEXT, role)                                                  \
  F(OPT_TEXT, sharingActivityHistory)                                \
  F(OPT_BOOL, sms)                                                   \
  F(OPT_BOOL, sharedContact)                                         \
  F(OPT_BOOL, accessToCRMContacts)                                   \
  F(OPT_TEXTS, smsNumbers)                                           \
  F(OPT_TEXT, timezone)                                              \
  F(TEXTS, trustedList)                                              \
  F(OPT_TEXT, userRingTime)                                          \
  F(LINK, voicemail, RUserPermissionVoicemail)                       \
  F(LINK, voicemailDrop, RUserPermissionVoicemailDrop)               \
  F(LINK, voicemailTranscription, RUserPermissionSetting)            \
  F(OPT_TEXT, webRtcEndpointMode)                                    \
  F(OPT_TEXT, c2cOutboundCallDevice)                                 \
  F(LINK, aiAutoCallSummary, RUserPermissionSetting)                 \
  F(LINK, aiSyncSummaryToCRM, RUserPermissionSetting)

// Only the id is a constructor parameter; the links, lists and plain values all come through
// Fields, whose empty default allows a record with nothing but its id.
class RUserSettings : public Record {
  KQ_DECLARED_FIELDS(KQ_R_USER_SETTINGS_FIELDS)
  KQ_DECLARED_RECORD(RUserSettings, auth::UserSettings, KQ_R_USER_SETTINGS_FIELDS)
  explicit RUserSettings(std::optional<QString> id, const Fields& f = {});
  static RUserSettings fromEntity(const auth::UserSettings& s);
  // toJson: no key for the two AI switches; "accessToCRMContacts" when present.
};

}  // namespace app_storage
