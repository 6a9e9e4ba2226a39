#pragma once
// Named secret entries of the current operating-system user: read, write, delete.
// The platform's store never falls back to a plain file: where no secure storage
// answers, every call fails and the caller decides what to keep.

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QHash>
#include <QString>

namespace secure_storage {

struct SecretRead {
  enum class Status { Found, Missing, Failed };
  Status status = Status::Missing;
  QByteArray value;
  QString error;  // the store's own text when Failed
  int code = 0;   // the store's error code when Failed
};

class SecureStorage {
 public:
  virtual ~SecureStorage() = default;
  virtual QCoro::Task<SecretRead> read(QString name) = 0;
  // Each returns the error text, empty on success. Removing an absent entry succeeds.
  virtual QCoro::Task<QString> write(QString name, QByteArray value) = 0;
  virtual QCoro::Task<QString> remove(QString name) = 0;
};

// Entries in memory (tests). `failing` makes every call fail, as a locked or absent
// secure storage does; `failRemove` only the deletes.
class MemorySecureStorage final : public SecureStorage {
 public:
  QCoro::Task<SecretRead> read(QString name) override;
  QCoro::Task<QString> write(QString name, QByteArray value) override;
  QCoro::Task<QString> remove(QString name) override;
  bool failing = false;
  bool failRemove = false;
  QHash<QString, QByteArray> entries;
  int writes = 0;
  int removes = 0;
};

// The platform's secure storage through QtKeychain, under the given service name.
class KeychainSecureStorage final : public SecureStorage {
 public:
  explicit KeychainSecureStorage(QString service) : service_(std::move(service)) {}
  QCoro::Task<SecretRead> read(QString name) override;
  QCoro::Task<QString> write(QString name, QByteArray value) override;
  QCoro::Task<QString> remove(QString name) override;

 private:
  QString service_;
};

}  // namespace secure_storage
