// The rights getters: each reads the stored user or company afresh, so they never
// answer for an earlier account or an earlier fetch.
#include "bloc/user_bloc.h"

#include <QLocale>

namespace bloc {

// The conversion runs inside the callback, and what leaves it is a separate entity, or nothing
// when no user is stored.
std::optional<auth::User> UserBloc::storedUser() const {
  return storage_.readingUser([](const std::optional<app_storage::RUser>& stored) -> std::optional<auth::User> {
    if (!stored) return std::nullopt;
    return stored->toEntity();
  });
}

// Converted from the presence held in this bloc, not from the stored user.
UserPresenceStatusEnum UserBloc::presenceStatus() const { return fromServerPresence(presence_status_); }

// The getters read only the stored values they answer from: the same answer as the
// whole user's conversion, without converting its numbers, credential sets and teams.
std::optional<QString> UserBloc::storedRole() const {
  const auto stored = storage_.getUser();
  if (!stored) return std::nullopt;
  return stored->role();
}

// An absent role equals no string, so without a stored user this and the other role checks are
// false. The comparison is exact: "admin" does not count.
bool UserBloc::isAdmin() const { return storedRole() == QStringLiteral("ADMIN"); }
bool UserBloc::isSupervisor() const { return storedRole() == QStringLiteral("SUPERVISOR"); }
bool UserBloc::isAgent() const { return storedRole() == QStringLiteral("AGENT"); }
bool UserBloc::isShowLiveFeedTab() const {
  // Read once, so both comparisons judge the same value.
  const auto role = storedRole();
  return role == QStringLiteral("ADMIN") || role == QStringLiteral("SUPERVISOR");
}

std::optional<auth::UserSettings> UserBloc::userSettings() const {
  return readingSettings([](const std::optional<app_storage::RUserSettings>& settings) -> std::optional<auth::UserSettings> {
    if (!settings) return std::nullopt;
    return settings->toEntity();
  });
}

bool UserBloc::isAccessToCRMContacts() const {
  return readingSettings([&](const std::optional<app_storage::RUserSettings>& s) -> bool {
    // Missing settings and an unset flag both count as no access.
    return s && s->accessToCRMContacts().value_or(false);
  });
}

bool UserBloc::crmNotesAndCategoriesInSoftPhone() const {
  return readingSettings([&](const std::optional<app_storage::RUserSettings>& s) -> bool {
    return s && s->crmNotesAndCategoriesInSoftphone().value_or(false);
  });
}

bool UserBloc::isNoteLocationSoftPhone() const {
  return readingSettings([&](const std::optional<app_storage::RUserSettings>& s) -> bool {
    // An absent location also differs from the string and ends here. The match is case-sensitive,
    // unlike the one in notesInCrm().
    if (!s || s->crmLocationForNotesInSoftphone() != QStringLiteral("SOFTPHONE")) return false;
    // The notes permission has to be switched on, not merely present.
    const auto notes = s->notesAndCategories();
    return notes && notes->enabled() && s->crmNotesAndCategoriesInSoftphone().value_or(false);
  });
}

bool UserBloc::notesInCrm() const {
  return readingSettings([&](const std::optional<app_storage::RUserSettings>& s) -> bool {
    if (!s) return false;
    const auto location = s->crmLocationForNotesInSoftphone();
    // Lowercasing accepts "CRM", "Crm" and "crm" alike. The location alone is not enough; the
    // notes flag must be set too.
    return location && location->toLower() == QStringLiteral("crm") && s->crmNotesAndCategoriesInSoftphone().value_or(false);
  });
}

std::optional<auth::Company> UserBloc::company() const {
  const auto stored = storage_.getCompany();
  if (!stored) return std::nullopt;
  return stored->toCompany();
}

// Each level may be absent: company, settings, then the MWB block. A gap at any of them, or an
// unset flag, gives false.
bool UserBloc::isMWBSettings() const {
  const auto c = storage_.getCompany();
  if (!c) return false;
  const auto settings = c->settings();
  if (!settings) return false;
  const auto mwb = settings->mwbSettings();
  return mwb && mwb->enabled().value_or(false);
}

// Needs two switches, the user's and the company's. With the user's on and the company's off or
// unset the answer is false; the company is read only once the user's switch has passed.
bool UserBloc::isVoicemailDropEnabled() const {
  return readingSettings([&](const std::optional<app_storage::RUserSettings>& s) -> bool {
    if (!s) return false;
    const auto drop = s->voicemailDrop();
    if (!drop || !drop->enabled().value_or(false)) return false;
    const auto c = storage_.getCompany();
    if (!c) return false;
    const auto settings = c->settings();
    return settings && settings->voicemailDrop().value_or(false);
  });
}

bool UserBloc::isDeskPhoneC2CDefaultDevice() const {
  return readingSettings([&](const std::optional<app_storage::RUserSettings>& s) -> bool {
    if (!s) return false;
    const auto device = s->c2cOutboundCallDevice();
    // Compared in upper case, so "DeskPhone" matches. An absent or different device makes both
    // this and the softphone check false, so one being false does not imply the other.
    return device && device->toUpper() == QStringLiteral("DESKPHONE");
  });
}

bool UserBloc::isSoftPhoneC2CDefaultDevice() const {
  return readingSettings([&](const std::optional<app_storage::RUserSettings>& s) -> bool {
    if (!s) return false;
    const auto device = s->c2cOutboundCallDevice();
    return device && device->toUpper() == QStringLiteral("SOFTPHONE");
  });
}

// Empty both when no user is stored and when the stored user has no product.
std::optional<entities::Product> UserBloc::product() const {
  return storage_.readingUser([](const std::optional<app_storage::RUser>& stored) -> std::optional<entities::Product> {
    if (!stored) return std::nullopt;
    const auto p = stored->product();
    if (!p) return std::nullopt;
    return p->toEntity();
  });
}

QString UserBloc::productName() const {
  const auto p = product();
  // No product, no name and an empty name all lead to the default plan name, so callers need no
  // check of their own for these cases.
  if (!p || !p->name || p->name->isEmpty()) return kDefaultPlanName;
  return *p->name;
}

// Qt joins language and territory with an underscore; "en_US" becomes "en-US" here. A name without
// one, such as "C", passes unchanged.
QString UserBloc::systemLocaleName() { return QLocale::system().name().replace(u'_', u'-'); }

// Absent and empty differ here. No settings or no locale gives the system locale at once, while an
// empty string asks the company first: "" with a company locale of "de-DE" yields "de-DE", and the
// system locale only if the company has none. "System Default" skips the company, and other values
// are returned as stored.
QString UserBloc::sourceLocale() const {
  return readingSettings([&](const std::optional<app_storage::RUserSettings>& s) -> QString {
    const std::optional<QString> locale = s ? s->locale() : std::nullopt;
    if (!locale) return systemLocaleName();
    if (!locale->isEmpty()) return *locale == QStringLiteral("System Default") ? systemLocaleName() : *locale;
    const auto c = storage_.getCompany();
    if (c && c->locale()) return *c->locale();
    return systemLocaleName();
  });
}

}  // namespace bloc
