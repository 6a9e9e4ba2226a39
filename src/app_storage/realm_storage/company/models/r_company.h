/*
 * Declares the tree of records behind a stored company: RCompany links one RSettings, which links
 * the switches, forwarding rules and notification choices. Leaf classes come first, since the
 * classes that link them name their types. Each class is paired with an auth entity, and
 * toEntity() converts the record to it. The link and optional fields are handed over in a Fields
 * value, while those whose kind ends in _P are constructor parameters.
 */
#pragma once
// The stored company of the signed-in user and its company-wide settings. Only the
// company has a key; the settings and the records they link are its parts.
//
// Each record's fields are declared once, in its list below (stored order; see
// declared_fields.h); the class schema, the constructor, the getters and the
// conversion to the entity follow from it.

#include "app_storage/realm_storage/declared_fields.h"
#include "entities/auth/company.h"

namespace app_storage {

// The field has three states: true, false and none. False is what a record holds when nothing was
// set.
#define KQ_R_COMPANY_SETTING_FIELDS(F) F(OPT_BOOL_OR_FALSE_P, enabled)

// Shared by all the plain switches of RSettings, from callTranscription to aiSyncSummaryToCRM, so
// a field added here appears in each of them.
class RCompanySetting : public Record {
  // There is no Fields type here, because the only field is a constructor parameter.
  KQ_DECLARED_RECORD(RCompanySetting, auth::CompanySetting, KQ_R_COMPANY_SETTING_FIELDS)
  // Left out, `enabled` holds false; a given value, none included, is kept.
  RCompanySetting();
  // Marked explicit so that a bool does not silently turn into a record.
  explicit RCompanySetting(std::optional<bool> enabled);
};

// Only `enabled` is required; a rule can be stored without a type or a target. The list does not
// tie `type` to the target fields, so a reader must expect any of them to be absent.
#define KQ_R_COMPANY_SETTING_FORWARD_FIELDS(F) \
  F(BOOL_P, enabled)                           \
  F(OPT_TEXT, type)                            \
  F(OPT_INT, waitingTime)                      \
  F(OPT_TEXT, externalPhoneNumber)             \
  F(OPT_TEXT, teamId)                          \
  F(OPT_TEXT, teammateId)

// Serves both ifNoAnswerForward and ifBusyForward, which are separate links and can hold different
// rules.
class RCompanySettingForward : public Record {
  // Has to stand above the constructor, whose last parameter uses the Fields type it declares.
  KQ_DECLARED_FIELDS(KQ_R_COMPANY_SETTING_FORWARD_FIELDS)
  KQ_DECLARED_RECORD(RCompanySettingForward, auth::CompanySettingForward, KQ_R_COMPANY_SETTING_FORWARD_FIELDS)
  explicit RCompanySettingForward(bool enabled, const Fields& f = {});
};

// The same fields as the conditional rule but for waitingTime. The two lists are independent, so a
// field meant for both must be added twice.
#define KQ_R_COMPANY_SETTING_ALWAYS_FORWARD_FIELDS(F) \
  F(BOOL_P, enabled)                                  \
  F(OPT_TEXT, type)                                   \
  F(OPT_TEXT, externalPhoneNumber)                    \
  F(OPT_TEXT, teamId)                                 \
  F(OPT_TEXT, teammateId)

// A class of its own, not a reuse of RCompanySettingForward, because it converts to a different
// entity type.
class RCompanySettingAlwaysForward : public Record {
  KQ_DECLARED_FIELDS(KQ_R_COMPANY_SETTING_ALWAYS_FORWARD_FIELDS)
  KQ_DECLARED_RECORD(RCompanySettingAlwaysForward, auth::CompanySettingAlwaysForward,
                     KQ_R_COMPANY_SETTING_ALWAYS_FORWARD_FIELDS)
  explicit RCompanySettingAlwaysForward(bool enabled, const Fields& f = {});
};

// The constructor takes these three flags in this order. As all are bool, swapped arguments still
// compile, so check the callers when changing the order.
#define KQ_R_SOUND_NOTIFICATIONS_FIELDS(F) \
  F(BOOL_P, missedCalls)                   \
  F(BOOL_P, voicemails)                    \
  F(BOOL_P, messages)

class RSoundNotifications : public Record {
  KQ_DECLARED_RECORD(RSoundNotifications, auth::SoundNotifications, KQ_R_SOUND_NOTIFICATIONS_FIELDS)
  RSoundNotifications(bool missedCalls, bool voicemails, bool messages);
};

// Has no `messages` flag, unlike the sound notifications.
#define KQ_R_EMAIL_NOTIFICATIONS_FIELDS(F) \
  F(BOOL_P, missedCalls)                   \
  F(BOOL_P, voicemails)

// Kept apart from RSoundNotifications, with its own entity type, though the two flags have the
// same names.
class REmailNotifications : public Record {
  KQ_DECLARED_RECORD(REmailNotifications, auth::EmailNotifications, KQ_R_EMAIL_NOTIFICATIONS_FIELDS)
  REmailNotifications(bool missedCalls, bool voicemails);
};

// No field here is required, so a settings record can be built from nothing and any link may be
// absent. Each SMS keyword has a switch and a text side by side, such as smsStop and smsStopText;
// they are stored independently, so one can be present without the other.
#define KQ_R_SETTINGS_FIELDS(F)                                \
  F(LINK, callTranscription, RCompanySetting)                  \
  F(LINK, callSummary, RCompanySetting)                        \
  F(LINK, voicemailTranscription, RCompanySetting)             \
  F(LINK, callRecording, RCompanySetting)                      \
  F(LINK, autoRecordInboundCall, RCompanySetting)              \
  F(LINK, autoRecordOutboundCall, RCompanySetting)             \
  F(LINK, pauseResumeControls, RCompanySetting)                \
  F(LINK, alwaysForward, RCompanySettingAlwaysForward)         \
  F(LINK, ifNoAnswerForward, RCompanySettingForward)           \
  F(LINK, ifBusyForward, RCompanySettingForward)               \
  F(LINK, smsMessaging, RCompanySetting)                       \
  F(LINK, soundNotifications, RSoundNotifications)             \
  F(LINK, emailNotifications, REmailNotifications)             \
  F(OPT_TEXT, consentMessage)                                  \
  F(LINK, smsStop, RCompanySetting)                            \
  F(OPT_TEXT, smsStopText)                                     \
  F(LINK, smsQuit, RCompanySetting)                            \
  F(OPT_TEXT, smsQuitText)                                     \
  F(LINK, smsCancel, RCompanySetting)                          \
  F(OPT_TEXT, smsCancelText)                                   \
  F(LINK, smsUnsubscribe, RCompanySetting)                     \
  F(OPT_TEXT, smsUnsubscribeText)                              \
  F(LINK, smsStopAll, RCompanySetting)                         \
  F(OPT_TEXT, smsStopAllText)                                  \
  F(LINK, mwbSettings, RCompanySetting)                        \
  F(OPT_BOOL, queueCall)                                       \
  F(OPT_BOOL, voicemailDrop)                                   \
  F(OPT_BOOL, shareContactsWithOrg)                            \
  F(LINK, aiAutoCallSummary, RCompanySetting)                  \
  F(LINK, aiSyncSummaryToCRM, RCompanySetting)                 \
  F(OPT_INT, syncThresholdDuration)                            \
  F(OPT_BOOL, allowNewEntityForUnknownNumber)

// To tell a missing threshold from a stored 0, ask this record's getter: after toEntity() both
// read 0.
class RSettings : public Record {
  KQ_DECLARED_FIELDS(KQ_R_SETTINGS_FIELDS)
  // The entity's syncThresholdDuration is 0 when the record has none.
  KQ_DECLARED_RECORD(RSettings, auth::Settings, KQ_R_SETTINGS_FIELDS)
  explicit RSettings(const Fields& f = {});
};

// The key is optional, so a company can be built without an id. Name and timezone are required,
// and the settings are a link that may be absent.
#define KQ_R_COMPANY_FIELDS(F)    \
  F(OPT_KEY_P, id)                \
  F(TEXT_P, name)                 \
  F(TEXT_P, timezone)             \
  F(LINK, settings, RSettings)    \
  F(OPT_TEXT, locale)             \
  F(OPT_TEXT, phone)              \
  F(OPT_TEXT, website)            \
  F(OPT_TEXT, profilePicture)

class RCompany : public Record {
  KQ_DECLARED_FIELDS(KQ_R_COMPANY_FIELDS)
  KQ_DECLARED_RECORD(RCompany, auth::Company, KQ_R_COMPANY_FIELDS)
  RCompany(std::optional<QString> id, const QString& name, const QString& timezone, const Fields& f = {});
  // The same conversion as toEntity(), under the name RCompany::toJson() calls.
  auth::Company toCompany() const { return toEntity(); }
};

}  // namespace app_storage
