#pragma once
// Where the registrator hands each registration the registrar accepted. The stack
// keeps nothing itself; the registration manager installs a store when it wants
// one. Until then the hook completes at once.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

namespace sip {

struct ActiveRegistration {
  QString callId;
  QString contact;
  qint64 cseq = 0;
  QStringList extraHeaders;
  QString registrar;
  QString toUri;
  bool operator==(const ActiveRegistration&) const = default;
};

class RegistrationStorage {
 public:
  // A store may fail by throwing; the registrator logs the failure.
  using Store = std::function<QCoro::Task<void>(ActiveRegistration)>;

  static QCoro::Task<void> storeActiveRegistration(ActiveRegistration registration);

  // Replaces the store; an empty one keeps nothing.
  static void setStore(Store store);

  // Installs a store for the lifetime of the object, then puts the previous back.
  class ScopedStore {
   public:
    explicit ScopedStore(Store store);
    ~ScopedStore();
    ScopedStore(const ScopedStore&) = delete;
    ScopedStore& operator=(const ScopedStore&) = delete;

   private:
    Store previous_;
  };
};

}  // namespace sip
