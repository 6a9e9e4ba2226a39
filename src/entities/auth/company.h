/*
 * Declares the company, its settings and the small setting types they are built from. Each field
 * list is a macro that applies F to a rule, a type and a name, and KQ_ENTITY_MEMBERS takes the
 * list to declare the struct's members. The rule, IF or ALWAYS, matches how the hand-written
 * toJson treats the field. The nested types come first because std::optional needs a complete type
 * by the time Settings and Company use it.
 */
#pragma once
// The signed-in user's company and its company-wide settings, built from the stored
// company on every read. Plain values: no equality of their own, nothing shared. Each
// field is declared once, in its JSON form's order (see entities/declared_entity.h).

#include "core/json.h"
#include "entities/auth/forwarding_fields.h"
#include "entities/declared_entity.h"

#include <QString>
#include <optional>

namespace auth {

// An optional flag has three states, so a missing value stays distinct from an explicit false;
// test the value as well as its presence.
#define KQ_COMPANY_SETTING_FIELDS(F) F(IF, std::optional<bool>, enabled) /* on only when true */
struct CompanySetting {
  KQ_ENTITY_MEMBERS(KQ_COMPANY_SETTING_FIELDS)
  Json toJson() const;
};

// KQ_ENTITY_MEMBERS is given a list that takes F alone, so this wrapper fixes the second
// parameter, the waiting time's type. The result is enabled, type, waitingTime,
// externalPhoneNumber, teamId and teammateId, in that order.
#define KQ_COMPANY_SETTING_FORWARD_FIELDS(F) KQ_AUTH_FORWARD_FIELDS(F, qint64)
struct CompanySettingForward {
  KQ_ENTITY_MEMBERS(KQ_COMPANY_SETTING_FORWARD_FIELDS)
  Json toJson() const;
};

// Uses the shared list directly, since it already takes F alone. Adding a waitingTime member here
// would make forwardingJson write it without any change there.
struct CompanySettingAlwaysForward {
  KQ_ENTITY_MEMBERS(KQ_AUTH_ALWAYS_FORWARD_FIELDS)
  Json toJson() const;
};

// Plain flags with no absent state; whether the whole group is missing is told by the optional
// around it in Settings.
#define KQ_SOUND_NOTIFICATIONS_FIELDS(F) \
  F(ALWAYS, bool, missedCalls)           \
  F(ALWAYS, bool, voicemails)            \
  F(ALWAYS, bool, messages)
struct SoundNotifications {
  KQ_ENTITY_MEMBERS(KQ_SOUND_NOTIFICATIONS_FIELDS)
  Json toJson() const;
};

// Unlike the sound settings, this group has no messages flag.
#define KQ_EMAIL_NOTIFICATIONS_FIELDS(F) \
  F(ALWAYS, bool, missedCalls)           \
  F(ALWAYS, bool, voicemails)
struct EmailNotifications {
  KQ_ENTITY_MEMBERS(KQ_EMAIL_NOTIFICATIONS_FIELDS)
  Json toJson() const;
};

// The order here is the order of the calls in Settings::toJson, so change both together. A switch
// and its text, such as smsStop and smsStopText, are separate optionals, and either can be present
// without the other. A note inside the list must use the block form, because a line comment would
// run on through the backslashes and swallow the fields after it.
#define KQ_COMPANY_SETTINGS_FIELDS(F)                                     \
  F(IF, std::optional<CompanySetting>, callTranscription)                 \
  F(IF, std::optional<CompanySetting>, callSummary)                       \
  F(IF, std::optional<CompanySetting>, voicemailTranscription)            \
  F(IF, std::optional<CompanySetting>, callRecording)                     \
  F(IF, std::optional<CompanySetting>, autoRecordInboundCall)             \
  F(IF, std::optional<CompanySetting>, autoRecordOutboundCall)            \
  F(IF, std::optional<CompanySetting>, pauseResumeControls)               \
  F(IF, std::optional<CompanySettingAlwaysForward>, alwaysForward)        \
  F(IF, std::optional<CompanySettingForward>, ifNoAnswerForward)          \
  F(IF, std::optional<CompanySettingForward>, ifBusyForward)              \
  F(IF, std::optional<CompanySetting>, smsMessaging)                      \
  F(IF, std::optional<SoundNotifications>, soundNotifications)            \
  F(IF, std::optional<EmailNotifications>, emailNotifications)            \
  F(IF, std::optional<QString>, consentMessage)                           \
  F(IF, std::optional<CompanySetting>, smsStop)                           \
  F(IF, std::optional<QString>, smsStopText)                              \
  F(IF, std::optional<CompanySetting>, smsQuit)                           \
  F(IF, std::optional<QString>, smsQuitText)                              \
  F(IF, std::optional<CompanySetting>, smsCancel)                         \
  F(IF, std::optional<QString>, smsCancelText)                            \
  F(IF, std::optional<CompanySetting>, smsUnsubscribe)                    \
  F(IF, std::optional<QString>, smsUnsubscribeText)                       \
  F(IF, std::optional<CompanySetting>, smsStopAll)                        \
  F(IF, std::optional<QString>, smsStopAllText)                           \
  F(IF, std::optional<CompanySetting>, mwbSettings)                       \
  F(IF, std::optional<bool>, queueCall)                                   \
  F(IF, std::optional<bool>, voicemailDrop)                               \
  F(IF, std::optional<bool>, shareContactsWithOrg)                        \
  F(IF, std::optional<CompanySetting>, aiAutoCallSummary)                 \
  F(IF, std::optional<CompanySetting>, aiSyncSummaryToCRM)                \
  F(ALWAYS, qint64, syncThresholdDuration)                                \
  F(IF, std::optional<bool>, allowNewEntityForUnknownNumber)
struct Settings {
  KQ_ENTITY_MEMBERS(KQ_COMPANY_SETTINGS_FIELDS)
  Json toJson() const;
};

// "settings" is always written, null without settings.
#define KQ_COMPANY_FIELDS(F)                    \
  F(IF, std::optional<QString>, locale)         \
  F(ALWAYS, QString, name)                      \
  F(IF, std::optional<QString>, phone)          \
  F(IF, std::optional<QString>, website)        \
  F(IF, std::optional<QString>, profilePicture) \
  F(ALWAYS, QString, timezone)                  \
  F(ALWAYS, std::optional<Settings>, settings)  \
  F(IF, std::optional<QString>, id)
// Here ALWAYS speaks of the JSON key and not of the value: name and timezone are plain strings
// that may be empty, while settings can be absent and still has its key.
struct Company {
  KQ_ENTITY_MEMBERS(KQ_COMPANY_FIELDS)
  Json toJson() const;
};

}  // namespace auth
