#include "sip/registration_storage.h"

namespace sip {

namespace {
RegistrationStorage::Store& currentStore() {
  static RegistrationStorage::Store store;
  return store;
}
}  // namespace

QCoro::Task<void> RegistrationStorage::storeActiveRegistration(ActiveRegistration registration) {
  // A copy: a store replaced while this one runs must stay alive until it ends.
  const Store store = currentStore();
  if (!store) co_return;
  auto task = store(std::move(registration));
  co_await std::move(task);
}

void RegistrationStorage::setStore(Store store) { currentStore() = std::move(store); }

RegistrationStorage::ScopedStore::ScopedStore(Store store) : previous_(currentStore()) {
  currentStore() = std::move(store);
}

RegistrationStorage::ScopedStore::~ScopedStore() { currentStore() = std::move(previous_); }

}  // namespace sip
