// The entities' JSON forms, whole: every field set, then none. The texts are the forms
// other programs and the stored files already hold, so a key, its place or its rule for
// an absent value may not change; equality and the hash cover every compared field.
#include <gtest/gtest.h>

#include <functional>

#include "entities/auth/company.h"
#include "entities/auth/user_settings.h"
#include "entities/call.h"
#include "entities/contact.h"
#include "entities/live_feed.h"
#include "entities/product.h"
#include "entities/queue_call.h"
#include "entities/teammate.h"
#include "entities/teammate_model.h"
#include "entities/voicemail.h"

namespace entities {
namespace {

// Pins the exact JSON text of the entities and the reach of their equality. The builder functions
// fill one entity each with fixed, mostly distinct values, so a value written under the wrong key
// shows up in the text. A parameterized test dumps each filled entity, and default-constructed
// ones beside them, and compares the result with a golden string character by character, key order
// included. The equality test then reuses some of the same builders as a base, alters one field at
// a time and checks both == and hash(). Changing a value in a builder therefore means changing its
// golden text, and may affect the alterations too.
const core::DateTime kT1 = core::DateTime::utc(2024, 1, 2, 3, 4, 5, 6, 7);
// Both times carry non-zero microseconds, so a loss of precision would show: 11 ms and 12 µs are
// written as ".011012Z". A time without microseconds gets three digits, as in the "00:00:00.000Z"
// of the bare forms.
const core::DateTime kT2 = core::DateTime::utc(2025, 6, 7, 8, 9, 10, 11, 12);

QString t(const char* s) { return QString::fromLatin1(s); }

// Written as {"enabled":true}. The builders also use a setting holding false and one holding
// nothing, which give different texts.
auth::CompanySetting on() { return {true}; }

auth::Company fullCompany() {
  auth::Settings s;
  s.callTranscription = on();
  s.callSummary = auth::CompanySetting{false};
  // A present setting whose enabled flag is unset: the key is written with an empty object, {},
  // rather than being left out as it is in the bare settings.
  s.voicemailTranscription = auth::CompanySetting{};
  s.callRecording = on();
  s.autoRecordInboundCall = on();
  s.autoRecordOutboundCall = on();
  s.pauseResumeControls = on();
  // These values are positional: enabled, type, external number, team, teammate. The forward type
  // on the next line has the waiting time as its third value, so the two lists are not
  // interchangeable.
  s.alwaysForward = auth::CompanySettingAlwaysForward{true, t("aType"), t("aExt"), t("aTeam"), t("aMate")};
  s.ifNoAnswerForward = auth::CompanySettingForward{true, t("nType"), 20, t("nExt"), t("nTeam"), t("nMate")};
  // Unlike a default CompanySetting, a default forward writes {"enabled":false}: its flag has a
  // value from the start, and only the other fields are omitted.
  s.ifBusyForward = auth::CompanySettingForward{};
  s.smsMessaging = on();
  s.soundNotifications = auth::SoundNotifications{true, false, true};
  s.emailNotifications = auth::EmailNotifications{false, true};
  s.consentMessage = t("consent");
  s.smsStop = on();
  s.smsStopText = t("stop");
  s.smsQuit = on();
  s.smsQuitText = t("quit");
  s.smsCancel = on();
  s.smsCancelText = t("cancel");
  s.smsUnsubscribe = on();
  s.smsUnsubscribeText = t("unsub");
  s.smsStopAll = on();
  s.smsStopAllText = t("stopAll");
  s.mwbSettings = on();
  s.queueCall = true;
  s.voicemailDrop = false;
  s.shareContactsWithOrg = true;
  s.aiAutoCallSummary = on();
  s.aiSyncSummaryToCRM = auth::CompanySetting{false};
  // Has no absent state in the text: default settings still write this key, as 0, and it is the
  // one key they write.
  s.syncThresholdDuration = 42;
  s.allowNewEntityForUnknownNumber = true;
  // The id comes last here and also last in the written object, after settings. A default company
  // writes just name, timezone and settings, the last as null rather than omitted.
  return auth::Company{t("en"), t("Acme"), t("+1"), t("w"), t("pic"), t("UTC"), s, t("cid")};
}

// Fills 40 fields, of which 39 reach the JSON text. Absent fields are omitted on writing, but the
// three lists are written even when empty, so the bare form consists of exactly those three keys.
auth::UserSettings fullUserSettings() {
  auth::UserSettings u;
  const auth::UserPermissionSetting yes{true};
  u.id = t("id");
  u.accessToOthersActivityHistory = t("others");
  u.accessToReport = yes;
  u.alwaysForward = auth::UserPermissionAlwaysForward{true, t("aType"), t("aExt"), t("aTeam"), t("aMate")};
  u.autoRecordInboundCall = yes;
  u.autoRecordOutboundCall = auth::UserPermissionSetting{false};
  u.callPreferences = auth::UserPermissionCallPreferences{true, 30};
  u.callRecording = yes;
  u.callSummary = yes;
  u.callTranscription = yes;
  u.clickToCallFromCrm = true;
  u.clickToSmsFromCrm = false;
  u.crmOpenDeeplinkWhenCallingInSoftphone = true;
  u.crmNotesAndCategoriesInSoftphone = false;
  u.crmLocationForNotesInSoftphone = t("CRM");
  u.enableAutoOpenContactInCrm = true;
  u.exceptionList = {t("e1"), t("e2")};
  u.highlightNumbersInCrm = true;
  // The waiting time is text here, written as "10" with quotes, while the company's forward holds
  // a number, written as 20. The two forward types cannot share a golden text.
  u.ifBusyForward = auth::UserPermissionForward{true, t("bType"), t("10"), t("bExt"), t("bTeam"), t("bMate")};
  u.ifNoAnswerForward = auth::UserPermissionForward{};
  u.locale = t("en");
  u.missedCallEmailNotifications = yes;
  u.notesAndCategories = yes;
  u.pauseResumeControls = yes;
  u.role = t("AGENT");
  u.sharingActivityHistory = t("PUBLIC");
  u.sms = true;
  u.sharedContact = false;
  // Set here but missing from the golden text, which proves that toJson leaves it out. The
  // equality test checks that == and the hash ignore it as well.
  u.accessToCRMContacts = true;
  // An absent element inside the list is written as null and keeps its place, giving ["s1",null].
  // The omission of absent values applies to object keys, not to list elements.
  u.smsNumbers = {t("s1"), std::nullopt};
  u.timezone = t("UTC");
  u.trustedList = {t("tr")};
  u.userRingTime = t("25");
  // The final false is voicemailToEmailAble. It is written because it is set; a default voicemail
  // permission writes {}, without even an enabled key, unlike the default forward.
  u.voicemail = auth::UserPermissionVoicemail{true, t("AUDIO"), t("txt"), t("link"), t("file"), false};
  u.voicemailDrop = auth::UserPermissionVoicemailDrop{true};
  u.voicemailTranscription = yes;
  u.webRtcEndpointMode = t("mode");
  u.c2cOutboundCallDevice = t("SOFTPHONE");
  u.aiAutoCallSummary = yes;
  u.aiSyncSummaryToCRM = auth::UserPermissionSetting{false};
  return u;
}

Product fullProduct() {
  // Positional, in the order the keys are written. The two allowances cover different gaps: the
  // first has an international part without an allowance value, so that key is dropped; the second
  // has a national part with just an empty prefix list, written as [], and no international part,
  // so that key is dropped too.
  return Product{t("p"),
                 t("US"),
                 t("United States"),
                 t("desc"),
                 t("type"),
                 t("Plan"),
                 t("ext"),
                 {t("r1"), t("r2")},
                 Allowance{NationalAllowance{{t("+1")}, false, 100}, InternationalAllowance{{t("44"), t("33")}, true, {}}},
                 Allowance{NationalAllowance{{}, {}, {}}, std::nullopt}};
}

// Sets every optional field, since an absent one is left out of the text. Only id, phoneNumbers,
// emails and updatedAt appear in a default contact, where updatedAt is null: default construction
// takes no time from the clock, unlike reading from JSON.
Contact fullContact() {
  Contact c;
  c.id = t("id");
  c.firstName = t("firstName");
  c.lastName = t("lastName");
  c.entity = t("Lead");
  c.defaultContact = true;
  c.phoneNumbers = {t("+1"), t("2")};
  c.emails = {t("a@x.io")};
  c.companyName = t("companyName");
  c.defaultSetByUserId = t("defaultSetByUserId");
  c.defaultSetByFullName = t("defaultSetByFullName");
  c.deeplinkUrl = t("deeplinkUrl");
  c.updatedAt = kT1;
  c.isInContactGroup = false;
  c.lastSyncDate = kT2;
  c.customerId = t("customerId");
  // Three kinds of element: a full entry, an absent one written as null, and a present entry
  // without fields written as {}. The last two must remain distinguishable in the text.
  c.phones = std::vector<std::optional<NonCrmPhonesTypes>>{
      NonCrmPhonesTypes{t("name"), t("number"), t("stripped"), t("e164"), t("national"), 1}, std::nullopt,
      NonCrmPhonesTypes{}};
  c.updatedOn = t("updatedOn");
  c.countryCode = t("countryCode");
  c.type = t("Private");
  c.createdByUserId = t("createdByUserId");
  c.updatedByUserId = t("updatedByUserId");
  c.createdOn = t("createdOn");
  c.externalContactId = t("externalContactId");
  c.department = t("department");
  // The second address part is absent and its key is omitted, so the text goes straight from
  // address1 to city.
  c.address = NonCrmAddressType{t("a1"), std::nullopt, t("city"), t("zip")};
  c.company = t("company");
  c.instanceId = t("instanceId");
  c.clientConnectorId = t("clientConnectorId");
  c.owner = t("owner");
  c.createdByUserName = t("createdByUserName");
  c.updatedByUserName = t("updatedByUserName");
  c.emailAddress = t("emailAddress");
  c.title = t("title");
  c.teamId = t("teamId");
  return c;
}

// Sets all 54 written fields. A call writes each of its keys whether or not there is a value, with
// null for an absent optional, so full and bare texts hold the same keys in the same order.
Call fullCall() {
  Call c;
  c.callId = t("callId");
  c.id = t("id");
  c.typeName = t("ExternalCall");
  c.status = t("COMPLETED");
  c.userId = t("userId");
  c.isRecorded = true;
  c.direction = t("INBOUND");
  // A fractional duration, to show that the fraction survives: it is written as 59.5, not rounded
  // or cut to whole seconds.
  c.duration = Number(59.5);
  c.recordingDuration = 12.25;
  c.transcribedText = t("transcribedText");
  c.createdAt = kT1;
  c.answeredAt = t("answeredAt");
  // The absent name is written as null inside the mapping, so both of its keys are present. An
  // absent mapping is null as a whole.
  c.contactMapping = queue_call::ContactMapping{t("cm"), std::nullopt};
  c.contactId = t("contactId");
  c.contactName = t("contactName");
  c.callerPhoneNumber = t("callerPhoneNumber");
  c.callerExtension = t("callerExtension");
  c.callerFirstName = t("callerFirstName");
  c.callerLastName = t("callerLastName");
  c.callUserName = t("callUserName");
  c.callUserId = t("callUserId");
  c.callUserFirstName = t("callUserFirstName");
  c.callUserLastName = t("callUserLastName");
  c.callUserExtension = t("callUserExtension");
  c.callerName = t("callerName");
  c.calleePhoneNumber = t("calleePhoneNumber");
  c.calleeName = t("calleeName");
  c.calleeFirstName = t("calleeFirstName");
  c.calleeLastName = t("calleeLastName");
  c.caleeExtension = t("caleeExtension");
  c.queueName = t("queueName");
  c.queueNumber = t("queueNumber");
  c.interactionId = t("interactionId");
  c.deviceType = t("deviceType");
  c.phoneType = t("phoneType");
  c.voicemailInfoVoicemailMessageId = t("vmMessageId");
  c.voicemailInfoStorageId = t("vmStorageId");
  c.voicemailInfoCallbackNumber = t("vmCallback");
  c.voicemailInfoCallerName = t("vmCallerName");
  c.voicemailInfoCallerNumber = t("vmCallerNumber");
  c.voicemailInfoDuration = t("vmDuration");
  c.voicemailInfoTranscription = t("vmTranscription");
  // The golden text has null for this key although the field is set, so the value does not travel
  // through the JSON form. It still counts in equality, where the test swaps kT2 for kT1.
  c.voicemailInfoCreatedAt = kT2;
  c.vmRecordingUrl = t("vmRecordingUrl");
  c.vmTranscriptions = t("vmTranscriptions");
  c.categoryId = t("categoryId");
  c.category = t("category");
  c.createdAtId = t("createdAtId");
  // This flag and the five after it are written to JSON, while the equality test shows for two of
  // them that == and the hash disregard them. That is the reverse of voicemailInfoCreatedAt, which
  // is compared but written as null.
  c.isSpeakerEnabled = true;
  c.isSpeakerFromApp = false;
  c.isCallConfirmed = true;
  c.hasPendingMuteToggle = false;
  c.pendingMuteValue = true;
  c.callIsMuted = false;
  return c;
}

TeammatePhoneNumber fullTeammateNumber() {
  // The number is inactive on purpose for the text: a default number writes active as true, so
  // false shows that the field itself is written and not its default.
  return TeammatePhoneNumber{t("nid"), false, t("name"), t("+1"), t("USER"), t("data"), t("loc"), kT1, kT2};
}

Teammate fullTeammate() {
  Teammate m;
  m.id = t("id");
  m.firstName = t("firstName");
  m.lastName = t("lastName");
  m.email = t("email");
  m.role = t("role");
  m.extension = t("extension");
  m.timezone = t("timezone");
  m.emergencyAddress = t("emergencyAddress");
  m.emergencyPhoneNumber = t("emergencyPhoneNumber");
  m.imageUrl = t("imageUrl");
  m.defaultPhoneNumber = fullTeammateNumber();
  // The second element is a default number. It pins the defaults of the nested type: empty id and
  // number, active true, createdAt at the 1970 epoch and updatedAt null.
  m.phoneNumbers = std::vector<TeammatePhoneNumber>{fullTeammateNumber(), TeammatePhoneNumber{}};
  // Presence is free-form JSON here and is written through as it stands. In the teammate model
  // below, presence is plain text.
  m.presence = Json::parse(R"({"p": 1})");
  m.createdAt = kT1;
  m.updatedAt = kT2;
  m.teamIds = QStringList{t("t1")};
  // An empty list is written as [], an absent one as null, as the bare teammate shows. The two
  // states must not be merged.
  m.supervisedTeamIds = QStringList{};
  // The status is written by its name, "BUSY". It has no absent state: a default teammate writes
  // "NONE".
  m.presenceStatus = TeammatePresenceStatus::BUSY;
  return m;
}

// Differs from Teammate in its written form: role, status, routing type, ownership type and times
// are each wrapped in an object, such as {"value":"AGENT"}, while ordinary texts such as email and
// presence are not.
contacts::TeammateModel fullTeammateModel() {
  contacts::teammate_model::PhoneNumber n;
  n.active = true;
  n.name = t("name");
  n.number = t("+1");
  n.routingType = t("USER");
  // The assignments need not follow the written order. In the text routingData and
  // routingLocationName come before createdAt, because toJson decides the order.
  n.createdAt = kT1;
  n.updatedAt = kT2;
  n.routingData = t("data");
  n.routingLocationName = t("loc");
  n.ownershipType = t("OWNED");
  n.carrier = t("carrier");
  n.isSms = true;
  n.status = t("ACTIVE");
  n.accountName = t("account");
  n.city = t("city");
  n.state = t("state");
  n.country = t("country");
  contacts::TeammateModel m;
  m.id = t("id");
  m.firstName = t("firstName");
  m.lastName = t("lastName");
  m.active = false;
  m.email = t("email");
  m.role = t("AGENT");
  m.status = t("ACTIVE");
  m.extension = t("extension");
  m.timezone = t("timezone");
  m.emergencyAddress = t("emergencyAddress");
  m.emergencyPhoneNumber = t("emergencyPhoneNumber");
  m.imageUrl = t("imageUrl");
  m.image = contacts::teammate_model::Image{t("url")};
  // The same number serves as default and as list element, so the golden text must contain the
  // identical object twice; a change to n has to be made in both places.
  m.defaultPhoneNumber = n;
  m.phoneNumbers = std::vector<contacts::teammate_model::PhoneNumber>{n};
  m.presence = t("available");
  m.createdAt = kT1;
  // An absent time is written as a plain null, not as a {"value":null} wrapper.
  m.updatedAt = std::nullopt;
  m.teamIds = QStringList{t("t1"), t("t2")};
  m.supervisedTeamIds = std::nullopt;
  return m;
}

Voicemail fullVoicemail() {
  Voicemail v;
  v.id = t("id");
  v.userId = t("userId");
  v.customerId = t("customerId");
  v.isRead = true;
  v.isDeleted = false;
  v.callerId = t("callerId");
  v.callerIdName = t("callerIdName");
  v.number = t("number");
  v.numberName = t("numberName");
  // These two are numbers, not booleans, and are written as 1 and 0, unlike isRead and
  // transcribed, which are written as true or false.
  v.emailSent = 1;
  v.emailError = 0;
  v.accessKey = t("accessKey");
  v.storageId = t("storageId");
  v.transcribed = true;
  v.fileSize = 2048;
  v.duration = 33;
  v.transcribedText = t("transcribedText");
  // The next fields hold arbitrary JSON. A boolean, a text and a number are used in turn to show
  // that each kind is written unchanged.
  v.enabled = Json(true);
  v.text = Json("text");
  v.type = Json(3);
  v.audioLink = std::nullopt;
  // A present JSON null, next to audioLink, which has no value at all. Both are written as null,
  // so the text alone does not tell the two states apart.
  v.voicemailToEmailAble = Json();
  v.createdAt = kT1;
  v.updatedAt = kT2;
  // This mapping has the name and lacks the id, the opposite of the one in the call. Together they
  // show null being written on either side.
  v.contactMapping = contact_mapping::ContactMapping{std::nullopt, t("cname")};
  return v;
}

// One row of the table. The name also becomes part of the test's name, so it must be unique and
// made of letters, digits and underscores. The entity is built when write is called inside the
// test, and golden points to a string literal, which outlives the test.
struct Form {
  const char* name;
  std::function<Json()> write;
  const char* golden;
};

class JsonForms : public ::testing::TestWithParam<Form> {};

// Compares dumped text rather than parsed JSON, because parsing would hide changes in number
// format or spacing, which this test is meant to catch.
TEST_P(JsonForms, WriteTheirGoldenText) { EXPECT_EQ(GetParam().write().dump(), GetParam().golden); }

// Most full forms are paired with a bare one, since the bare form is where the rule for absent
// values shows. User settings, product, allowance and contact leave absent keys out; call,
// teammate, teammate model and voicemail write them as null. A new field therefore changes the
// full text in either group, but the bare text of the second group as well. Values that are not
// optional appear with their defaults, such as a duration of 0 and epoch times in the bare
// voicemail.
INSTANTIATE_TEST_SUITE_P(
    Entities, JsonForms,
    ::testing::Values(
        Form{"company", [] { return fullCompany().toJson(); },
             R"({"locale":"en","name":"Acme","phone":"+1","website":"w","profilePicture":"pic","timezone":"UTC","settings":{"callTranscription":{"enabled":true},"callSummary":{"enabled":false},"voicemailTranscription":{},"callRecording":{"enabled":true},"autoRecordInboundCall":{"enabled":true},"autoRecordOutboundCall":{"enabled":true},"pauseResumeControls":{"enabled":true},"alwaysForward":{"enabled":true,"type":"aType","externalPhoneNumber":"aExt","teamId":"aTeam","teammateId":"aMate"},"ifNoAnswerForward":{"enabled":true,"type":"nType","waitingTime":20,"externalPhoneNumber":"nExt","teamId":"nTeam","teammateId":"nMate"},"ifBusyForward":{"enabled":false},"smsMessaging":{"enabled":true},"soundNotifications":{"missedCalls":true,"voicemails":false,"messages":true},"emailNotifications":{"missedCalls":false,"voicemails":true},"consentMessage":"consent","smsStop":{"enabled":true},"smsStopText":"stop","smsQuit":{"enabled":true},"smsQuitText":"quit","smsCancel":{"enabled":true},"smsCancelText":"cancel","smsUnsubscribe":{"enabled":true},"smsUnsubscribeText":"unsub","smsStopAll":{"enabled":true},"smsStopAllText":"stopAll","mwbSettings":{"enabled":true},"queueCall":true,"voicemailDrop":false,"shareContactsWithOrg":true,"aiAutoCallSummary":{"enabled":true},"aiSyncSummaryToCRM":{"enabled":false},"syncThresholdDuration":42,"allowNewEntityForUnknownNumber":true},"id":"cid"})"},
        Form{"company_bare", [] { return auth::Company{}.toJson(); },
             R"({"name":"","timezone":"","settings":null})"},
        Form{"company_settings_bare", [] { return auth::Settings{}.toJson(); },
             R"({"syncThresholdDuration":0})"},
        Form{"user_settings", [] { return fullUserSettings().toJson(); },
             R"({"id":"id","accessToOthersActivityHistory":"others","accessToReport":{"enabled":true},"alwaysForward":{"enabled":true,"type":"aType","externalPhoneNumber":"aExt","teamId":"aTeam","teammateId":"aMate"},"autoRecordInboundCall":{"enabled":true},"autoRecordOutboundCall":{"enabled":false},"callPreferences":{"enabled":true,"wrapUpTime":30},"callRecording":{"enabled":true},"callSummary":{"enabled":true},"callTranscription":{"enabled":true},"clickToCallFromCrm":true,"clickToSmsFromCrm":false,"crmOpenDeeplinkWhenCallingInSoftphone":true,"crmNotesAndCategoriesInSoftphone":false,"crmLocationForNotesInSoftphone":"CRM","enableAutoOpenContactInCrm":true,"exceptionList":["e1","e2"],"highlightNumbersInCrm":true,"ifBusyForward":{"enabled":true,"type":"bType","waitingTime":"10","externalPhoneNumber":"bExt","teamId":"bTeam","teammateId":"bMate"},"ifNoAnswerForward":{"enabled":false},"locale":"en","missedCallEmailNotifications":{"enabled":true},"notesAndCategories":{"enabled":true},"pauseResumeControls":{"enabled":true},"role":"AGENT","sharingActivityHistory":"PUBLIC","sms":true,"sharedContact":false,"smsNumbers":["s1",null],"timezone":"UTC","trustedList":["tr"],"userRingTime":"25","voicemail":{"enabled":true,"type":"AUDIO","text":"txt","audioLink":"link","audioFile":"file","voicemailToEmailAble":false},"voicemailDrop":{"enabled":true},"voicemailTranscription":{"enabled":true},"webRtcEndpointMode":"mode","c2cOutboundCallDevice":"SOFTPHONE","aiAutoCallSummary":{"enabled":true},"aiSyncSummaryToCRM":{"enabled":false}})"},
        Form{"user_settings_bare", [] { return auth::UserSettings{}.toJson(); },
             R"({"exceptionList":[],"smsNumbers":[],"trustedList":[]})"},
        Form{"user_voicemail_bare", [] { return auth::UserPermissionVoicemail{}.toJson(); },
             R"({})"},
        Form{"product", [] { return fullProduct().toJson(); },
             R"({"id":"p","isoCountryCode":"US","countryName":"United States","description":"desc","type":"type","name":"Plan","externalProductId":"ext","restrictionSet":["r1","r2"],"smsAllowance":{"national":{"phoneNumberPrefixes":["+1"],"isAllowanceUnlimited":false,"allowanceValue":100},"international":{"callingCountryCodes":["44","33"],"isAllowanceUnlimited":true}},"callsAllowance":{"national":{"phoneNumberPrefixes":[]}}})"},
        Form{"product_bare", [] { return Product{}.toJson(); },
             R"({"id":"","restrictionSet":[]})"},
        Form{"allowance_bare", [] { return Allowance{}.toJson(); },
             R"({})"},
        Form{"contact", [] { return fullContact().toJson(); },
             R"({"id":"id","firstName":"firstName","lastName":"lastName","entity":"Lead","defaultContact":true,"phoneNumbers":["+1","2"],"emails":["a@x.io"],"companyName":"companyName","defaultSetByUserId":"defaultSetByUserId","defaultSetByFullName":"defaultSetByFullName","deeplinkUrl":"deeplinkUrl","updatedAt":"2024-01-02T03:04:05.006007Z","isInContactGroup":false,"lastSyncDate":"2025-06-07T08:09:10.011012Z","customerId":"customerId","phones":[{"name":"name","number":"number","strippedNumber":"stripped","e164number":"e164","nationalNumber":"national","dialCountryCode":1},null,{}],"updatedOn":"updatedOn","countryCode":"countryCode","type":"Private","createdByUserId":"createdByUserId","updatedByUserId":"updatedByUserId","createdOn":"createdOn","externalContactId":"externalContactId","department":"department","address":{"address1":"a1","city":"city","zipCode":"zip"},"company":"company","instanceId":"instanceId","clientConnectorId":"clientConnectorId","owner":"owner","createdByUserName":"createdByUserName","updatedByUserName":"updatedByUserName","emailAddress":"emailAddress","title":"title","teamId":"teamId"})"},
        Form{"contact_bare", [] { return Contact{}.toJson(); },
             R"({"id":"","phoneNumbers":[],"emails":[],"updatedAt":null})"},
        Form{"call", [] { return fullCall().toJson(); },
             R"({"callId":"callId","id":"id","typeName":"ExternalCall","status":"COMPLETED","userId":"userId","isRecorded":true,"direction":"INBOUND","duration":59.5,"recordingDuration":12.25,"transcribedText":"transcribedText","createdAt":"2024-01-02T03:04:05.006007Z","answeredAt":"answeredAt","contactMapping":{"contactId":"cm","contactName":null},"contactId":"contactId","contactName":"contactName","callerPhoneNumber":"callerPhoneNumber","callerExtension":"callerExtension","callerFirstName":"callerFirstName","callerLastName":"callerLastName","callUserName":"callUserName","callUserId":"callUserId","callUserFirstName":"callUserFirstName","callUserLastName":"callUserLastName","callUserExtension":"callUserExtension","callerName":"callerName","calleePhoneNumber":"calleePhoneNumber","calleeName":"calleeName","calleeFirstName":"calleeFirstName","calleeLastName":"calleeLastName","caleeExtension":"caleeExtension","queueName":"queueName","queueNumber":"queueNumber","interactionId":"interactionId","deviceType":"deviceType","phoneType":"phoneType","voicemailInfoVoicemailMessageId":"vmMessageId","voicemailInfoStorageId":"vmStorageId","voicemailInfoCallbackNumber":"vmCallback","voicemailInfoCallerName":"vmCallerName","voicemailInfoCallerNumber":"vmCallerNumber","voicemailInfoDuration":"vmDuration","voicemailInfoTranscription":"vmTranscription","voicemailInfoCreatedAt":null,"vmRecordingUrl":"vmRecordingUrl","vmTranscriptions":"vmTranscriptions","categoryId":"categoryId","category":"category","createdAtId":"createdAtId","isSpeakerEnabled":true,"isSpeakerFromApp":false,"isCallConfirmed":true,"hasPendingMuteToggle":false,"pendingMuteValue":true,"callIsMuted":false})"},
        Form{"call_bare", [] { return Call{}.toJson(); },
             R"({"callId":"","id":"","typeName":"","status":"","userId":null,"isRecorded":false,"direction":"","duration":null,"recordingDuration":null,"transcribedText":null,"createdAt":null,"answeredAt":null,"contactMapping":null,"contactId":null,"contactName":null,"callerPhoneNumber":null,"callerExtension":null,"callerFirstName":null,"callerLastName":null,"callUserName":null,"callUserId":null,"callUserFirstName":null,"callUserLastName":null,"callUserExtension":null,"callerName":null,"calleePhoneNumber":null,"calleeName":null,"calleeFirstName":null,"calleeLastName":null,"caleeExtension":null,"queueName":null,"queueNumber":null,"interactionId":null,"deviceType":null,"phoneType":null,"voicemailInfoVoicemailMessageId":null,"voicemailInfoStorageId":null,"voicemailInfoCallbackNumber":null,"voicemailInfoCallerName":null,"voicemailInfoCallerNumber":null,"voicemailInfoDuration":null,"voicemailInfoTranscription":null,"voicemailInfoCreatedAt":null,"vmRecordingUrl":null,"vmTranscriptions":null,"categoryId":null,"category":null,"createdAtId":null,"isSpeakerEnabled":false,"isSpeakerFromApp":false,"isCallConfirmed":false,"hasPendingMuteToggle":false,"pendingMuteValue":false,"callIsMuted":false})"},
        Form{"teammate", [] { return fullTeammate().toJson(); },
             R"({"id":"id","firstName":"firstName","lastName":"lastName","email":"email","role":"role","extension":"extension","timezone":"timezone","emergencyAddress":"emergencyAddress","emergencyPhoneNumber":"emergencyPhoneNumber","imageUrl":"imageUrl","defaultPhoneNumber":{"id":"nid","active":false,"name":"name","number":"+1","routingType":"USER","routingData":"data","routingLocationName":"loc","createdAt":"2024-01-02T03:04:05.006007Z","updatedAt":"2025-06-07T08:09:10.011012Z"},"phoneNumbers":[{"id":"nid","active":false,"name":"name","number":"+1","routingType":"USER","routingData":"data","routingLocationName":"loc","createdAt":"2024-01-02T03:04:05.006007Z","updatedAt":"2025-06-07T08:09:10.011012Z"},{"id":"","active":true,"name":null,"number":"","routingType":null,"routingData":null,"routingLocationName":null,"createdAt":"1970-01-01T00:00:00.000Z","updatedAt":null}],"presence":{"p":1},"createdAt":"2024-01-02T03:04:05.006007Z","updatedAt":"2025-06-07T08:09:10.011012Z","teamIds":["t1"],"supervisedTeamIds":[],"presenceStatus":"BUSY"})"},
        Form{"teammate_bare", [] { return Teammate{}.toJson(); },
             R"({"id":"","firstName":null,"lastName":null,"email":null,"role":null,"extension":null,"timezone":null,"emergencyAddress":null,"emergencyPhoneNumber":null,"imageUrl":null,"defaultPhoneNumber":null,"phoneNumbers":null,"presence":null,"createdAt":null,"updatedAt":null,"teamIds":null,"supervisedTeamIds":null,"presenceStatus":"NONE"})"},
        Form{"teammate_model", [] { return fullTeammateModel().toJson(); },
             R"({"id":"id","firstName":"firstName","lastName":"lastName","active":false,"email":"email","role":{"value":"AGENT"},"status":{"value":"ACTIVE"},"extension":"extension","timezone":"timezone","emergencyAddress":"emergencyAddress","emergencyPhoneNumber":"emergencyPhoneNumber","imageUrl":"imageUrl","image":{"url":"url"},"defaultPhoneNumber":{"active":true,"name":"name","number":"+1","routingType":{"value":"USER"},"routingData":"data","routingLocationName":"loc","createdAt":{"value":"2024-01-02T03:04:05.006007Z"},"updatedAt":{"value":"2025-06-07T08:09:10.011012Z"},"ownershipType":{"value":"OWNED"},"carrier":"carrier","isSms":true,"status":{"value":"ACTIVE"},"accountName":"account","city":"city","state":"state","country":"country"},"phoneNumbers":[{"active":true,"name":"name","number":"+1","routingType":{"value":"USER"},"routingData":"data","routingLocationName":"loc","createdAt":{"value":"2024-01-02T03:04:05.006007Z"},"updatedAt":{"value":"2025-06-07T08:09:10.011012Z"},"ownershipType":{"value":"OWNED"},"carrier":"carrier","isSms":true,"status":{"value":"ACTIVE"},"accountName":"account","city":"city","state":"state","country":"country"}],"presence":"available","createdAt":{"value":"2024-01-02T03:04:05.006007Z"},"updatedAt":null,"teamIds":["t1","t2"],"supervisedTeamIds":null})"},
        Form{"voicemail", [] { return fullVoicemail().toJson(); },
             R"({"id":"id","userId":"userId","customerId":"customerId","isRead":true,"isDeleted":false,"callerId":"callerId","callerIdName":"callerIdName","number":"number","numberName":"numberName","emailSent":1,"emailError":0,"accessKey":"accessKey","storageId":"storageId","transcribed":true,"fileSize":2048,"duration":33,"transcribedText":"transcribedText","enabled":true,"text":"text","type":3,"audioLink":null,"voicemailToEmailAble":null,"createdAt":"2024-01-02T03:04:05.006007Z","updatedAt":"2025-06-07T08:09:10.011012Z","contactMapping":{"contactId":null,"contactName":"cname"}})"},
        Form{"voicemail_bare", [] { return Voicemail{}.toJson(); },
             R"({"id":"","userId":"","customerId":"","isRead":false,"isDeleted":false,"callerId":null,"callerIdName":null,"number":null,"numberName":null,"emailSent":null,"emailError":null,"accessKey":null,"storageId":null,"transcribed":null,"fileSize":null,"duration":0,"transcribedText":null,"enabled":null,"text":null,"type":null,"audioLink":null,"voicemailToEmailAble":null,"createdAt":"1970-01-01T00:00:00.000Z","updatedAt":"1970-01-01T00:00:00.000Z","contactMapping":null})"},
        Form{"teammate_model_bare", [] { return contacts::TeammateModel{}.toJson(); },
             R"({"id":"","firstName":null,"lastName":null,"active":null,"email":null,"role":null,"status":null,"extension":null,"timezone":null,"emergencyAddress":null,"emergencyPhoneNumber":null,"imageUrl":null,"image":null,"defaultPhoneNumber":null,"phoneNumbers":null,"presence":null,"createdAt":null,"updatedAt":null,"teamIds":null,"supervisedTeamIds":null})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each compared field, changed alone, changes equality and the hash; the fields left
// out of equality change neither.
template <class T>
void expectEachChangeCounts(const T& base, const std::vector<std::pair<const char*, std::function<void(T&)>>>& changes,
                            bool counts) {
  for (const auto& [field, change] : changes) {
    // Each change starts from a fresh copy of base, so changes do not pile up and a failure points
    // to the one field named in the message.
    T other = base;
    change(other);
    EXPECT_EQ(other == base, !counts) << field;
    // Equal records must share a hash. With counts set, this also demands different hashes for
    // different records, which is more than a hash table needs but reveals a field left out of the
    // hash.
    EXPECT_EQ(other.hash() == base.hash(), !counts) << field;
  }
}

TEST(EntityEquality, CoversEveryComparedField) {
  using US = auth::UserSettings;
  // The changes rely on the filled base: they reach into optionals such as accessToReport and take
  // the last element of lists, so those must be present and non-empty. Each must also really alter
  // the value, as with aiSyncSummaryToCRM, which goes from false to true.
  expectEachChangeCounts<US>(
      fullUserSettings(),
      {{"id", [](US& u) { u.id.reset(); }},
       {"accessToReport", [](US& u) { u.accessToReport->enabled = false; }},
       {"exceptionList", [](US& u) { u.exceptionList.pop_back(); }},
       {"smsNumbers", [](US& u) { u.smsNumbers.back() = t("x"); }},
       {"voicemail", [](US& u) { u.voicemail->audioFile.reset(); }},
       {"c2cOutboundCallDevice", [](US& u) { u.c2cOutboundCallDevice = t("DESKPHONE"); }},
       {"aiAutoCallSummary", [](US& u) { u.aiAutoCallSummary.reset(); }},
       {"aiSyncSummaryToCRM", [](US& u) { u.aiSyncSummaryToCRM->enabled = true; }}},
      true);
  expectEachChangeCounts<US>(fullUserSettings(), {{"accessToCRMContacts", [](US& u) { u.accessToCRMContacts.reset(); }}},
                             false);
  // The size is known from the type alone; decltype does not run the builder. The 39 equals the
  // number of keys in the golden text, which is the 40 fields set by the builder less
  // accessToCRMContacts.
  EXPECT_EQ(std::tuple_size_v<decltype(fullUserSettings().props())>, 39u);

  // The duration goes from 59.5 to 59.4, which share the same whole seconds, so a comparison of
  // whole seconds would fail here. The mapping change reaches inside the nested record, from an
  // absent name to a present one.
  expectEachChangeCounts<Call>(fullCall(),
                               {{"callId", [](Call& c) { c.callId = t("x"); }},
                                {"duration", [](Call& c) { c.duration = Number(59.4); }},
                                {"contactMapping", [](Call& c) { c.contactMapping->contactName = t("n"); }},
                                {"caleeExtension", [](Call& c) { c.caleeExtension.reset(); }},
                                {"voicemailInfoCreatedAt", [](Call& c) { c.voicemailInfoCreatedAt = kT1; }},
                                {"createdAtId", [](Call& c) { c.createdAtId.reset(); }}},
                               true);
  // One flag goes from true to false and the other from false to true, yet the calls must stay
  // equal. Two calls that differ just in these states are the same record to a container keyed by
  // equality.
  expectEachChangeCounts<Call>(fullCall(),
                               {{"isSpeakerEnabled", [](Call& c) { c.isSpeakerEnabled = false; }},
                                {"callIsMuted", [](Call& c) { c.callIsMuted = true; }}},
                               false);
  // The builder sets 54 fields; less the six flags at its end that leaves 48. Adding a field to
  // props() breaks this count, a reminder to extend the builder and the changes above.
  EXPECT_EQ(std::tuple_size_v<decltype(fullCall().props())>, 48u);
  // Queue calls and live feeds have no builder or golden text here, so for them the number of
  // fields in props() is what this test pins.
  EXPECT_EQ(std::tuple_size_v<decltype(QueueCall{}.props())>, 29u);
  EXPECT_EQ(std::tuple_size_v<decltype(LiveFeed{}.props())>, 34u);
}

}  // namespace
}  // namespace entities
