/*
 * Keeps a process-wide pointer to the installed provider with an epoch counter beside it.
 * Installing or clearing a provider, or changing its answer, moves the counter, so a reader can
 * compare epochs and ask sourceLocale() again only when they differ. SessionLocaleProvider sends
 * its setters through update(), which resolves the answer before announcing it. The pointer is not
 * owned, so a provider must outlive its use by readers.
 */
#include "utils/user_locale_provider.h"

#include <QLocale>

namespace utils {
namespace {

std::atomic<const UserLocaleProvider*> g_current{nullptr};
std::atomic<quint64> g_epoch{1};

const QString kSystemDefault = QStringLiteral("System Default");

QString dashed(QString name) { return name.replace(QLatin1Char('_'), QLatin1Char('-')); }

}  // namespace

UserLocaleProvider::~UserLocaleProvider() {
  // A provider that goes away while installed leaves no dangling pointer behind.
  const UserLocaleProvider* self = this;
  // The exchange succeeds only while this provider is the installed one; destroying another leaves
  // the slot and the epoch alone.
  if (g_current.compare_exchange_strong(self, nullptr)) notifyChanged();
}

const UserLocaleProvider* UserLocaleProvider::current() { return g_current.load(); }

void UserLocaleProvider::setCurrent(const UserLocaleProvider* provider) {
  // Stored before the epoch moves, so a reader that sees the new epoch also finds the new
  // provider.
  g_current.store(provider);
  notifyChanged();
}

quint64 UserLocaleProvider::epoch() { return g_epoch.load(std::memory_order_acquire); }

void UserLocaleProvider::notifyChanged() { g_epoch.fetch_add(1, std::memory_order_acq_rel); }

ScopedUserLocaleProvider::ScopedUserLocaleProvider(const UserLocaleProvider& provider)
    : previous_(UserLocaleProvider::current()) {
  UserLocaleProvider::setCurrent(&provider);
}

// Nested scopes must end in reverse order, or an outer provider is put back too early.
ScopedUserLocaleProvider::~ScopedUserLocaleProvider() { UserLocaleProvider::setCurrent(previous_); }

void FixedUserLocale::setLocale(const QString& locale) {
  locale_ = locale;
  notifyChanged();
}

QString resolveSourceLocale(const std::optional<QString>& userLocale, const std::optional<QString>& companyLocale,
                            const QString& systemLocaleName) {
  const QString system = dashed(systemLocaleName);
  if (!userLocale) return system;
  // Empty differs from absent: with company "de-DE" and system "en_GB", an empty setting gives
  // "de-DE", an absent one "en-GB".
  if (userLocale->isEmpty()) return companyLocale ? *companyLocale : system;
  if (*userLocale == kSystemDefault) return system;
  return *userLocale;
}

QString currentSystemLocaleName() { return dashed(QLocale::system().name()); }

SessionLocaleProvider::SessionLocaleProvider(QString systemLocaleName) : system_(std::move(systemLocaleName)) {
  update();
}

void SessionLocaleProvider::setUserLocale(const std::optional<QString>& locale) {
  user_ = locale;
  update();
}

void SessionLocaleProvider::setCompanyLocale(const std::optional<QString>& locale) {
  company_ = locale;
  update();
}

void SessionLocaleProvider::setSystemLocaleName(const QString& name) {
  system_ = name;
  update();
}

void SessionLocaleProvider::update() {
  resolved_ = resolveSourceLocale(user_, company_, system_);
  notifyChanged();
}

}  // namespace utils
