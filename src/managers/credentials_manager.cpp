/*
 * Keeps one backup set of SIP credentials as separate entries in secure storage, together with the
 * ID of the account that owns it. initialize() must run first, since the entry helpers throw until
 * then. Those helpers turn storage errors into exceptions, which the public save, read and delete
 * operations catch and log or return as text, so callers see no std::exception from a refused
 * entry. Reading hands the set out only when its owner is the signed-in user.
 */
#include "managers/credentials_manager.h"

#include "core/time/date_time.h"
#include "loggers/app_logger.h"
#include "managers/token_manager.h"
#include "services/client/service_client.h"

#include <stdexcept>

namespace managers {

using app_logger::Log;

namespace {

// Not owned here: whoever sets it must keep the object alive until it is replaced or reset to
// null.
CredentialsManager* g_override = nullptr;

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

QString isoLocalNow() {
  // ISO-8601 without a zone, microseconds as the clock gives them.
  return core::DateTime::now().toIso8601String();
}

}  // namespace

Json BackupCredentials::toJson() const {
  Json out = Json::object();
  out["username"] = username.toStdString();
  out["password"] = password.toStdString();
  out["deviceType"] = deviceType.toStdString();
  // No URL list is written as null and an empty list as [], so the two stay distinct in the JSON.
  if (urls) {
    Json list = Json::array();
    for (const QString& u : *urls) list.push_back(u.toStdString());
    out["urls"] = std::move(list);
  } else {
    out["urls"] = nullptr;
  }
  return out;
}

// Meant for display: the password appears only as hasPassword true or false, and the URLs only as
// a count.
QString BackupCredentials::toString() const {
  return QStringLiteral("BackupCredentials(username: ") + username + QStringLiteral(", deviceType: ") + deviceType +
         QStringLiteral(", hasPassword: ") + (password.isEmpty() ? QStringLiteral("false") : QStringLiteral("true")) +
         QStringLiteral(", urlsCount: ") + QString::number(urls ? urls->size() : 0) + u')';
}

// Fills only the ports the caller left empty, so a supplied storage or user lookup is used as
// given.
CredentialsManager::CredentialsManager(Ports ports) : ports_(std::move(ports)) {
  if (!ports_.storage) ports_.storage = std::make_shared<secure_storage::KeychainSecureStorage>(TokenManager::kService);
  if (!ports_.currentUserId) {
    ports_.currentUserId = []() -> QCoro::Task<std::optional<QString>> {
      // Looked up at each call, not at construction, so the client may be created later. Without a
      // client there is no user ID, and getCredentials() then returns nothing.
      services::ServiceClient* client = services::ServiceClient::instance();
      if (!client) co_return std::nullopt;
      co_return co_await client->userId();
    };
  }
}

CredentialsManager& CredentialsManager::instance() {
  if (g_override) return *g_override;
  // Built on the first call that finds no override; resetting the override to null leads back to
  // this same object.
  static CredentialsManager own;
  return own;
}

void CredentialsManager::setInstance(CredentialsManager* manager) { g_override = manager; }

QCoro::Task<void> CredentialsManager::initialize() {
  // The platform's secure storage needs no opening of its own; the entries are
  // read and written one by one.
  initialized_ = true;
  co_return;
}

// A missing entry is a normal result and gives none, while a failed read throws. Callers can
// therefore tell "nothing saved" from "storage not readable".
QCoro::Task<std::optional<QString>> CredentialsManager::readText(const QString& name) {
  if (!initialized_) throw std::runtime_error("the credential store is not initialized");
  const secure_storage::SecretRead read = co_await ports_.storage->read(name);
  if (read.status == secure_storage::SecretRead::Status::Failed) {
    throw std::runtime_error(("the secure storage could not be read: " + read.error).toStdString());
  }
  if (read.status == secure_storage::SecretRead::Status::Missing) co_return std::nullopt;
  co_return QString::fromUtf8(read.value);
}

QCoro::Task<void> CredentialsManager::writeText(const QString& name, const QString& value) {
  if (!initialized_) throw std::runtime_error("the credential store is not initialized");
  const QByteArray bytes = value.toUtf8();
  const QString error = co_await ports_.storage->write(name, bytes);
  // The storage reports success as an empty text; anything else is the reason for the failure.
  if (!error.isEmpty()) throw std::runtime_error(("the secure storage could not be written: " + error).toStdString());
}

QCoro::Task<void> CredentialsManager::removeEntry(const QString& name) {
  if (!initialized_) throw std::runtime_error("the credential store is not initialized");
  const QString error = co_await ports_.storage->remove(name);
  if (!error.isEmpty()) throw std::runtime_error(("the secure storage could not delete an entry: " + error).toStdString());
}

// The entries are written one after another, and the first failure skips the rest and is logged.
// The caller gets no result, so the log is the only sign of it.
QCoro::Task<void> CredentialsManager::saveCredentials(QString username, QString password, QString deviceType,
                                                      std::optional<QStringList> urls, QString ownerId) {
  try {
    co_await writeText(kOwner, ownerId);
    co_await writeText(kUsername, username);
    co_await writeText(kPassword, password);
    co_await writeText(kDeviceType, deviceType);
    // A set without URLs must not inherit another set's URLs.
    if (urls && !urls->isEmpty()) {
      Json list = Json::array();
      for (const QString& u : *urls) list.push_back(u.toStdString());
      const QString text = QString::fromStdString(list.dump());
      co_await writeText(kUrls, text);
    } else {
      // An empty list takes this path as well: saved with [], the set is read back with no URL
      // list, although the record below still holds [].
      co_await removeEntry(kUrls);
    }
    BackupCredentials backup{username, password, deviceType, urls};
    Json record = backup.toJson();
    // Added to the record only; getCredentialInfo() reads it back from there.
    record["savedAt"] = isoLocalNow().toStdString();
    const QString recordText = QString::fromStdString(record.dump());
    co_await writeText(kRecord, recordText);
    Log::d(QStringLiteral("CredentialsManager: Successfully saved backup credentials for user: ") + username +
           QStringLiteral(", deviceType: ") + deviceType);
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("CredentialsManager: Error saving backup credentials: ") + errorText(e));
  }
}

// Returns none for a missing set, another owner and a failed read alike; only the log line
// differs. A read that fails for any of the five entries, even the URLs, ends in the catch block.
QCoro::Task<std::optional<BackupCredentials>> CredentialsManager::getCredentials() {
  try {
    const std::optional<QString> username = co_await readText(kUsername);
    const std::optional<QString> password = co_await readText(kPassword);
    const std::optional<QString> deviceType = co_await readText(kDeviceType);
    const std::optional<QString> urlsText = co_await readText(kUrls);
    const std::optional<QString> owner = co_await readText(kOwner);
    // The URLs are not required here, since a set may be saved without them.
    if (!username || !password || !deviceType) {
      Log::d(QStringLiteral("CredentialsManager: No backup credentials found"));
      co_return std::nullopt;
    }
    const std::optional<QString> current = co_await ports_.currentUserId();
    // Fails closed: an unknown owner or an unknown current user counts as a mismatch, and so does
    // an empty owner, even if the current ID is empty too.
    if (!owner || !current || owner->isEmpty() || *owner != *current) {
      // Another account's SIP set must never register for this one.
      Log::d(QStringLiteral("CredentialsManager: No backup credentials found for the signed-in user"));
      co_return std::nullopt;
    }
    std::optional<QStringList> urls;
    if (urlsText) {
      const auto parsed = core::parseJson(*urlsText);
      // Text that is not a JSON array leaves the URLs unset without rejecting the set. Elements
      // that are not strings are skipped, so ["a", 1] gives the single URL "a".
      if (parsed && parsed->is_array()) {
        QStringList list;
        for (const Json& u : *parsed) {
          if (u.is_string()) list << core::qstr(u);
        }
        urls = list;
      }
    }
    Log::d(QStringLiteral("CredentialsManager: Retrieved backup credentials for user: ") + *username +
           QStringLiteral(", deviceType: ") + *deviceType);
    co_return BackupCredentials{*username, *password, *deviceType, urls};
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("CredentialsManager: Error retrieving backup credentials: ") + errorText(e));
    co_return std::nullopt;
  }
}

// A summary that never reads the password and does not compare the owner, so it can describe a set
// that getCredentials() withholds.
QCoro::Task<QString> CredentialsManager::getCredentialInfo() {
  try {
    const std::optional<QString> username = co_await readText(kUsername);
    const std::optional<QString> deviceType = co_await readText(kDeviceType);
    const std::optional<QString> record = co_await readText(kRecord);
    if (!username || !deviceType) co_return QStringLiteral("No backup credentials");
    QString out = QStringLiteral("Username: ") + *username + QStringLiteral(", DeviceType: ") + *deviceType;
    if (record) {
      const auto parsed = core::parseJson(*record);
      if (parsed && parsed->is_object()) {
        const auto it = parsed->find("savedAt");
        // A record that is missing, unreadable as JSON or without a text savedAt only shortens the
        // summary.
        if (it != parsed->end() && it->is_string()) out += QStringLiteral(", SavedAt: ") + core::qstr(*it);
      }
    }
    co_return out;
  } catch (const std::exception& e) {
    co_return QStringLiteral("Error reading credential info: ") + errorText(e);
  }
}

QCoro::Task<void> CredentialsManager::deleteCredentials() {
  // Must name every entry saveCredentials() writes. kRecord matters as much as kPassword, because
  // its JSON contains the password too.
  const QString names[] = {kUsername, kPassword, kDeviceType, kUrls, kOwner, kRecord};
  QString firstError;
  for (const QString& name : names) {
    try {
      co_await removeEntry(name);
    } catch (const std::exception& e) {
      // Every entry is still tried; one line says the store refused.
      if (firstError.isEmpty()) firstError = errorText(e);
    }
  }
  if (!firstError.isEmpty()) Log::d(QStringLiteral("CredentialsManager: Error deleting backup credentials: ") + firstError);
}

}  // namespace managers
