// The server's user as the session's entity, the company as its stored record, and
// the choice of the SIP credential set.
#include "bloc/user_bloc.h"

#include "loggers/app_logger.h"

namespace bloc {

using app_logger::Log;

namespace {

// Gives the bare member name, without the type prefix that enumerationText adds. Text kept in one
// form does not match text in the other, so swapping the two helpers changes what readers of the
// field must compare with.
template <class E>
QString memberName(E e) {
  const std::string_view n = graphql::enumName(e);
  // The length is passed along because a string_view need not end in a null character. fromUtf8
  // copies the bytes, so the result does not depend on the view.
  return QString::fromUtf8(n.data(), qsizetype(n.size()));
}

// Chosen over the template above for optionals, being the more specialised match. An absent value
// stays absent here, whereas enumerationText turns it into the text "null".
template <class E>
std::optional<QString> memberName(const std::optional<E>& e) {
  if (!e) return std::nullopt;
  return memberName(*e);
}

// "Type.MEMBER", or "null" for an absent value.
template <class E>
QString enumerationText(const std::optional<E>& e) {
  return e ? graphql::enumText(*e) : QStringLiteral("null");
}

// Serves the log lines of this file: an absent text and a text that reads "null" look the same in
// the result, so it does not suit values that are stored.
QString textOrNull(const std::optional<QString>& t) { return t ? *t : QStringLiteral("null"); }

// Drops absent entries but keeps the order, duplicates and empty texts: "44", absent, "1" becomes
// "44", "1". An absent list and a list of absent entries both come out empty, so callers cannot
// tell them apart.
QStringList presentTexts(const std::optional<std::vector<std::optional<QString>>>& list) {
  QStringList out;
  if (!list) return out;
  for (const auto& e : *list)
    if (e) out << *e;
  return out;
}

// Keeps absent entries visible as null, unlike presentTexts, so that the raw list in the log can
// be compared with the filtered one.
QString listText(const std::optional<std::vector<std::optional<QString>>>& list) {
  if (!list) return QStringLiteral("null");
  QStringList parts;
  for (const auto& e : *list) parts << textOrNull(e);
  return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

// Absent text reads as 0; text that is no whole number (or too large) gives none.
std::optional<qint64> allowanceValue(const std::optional<QString>& text) {
  // Three outcomes: absent gives 0, "500" gives 500, and "12.5" or an empty text gives none. A
  // caller therefore must not read none as "no allowance sent".
  if (!text) return 0;
  bool ok = false;
  const qint64 v = text->toLongLong(&ok);
  return ok ? std::optional<qint64>(v) : std::nullopt;
}

// A template because the SMS and the calls allowance are separate server types with the same
// shape. No server value gives none; a server value with neither part gives an allowance whose two
// parts are both unset. The kind is used for the log line alone.
template <class A>
std::optional<entities::Allowance> allowance(const std::optional<A>& server, const QString& kind) {
  if (!server) return std::nullopt;
  entities::Allowance out;
  if (server->national) {
    const auto& n = *server->national;
    // A missing unlimited flag counts as limited, so the parsed value then decides. The
    // international part below follows the same rule.
    out.national = entities::NationalAllowance{presentTexts(n.phoneNumberPrefixes), n.isAllowanceUnlimited.value_or(false),
                                               allowanceValue(n.allowanceValue)};
  }
  if (server->international) {
    const auto& i = *server->international;
    const QStringList codes = presentTexts(i.callingCountryCodes);
    Log::d(QStringLiteral("UserBloc: Processing ") + kind + QStringLiteral(" international codes - raw: ") +
           listText(i.callingCountryCodes) + QStringLiteral(", filtered: [") + codes.join(QStringLiteral(", ")) +
           QStringLiteral("] (count: ") + QString::number(codes.size()) + u')');
    out.international = entities::InternationalAllowance{codes, i.isAllowanceUnlimited.value_or(false),
                                                          allowanceValue(i.allowanceValue)};
  }
  return out;
}

// A permission the server left out becomes one that is present and switched off, so readers of the
// entity need no separate case for it.
auth::UserPermissionSetting setting(const std::optional<graphql::UserPermissionSetting>& s) {
  return auth::UserPermissionSetting{s ? s->enabled : false};
}

// An absent voicemail gives a default-built entity rather than none. Used for the user and for the
// user's settings alike.
auth::UserPermissionVoicemail voicemailOf(const std::optional<graphql::UserPermissionVoicemail>& v) {
  auth::UserPermissionVoicemail out;
  if (!v) return out;
  out.enabled = v->enabled;
  out.type = memberName(v->type);
  out.text = v->text;
  out.audioLink = v->audioLink;
  out.audioFile = v->audioFile;
  out.voicemailToEmailAble = v->voicemailToEmailAble;
  return out;
}

auth::PhoneNumber phoneNumberOf(const graphql::PhoneNumber& n) {
  auth::PhoneNumber out;
  out.id = n.id;
  out.active = n.active;
  out.name = n.name;
  out.number = n.number;
  out.routingType = memberName(n.routingType);
  out.routingData = n.routingData;
  out.createdAt = n.createdAt;
  out.ownershipType = memberName(n.ownershipType);
  return out;
}

// The user entity gets a default number even when the server sends none: it is then inactive and
// has no number text from the server, so check the active flag before relying on it.
auth::PhoneNumber defaultNumberOf(const std::optional<graphql::PhoneNumber>& n) {
  auth::PhoneNumber out;
  out.active = false;
  // Stands in when there is no number to take a creation time from. Converting the same user twice
  // then gives two different times, which matters when entities are compared.
  out.createdAt = core::DateTime::now();
  if (!n) return out;
  out.id = n->id;
  out.active = n->active;
  out.name = n->name;
  out.number = n->number;
  out.routingType = memberName(n->routingType);
  out.routingData = n->routingData;
  out.createdAt = n->createdAt;
  return out;
}

// Takes the whole user, not just the settings, because the id and the voicemail come from the user
// itself. It also works without settings: the id and voicemail are still filled and the permission
// switches come out off.
auth::UserSettings settingsOf(const graphql::User& user) {
  const std::optional<graphql::UserSettings>& s = user.userSettings;
  auth::UserSettings out;
  out.id = user.id;
  if (s) out.accessToOthersActivityHistory = memberName(s->accessToOthersActivityHistory);
  // Takes a pointer to a settings member and follows it only when settings exist; otherwise
  // setting() receives none and yields a switched-off permission. This spares a null check on each
  // of the lines below.
  const auto sw = [&](auto member) { return setting(s ? (*s).*member : std::nullopt); };
  out.accessToReport = sw(&graphql::UserSettings::accessToReport);
  out.autoRecordInboundCall = sw(&graphql::UserSettings::autoRecordInboundCall);
  out.autoRecordOutboundCall = sw(&graphql::UserSettings::autoRecordOutboundCall);
  out.callRecording = sw(&graphql::UserSettings::callRecording);
  out.callSummary = sw(&graphql::UserSettings::callSummary);
  out.callTranscription = sw(&graphql::UserSettings::callTranscription);
  out.missedCallEmailNotifications = sw(&graphql::UserSettings::missedCallEmailNotifications);
  out.notesAndCategories = sw(&graphql::UserSettings::notesAndCategories);
  out.pauseResumeControls = sw(&graphql::UserSettings::pauseResumeControls);
  out.voicemailTranscription = sw(&graphql::UserSettings::voicemailTranscription);
  out.aiAutoCallSummary = sw(&graphql::UserSettings::aiAutoCallSummary);
  out.aiSyncSummaryToCRM = sw(&graphql::UserSettings::aiSyncSummaryToCRM);

  // Without a server rule the default-built entity is stored as it is. With a rule whose type is
  // missing, the type becomes the text "null", so the two cases can differ in that field.
  auth::UserPermissionAlwaysForward always;
  if (s && s->alwaysForward) {
    always.enabled = s->alwaysForward->enabled;
    always.type = enumerationText(s->alwaysForward->type);
    always.externalPhoneNumber = s->alwaysForward->externalPhoneNumber;
  }
  out.alwaysForward = always;
  auth::UserPermissionForward busy;
  if (s && s->ifBusyForward) {
    busy.enabled = s->ifBusyForward->enabled;
    busy.type = enumerationText(s->ifBusyForward->type);
    busy.externalPhoneNumber = s->ifBusyForward->externalPhoneNumber;
  }
  out.ifBusyForward = busy;

  // These values are taken over as they come, with no fallback at this point, so one missing on
  // the server stays missing. Without settings they keep the defaults of the entity.
  if (s) {
    out.clickToCallFromCrm = s->clickToCallFromCrm;
    out.clickToSmsFromCrm = s->clickToSmsFromCrm;
    out.crmOpenDeeplinkWhenCallingInSoftphone = s->crmOpenDeeplinkWhenCallingInSoftphone;
    out.crmNotesAndCategoriesInSoftphone = s->crmNotesAndCategoriesInSoftphone;
    out.crmLocationForNotesInSoftphone = memberName(s->crmLocationForNotesInSoftphone);
    out.enableAutoOpenContactInCrm = s->enableAutoOpenContactInCrm;
    out.locale = s->locale;
    out.role = memberName(s->role);
    out.sharingActivityHistory = memberName(s->sharingActivityHistory);
    out.sms = s->sms;
    out.sharedContact = s->sharedContact;
    out.accessToCRMContacts = s->accessToCRMContacts;
    out.timezone = s->timezone;
    out.userRingTime = s->userRingTime;
    out.webRtcEndpointMode = s->webRtcEndpointMode;
    out.c2cOutboundCallDevice = s->c2cOutboundCallDevice;
  }
  out.voicemail = voicemailOf(user.voicemail);
  // Holds a definite true or false in every case: missing settings, a missing voicemail drop and a
  // missing enabled flag inside it all end as false.
  out.voicemailDrop = auth::UserPermissionVoicemailDrop{
      (s && s->voicemailDrop) ? std::optional<bool>(s->voicemailDrop->enabled.value_or(false)) : std::optional<bool>(false)};
  // Has to follow the block above, which may assign an absent value. It covers both missing
  // settings and a missing device; an empty text counts as present and is kept.
  if (!out.c2cOutboundCallDevice) out.c2cOutboundCallDevice = QStringLiteral("SOFTPHONE");
  return out;
}

// A missing id becomes an empty text, not an absent one. Absent restriction entries are dropped,
// and the allowances follow their own rules for missing parts.
entities::Product productOf(const graphql::Product& p) {
  entities::Product out;
  out.id = p.id.value_or(QString());
  out.isoCountryCode = p.isoCountryCode;
  out.countryName = p.countryName;
  out.description = p.description;
  out.type = p.type;
  out.name = p.name;
  out.externalProductId = p.externalProductId;
  out.restrictionSet = presentTexts(p.restrictionSet);
  out.smsAllowance = allowance(p.smsAllowance, QStringLiteral("smsAllowance"));
  out.callsAllowance = allowance(p.callsAllowance, QStringLiteral("callsAllowance"));
  return out;
}

// Folds an absent setting and an absent flag into a stored false, so the record cannot tell
// "switched off" from "not sent".
app_storage::RCompanySetting companySwitch(const std::optional<graphql::CompanySetting>& s) {
  return app_storage::RCompanySetting(std::optional<bool>(s ? s->enabled.value_or(false) : false));
}

}  // namespace

// Depends on its argument except for the creation time of a missing default number. The lists keep
// the server's order, which matters for the credentials: getCredentialsByPlatform takes the first
// match. The count logged here is the one before incomplete credentials are dropped.
auth::User UserBloc::convertSchemaUserToDomain(const graphql::User& s) {
  Log::d(QStringLiteral("UserBloc: Converting Schema.User to domain User product ID: ") + textOrNull(s.productId) +
         QStringLiteral(" Product Name: ") + textOrNull(s.productName) + QStringLiteral(" count: ") +
         QString::number(s.credentials.size()));
  auth::User u;
  u.typename_ = s.typeName;
  u.id = s.id;
  u.createdAt = s.createdAt;
  u.updatedAt = s.updatedAt;
  u.firstName = s.firstName;
  u.lastName = s.lastName;
  u.email = s.email;
  u.role = memberName(s.role);
  u.extension = s.extension;
  u.companyName = s.companyName;
  u.jobTitle = s.jobTitle;
  u.department = s.department;
  u.timezone = s.timezone;
  u.emergencyAddress = s.emergencyAddress;
  u.emergencyPhoneNumber = s.emergencyPhoneNumber;
  // The image is present even when the server has none; an empty URL marks that case.
  u.image = auth::Image{s.image ? s.image->url : QString(), s.image ? s.image->caption : std::nullopt};
  u.defaultPhoneNumber = defaultNumberOf(s.defaultPhoneNumber);
  u.defaultOutboundCallerId = s.defaultOutboundCallerId;
  for (const auto& n : s.phoneNumbers) u.phoneNumbers.push_back(phoneNumberOf(n));
  // A single pair kept apart from the credentials list below. Empty texts stand for a missing
  // pair, and getCredentialsByPlatform does not look at it.
  u.sipCredentials = auth::SipCredentials{s.sipCredentials ? s.sipCredentials->username : QString(),
                                          s.sipCredentials ? s.sipCredentials->password : QString()};
  for (const auto& c : s.credentials) {
    std::optional<QString> deviceType;
    // Device types are stored in lower case, so a member named WINDOWS becomes "windows". An
    // absent type stays absent and makes the check below drop the entry.
    if (c.deviceType) deviceType = memberName(*c.deviceType).toLower();
    // Tests only that the values are present. A credential with an empty user name or password
    // passes here and is turned down later by getCredentialsByPlatform.
    if (!deviceType || !c.username || !c.password) {
      // The password itself never reaches a log line, only whether there is one.
      Log::d(QStringLiteral("UserBloc: WARNING: Invalid credential - deviceType: ") + textOrNull(deviceType) +
             QStringLiteral(", username: ") + textOrNull(c.username) + QStringLiteral(", password: ") +
             (c.password ? QStringLiteral("true") : QStringLiteral("false")));
      continue;
    }
    u.credentials.push_back(auth::Credentials{c.username, c.password, deviceType, c.urls});
  }
  u.userSettings = settingsOf(s);
  u.locationId = s.locationId;
  if (s.teams && !s.teams->empty()) {
    for (const auto& t : *s.teams) u.teams.push_back(auth::Team{t.typeName, t.id, t.name});
  }
  u.supervisedTeamIds = s.supervisedTeamIds;
  // The same server value also went into the settings through settingsOf, so the entity holds two
  // copies. Code that changes one has to keep the other in step.
  u.voicemail = voicemailOf(s.voicemail);
  u.productId = s.productId;
  u.productName = s.productName;
  if (s.product) u.product = productOf(*s.product);
  Log::d(QStringLiteral("UserBloc: Domain user conversion complete"));
  return u;
}

// Fills plain field sets first and builds the records from them at the end, innermost first: the
// settings fields must be complete before RSettings is made, and that before RCompany.
app_storage::RCompany UserBloc::companyRecord(const graphql::Company& c) {
  using namespace app_storage;
  const graphql::Settings& s = c.settings;
  RSettings::Fields f;
  f.callTranscription = companySwitch(s.callTranscription);
  f.callSummary = companySwitch(s.callSummary);
  f.voicemailTranscription = companySwitch(s.voicemailTranscription);
  f.callRecording = companySwitch(s.callRecording);
  f.autoRecordInboundCall = companySwitch(s.autoRecordInboundCall);
  f.autoRecordOutboundCall = companySwitch(s.autoRecordOutboundCall);
  f.pauseResumeControls = companySwitch(s.pauseResumeControls);
  f.smsMessaging = companySwitch(s.smsMessaging);
  f.smsStop = companySwitch(s.smsStop);
  f.smsQuit = companySwitch(s.smsQuit);
  f.smsCancel = companySwitch(s.smsCancel);
  f.smsUnsubscribe = companySwitch(s.smsUnsubscribe);
  f.smsStopAll = companySwitch(s.smsStopAll);
  f.mwbSettings = companySwitch(s.mwbSettings);
  f.aiAutoCallSummary = companySwitch(s.aiAutoCallSummary);
  f.aiSyncSummaryToCRM = companySwitch(s.aiSyncSummaryToCRM);

  RCompanySettingAlwaysForward::Fields af;
  // Kept outside the field set because the record takes the enabled flag as a constructor argument
  // of its own. A missing rule is thus stored as a disabled record.
  bool alwaysEnabled = false;
  if (s.alwaysForward) {
    alwaysEnabled = s.alwaysForward->enabled;
    af.type = enumerationText(s.alwaysForward->type);
    af.externalPhoneNumber = s.alwaysForward->externalPhoneNumber;
    af.teamId = s.alwaysForward->teamId;
    af.teammateId = s.alwaysForward->teammateId;
  }
  f.alwaysForward = RCompanySettingAlwaysForward(alwaysEnabled, af);
  // Shared by the two rules below. A missing rule gives a disabled record with default fields,
  // while a rule without a type stores the text "null" as its type.
  const auto forward = [](const std::optional<graphql::CompanySettingForward>& rule, bool withWaitingTime) {
    RCompanySettingForward::Fields ff;
    bool enabled = false;
    if (rule) {
      enabled = rule->enabled;
      ff.type = enumerationText(rule->type);
      ff.externalPhoneNumber = rule->externalPhoneNumber;
      ff.teamId = rule->teamId;
      ff.teammateId = rule->teammateId;
    }
    // When asked for, the waiting time is a number even without a rule: 0 stands for a missing
    // rule or a missing time. Otherwise the field keeps its default.
    if (withWaitingTime) ff.waitingTime = (rule && rule->waitingTime) ? *rule->waitingTime : 0;
    return RCompanySettingForward(enabled, ff);
  };
  f.ifNoAnswerForward = forward(s.ifNoAnswerForward, false);
  f.ifBusyForward = forward(s.ifBusyForward, true);
  // Missing sound or e-mail notifications are stored with their switches off, not left out.
  f.soundNotifications = s.soundNotifications
                             ? RSoundNotifications(s.soundNotifications->missedCalls, s.soundNotifications->voicemails,
                                                   s.soundNotifications->messages)
                             : RSoundNotifications(false, false, false);
  f.emailNotifications = s.emailNotifications
                             ? REmailNotifications(s.emailNotifications->missedCalls, s.emailNotifications->voicemails)
                             : REmailNotifications(false, false);
  f.consentMessage = s.consentMessage;
  f.smsStopText = s.smsStopText;
  f.smsQuitText = s.smsQuitText;
  f.smsCancelText = s.smsCancelText;
  f.smsUnsubscribeText = s.smsUnsubscribeText;
  f.smsStopAllText = s.smsStopAllText;
  // Missing flags are stored as false and a missing threshold as 0, so the stored record does not
  // show whether the server sent them.
  f.queueCall = s.queueCall.value_or(false);
  f.voicemailDrop = s.voicemailDrop.value_or(false);
  f.shareContactsWithOrg = s.shareContactsWithOrg.value_or(false);
  f.allowNewEntityForUnknownNumber = s.allowNewEntityForUnknownNumber.value_or(false);
  f.syncThresholdDuration = s.syncThresholdDuration.value_or(0);

  RCompany::Fields cf;
  cf.settings = RSettings(f);
  cf.locale = c.locale;
  cf.phone = c.phone;
  cf.website = c.website;
  cf.profilePicture = c.profilePicture;
  return RCompany(c.id, c.name, c.timezone, cf);
}

// Waits for the service, then stores the converted record and keeps the server's own form beside
// it. The caller learns nothing of a failed fetch except through the log, and a failed fetch
// leaves the earlier company in place.
QCoro::Task<> UserBloc::fetchCompany() {
  auto alive = guard();
  try {
    // This copy lives in the coroutine's frame and keeps the service alive during the wait, even
    // if the bloc and its own pointer go away meanwhile.
    auto service = service_;
    const std::optional<graphql::Company> company = co_await alive(service->fetchCompany());
    // No company in the answer is not an error: the stored record and lastServerCompany_ both stay
    // as they were.
    if (company) {
      storage_.saveCompany(companyRecord(*company));
      // Set after the save, so if the save throws, this member keeps its previous value.
      lastServerCompany_ = company;
    }
  } catch (const core::OwnerGone&) {
    // Passed on to whoever awaits this, unlike the failures below, which end in the log. Code
    // after the wait must not run on a bloc that is gone.
    throw;
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("UserBloc: Error fetching company: ") + QString::fromUtf8(e.what()));
  }
}

// Narrows the list to usable entries, then tries an exact device type, a type containing the
// platform name, and finally the first usable entry. With "ios", "windows_app" and "windows" it
// takes "windows"; without that one, "windows_app"; with "ios" alone, "ios". A result therefore
// does not prove that the credential was meant for this platform.
std::optional<auth::Credentials> UserBloc::getCredentialsByPlatform(const std::vector<auth::Credentials>& list) {
  try {
    Log::d(QStringLiteral("UserBloc: Checking credentials list"));
    Log::d(QStringLiteral("UserBloc: Total credentials: ") + QString::number(list.size()));
    if (list.empty()) {
      Log::d(QStringLiteral("UserBloc: No credentials available"));
      return std::nullopt;
    }
    // Must stay in lower case: the comparisons below convert only the device type, not this text.
    const QString platform = QStringLiteral("windows");
    Log::d(QStringLiteral("UserBloc User: Looking for credentials for device type: ") + platform);
    // Points into the caller's list, which stays unchanged during the call. The order is kept, so
    // among equal matches the earliest wins.
    std::vector<const auth::Credentials*> valid;
    for (const auto& c : list) {
      // Stricter than the conversion, which accepts empty texts. An empty device type still
      // passes; it matches neither search and can be chosen only as the fallback.
      if (c.username && !c.username->isEmpty() && c.password && !c.password->isEmpty() && c.deviceType) valid.push_back(&c);
    }
    if (valid.empty()) {
      Log::d(QStringLiteral("UserBloc: No valid credentials found after filtering"));
      return std::nullopt;
    }
    const auth::Credentials* chosen = nullptr;
    for (const auto* c : valid) {
      if (c->deviceType->toLower() == platform) {
        chosen = c;
        break;
      }
    }
    if (!chosen) {
      // A separate pass rather than a second test in the first loop: otherwise an earlier partial
      // match would beat an exact one further down the list.
      for (const auto* c : valid) {
        if (c->deviceType->toLower().contains(platform)) {
          chosen = c;
          break;
        }
      }
    }
    if (!chosen) {
      Log::d(QStringLiteral("UserBloc: No platform-specific credential found, using first valid credential"));
      // Cannot fail, since an empty selection has already returned above.
      chosen = valid.front();
    }
    // Gathered for the log line only; the returned credential keeps its own list, absent entries
    // included.
    QStringList urls;
    if (chosen->urls)
      for (const auto& u : *chosen->urls) urls << textOrNull(u);
    Log::d(QStringLiteral("UserBloc: Selected credential - Device type: ") + *chosen->deviceType +
           QStringLiteral(", Username: ") + *chosen->username + QStringLiteral(", URLs: ") +
           (chosen->urls ? u'[' + urls.join(QStringLiteral(", ")) + u']' : QStringLiteral("null")));
    // Returns a copy, so the caller may drop or change the list afterwards.
    return *chosen;
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("UserBloc: Error finding credentials: ") + QString::fromUtf8(e.what()));
    // A failure looks the same to the caller as having no usable credential; only the log tells
    // them apart.
    return std::nullopt;
  }
}

}  // namespace bloc
