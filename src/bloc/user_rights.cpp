// The rights getters: each reads the stored user or company afresh, so they never
// answer for an earlier account or an earlier fetch.
#include "bloc/user_bloc.h"

#include <QLocale>

namespace bloc {

std::optional<auth::User> UserBloc::storedUser() const {
  const auto stored = storage_.getUser();
  if (!stored) return std::nullopt;
  return stored->toEntity();
}

UserPresenceStatusEnum UserBloc::presenceStatus() const { return fromServerPresence(presence_status_); }

namespace {
QString roleOf(const std::optional<auth::User>& u) { return u ? u->role : QString(); }
}  // namespace

bool UserBloc::isAdmin() const { return roleOf(storedUser()) == QStringLiteral("ADMIN"); }
bool UserBloc::isSupervisor() const { return roleOf(storedUser()) == QStringLiteral("SUPERVISOR"); }
bool UserBloc::isAgent() const { return roleOf(storedUser()) == QStringLiteral("AGENT"); }
bool UserBloc::isShowLiveFeedTab() const {
  const QString role = roleOf(storedUser());
  return role == QStringLiteral("ADMIN") || role == QStringLiteral("SUPERVISOR");
}

std::optional<auth::UserSettings> UserBloc::userSettings() const {
  const auto u = storedUser();
  if (!u) return std::nullopt;
  return u->userSettings;
}

bool UserBloc::isAccessToCRMContacts() const {
  const auto s = userSettings();
  return s && s->accessToCRMContacts.value_or(false);
}

bool UserBloc::crmNotesAndCategoriesInSoftPhone() const {
  const auto s = userSettings();
  return s && s->crmNotesAndCategoriesInSoftphone.value_or(false);
}

bool UserBloc::isNoteLocationSoftPhone() const {
  const auto s = userSettings();
  // The notes permission has to be switched on, not merely present.
  return s && s->crmLocationForNotesInSoftphone == QStringLiteral("SOFTPHONE") && s->notesAndCategories &&
         s->notesAndCategories->enabled && s->crmNotesAndCategoriesInSoftphone.value_or(false);
}

bool UserBloc::notesInCrm() const {
  const auto s = userSettings();
  return s && s->crmLocationForNotesInSoftphone && s->crmLocationForNotesInSoftphone->toLower() == QStringLiteral("crm") &&
         s->crmNotesAndCategoriesInSoftphone.value_or(false);
}

std::optional<auth::Company> UserBloc::company() const {
  const auto stored = storage_.getCompany();
  if (!stored) return std::nullopt;
  return stored->toCompany();
}

bool UserBloc::isMWBSettings() const {
  const auto c = company();
  return c && c->settings && c->settings->mwbSettings && c->settings->mwbSettings->enabled.value_or(false);
}

bool UserBloc::isVoicemailDropEnabled() const {
  const auto s = userSettings();
  if (!s || !s->voicemailDrop || !s->voicemailDrop->enabled.value_or(false)) return false;
  const auto c = company();
  return c && c->settings && c->settings->voicemailDrop.value_or(false);
}

bool UserBloc::isDeskPhoneC2CDefaultDevice() const {
  const auto s = userSettings();
  return s && s->c2cOutboundCallDevice && s->c2cOutboundCallDevice->toUpper() == QStringLiteral("DESKPHONE");
}

bool UserBloc::isSoftPhoneC2CDefaultDevice() const {
  const auto s = userSettings();
  return s && s->c2cOutboundCallDevice && s->c2cOutboundCallDevice->toUpper() == QStringLiteral("SOFTPHONE");
}

std::optional<entities::Product> UserBloc::product() const {
  const auto stored = storage_.getUser();
  if (!stored) return std::nullopt;
  const auto p = stored->product();
  if (!p) return std::nullopt;
  return p->toEntity();
}

QString UserBloc::productName() const {
  const auto p = product();
  if (!p || !p->name || p->name->isEmpty()) return kDefaultPlanName;
  return *p->name;
}

QString UserBloc::systemLocaleName() { return QLocale::system().name().replace(u'_', u'-'); }

QString UserBloc::sourceLocale() const {
  const auto s = userSettings();
  if (!s || !s->locale) return systemLocaleName();
  if (!s->locale->isEmpty()) {
    return *s->locale == QStringLiteral("System Default") ? systemLocaleName() : *s->locale;
  }
  const auto c = company();
  if (c && c->locale) return *c->locale;
  return systemLocaleName();
}

}  // namespace bloc
