#pragma once
// The signed-in user's company and its company-wide settings, built from the stored
// company on every read. Plain values: no equality of their own, nothing shared.

#include "core/json.h"

#include <QString>
#include <optional>

namespace auth {

struct CompanySetting {
  std::optional<bool> enabled;  // on only when true
  Json toJson() const;
};

struct CompanySettingForward {
  bool enabled = false;
  std::optional<QString> type;
  std::optional<qint64> waitingTime;
  std::optional<QString> externalPhoneNumber;
  std::optional<QString> teamId;
  std::optional<QString> teammateId;
  Json toJson() const;
};

struct CompanySettingAlwaysForward {
  bool enabled = false;
  std::optional<QString> type;
  std::optional<QString> externalPhoneNumber;
  std::optional<QString> teamId;
  std::optional<QString> teammateId;
  Json toJson() const;
};

struct SoundNotifications {
  bool missedCalls = false;
  bool voicemails = false;
  bool messages = false;
  Json toJson() const;
};

struct EmailNotifications {
  bool missedCalls = false;
  bool voicemails = false;
  Json toJson() const;
};

struct Settings {
  std::optional<CompanySetting> callTranscription;
  std::optional<CompanySetting> callSummary;
  std::optional<CompanySetting> voicemailTranscription;
  std::optional<CompanySetting> callRecording;
  std::optional<CompanySetting> autoRecordInboundCall;
  std::optional<CompanySetting> autoRecordOutboundCall;
  std::optional<CompanySetting> pauseResumeControls;
  std::optional<CompanySettingAlwaysForward> alwaysForward;
  std::optional<CompanySettingForward> ifNoAnswerForward;
  std::optional<CompanySettingForward> ifBusyForward;
  std::optional<CompanySetting> smsMessaging;
  std::optional<SoundNotifications> soundNotifications;
  std::optional<EmailNotifications> emailNotifications;
  std::optional<QString> consentMessage;
  std::optional<CompanySetting> smsStop;
  std::optional<QString> smsStopText;
  std::optional<CompanySetting> smsQuit;
  std::optional<QString> smsQuitText;
  std::optional<CompanySetting> smsCancel;
  std::optional<QString> smsCancelText;
  std::optional<CompanySetting> smsUnsubscribe;
  std::optional<QString> smsUnsubscribeText;
  std::optional<CompanySetting> smsStopAll;
  std::optional<QString> smsStopAllText;
  std::optional<CompanySetting> mwbSettings;
  std::optional<bool> queueCall;
  std::optional<bool> voicemailDrop;
  std::optional<bool> shareContactsWithOrg;
  std::optional<CompanySetting> aiAutoCallSummary;
  std::optional<CompanySetting> aiSyncSummaryToCRM;
  qint64 syncThresholdDuration = 0;
  std::optional<bool> allowNewEntityForUnknownNumber;
  Json toJson() const;
};

struct Company {
  std::optional<QString> id;
  QString name;
  QString timezone;
  std::optional<Settings> settings;
  std::optional<QString> locale;
  std::optional<QString> phone;
  std::optional<QString> website;
  std::optional<QString> profilePicture;
  // "settings" is always written, null without settings.
  Json toJson() const;
};

}  // namespace auth
