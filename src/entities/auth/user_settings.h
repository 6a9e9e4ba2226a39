/*
 * Builds plain value structs out of field lists. A list is a macro that takes another macro F and
 * applies it to rows of mode, type and name; KQ_USER_PERMISSION_ hands the list on to produce the
 * members, props(), equality and the declarations of hash() and toJson(). The small structs have
 * to stand above UserSettings, because std::optional needs a complete type for the members that
 * hold them. In the lists written out here the ALWAYS rows have plain types and the IF rows
 * optional ones.
 */
#pragma once
// The signed-in user's settings and permissions as the service defines them, with the
// six small permission values they are made of. Each field is declared once, in its JSON
// form's order (see entities/declared_entity.h); equality and the hash compare props().

#include "core/json.h"
#include "entities/auth/forwarding_fields.h"
#include "entities/declared_entity.h"

#include <QString>
#include <optional>
#include <tuple>
#include <vector>

namespace auth {

using OptionalTexts = std::vector<std::optional<QString>>;

// A permission value's equality, hash and JSON form, from its list of fields.
#define KQ_USER_PERMISSION_(Class, LIST) \
  KQ_ENTITY_MEMBERS(LIST)                \
  KQ_ENTITY_PROPS(LIST)                  \
  std::size_t hash() const;              \
  Json toJson() const;                   \
  friend bool operator==(const Class& a, const Class& b) { return a.props() == b.props(); }

// The flag is a plain bool, so "not given" can be expressed only by the optional around the
// struct: in UserSettings, callSummary may be absent, present with enabled false, or present with
// enabled true. Absent and disabled compare unequal.
#define KQ_USER_PERMISSION_SETTING_FIELDS(F) F(ALWAYS, bool, enabled)
struct UserPermissionSetting {
  // The first argument is used only in the friend operator==. It must repeat the enclosing
  // struct's name, or the equality is defined for another type.
  KQ_USER_PERMISSION_(UserPermissionSetting, KQ_USER_PERMISSION_SETTING_FIELDS)
};

// enabled and voicemailToEmailAble are optional flags, so testing one in a condition asks whether
// it is set, not whether it is true: an optional holding false passes the test. Read the value
// with value_or(false) or compare it with true.
#define KQ_USER_PERMISSION_VOICEMAIL_FIELDS(F)                     \
  F(IF, std::optional<bool>, enabled)                              \
  F(IF, std::optional<QString>, type) /* "TEXT_TO_SPEECH" or "AUDIO" */ \
  F(IF, std::optional<QString>, text)                              \
  F(IF, std::optional<QString>, audioLink)                         \
  F(IF, std::optional<QString>, audioFile)                         \
  F(IF, std::optional<bool>, voicemailToEmailAble)
// type is free text and nothing here ties it to text, audioLink or audioFile, so code that picks a
// greeting by type still has to check that the matching field is set.
struct UserPermissionVoicemail {
  KQ_USER_PERMISSION_(UserPermissionVoicemail, KQ_USER_PERMISSION_VOICEMAIL_FIELDS)
};

// Unlike in UserPermissionSetting, enabled may be unset here. Seen from UserSettings that makes
// four states: no voicemailDrop, one without enabled, one with false and one with true.
#define KQ_USER_PERMISSION_VOICEMAIL_DROP_FIELDS(F) F(IF, std::optional<bool>, enabled)
struct UserPermissionVoicemailDrop {
  KQ_USER_PERMISSION_(UserPermissionVoicemailDrop, KQ_USER_PERMISSION_VOICEMAIL_DROP_FIELDS)
};

// The rows come from a shared forwarding list that takes a type besides F, here QString. A row
// changed in that list changes this struct's members, equality, hash and JSON together.
#define KQ_USER_PERMISSION_FORWARD_FIELDS(F) KQ_AUTH_FORWARD_FIELDS(F, QString)
struct UserPermissionForward {
  KQ_USER_PERMISSION_(UserPermissionForward, KQ_USER_PERMISSION_FORWARD_FIELDS)
};

// Needs no list macro of its own: the shared list takes just F and is passed on directly, here and
// where the bodies are defined. It is a separate type from UserPermissionForward, so alwaysForward
// cannot be assigned to ifBusyForward.
struct UserPermissionAlwaysForward {
  KQ_USER_PERMISSION_(UserPermissionAlwaysForward, KQ_AUTH_ALWAYS_FORWARD_FIELDS)
};

// wrapUpTime set to 0 is not the same as wrapUpTime unset: the two compare unequal, so test for
// presence before using the number.
#define KQ_USER_PERMISSION_CALL_PREFERENCES_FIELDS(F) \
  F(ALWAYS, bool, enabled)                            \
  F(IF, std::optional<qint64>, wrapUpTime)
struct UserPermissionCallPreferences {
  KQ_USER_PERMISSION_(UserPermissionCallPreferences, KQ_USER_PERMISSION_CALL_PREFERENCES_FIELDS)
};

// accessToCRMContacts takes no part in equality and is never written.
#define KQ_USER_SETTINGS_FIELDS(F)                                                        \
  F(IF, std::optional<QString>, id) /* the user's id when the settings came from the server */ \
  F(IF, std::optional<QString>, accessToOthersActivityHistory)                            \
  F(IF, std::optional<UserPermissionSetting>, accessToReport)                             \
  F(IF, std::optional<UserPermissionAlwaysForward>, alwaysForward)                        \
  F(IF, std::optional<UserPermissionSetting>, autoRecordInboundCall)                      \
  F(IF, std::optional<UserPermissionSetting>, autoRecordOutboundCall)                     \
  F(IF, std::optional<UserPermissionCallPreferences>, callPreferences)                    \
  F(IF, std::optional<UserPermissionSetting>, callRecording)                              \
  F(IF, std::optional<UserPermissionSetting>, callSummary)                                \
  F(IF, std::optional<UserPermissionSetting>, callTranscription)                          \
  F(IF, std::optional<bool>, clickToCallFromCrm)                                          \
  F(IF, std::optional<bool>, clickToSmsFromCrm)                                           \
  F(IF, std::optional<bool>, crmOpenDeeplinkWhenCallingInSoftphone)                       \
  F(IF, std::optional<bool>, crmNotesAndCategoriesInSoftphone)                            \
  F(IF, std::optional<QString>, crmLocationForNotesInSoftphone) /* "CRM" or "SOFTPHONE" */ \
  F(IF, std::optional<bool>, enableAutoOpenContactInCrm)                                  \
  F(ALWAYS, std::vector<QString>, exceptionList)                                          \
  F(IF, std::optional<bool>, highlightNumbersInCrm)                                       \
  F(IF, std::optional<UserPermissionForward>, ifBusyForward)                              \
  F(IF, std::optional<UserPermissionForward>, ifNoAnswerForward)                          \
  F(IF, std::optional<QString>, locale)                                                   \
  F(IF, std::optional<UserPermissionSetting>, missedCallEmailNotifications)               \
  F(IF, std::optional<UserPermissionSetting>, notesAndCategories)                         \
  F(IF, std::optional<UserPermissionSetting>, pauseResumeControls)                        \
  F(IF, std::optional<QString>, role)                                                     \
  F(IF, std::optional<QString>, sharingActivityHistory) /* "PRIVATE" or "PUBLIC" */        \
  F(IF, std::optional<bool>, sms)                                                         \
  F(IF, std::optional<bool>, sharedContact)                                               \
  F(HIDDEN, std::optional<bool>, accessToCRMContacts)                                     \
  F(ALWAYS, OptionalTexts, smsNumbers)                                                    \
  F(IF, std::optional<QString>, timezone)                                                 \
  F(ALWAYS, std::vector<QString>, trustedList)                                            \
  F(IF, std::optional<QString>, userRingTime)                                             \
  F(IF, std::optional<UserPermissionVoicemail>, voicemail)                                \
  F(IF, std::optional<UserPermissionVoicemailDrop>, voicemailDrop)                        \
  F(IF, std::optional<UserPermissionSetting>, voicemailTranscription)                     \
  F(IF, std::optional<QString>, webRtcEndpointMode)                                       \
  F(IF, std::optional<QString>, c2cOutboundCallDevice) /* "SOFTPHONE" or "DESKPHONE" */    \
  F(IF, std::optional<UserPermissionSetting>, aiAutoCallSummary)                          \
  F(IF, std::optional<UserPermissionSetting>, aiSyncSummaryToCRM)
// exceptionList, smsNumbers and trustedList have no absent state; an empty list stands for none.
// The entries of smsNumbers may themselves be absent, so a list of one number and an unset entry
// has size two and differs from the list with the number alone. Two settings that differ just in
// accessToCRMContacts compare equal and hash alike, so a change check made with == does not notice
// that field.
struct UserSettings {
  // Equality goes down into the nested values through their own operator==: a different text
  // inside voicemail is enough to make two whole settings unequal.
  KQ_USER_PERMISSION_(UserSettings, KQ_USER_SETTINGS_FIELDS)
};

}  // namespace auth
