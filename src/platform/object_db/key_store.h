#pragma once
// Where the database keys live: the operating system's secure storage in the
// application, memory in unit tests.

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

namespace object_db {

struct KeyRead {
  enum class Status { Found, Missing, Failed };
  Status status = Status::Missing;
  QByteArray key;
  QString error;
};

class KeyStore {
 public:
  virtual ~KeyStore() = default;
  virtual QCoro::Task<KeyRead> read(QString name) = 0;
  // Returns the error text, empty on success.
  virtual QCoro::Task<QString> write(QString name, QByteArray key) = 0;
};

class MemoryKeyStore final : public KeyStore {
 public:
  QCoro::Task<KeyRead> read(QString name) override;
  QCoro::Task<QString> write(QString name, QByteArray key) override;
  bool failing = false;  // every call fails, as a locked or absent secure storage does
  QHash<QString, QByteArray> keys;
};

// The platform's secure storage through QtKeychain (Secret Service on Linux,
// Credential Manager on Windows), under the given service name.
class KeychainKeyStore final : public KeyStore {
 public:
  explicit KeychainKeyStore(QString service) : service_(std::move(service)) {}
  QCoro::Task<KeyRead> read(QString name) override;
  QCoro::Task<QString> write(QString name, QByteArray key) override;

 private:
  QString service_;
};

// Reads the key under `name`, or makes a new random one and stores it. Absent
// key with the error text when the store cannot be read or written.
// `beforeNewKey`, when given, runs once a new key is about to replace a missing
// (or unusable) one.
QCoro::Task<KeyRead> loadOrCreateKey(KeyStore& store, QString name, std::function<void()> beforeNewKey = {});

}  // namespace object_db
