#include "app_storage/realm_storage/users/models/r_user_settings.h"

#include "app_storage/realm_storage/users/user_storage.h"
#include "entities/json_write.h"

namespace app_storage {

using object_db::ClassSchema;
using entities::json::put;
using entities::json::putIf;
using K = ClassSchema::Kind;

namespace {
template <class R>
void putPart(Json& o, const char* key, const std::optional<R>& r) {
  if (r) put(o, key, r->toJson());
}
template <class R>
auto entityOf(const std::optional<R>& r) -> std::optional<decltype(r->toEntity())> {
  if (!r) return std::nullopt;
  return r->toEntity();
}
Json textArray(const std::vector<QString>& list) {
  Json out = Json::array();
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}
Json optionalTextArray(const std::vector<std::optional<QString>>& list) {
  Json out = Json::array();
  for (const auto& s : list) out.push_back(s ? Json(s->toStdString()) : Json());
  return out;
}
}  // namespace

// --- RUserPermissionSetting

const ClassSchema& RUserPermissionSetting::schema() {
  static const ClassSchema s(QStringLiteral("RUserPermissionSetting"), K::TopLevel, {props::requiredFlag("enabled")});
  return s;
}
RUserPermissionSetting::RUserPermissionSetting(bool enabled) : Record(schema()) { object_.set(u"enabled", enabled); }
RUserPermissionSetting RUserPermissionSetting::fromEJson(const Json& j) {
  return RUserPermissionSetting(readEJson(schema(), j, UserStorage::findClass, {"enabled"}));
}
auth::UserPermissionSetting RUserPermissionSetting::toEntity() const { return {enabled()}; }
Json RUserPermissionSetting::toJson() const {
  Json o = Json::object();
  put(o, "enabled", enabled());
  return o;
}

// --- RUserPermissionVoicemail

const ClassSchema& RUserPermissionVoicemail::schema() {
  static const ClassSchema s(QStringLiteral("RUserPermissionVoicemail"), K::TopLevel,
                             {props::integer("id"), props::flag("enabled"), props::text("type"), props::text("text"), props::text("audioLink"),
                              props::text("audioFile"), props::flag("voicemailToEmailAble")});
  return s;
}
RUserPermissionVoicemail::RUserPermissionVoicemail(const Fields& f) : Record(schema()) {
  object_.set(u"id", f.id);
  object_.set(u"enabled", f.enabled);
  object_.set(u"type", f.type);
  object_.set(u"text", f.text);
  object_.set(u"audioLink", f.audioLink);
  object_.set(u"audioFile", f.audioFile);
  object_.set(u"voicemailToEmailAble", f.voicemailToEmailAble);
}
RUserPermissionVoicemail RUserPermissionVoicemail::fromEJson(const Json& j) {
  return RUserPermissionVoicemail(readEJson(schema(), j, UserStorage::findClass, {"id"}));
}
auth::UserPermissionVoicemail RUserPermissionVoicemail::toEntity() const {
  return {enabled(), type(), text(), audioLink(), audioFile(), voicemailToEmailAble()};
}
Json RUserPermissionVoicemail::toJson() const { return toEntity().toJson(); }

// --- RUserPermissionVoicemailDrop

const ClassSchema& RUserPermissionVoicemailDrop::schema() {
  static const ClassSchema s(QStringLiteral("RUserPermissionVoicemailDrop"), K::TopLevel,
                             {props::integer("id"), props::flag("enabled")});
  return s;
}
RUserPermissionVoicemailDrop::RUserPermissionVoicemailDrop(std::optional<qint64> id, std::optional<bool> enabled)
    : Record(schema()) {
  object_.set(u"id", id);
  object_.set(u"enabled", enabled);
}
RUserPermissionVoicemailDrop RUserPermissionVoicemailDrop::fromEJson(const Json& j) {
  return RUserPermissionVoicemailDrop(readEJson(schema(), j, UserStorage::findClass, {"id"}));
}
auth::UserPermissionVoicemailDrop RUserPermissionVoicemailDrop::toEntity() const { return {enabled()}; }
Json RUserPermissionVoicemailDrop::toJson() const { return toEntity().toJson(); }

// --- RUserPermissionForward

const ClassSchema& RUserPermissionForward::schema() {
  static const ClassSchema s(QStringLiteral("RUserPermissionForward"), K::TopLevel,
                             {props::integer("id"), props::requiredFlag("enabled"), props::text("type"), props::text("waitingTime"),
                              props::text("externalPhoneNumber"), props::text("teamId"), props::text("teammateId")});
  return s;
}
RUserPermissionForward::RUserPermissionForward(bool enabled, const Fields& f) : Record(schema()) {
  object_.set(u"id", f.id);
  object_.set(u"enabled", enabled);
  object_.set(u"type", f.type);
  object_.set(u"waitingTime", f.waitingTime);
  object_.set(u"externalPhoneNumber", f.externalPhoneNumber);
  object_.set(u"teamId", f.teamId);
  object_.set(u"teammateId", f.teammateId);
}
RUserPermissionForward RUserPermissionForward::fromEJson(const Json& j) {
  return RUserPermissionForward(readEJson(schema(), j, UserStorage::findClass, {"id", "enabled"}));
}
auth::UserPermissionForward RUserPermissionForward::toEntity() const {
  return {enabled(), type(), waitingTime(), externalPhoneNumber(), teamId(), teammateId()};
}
Json RUserPermissionForward::toJson() const { return toEntity().toJson(); }

// --- RUserPermissionAlwaysForward

const ClassSchema& RUserPermissionAlwaysForward::schema() {
  static const ClassSchema s(QStringLiteral("RUserPermissionAlwaysForward"), K::TopLevel,
                             {props::integer("id"), props::requiredFlag("enabled"), props::text("type"), props::text("externalPhoneNumber"),
                              props::text("teamId"), props::text("teammateId")});
  return s;
}
RUserPermissionAlwaysForward::RUserPermissionAlwaysForward(bool enabled, const Fields& f) : Record(schema()) {
  object_.set(u"id", f.id);
  object_.set(u"enabled", enabled);
  object_.set(u"type", f.type);
  object_.set(u"externalPhoneNumber", f.externalPhoneNumber);
  object_.set(u"teamId", f.teamId);
  object_.set(u"teammateId", f.teammateId);
}
RUserPermissionAlwaysForward RUserPermissionAlwaysForward::fromEJson(const Json& j) {
  return RUserPermissionAlwaysForward(readEJson(schema(), j, UserStorage::findClass, {"enabled"}));
}
auth::UserPermissionAlwaysForward RUserPermissionAlwaysForward::toEntity() const {
  return {enabled(), type(), externalPhoneNumber(), teamId(), teammateId()};
}
Json RUserPermissionAlwaysForward::toJson() const { return toEntity().toJson(); }

// --- RUserPermissionCallPreferences

const ClassSchema& RUserPermissionCallPreferences::schema() {
  static const ClassSchema s(QStringLiteral("RUserPermissionCallPreferences"), K::TopLevel,
                             {props::integer("id"), props::requiredFlag("enabled"), props::integer("wrapUpTime")});
  return s;
}
RUserPermissionCallPreferences::RUserPermissionCallPreferences(bool enabled, std::optional<qint64> wrapUpTime,
                                                               std::optional<qint64> id)
    : Record(schema()) {
  object_.set(u"id", id);
  object_.set(u"enabled", enabled);
  object_.set(u"wrapUpTime", wrapUpTime);
}
RUserPermissionCallPreferences RUserPermissionCallPreferences::fromEJson(const Json& j) {
  return RUserPermissionCallPreferences(readEJson(schema(), j, UserStorage::findClass, {"id", "enabled"}));
}
auth::UserPermissionCallPreferences RUserPermissionCallPreferences::toEntity() const {
  return {enabled(), wrapUpTime()};
}
Json RUserPermissionCallPreferences::toJson() const { return toEntity().toJson(); }

// --- RUserSettings

const ClassSchema& RUserSettings::schema() {
  static const ClassSchema s(
      QStringLiteral("RUserSettings"), K::TopLevel,
      {props::optionalKey("id"),
       props::text("accessToOthersActivityHistory"),
       props::link("accessToReport", "RUserPermissionSetting"),
       props::link("alwaysForward", "RUserPermissionAlwaysForward"),
       props::link("autoRecordInboundCall", "RUserPermissionSetting"),
       props::link("autoRecordOutboundCall", "RUserPermissionSetting"),
       props::link("callPreferences", "RUserPermissionCallPreferences"),
       props::link("callRecording", "RUserPermissionSetting"),
       props::link("callSummary", "RUserPermissionSetting"),
       props::link("callTranscription", "RUserPermissionSetting"),
       props::flag("clickToCallFromCrm"),
       props::flag("clickToSmsFromCrm"),
       props::flag("crmOpenDeeplinkWhenCallingInSoftphone"),
       props::flag("crmNotesAndCategoriesInSoftphone"),
       props::text("crmLocationForNotesInSoftphone"),
       props::flag("enableAutoOpenContactInCrm"),
       props::texts("exceptionList"),
       props::flag("highlightNumbersInCrm"),
       props::link("ifBusyForward", "RUserPermissionForward"),
       props::link("ifNoAnswerForward", "RUserPermissionForward"),
       props::text("locale"),
       props::link("missedCallEmailNotifications", "RUserPermissionSetting"),
       props::link("notesAndCategories", "RUserPermissionSetting"),
       props::link("pauseResumeControls", "RUserPermissionSetting"),
       props::text("role"),
       props::text("sharingActivityHistory"),
       props::flag("sms"),
       props::flag("sharedContact"),
       props::flag("accessToCRMContacts"),
       props::optionalTexts("smsNumbers"),
       props::text("timezone"),
       props::texts("trustedList"),
       props::text("userRingTime"),
       props::link("voicemail", "RUserPermissionVoicemail"),
       props::link("voicemailDrop", "RUserPermissionVoicemailDrop"),
       props::link("voicemailTranscription", "RUserPermissionSetting"),
       props::text("webRtcEndpointMode"),
       props::text("c2cOutboundCallDevice"),
       props::link("aiAutoCallSummary", "RUserPermissionSetting"),
       props::link("aiSyncSummaryToCRM", "RUserPermissionSetting")});
  return s;
}

RUserSettings::RUserSettings(std::optional<QString> id, const Fields& f) : Record(schema()) {
  object_.set(u"id", id);
  object_.set(u"accessToOthersActivityHistory", f.accessToOthersActivityHistory);
  setLink(u"accessToReport", f.accessToReport);
  setLink(u"alwaysForward", f.alwaysForward);
  setLink(u"autoRecordInboundCall", f.autoRecordInboundCall);
  setLink(u"autoRecordOutboundCall", f.autoRecordOutboundCall);
  setLink(u"callPreferences", f.callPreferences);
  setLink(u"callRecording", f.callRecording);
  setLink(u"callSummary", f.callSummary);
  setLink(u"callTranscription", f.callTranscription);
  object_.set(u"clickToCallFromCrm", f.clickToCallFromCrm);
  object_.set(u"clickToSmsFromCrm", f.clickToSmsFromCrm);
  object_.set(u"crmOpenDeeplinkWhenCallingInSoftphone", f.crmOpenDeeplinkWhenCallingInSoftphone);
  object_.set(u"crmNotesAndCategoriesInSoftphone", f.crmNotesAndCategoriesInSoftphone);
  object_.set(u"crmLocationForNotesInSoftphone", f.crmLocationForNotesInSoftphone);
  object_.set(u"enableAutoOpenContactInCrm", f.enableAutoOpenContactInCrm);
  setTexts(u"exceptionList", f.exceptionList);
  object_.set(u"highlightNumbersInCrm", f.highlightNumbersInCrm);
  setLink(u"ifBusyForward", f.ifBusyForward);
  setLink(u"ifNoAnswerForward", f.ifNoAnswerForward);
  object_.set(u"locale", f.locale);
  setLink(u"missedCallEmailNotifications", f.missedCallEmailNotifications);
  setLink(u"notesAndCategories", f.notesAndCategories);
  setLink(u"pauseResumeControls", f.pauseResumeControls);
  object_.set(u"role", f.role);
  object_.set(u"sharingActivityHistory", f.sharingActivityHistory);
  object_.set(u"sms", f.sms);
  object_.set(u"sharedContact", f.sharedContact);
  object_.set(u"accessToCRMContacts", f.accessToCRMContacts);
  setOptionalTexts(u"smsNumbers", f.smsNumbers);
  object_.set(u"timezone", f.timezone);
  setTexts(u"trustedList", f.trustedList);
  object_.set(u"userRingTime", f.userRingTime);
  setLink(u"voicemail", f.voicemail);
  setLink(u"voicemailDrop", f.voicemailDrop);
  setLink(u"voicemailTranscription", f.voicemailTranscription);
  object_.set(u"webRtcEndpointMode", f.webRtcEndpointMode);
  object_.set(u"c2cOutboundCallDevice", f.c2cOutboundCallDevice);
  setLink(u"aiAutoCallSummary", f.aiAutoCallSummary);
  setLink(u"aiSyncSummaryToCRM", f.aiSyncSummaryToCRM);
}

RUserSettings RUserSettings::fromEJson(const Json& j) {
  return RUserSettings(readEJson(schema(), j, UserStorage::findClass, {"id"}));
}

auth::UserSettings RUserSettings::toEntity() const {
  auth::UserSettings e;
  e.id = id();
  e.accessToOthersActivityHistory = accessToOthersActivityHistory();
  e.accessToReport = entityOf(accessToReport());
  e.alwaysForward = entityOf(alwaysForward());
  e.autoRecordInboundCall = entityOf(autoRecordInboundCall());
  e.autoRecordOutboundCall = entityOf(autoRecordOutboundCall());
  e.callPreferences = entityOf(callPreferences());
  e.callRecording = entityOf(callRecording());
  e.callSummary = entityOf(callSummary());
  e.callTranscription = entityOf(callTranscription());
  e.clickToCallFromCrm = clickToCallFromCrm();
  e.clickToSmsFromCrm = clickToSmsFromCrm();
  e.crmOpenDeeplinkWhenCallingInSoftphone = crmOpenDeeplinkWhenCallingInSoftphone();
  e.crmNotesAndCategoriesInSoftphone = crmNotesAndCategoriesInSoftphone();
  e.crmLocationForNotesInSoftphone = crmLocationForNotesInSoftphone();
  e.enableAutoOpenContactInCrm = enableAutoOpenContactInCrm();
  e.exceptionList = exceptionList();
  e.highlightNumbersInCrm = highlightNumbersInCrm();
  e.ifBusyForward = entityOf(ifBusyForward());
  e.ifNoAnswerForward = entityOf(ifNoAnswerForward());
  e.locale = locale();
  e.missedCallEmailNotifications = entityOf(missedCallEmailNotifications());
  e.notesAndCategories = entityOf(notesAndCategories());
  e.pauseResumeControls = entityOf(pauseResumeControls());
  e.role = role();
  e.sharingActivityHistory = sharingActivityHistory();
  e.sms = sms();
  e.sharedContact = sharedContact();
  e.accessToCRMContacts = accessToCRMContacts();
  e.smsNumbers = smsNumbers();
  e.timezone = timezone();
  e.trustedList = trustedList();
  e.userRingTime = userRingTime();
  e.voicemail = entityOf(voicemail());
  e.voicemailDrop = entityOf(voicemailDrop());
  e.voicemailTranscription = entityOf(voicemailTranscription());
  e.webRtcEndpointMode = webRtcEndpointMode();
  e.c2cOutboundCallDevice = c2cOutboundCallDevice();
  e.aiAutoCallSummary = entityOf(aiAutoCallSummary());
  e.aiSyncSummaryToCRM = entityOf(aiSyncSummaryToCRM());
  return e;
}

Json RUserSettings::toJson() const {
  Json o = Json::object();
  putIf(o, "id", id());
  putIf(o, "accessToOthersActivityHistory", accessToOthersActivityHistory());
  putPart(o, "accessToReport", accessToReport());
  putPart(o, "alwaysForward", alwaysForward());
  putPart(o, "autoRecordInboundCall", autoRecordInboundCall());
  putPart(o, "autoRecordOutboundCall", autoRecordOutboundCall());
  putPart(o, "callPreferences", callPreferences());
  putPart(o, "callRecording", callRecording());
  putPart(o, "callSummary", callSummary());
  putPart(o, "callTranscription", callTranscription());
  putIf(o, "clickToCallFromCrm", clickToCallFromCrm());
  putIf(o, "clickToSmsFromCrm", clickToSmsFromCrm());
  putIf(o, "crmOpenDeeplinkWhenCallingInSoftphone", crmOpenDeeplinkWhenCallingInSoftphone());
  putIf(o, "crmNotesAndCategoriesInSoftphone", crmNotesAndCategoriesInSoftphone());
  putIf(o, "crmLocationForNotesInSoftphone", crmLocationForNotesInSoftphone());
  putIf(o, "enableAutoOpenContactInCrm", enableAutoOpenContactInCrm());
  put(o, "exceptionList", textArray(exceptionList()));
  putIf(o, "highlightNumbersInCrm", highlightNumbersInCrm());
  putPart(o, "ifBusyForward", ifBusyForward());
  putPart(o, "ifNoAnswerForward", ifNoAnswerForward());
  putIf(o, "locale", locale());
  putPart(o, "missedCallEmailNotifications", missedCallEmailNotifications());
  putPart(o, "notesAndCategories", notesAndCategories());
  putPart(o, "pauseResumeControls", pauseResumeControls());
  putIf(o, "role", role());
  putIf(o, "sharingActivityHistory", sharingActivityHistory());
  putIf(o, "sms", sms());
  putIf(o, "sharedContact", sharedContact());
  putIf(o, "accessToCRMContacts", accessToCRMContacts());
  put(o, "smsNumbers", optionalTextArray(smsNumbers()));
  putIf(o, "timezone", timezone());
  put(o, "trustedList", textArray(trustedList()));
  putIf(o, "userRingTime", userRingTime());
  putPart(o, "voicemail", voicemail());
  putPart(o, "voicemailDrop", voicemailDrop());
  putPart(o, "voicemailTranscription", voicemailTranscription());
  putIf(o, "webRtcEndpointMode", webRtcEndpointMode());
  putIf(o, "c2cOutboundCallDevice", c2cOutboundCallDevice());
  return o;
}

}  // namespace app_storage
