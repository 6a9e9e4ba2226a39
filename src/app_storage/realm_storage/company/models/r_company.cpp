#include "app_storage/realm_storage/company/models/r_company.h"

#include "app_storage/realm_storage/company/company_storage.h"

namespace app_storage {

using object_db::ClassSchema;
using object_db::Property;
using K = ClassSchema::Kind;

namespace {
template <class R>
auto entityOf(const std::optional<R>& r) -> std::optional<decltype(r->toEntity())> {
  if (!r) return std::nullopt;
  return r->toEntity();
}
}  // namespace

// --- RCompanySetting

const ClassSchema& RCompanySetting::schema() {
  static const ClassSchema s(QStringLiteral("RCompanySetting"), K::TopLevel,
                             {Property::boolean(QStringLiteral("enabled")).asOptional().withDefault(false)});
  return s;
}
RCompanySetting::RCompanySetting() : Record(schema()) {}
RCompanySetting::RCompanySetting(std::optional<bool> enabled) : Record(schema()) { object_.set(u"enabled", enabled); }
RCompanySetting RCompanySetting::fromEJson(const Json& j) {
  return RCompanySetting(readEJson(schema(), j, CompanyStorage::findClass));
}
auth::CompanySetting RCompanySetting::toEntity() const { return {enabled()}; }
Json RCompanySetting::toJson() const { return toEntity().toJson(); }

// --- RCompanySettingForward

const ClassSchema& RCompanySettingForward::schema() {
  static const ClassSchema s(QStringLiteral("RCompanySettingForward"), K::TopLevel,
                             {props::requiredFlag("enabled"), props::text("type"), props::integer("waitingTime"), props::text("externalPhoneNumber"),
                              props::text("teamId"), props::text("teammateId")});
  return s;
}
RCompanySettingForward::RCompanySettingForward(bool enabled, const Fields& f) : Record(schema()) {
  object_.set(u"enabled", enabled);
  object_.set(u"type", f.type);
  object_.set(u"waitingTime", f.waitingTime);
  object_.set(u"externalPhoneNumber", f.externalPhoneNumber);
  object_.set(u"teamId", f.teamId);
  object_.set(u"teammateId", f.teammateId);
}
RCompanySettingForward RCompanySettingForward::fromEJson(const Json& j) {
  return RCompanySettingForward(readEJson(schema(), j, CompanyStorage::findClass));
}
auth::CompanySettingForward RCompanySettingForward::toEntity() const {
  return {enabled(), type(), waitingTime(), externalPhoneNumber(), teamId(), teammateId()};
}
Json RCompanySettingForward::toJson() const { return toEntity().toJson(); }

// --- RCompanySettingAlwaysForward

const ClassSchema& RCompanySettingAlwaysForward::schema() {
  static const ClassSchema s(QStringLiteral("RCompanySettingAlwaysForward"), K::TopLevel,
                             {props::requiredFlag("enabled"), props::text("type"), props::text("externalPhoneNumber"), props::text("teamId"),
                              props::text("teammateId")});
  return s;
}
RCompanySettingAlwaysForward::RCompanySettingAlwaysForward(bool enabled, const Fields& f) : Record(schema()) {
  object_.set(u"enabled", enabled);
  object_.set(u"type", f.type);
  object_.set(u"externalPhoneNumber", f.externalPhoneNumber);
  object_.set(u"teamId", f.teamId);
  object_.set(u"teammateId", f.teammateId);
}
RCompanySettingAlwaysForward RCompanySettingAlwaysForward::fromEJson(const Json& j) {
  return RCompanySettingAlwaysForward(readEJson(schema(), j, CompanyStorage::findClass));
}
auth::CompanySettingAlwaysForward RCompanySettingAlwaysForward::toEntity() const {
  return {enabled(), type(), externalPhoneNumber(), teamId(), teammateId()};
}
Json RCompanySettingAlwaysForward::toJson() const { return toEntity().toJson(); }

// --- notifications

const ClassSchema& RSoundNotifications::schema() {
  static const ClassSchema s(QStringLiteral("RSoundNotifications"), K::TopLevel,
                             {props::requiredFlag("missedCalls"), props::requiredFlag("voicemails"), props::requiredFlag("messages")});
  return s;
}
RSoundNotifications::RSoundNotifications(bool missedCalls, bool voicemails, bool messages) : Record(schema()) {
  object_.set(u"missedCalls", missedCalls);
  object_.set(u"voicemails", voicemails);
  object_.set(u"messages", messages);
}
RSoundNotifications RSoundNotifications::fromEJson(const Json& j) {
  return RSoundNotifications(readEJson(schema(), j, CompanyStorage::findClass));
}
auth::SoundNotifications RSoundNotifications::toEntity() const { return {missedCalls(), voicemails(), messages()}; }
Json RSoundNotifications::toJson() const { return toEntity().toJson(); }

const ClassSchema& REmailNotifications::schema() {
  static const ClassSchema s(QStringLiteral("REmailNotifications"), K::TopLevel,
                             {props::requiredFlag("missedCalls"), props::requiredFlag("voicemails")});
  return s;
}
REmailNotifications::REmailNotifications(bool missedCalls, bool voicemails) : Record(schema()) {
  object_.set(u"missedCalls", missedCalls);
  object_.set(u"voicemails", voicemails);
}
REmailNotifications REmailNotifications::fromEJson(const Json& j) {
  return REmailNotifications(readEJson(schema(), j, CompanyStorage::findClass));
}
auth::EmailNotifications REmailNotifications::toEntity() const { return {missedCalls(), voicemails()}; }
Json REmailNotifications::toJson() const { return toEntity().toJson(); }

// --- RSettings

const ClassSchema& RSettings::schema() {
  static const ClassSchema s(
      QStringLiteral("RSettings"), K::TopLevel,
      {props::link("callTranscription", "RCompanySetting"),
       props::link("callSummary", "RCompanySetting"),
       props::link("voicemailTranscription", "RCompanySetting"),
       props::link("callRecording", "RCompanySetting"),
       props::link("autoRecordInboundCall", "RCompanySetting"),
       props::link("autoRecordOutboundCall", "RCompanySetting"),
       props::link("pauseResumeControls", "RCompanySetting"),
       props::link("alwaysForward", "RCompanySettingAlwaysForward"),
       props::link("ifNoAnswerForward", "RCompanySettingForward"),
       props::link("ifBusyForward", "RCompanySettingForward"),
       props::link("smsMessaging", "RCompanySetting"),
       props::link("soundNotifications", "RSoundNotifications"),
       props::link("emailNotifications", "REmailNotifications"),
       props::text("consentMessage"),
       props::link("smsStop", "RCompanySetting"),
       props::text("smsStopText"),
       props::link("smsQuit", "RCompanySetting"),
       props::text("smsQuitText"),
       props::link("smsCancel", "RCompanySetting"),
       props::text("smsCancelText"),
       props::link("smsUnsubscribe", "RCompanySetting"),
       props::text("smsUnsubscribeText"),
       props::link("smsStopAll", "RCompanySetting"),
       props::text("smsStopAllText"),
       props::link("mwbSettings", "RCompanySetting"),
       props::flag("queueCall"),
       props::flag("voicemailDrop"),
       props::flag("shareContactsWithOrg"),
       props::link("aiAutoCallSummary", "RCompanySetting"),
       props::link("aiSyncSummaryToCRM", "RCompanySetting"),
       props::integer("syncThresholdDuration"),
       props::flag("allowNewEntityForUnknownNumber")});
  return s;
}

RSettings::RSettings(const Fields& f) : Record(schema()) {
  setLink(u"callTranscription", f.callTranscription);
  setLink(u"callSummary", f.callSummary);
  setLink(u"voicemailTranscription", f.voicemailTranscription);
  setLink(u"callRecording", f.callRecording);
  setLink(u"autoRecordInboundCall", f.autoRecordInboundCall);
  setLink(u"autoRecordOutboundCall", f.autoRecordOutboundCall);
  setLink(u"pauseResumeControls", f.pauseResumeControls);
  setLink(u"alwaysForward", f.alwaysForward);
  setLink(u"ifNoAnswerForward", f.ifNoAnswerForward);
  setLink(u"ifBusyForward", f.ifBusyForward);
  setLink(u"smsMessaging", f.smsMessaging);
  setLink(u"soundNotifications", f.soundNotifications);
  setLink(u"emailNotifications", f.emailNotifications);
  object_.set(u"consentMessage", f.consentMessage);
  setLink(u"smsStop", f.smsStop);
  object_.set(u"smsStopText", f.smsStopText);
  setLink(u"smsQuit", f.smsQuit);
  object_.set(u"smsQuitText", f.smsQuitText);
  setLink(u"smsCancel", f.smsCancel);
  object_.set(u"smsCancelText", f.smsCancelText);
  setLink(u"smsUnsubscribe", f.smsUnsubscribe);
  object_.set(u"smsUnsubscribeText", f.smsUnsubscribeText);
  setLink(u"smsStopAll", f.smsStopAll);
  object_.set(u"smsStopAllText", f.smsStopAllText);
  setLink(u"mwbSettings", f.mwbSettings);
  object_.set(u"queueCall", f.queueCall);
  object_.set(u"voicemailDrop", f.voicemailDrop);
  object_.set(u"shareContactsWithOrg", f.shareContactsWithOrg);
  setLink(u"aiAutoCallSummary", f.aiAutoCallSummary);
  setLink(u"aiSyncSummaryToCRM", f.aiSyncSummaryToCRM);
  object_.set(u"syncThresholdDuration", f.syncThresholdDuration);
  object_.set(u"allowNewEntityForUnknownNumber", f.allowNewEntityForUnknownNumber);
}

RSettings RSettings::fromEJson(const Json& j) { return RSettings(readEJson(schema(), j, CompanyStorage::findClass)); }

auth::Settings RSettings::toEntity() const {
  auth::Settings s;
  s.callTranscription = entityOf(callTranscription());
  s.callSummary = entityOf(callSummary());
  s.voicemailTranscription = entityOf(voicemailTranscription());
  s.callRecording = entityOf(callRecording());
  s.autoRecordInboundCall = entityOf(autoRecordInboundCall());
  s.autoRecordOutboundCall = entityOf(autoRecordOutboundCall());
  s.pauseResumeControls = entityOf(pauseResumeControls());
  s.alwaysForward = entityOf(alwaysForward());
  s.ifNoAnswerForward = entityOf(ifNoAnswerForward());
  s.ifBusyForward = entityOf(ifBusyForward());
  s.smsMessaging = entityOf(smsMessaging());
  s.soundNotifications = entityOf(soundNotifications());
  s.emailNotifications = entityOf(emailNotifications());
  s.consentMessage = consentMessage();
  s.smsStop = entityOf(smsStop());
  s.smsStopText = smsStopText();
  s.smsQuit = entityOf(smsQuit());
  s.smsQuitText = smsQuitText();
  s.smsCancel = entityOf(smsCancel());
  s.smsCancelText = smsCancelText();
  s.smsUnsubscribe = entityOf(smsUnsubscribe());
  s.smsUnsubscribeText = smsUnsubscribeText();
  s.smsStopAll = entityOf(smsStopAll());
  s.smsStopAllText = smsStopAllText();
  s.mwbSettings = entityOf(mwbSettings());
  s.queueCall = queueCall();
  s.voicemailDrop = voicemailDrop();
  s.shareContactsWithOrg = shareContactsWithOrg();
  s.aiAutoCallSummary = entityOf(aiAutoCallSummary());
  s.aiSyncSummaryToCRM = entityOf(aiSyncSummaryToCRM());
  s.syncThresholdDuration = syncThresholdDuration().value_or(0);
  s.allowNewEntityForUnknownNumber = allowNewEntityForUnknownNumber();
  return s;
}

Json RSettings::toJson() const {
  // The entity's form but for the threshold, which the record writes only when stored.
  Json j = toEntity().toJson();
  if (!syncThresholdDuration()) j.erase("syncThresholdDuration");
  return j;
}

// --- RCompany

const ClassSchema& RCompany::schema() {
  static const ClassSchema s(QStringLiteral("RCompany"), K::TopLevel,
                             {props::optionalKey("id"), props::requiredText("name"), props::requiredText("timezone"),
                              props::link("settings", "RSettings"), props::text("locale"), props::text("phone"), props::text("website"),
                              props::text("profilePicture")});
  return s;
}
RCompany::RCompany(std::optional<QString> id, const QString& name, const QString& timezone, const Fields& f)
    : Record(schema()) {
  object_.set(u"id", id);
  object_.set(u"name", name);
  object_.set(u"timezone", timezone);
  setLink(u"settings", f.settings);
  object_.set(u"locale", f.locale);
  object_.set(u"phone", f.phone);
  object_.set(u"website", f.website);
  object_.set(u"profilePicture", f.profilePicture);
}
RCompany RCompany::fromEJson(const Json& j) { return RCompany(readEJson(schema(), j, CompanyStorage::findClass)); }

auth::Company RCompany::toCompany() const {
  auth::Company c;
  c.id = id();
  c.name = name();
  c.timezone = timezone();
  if (auto s = settings()) c.settings = s->toEntity();
  c.locale = locale();
  c.phone = phone();
  c.website = website();
  c.profilePicture = profilePicture();
  return c;
}

Json RCompany::toJson() const {
  Json j = toCompany().toJson();
  const auto s = settings();
  j["settings"] = s ? s->toJson() : Json();
  return j;
}

}  // namespace app_storage
