#pragma once
// The stored company of the signed-in user and its company-wide settings. Only the
// company has a key; the settings and the records they link are its parts.

#include "app_storage/realm_storage/record.h"
#include "entities/auth/company.h"

namespace app_storage {

class RCompanySetting : public Record {
 public:
  static const object_db::ClassSchema& schema();
  // Left out, `enabled` holds false; a given value, none included, is kept.
  RCompanySetting();
  explicit RCompanySetting(std::optional<bool> enabled);
  explicit RCompanySetting(object_db::Object o) : Record(std::move(o)) {}
  static RCompanySetting fromEJson(const Json& json);

  KQ_OPT_BOOL(enabled)

  auth::CompanySetting toEntity() const;
  Json toJson() const;
};

class RCompanySettingForward : public Record {
 public:
  struct Fields {
    std::optional<QString> type;
    std::optional<qint64> waitingTime;
    std::optional<QString> externalPhoneNumber;
    std::optional<QString> teamId;
    std::optional<QString> teammateId;
  };
  static const object_db::ClassSchema& schema();
  explicit RCompanySettingForward(bool enabled, const Fields& f = {});
  explicit RCompanySettingForward(object_db::Object o) : Record(std::move(o)) {}
  static RCompanySettingForward fromEJson(const Json& json);

  KQ_BOOL(enabled)
  KQ_OPT_TEXT(type)
  KQ_OPT_INT(waitingTime)
  KQ_OPT_TEXT(externalPhoneNumber)
  KQ_OPT_TEXT(teamId)
  KQ_OPT_TEXT(teammateId)

  auth::CompanySettingForward toEntity() const;
  Json toJson() const;
};

class RCompanySettingAlwaysForward : public Record {
 public:
  struct Fields {
    std::optional<QString> type;
    std::optional<QString> externalPhoneNumber;
    std::optional<QString> teamId;
    std::optional<QString> teammateId;
  };
  static const object_db::ClassSchema& schema();
  explicit RCompanySettingAlwaysForward(bool enabled, const Fields& f = {});
  explicit RCompanySettingAlwaysForward(object_db::Object o) : Record(std::move(o)) {}
  static RCompanySettingAlwaysForward fromEJson(const Json& json);

  KQ_BOOL(enabled)
  KQ_OPT_TEXT(type)
  KQ_OPT_TEXT(externalPhoneNumber)
  KQ_OPT_TEXT(teamId)
  KQ_OPT_TEXT(teammateId)

  auth::CompanySettingAlwaysForward toEntity() const;
  Json toJson() const;
};

class RSoundNotifications : public Record {
 public:
  static const object_db::ClassSchema& schema();
  RSoundNotifications(bool missedCalls, bool voicemails, bool messages);
  explicit RSoundNotifications(object_db::Object o) : Record(std::move(o)) {}
  static RSoundNotifications fromEJson(const Json& json);

  KQ_BOOL(missedCalls)
  KQ_BOOL(voicemails)
  KQ_BOOL(messages)

  auth::SoundNotifications toEntity() const;
  Json toJson() const;
};

class REmailNotifications : public Record {
 public:
  static const object_db::ClassSchema& schema();
  REmailNotifications(bool missedCalls, bool voicemails);
  explicit REmailNotifications(object_db::Object o) : Record(std::move(o)) {}
  static REmailNotifications fromEJson(const Json& json);

  KQ_BOOL(missedCalls)
  KQ_BOOL(voicemails)

  auth::EmailNotifications toEntity() const;
  Json toJson() const;
};

class RSettings : public Record {
 public:
  struct Fields {
    std::optional<RCompanySetting> callTranscription;
    std::optional<RCompanySetting> callSummary;
    std::optional<RCompanySetting> voicemailTranscription;
    std::optional<RCompanySetting> callRecording;
    std::optional<RCompanySetting> autoRecordInboundCall;
    std::optional<RCompanySetting> autoRecordOutboundCall;
    std::optional<RCompanySetting> pauseResumeControls;
    std::optional<RCompanySettingAlwaysForward> alwaysForward;
    std::optional<RCompanySettingForward> ifNoAnswerForward;
    std::optional<RCompanySettingForward> ifBusyForward;
    std::optional<RCompanySetting> smsMessaging;
    std::optional<RSoundNotifications> soundNotifications;
    std::optional<REmailNotifications> emailNotifications;
    std::optional<QString> consentMessage;
    std::optional<RCompanySetting> smsStop;
    std::optional<QString> smsStopText;
    std::optional<RCompanySetting> smsQuit;
    std::optional<QString> smsQuitText;
    std::optional<RCompanySetting> smsCancel;
    std::optional<QString> smsCancelText;
    std::optional<RCompanySetting> smsUnsubscribe;
    std::optional<QString> smsUnsubscribeText;
    std::optional<RCompanySetting> smsStopAll;
    std::optional<QString> smsStopAllText;
    std::optional<RCompanySetting> mwbSettings;
    std::optional<bool> queueCall;
    std::optional<bool> voicemailDrop;
    std::optional<bool> shareContactsWithOrg;
    std::optional<RCompanySetting> aiAutoCallSummary;
    std::optional<RCompanySetting> aiSyncSummaryToCRM;
    std::optional<qint64> syncThresholdDuration;
    std::optional<bool> allowNewEntityForUnknownNumber;
  };
  static const object_db::ClassSchema& schema();
  explicit RSettings(const Fields& f = {});
  explicit RSettings(object_db::Object o) : Record(std::move(o)) {}
  static RSettings fromEJson(const Json& json);

  KQ_LINK(RCompanySetting, callTranscription)
  KQ_LINK(RCompanySetting, callSummary)
  KQ_LINK(RCompanySetting, voicemailTranscription)
  KQ_LINK(RCompanySetting, callRecording)
  KQ_LINK(RCompanySetting, autoRecordInboundCall)
  KQ_LINK(RCompanySetting, autoRecordOutboundCall)
  KQ_LINK(RCompanySetting, pauseResumeControls)
  KQ_LINK(RCompanySettingAlwaysForward, alwaysForward)
  KQ_LINK(RCompanySettingForward, ifNoAnswerForward)
  KQ_LINK(RCompanySettingForward, ifBusyForward)
  KQ_LINK(RCompanySetting, smsMessaging)
  KQ_LINK(RSoundNotifications, soundNotifications)
  KQ_LINK(REmailNotifications, emailNotifications)
  KQ_OPT_TEXT(consentMessage)
  KQ_LINK(RCompanySetting, smsStop)
  KQ_OPT_TEXT(smsStopText)
  KQ_LINK(RCompanySetting, smsQuit)
  KQ_OPT_TEXT(smsQuitText)
  KQ_LINK(RCompanySetting, smsCancel)
  KQ_OPT_TEXT(smsCancelText)
  KQ_LINK(RCompanySetting, smsUnsubscribe)
  KQ_OPT_TEXT(smsUnsubscribeText)
  KQ_LINK(RCompanySetting, smsStopAll)
  KQ_OPT_TEXT(smsStopAllText)
  KQ_LINK(RCompanySetting, mwbSettings)
  KQ_OPT_BOOL(queueCall)
  KQ_OPT_BOOL(voicemailDrop)
  KQ_OPT_BOOL(shareContactsWithOrg)
  KQ_LINK(RCompanySetting, aiAutoCallSummary)
  KQ_LINK(RCompanySetting, aiSyncSummaryToCRM)
  KQ_OPT_INT(syncThresholdDuration)
  KQ_OPT_BOOL(allowNewEntityForUnknownNumber)

  // syncThresholdDuration 0 when absent.
  auth::Settings toEntity() const;
  Json toJson() const;
};

class RCompany : public Record {
 public:
  struct Fields {
    std::optional<RSettings> settings;
    std::optional<QString> locale;
    std::optional<QString> phone;
    std::optional<QString> website;
    std::optional<QString> profilePicture;
  };
  static const object_db::ClassSchema& schema();
  RCompany(std::optional<QString> id, const QString& name, const QString& timezone, const Fields& f = {});
  explicit RCompany(object_db::Object o) : Record(std::move(o)) {}
  static RCompany fromEJson(const Json& json);

  KQ_OPT_TEXT(id)
  KQ_TEXT(name)
  KQ_TEXT(timezone)
  KQ_LINK(RSettings, settings)
  KQ_OPT_TEXT(locale)
  KQ_OPT_TEXT(phone)
  KQ_OPT_TEXT(website)
  KQ_OPT_TEXT(profilePicture)

  auth::Company toCompany() const;
  Json toJson() const;
};

}  // namespace app_storage
