#pragma once
// The backup of the SIP credential set this client registers with, kept in the
// operating system's secure storage so that the softphone can still start when the
// user record or the call manager's configuration carries no usable set.
//
// The backup names its owner: it is answered only while the signed-in token's
// userId is that owner, and every entry is deleted at sign-out.

#include "core/json.h"
#include "platform/secure_storage/secure_storage.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace managers {

struct BackupCredentials {
  QString username;
  QString password;
  QString deviceType;
  std::optional<QStringList> urls;

  // Holds the password: for the secure storage only, never for a log line.
  Json toJson() const;
  // A description without the password.
  QString toString() const;
  friend bool operator==(const BackupCredentials&, const BackupCredentials&) = default;
};

class CredentialsManager {
 public:
  // The entries of the backup.
  static inline const QString kUsername = QStringLiteral("backup_username");
  static inline const QString kPassword = QStringLiteral("backup_password");
  static inline const QString kDeviceType = QStringLiteral("backup_device_type");
  static inline const QString kUrls = QStringLiteral("backup_urls");
  static inline const QString kOwner = QStringLiteral("backup_owner");
  static inline const QString kRecord = QStringLiteral("H3PQ8RTZ6YKM4DNC");

  struct Ports {
    std::shared_ptr<secure_storage::SecureStorage> storage;  // the platform's store when empty
    // The signed-in token's userId claim (none when it has none).
    std::function<QCoro::Task<std::optional<QString>>()> currentUserId;
  };

  CredentialsManager() : CredentialsManager(Ports{}) {}
  explicit CredentialsManager(Ports ports);

  static CredentialsManager& instance();
  // Replaces the process-wide manager (tests); null returns to the process's own.
  static void setInstance(CredentialsManager* manager);

  // Readies the store; every other operation expects it done.
  QCoro::Task<void> initialize();
  bool isInitialized() const { return initialized_; }

  // Never fails; errors are logged. `ownerId` is the user the set belongs to.
  QCoro::Task<void> saveCredentials(QString username, QString password, QString deviceType,
                                    std::optional<QStringList> urls, QString ownerId);
  // The backup, when its owner is the signed-in user; none otherwise. Never fails.
  QCoro::Task<std::optional<BackupCredentials>> getCredentials();
  // One line about the backup without the password.
  QCoro::Task<QString> getCredentialInfo();
  // Deletes every entry of the backup (sign-out). Never fails; errors are logged.
  QCoro::Task<void> deleteCredentials();

 private:
  QCoro::Task<std::optional<QString>> readText(const QString& name);
  QCoro::Task<void> writeText(const QString& name, const QString& value);
  QCoro::Task<void> removeEntry(const QString& name);

  Ports ports_;
  bool initialized_ = false;
};

}  // namespace managers
