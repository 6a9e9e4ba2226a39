#pragma once
// The stored settings and permissions of the user, linked from the stored user. They
// are parts of their owner: none has a primary key but the settings themselves (the
// user's id), so one owner's rules never merge with another's or with each other.

#include "app_storage/realm_storage/record.h"
#include "entities/auth/user_settings.h"

namespace app_storage {

class RUserPermissionSetting : public Record {
 public:
  static const object_db::ClassSchema& schema();
  explicit RUserPermissionSetting(bool enabled);
  explicit RUserPermissionSetting(object_db::Object o) : Record(std::move(o)) {}
  static RUserPermissionSetting fromEJson(const Json& json);

  KQ_BOOL(enabled)

  auth::UserPermissionSetting toEntity() const;
  Json toJson() const;
};

class RUserPermissionVoicemail : public Record {
 public:
  struct Fields {
    std::optional<qint64> id;
    std::optional<bool> enabled;
    std::optional<QString> type;
    std::optional<QString> text;
    std::optional<QString> audioLink;
    std::optional<QString> audioFile;
    std::optional<bool> voicemailToEmailAble;
  };
  static const object_db::ClassSchema& schema();
  explicit RUserPermissionVoicemail(const Fields& f = {});
  explicit RUserPermissionVoicemail(object_db::Object o) : Record(std::move(o)) {}
  static RUserPermissionVoicemail fromEJson(const Json& json);

  KQ_OPT_INT(id)
  KQ_OPT_BOOL(enabled)
  KQ_OPT_TEXT(type)
  KQ_OPT_TEXT(text)
  KQ_OPT_TEXT(audioLink)
  KQ_OPT_TEXT(audioFile)
  KQ_OPT_BOOL(voicemailToEmailAble)

  auth::UserPermissionVoicemail toEntity() const;
  Json toJson() const;
};

class RUserPermissionVoicemailDrop : public Record {
 public:
  static const object_db::ClassSchema& schema();
  explicit RUserPermissionVoicemailDrop(std::optional<qint64> id = std::nullopt, std::optional<bool> enabled = std::nullopt);
  explicit RUserPermissionVoicemailDrop(object_db::Object o) : Record(std::move(o)) {}
  static RUserPermissionVoicemailDrop fromEJson(const Json& json);

  KQ_OPT_INT(id)
  KQ_OPT_BOOL(enabled)

  auth::UserPermissionVoicemailDrop toEntity() const;
  Json toJson() const;
};

class RUserPermissionForward : public Record {
 public:
  struct Fields {
    std::optional<qint64> id;
    std::optional<QString> type;
    std::optional<QString> waitingTime;
    std::optional<QString> externalPhoneNumber;
    std::optional<QString> teamId;
    std::optional<QString> teammateId;
  };
  static const object_db::ClassSchema& schema();
  explicit RUserPermissionForward(bool enabled, const Fields& f = {});
  explicit RUserPermissionForward(object_db::Object o) : Record(std::move(o)) {}
  static RUserPermissionForward fromEJson(const Json& json);

  KQ_OPT_INT(id)
  KQ_BOOL(enabled)
  KQ_OPT_TEXT(type)
  KQ_OPT_TEXT(waitingTime)
  KQ_OPT_TEXT(externalPhoneNumber)
  KQ_OPT_TEXT(teamId)
  KQ_OPT_TEXT(teammateId)

  auth::UserPermissionForward toEntity() const;
  Json toJson() const;
};

class RUserPermissionAlwaysForward : public Record {
 public:
  struct Fields {
    std::optional<qint64> id;
    std::optional<QString> type;
    std::optional<QString> externalPhoneNumber;
    std::optional<QString> teamId;
    std::optional<QString> teammateId;
  };
  static const object_db::ClassSchema& schema();
  explicit RUserPermissionAlwaysForward(bool enabled, const Fields& f = {});
  explicit RUserPermissionAlwaysForward(object_db::Object o) : Record(std::move(o)) {}
  static RUserPermissionAlwaysForward fromEJson(const Json& json);

  KQ_OPT_INT(id)
  KQ_BOOL(enabled)
  KQ_OPT_TEXT(type)
  KQ_OPT_TEXT(externalPhoneNumber)
  KQ_OPT_TEXT(teamId)
  KQ_OPT_TEXT(teammateId)

  auth::UserPermissionAlwaysForward toEntity() const;
  Json toJson() const;
};

class RUserPermissionCallPreferences : public Record {
 public:
  static const object_db::ClassSchema& schema();
  explicit RUserPermissionCallPreferences(bool enabled, std::optional<qint64> wrapUpTime = std::nullopt,
                                          std::optional<qint64> id = std::nullopt);
  explicit RUserPermissionCallPreferences(object_db::Object o) : Record(std::move(o)) {}
  static RUserPermissionCallPreferences fromEJson(const Json& json);

  KQ_OPT_INT(id)
  KQ_BOOL(enabled)
  KQ_OPT_INT(wrapUpTime)

  auth::UserPermissionCallPreferences toEntity() const;
  Json toJson() const;
};

class RUserSettings : public Record {
 public:
  struct Fields {
    std::optional<QString> accessToOthersActivityHistory;
    std::optional<RUserPermissionSetting> accessToReport;
    std::optional<RUserPermissionAlwaysForward> alwaysForward;
    std::optional<RUserPermissionSetting> autoRecordInboundCall;
    std::optional<RUserPermissionSetting> autoRecordOutboundCall;
    std::optional<RUserPermissionCallPreferences> callPreferences;
    std::optional<RUserPermissionSetting> callRecording;
    std::optional<RUserPermissionSetting> callSummary;
    std::optional<RUserPermissionSetting> callTranscription;
    std::optional<bool> clickToCallFromCrm;
    std::optional<bool> clickToSmsFromCrm;
    std::optional<bool> crmOpenDeeplinkWhenCallingInSoftphone;
    std::optional<bool> crmNotesAndCategoriesInSoftphone;
    std::optional<QString> crmLocationForNotesInSoftphone;
    std::optional<bool> enableAutoOpenContactInCrm;
    std::vector<QString> exceptionList;
    std::optional<bool> highlightNumbersInCrm;
    std::optional<RUserPermissionForward> ifBusyForward;
    std::optional<RUserPermissionForward> ifNoAnswerForward;
    std::optional<QString> locale;
    std::optional<RUserPermissionSetting> missedCallEmailNotifications;
    std::optional<RUserPermissionSetting> notesAndCategories;
    std::optional<RUserPermissionSetting> pauseResumeControls;
    std::optional<QString> role;
    std::optional<QString> sharingActivityHistory;
    std::optional<bool> sms;
    std::optional<bool> sharedContact;
    std::optional<bool> accessToCRMContacts;
    std::vector<std::optional<QString>> smsNumbers;
    std::optional<QString> timezone;
    std::vector<QString> trustedList;
    std::optional<QString> userRingTime;
    std::optional<RUserPermissionVoicemail> voicemail;
    std::optional<RUserPermissionVoicemailDrop> voicemailDrop;
    std::optional<RUserPermissionSetting> voicemailTranscription;
    std::optional<QString> webRtcEndpointMode;
    std::optional<QString> c2cOutboundCallDevice;
    std::optional<RUserPermissionSetting> aiAutoCallSummary;
    std::optional<RUserPermissionSetting> aiSyncSummaryToCRM;
  };
  static const object_db::ClassSchema& schema();
  explicit RUserSettings(std::optional<QString> id, const Fields& f = {});
  explicit RUserSettings(object_db::Object o) : Record(std::move(o)) {}
  static RUserSettings fromEJson(const Json& json);

  KQ_OPT_TEXT(id)
  KQ_OPT_TEXT(accessToOthersActivityHistory)
  KQ_LINK(RUserPermissionSetting, accessToReport)
  KQ_LINK(RUserPermissionAlwaysForward, alwaysForward)
  KQ_LINK(RUserPermissionSetting, autoRecordInboundCall)
  KQ_LINK(RUserPermissionSetting, autoRecordOutboundCall)
  KQ_LINK(RUserPermissionCallPreferences, callPreferences)
  KQ_LINK(RUserPermissionSetting, callRecording)
  KQ_LINK(RUserPermissionSetting, callSummary)
  KQ_LINK(RUserPermissionSetting, callTranscription)
  KQ_OPT_BOOL(clickToCallFromCrm)
  KQ_OPT_BOOL(clickToSmsFromCrm)
  KQ_OPT_BOOL(crmOpenDeeplinkWhenCallingInSoftphone)
  KQ_OPT_BOOL(crmNotesAndCategoriesInSoftphone)
  KQ_OPT_TEXT(crmLocationForNotesInSoftphone)
  KQ_OPT_BOOL(enableAutoOpenContactInCrm)
  KQ_TEXTS(exceptionList)
  KQ_OPT_BOOL(highlightNumbersInCrm)
  KQ_LINK(RUserPermissionForward, ifBusyForward)
  KQ_LINK(RUserPermissionForward, ifNoAnswerForward)
  KQ_OPT_TEXT(locale)
  KQ_LINK(RUserPermissionSetting, missedCallEmailNotifications)
  KQ_LINK(RUserPermissionSetting, notesAndCategories)
  KQ_LINK(RUserPermissionSetting, pauseResumeControls)
  KQ_OPT_TEXT(role)
  KQ_OPT_TEXT(sharingActivityHistory)
  KQ_OPT_BOOL(sms)
  KQ_OPT_BOOL(sharedContact)
  KQ_OPT_BOOL(accessToCRMContacts)
  KQ_OPT_TEXTS(smsNumbers)
  KQ_OPT_TEXT(timezone)
  KQ_TEXTS(trustedList)
  KQ_OPT_TEXT(userRingTime)
  KQ_LINK(RUserPermissionVoicemail, voicemail)
  KQ_LINK(RUserPermissionVoicemailDrop, voicemailDrop)
  KQ_LINK(RUserPermissionSetting, voicemailTranscription)
  KQ_OPT_TEXT(webRtcEndpointMode)
  KQ_OPT_TEXT(c2cOutboundCallDevice)
  KQ_LINK(RUserPermissionSetting, aiAutoCallSummary)
  KQ_LINK(RUserPermissionSetting, aiSyncSummaryToCRM)

  auth::UserSettings toEntity() const;
  // No key for the two AI switches; "accessToCRMContacts" when present.
  Json toJson() const;
};

}  // namespace app_storage
