/*
 * Builds the company's records and writes them as JSON. Each constructor sets its required values
 * by name and takes the optional ones from `f` where the class has them. For JSON the records go
 * through their entities, so the format is the entity's own; RSettings and RCompany then correct
 * that result where the entity cannot show what is stored.
 */
#include "app_storage/realm_storage/company/models/r_company.h"

#include "app_storage/realm_storage/company/company_storage.h"

namespace app_storage {

// --- RCompanySetting

KQ_DEFINE_DECLARED_RECORD(RCompanySetting, KQ_R_COMPANY_SETTING_FIELDS, CompanyStorage::findClass)
RCompanySetting::RCompanySetting() : Record(schema()) {}
// Writes the value even when it is empty, so passing std::nullopt stores none, while the default
// constructor writes nothing and leaves the declared false.
RCompanySetting::RCompanySetting(std::optional<bool> enabled) : Record(schema()) { object_.set(u"enabled", enabled); }
Json RCompanySetting::toJson() const { return toEntity().toJson(); }

// --- the forwarding rules

KQ_DEFINE_DECLARED_RECORD(RCompanySettingForward, KQ_R_COMPANY_SETTING_FORWARD_FIELDS, CompanyStorage::findClass)
RCompanySettingForward::RCompanySettingForward(bool enabled, const Fields& f) : Record(schema()) {
  // A required value arrives as a parameter, and the macro below sets the rest from `f`.
  object_.set(u"enabled", enabled);
  KQ_FIELD_SETS(KQ_R_COMPANY_SETTING_FORWARD_FIELDS)
}
Json RCompanySettingForward::toJson() const { return toEntity().toJson(); }

KQ_DEFINE_DECLARED_RECORD(RCompanySettingAlwaysForward, KQ_R_COMPANY_SETTING_ALWAYS_FORWARD_FIELDS,
                          CompanyStorage::findClass)
RCompanySettingAlwaysForward::RCompanySettingAlwaysForward(bool enabled, const Fields& f) : Record(schema()) {
  object_.set(u"enabled", enabled);
  KQ_FIELD_SETS(KQ_R_COMPANY_SETTING_ALWAYS_FORWARD_FIELDS)
}
Json RCompanySettingAlwaysForward::toJson() const { return toEntity().toJson(); }

// --- notifications

KQ_DEFINE_DECLARED_RECORD(RSoundNotifications, KQ_R_SOUND_NOTIFICATIONS_FIELDS, CompanyStorage::findClass)
RSoundNotifications::RSoundNotifications(bool missedCalls, bool voicemails, bool messages) : Record(schema()) {
  // Every field of this record is required, so there is no `f` to read; a field added to the list
  // needs its own line here.
  object_.set(u"missedCalls", missedCalls);
  object_.set(u"voicemails", voicemails);
  object_.set(u"messages", messages);
}
Json RSoundNotifications::toJson() const { return toEntity().toJson(); }

KQ_DEFINE_DECLARED_RECORD(REmailNotifications, KQ_R_EMAIL_NOTIFICATIONS_FIELDS, CompanyStorage::findClass)
REmailNotifications::REmailNotifications(bool missedCalls, bool voicemails) : Record(schema()) {
  object_.set(u"missedCalls", missedCalls);
  object_.set(u"voicemails", voicemails);
}
Json REmailNotifications::toJson() const { return toEntity().toJson(); }

// --- RSettings

KQ_DEFINE_DECLARED_RECORD(RSettings, KQ_R_SETTINGS_FIELDS, CompanyStorage::findClass)
RSettings::RSettings(const Fields& f) : Record(schema()) { KQ_FIELD_SETS(KQ_R_SETTINGS_FIELDS) }

Json RSettings::toJson() const {
  // The entity's form but for the threshold, which the record writes only when stored.
  Json j = toEntity().toJson();
  // The entity turns a missing threshold into 0, which would appear in the JSON as if it had been
  // stored. The test is for presence, not value: a stored 0 stays, an absent one loses its key.
  if (!syncThresholdDuration()) j.erase("syncThresholdDuration");
  return j;
}

// --- RCompany

KQ_DEFINE_DECLARED_RECORD(RCompany, KQ_R_COMPANY_FIELDS, CompanyStorage::findClass)
RCompany::RCompany(std::optional<QString> id, const QString& name, const QString& timezone, const Fields& f)
    : Record(schema()) {
  // The key may be empty, and is written either way.
  object_.set(u"id", id);
  object_.set(u"name", name);
  object_.set(u"timezone", timezone);
  KQ_FIELD_SETS(KQ_R_COMPANY_FIELDS)
}

Json RCompany::toJson() const {
  Json j = toCompany().toJson();
  const auto s = settings();
  // Replaces the settings the entity wrote with the record's own form, so that the threshold rule
  // of RSettings::toJson() holds here too. Without linked settings the key stays, with an empty
  // Json value.
  j["settings"] = s ? s->toJson() : Json();
  return j;
}

}  // namespace app_storage
