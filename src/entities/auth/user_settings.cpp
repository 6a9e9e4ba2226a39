#include "entities/auth/user_settings.h"

#include "entities/auth/forwarding_json.h"
#include "entities/json_write.h"
#include "entities/value_hash.h"

namespace auth {

using entities::hashing::tupleHash;
using entities::json::put;
using entities::json::putIf;
using entities::json::putPart;
using entities::json::optionalTexts;
using entities::json::texts;


std::size_t UserPermissionSetting::hash() const { return tupleHash(props()); }
std::size_t UserPermissionVoicemail::hash() const { return tupleHash(props()); }
std::size_t UserPermissionVoicemailDrop::hash() const { return tupleHash(props()); }
std::size_t UserPermissionForward::hash() const { return tupleHash(props()); }
std::size_t UserPermissionAlwaysForward::hash() const { return tupleHash(props()); }
std::size_t UserPermissionCallPreferences::hash() const { return tupleHash(props()); }
std::size_t UserSettings::hash() const { return tupleHash(props()); }

Json UserPermissionSetting::toJson() const {
  Json o = Json::object();
  put(o, "enabled", enabled);
  return o;
}

Json UserPermissionVoicemail::toJson() const {
  Json o = Json::object();
  putIf(o, "enabled", enabled);
  putIf(o, "type", type);
  putIf(o, "text", text);
  putIf(o, "audioLink", audioLink);
  putIf(o, "audioFile", audioFile);
  putIf(o, "voicemailToEmailAble", voicemailToEmailAble);
  return o;
}

Json UserPermissionVoicemailDrop::toJson() const {
  Json o = Json::object();
  putIf(o, "enabled", enabled);
  return o;
}

Json UserPermissionForward::toJson() const { return forwardingJson(*this); }

Json UserPermissionAlwaysForward::toJson() const { return forwardingJson(*this); }

Json UserPermissionCallPreferences::toJson() const {
  Json o = Json::object();
  put(o, "enabled", enabled);
  putIf(o, "wrapUpTime", wrapUpTime);
  return o;
}

Json UserSettings::toJson() const {
  Json o = Json::object();
  putIf(o, "id", id);
  putIf(o, "accessToOthersActivityHistory", accessToOthersActivityHistory);
  putPart(o, "accessToReport", accessToReport);
  putPart(o, "alwaysForward", alwaysForward);
  putPart(o, "autoRecordInboundCall", autoRecordInboundCall);
  putPart(o, "autoRecordOutboundCall", autoRecordOutboundCall);
  putPart(o, "callPreferences", callPreferences);
  putPart(o, "callRecording", callRecording);
  putPart(o, "callSummary", callSummary);
  putPart(o, "callTranscription", callTranscription);
  putIf(o, "clickToCallFromCrm", clickToCallFromCrm);
  putIf(o, "clickToSmsFromCrm", clickToSmsFromCrm);
  putIf(o, "crmOpenDeeplinkWhenCallingInSoftphone", crmOpenDeeplinkWhenCallingInSoftphone);
  putIf(o, "crmNotesAndCategoriesInSoftphone", crmNotesAndCategoriesInSoftphone);
  putIf(o, "crmLocationForNotesInSoftphone", crmLocationForNotesInSoftphone);
  putIf(o, "enableAutoOpenContactInCrm", enableAutoOpenContactInCrm);
  put(o, "exceptionList", texts(exceptionList));
  putIf(o, "highlightNumbersInCrm", highlightNumbersInCrm);
  putPart(o, "ifBusyForward", ifBusyForward);
  putPart(o, "ifNoAnswerForward", ifNoAnswerForward);
  putIf(o, "locale", locale);
  putPart(o, "missedCallEmailNotifications", missedCallEmailNotifications);
  putPart(o, "notesAndCategories", notesAndCategories);
  putPart(o, "pauseResumeControls", pauseResumeControls);
  putIf(o, "role", role);
  putIf(o, "sharingActivityHistory", sharingActivityHistory);
  putIf(o, "sms", sms);
  putIf(o, "sharedContact", sharedContact);
  put(o, "smsNumbers", optionalTexts(smsNumbers));
  putIf(o, "timezone", timezone);
  put(o, "trustedList", texts(trustedList));
  putIf(o, "userRingTime", userRingTime);
  putPart(o, "voicemail", voicemail);
  putPart(o, "voicemailDrop", voicemailDrop);
  putPart(o, "voicemailTranscription", voicemailTranscription);
  putIf(o, "webRtcEndpointMode", webRtcEndpointMode);
  putIf(o, "c2cOutboundCallDevice", c2cOutboundCallDevice);
  putPart(o, "aiAutoCallSummary", aiAutoCallSummary);
  putPart(o, "aiSyncSummaryToCRM", aiSyncSummaryToCRM);
  return o;
}

}  // namespace auth
