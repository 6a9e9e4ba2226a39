#pragma once
// The signed-in user's settings and permissions as the service defines them, with the
// six small permission values they are made of.

#include "core/json.h"

#include <QString>
#include <optional>
#include <tuple>
#include <vector>

namespace auth {

using OptionalTexts = std::vector<std::optional<QString>>;

struct UserPermissionSetting {
  bool enabled = false;

  auto props() const { return std::tie(enabled); }
  std::size_t hash() const;
  Json toJson() const;
  friend bool operator==(const UserPermissionSetting& a, const UserPermissionSetting& b) { return a.props() == b.props(); }
};

struct UserPermissionVoicemail {
  std::optional<bool> enabled;
  std::optional<QString> type;  // "TEXT_TO_SPEECH" or "AUDIO"
  std::optional<QString> text;
  std::optional<QString> audioLink;
  std::optional<QString> audioFile;
  std::optional<bool> voicemailToEmailAble;

  auto props() const { return std::tie(enabled, type, text, audioLink, audioFile, voicemailToEmailAble); }
  std::size_t hash() const;
  Json toJson() const;
  friend bool operator==(const UserPermissionVoicemail& a, const UserPermissionVoicemail& b) { return a.props() == b.props(); }
};

struct UserPermissionVoicemailDrop {
  std::optional<bool> enabled;

  auto props() const { return std::tie(enabled); }
  std::size_t hash() const;
  Json toJson() const;
  friend bool operator==(const UserPermissionVoicemailDrop& a, const UserPermissionVoicemailDrop& b) {
    return a.props() == b.props();
  }
};

struct UserPermissionForward {
  bool enabled = false;
  std::optional<QString> type;
  std::optional<QString> waitingTime;
  std::optional<QString> externalPhoneNumber;
  std::optional<QString> teamId;
  std::optional<QString> teammateId;

  auto props() const { return std::tie(enabled, type, waitingTime, externalPhoneNumber, teamId, teammateId); }
  std::size_t hash() const;
  Json toJson() const;
  friend bool operator==(const UserPermissionForward& a, const UserPermissionForward& b) { return a.props() == b.props(); }
};

struct UserPermissionAlwaysForward {
  bool enabled = false;
  std::optional<QString> type;
  std::optional<QString> externalPhoneNumber;
  std::optional<QString> teamId;
  std::optional<QString> teammateId;

  auto props() const { return std::tie(enabled, type, externalPhoneNumber, teamId, teammateId); }
  std::size_t hash() const;
  Json toJson() const;
  friend bool operator==(const UserPermissionAlwaysForward& a, const UserPermissionAlwaysForward& b) {
    return a.props() == b.props();
  }
};

struct UserPermissionCallPreferences {
  bool enabled = false;
  std::optional<qint64> wrapUpTime;

  auto props() const { return std::tie(enabled, wrapUpTime); }
  std::size_t hash() const;
  Json toJson() const;
  friend bool operator==(const UserPermissionCallPreferences& a, const UserPermissionCallPreferences& b) {
    return a.props() == b.props();
  }
};

struct UserSettings {
  std::optional<QString> id;  // the user's id when the settings came from the server
  std::optional<QString> accessToOthersActivityHistory;
  std::optional<UserPermissionSetting> accessToReport;
  std::optional<UserPermissionAlwaysForward> alwaysForward;
  std::optional<UserPermissionSetting> autoRecordInboundCall;
  std::optional<UserPermissionSetting> autoRecordOutboundCall;
  std::optional<UserPermissionCallPreferences> callPreferences;
  std::optional<UserPermissionSetting> callRecording;
  std::optional<UserPermissionSetting> callSummary;
  std::optional<UserPermissionSetting> callTranscription;
  std::optional<bool> clickToCallFromCrm;
  std::optional<bool> clickToSmsFromCrm;
  std::optional<bool> crmOpenDeeplinkWhenCallingInSoftphone;
  std::optional<bool> crmNotesAndCategoriesInSoftphone;
  std::optional<QString> crmLocationForNotesInSoftphone;  // "CRM" or "SOFTPHONE"
  std::optional<bool> enableAutoOpenContactInCrm;
  std::vector<QString> exceptionList;
  std::optional<bool> highlightNumbersInCrm;
  std::optional<UserPermissionForward> ifBusyForward;
  std::optional<UserPermissionForward> ifNoAnswerForward;
  std::optional<QString> locale;
  std::optional<UserPermissionSetting> missedCallEmailNotifications;
  std::optional<UserPermissionSetting> notesAndCategories;
  std::optional<UserPermissionSetting> pauseResumeControls;
  std::optional<QString> role;
  std::optional<QString> sharingActivityHistory;  // "PRIVATE" or "PUBLIC"
  std::optional<bool> sms;
  std::optional<bool> sharedContact;
  std::optional<bool> accessToCRMContacts;  // takes no part in equality, never written
  OptionalTexts smsNumbers;
  std::optional<QString> timezone;
  std::vector<QString> trustedList;
  std::optional<QString> userRingTime;
  std::optional<UserPermissionVoicemail> voicemail;
  std::optional<UserPermissionVoicemailDrop> voicemailDrop;
  std::optional<UserPermissionSetting> voicemailTranscription;
  std::optional<QString> webRtcEndpointMode;
  std::optional<QString> c2cOutboundCallDevice;  // "SOFTPHONE" or "DESKPHONE"
  std::optional<UserPermissionSetting> aiAutoCallSummary;
  std::optional<UserPermissionSetting> aiSyncSummaryToCRM;

  // 39 values: every field but accessToCRMContacts, the two AI switches swapped.
  auto props() const {
    return std::tie(id, accessToOthersActivityHistory, accessToReport, alwaysForward, autoRecordInboundCall,
                    autoRecordOutboundCall, callPreferences, callRecording, callSummary, callTranscription,
                    clickToCallFromCrm, clickToSmsFromCrm, crmOpenDeeplinkWhenCallingInSoftphone,
                    crmNotesAndCategoriesInSoftphone, crmLocationForNotesInSoftphone, enableAutoOpenContactInCrm,
                    exceptionList, highlightNumbersInCrm, ifBusyForward, ifNoAnswerForward, locale,
                    missedCallEmailNotifications, notesAndCategories, pauseResumeControls, role,
                    sharingActivityHistory, sms, sharedContact, smsNumbers, timezone, trustedList, userRingTime,
                    voicemail, voicemailDrop, voicemailTranscription, webRtcEndpointMode, c2cOutboundCallDevice,
                    aiSyncSummaryToCRM, aiAutoCallSummary);
  }
  std::size_t hash() const;
  Json toJson() const;
  friend bool operator==(const UserSettings& a, const UserSettings& b) { return a.props() == b.props(); }
};

}  // namespace auth
