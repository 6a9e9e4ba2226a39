#pragma once
// Where the database keys live: the operating system's secure storage in the
// application, memory in unit tests. A key is one secret entry of its own name.

#include "platform/secure_storage/secure_storage.h"

#include <functional>

namespace secure_storage {

using KeyStore = SecureStorage;
using MemoryKeyStore = MemorySecureStorage;
using KeychainKeyStore = KeychainSecureStorage;
using KeyRead = SecretRead;

// Reads the key of `keyBytes` random bytes under `name`, or makes a new one from a
// cryptographic source and stores it. Failed with the error text when the store
// cannot be read or written. `beforeNewKey`, when given, runs once a new key is about
// to replace a missing (or unusable) one.
QCoro::Task<KeyRead> loadOrCreateKey(KeyStore& store, QString name, int keyBytes,
                                     std::function<void()> beforeNewKey = {});

}  // namespace secure_storage
