/*
 * Writes the company and its settings as JSON. Each writer fills a new object field by field, and
 * Company nests the object that Settings builds from its own parts. The calls follow the field
 * lists in the header by hand: ALWAYS fields go through put, and IF fields through putIf for plain
 * values or putPart for nested settings. A field added to a list therefore needs its own call
 * here, at the same position.
 */
#include "entities/auth/company.h"

#include "entities/auth/forwarding_json.h"
#include "entities/json_write.h"

namespace auth {

using entities::json::put;
using entities::json::putIf;
using entities::json::putPart;


Json CompanySetting::toJson() const {
  Json o = Json::object();
  putIf(o, "enabled", enabled);
  return o;
}

// The shared template finds a waitingTime member in this type and so includes it, as a number.
Json CompanySettingForward::toJson() const { return forwardingJson(*this); }

// This type has no waitingTime member, so the template drops that step at compile time.
Json CompanySettingAlwaysForward::toJson() const { return forwardingJson(*this); }

Json SoundNotifications::toJson() const {
  Json o = Json::object();
  put(o, "missedCalls", missedCalls);
  put(o, "voicemails", voicemails);
  put(o, "messages", messages);
  return o;
}

Json EmailNotifications::toJson() const {
  Json o = Json::object();
  put(o, "missedCalls", missedCalls);
  put(o, "voicemails", voicemails);
  return o;
}

Json Settings::toJson() const {
  Json o = Json::object();
  putPart(o, "callTranscription", callTranscription);
  putPart(o, "callSummary", callSummary);
  putPart(o, "voicemailTranscription", voicemailTranscription);
  putPart(o, "callRecording", callRecording);
  putPart(o, "autoRecordInboundCall", autoRecordInboundCall);
  putPart(o, "autoRecordOutboundCall", autoRecordOutboundCall);
  putPart(o, "pauseResumeControls", pauseResumeControls);
  putPart(o, "alwaysForward", alwaysForward);
  putPart(o, "ifNoAnswerForward", ifNoAnswerForward);
  putPart(o, "ifBusyForward", ifBusyForward);
  putPart(o, "smsMessaging", smsMessaging);
  putPart(o, "soundNotifications", soundNotifications);
  putPart(o, "emailNotifications", emailNotifications);
  putIf(o, "consentMessage", consentMessage);
  putPart(o, "smsStop", smsStop);
  putIf(o, "smsStopText", smsStopText);
  putPart(o, "smsQuit", smsQuit);
  putIf(o, "smsQuitText", smsQuitText);
  putPart(o, "smsCancel", smsCancel);
  putIf(o, "smsCancelText", smsCancelText);
  putPart(o, "smsUnsubscribe", smsUnsubscribe);
  putIf(o, "smsUnsubscribeText", smsUnsubscribeText);
  putPart(o, "smsStopAll", smsStopAll);
  putIf(o, "smsStopAllText", smsStopAllText);
  putPart(o, "mwbSettings", mwbSettings);
  putIf(o, "queueCall", queueCall);
  putIf(o, "voicemailDrop", voicemailDrop);
  putIf(o, "shareContactsWithOrg", shareContactsWithOrg);
  putPart(o, "aiAutoCallSummary", aiAutoCallSummary);
  putPart(o, "aiSyncSummaryToCRM", aiSyncSummaryToCRM);
  // The one plain value among these optional settings, so it has no absent state and a 0 is
  // written like any other number.
  put(o, "syncThresholdDuration", syncThresholdDuration);
  putIf(o, "allowNewEntityForUnknownNumber", allowNewEntityForUnknownNumber);
  return o;
}

Json Company::toJson() const {
  Json o = Json::object();
  putIf(o, "locale", locale);
  put(o, "name", name.toStdString());
  putIf(o, "phone", phone);
  putIf(o, "website", website);
  putIf(o, "profilePicture", profilePicture);
  put(o, "timezone", timezone.toStdString());
  // The key stays even without settings, unlike the optional fields around it, so a reader can
  // count on finding it.
  put(o, "settings", settings ? settings->toJson() : Json());
  putIf(o, "id", id);
  return o;
}

}  // namespace auth
