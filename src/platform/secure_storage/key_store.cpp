#include "platform/secure_storage/key_store.h"

#include <openssl/rand.h>

namespace secure_storage {

QCoro::Task<KeyRead> loadOrCreateKey(KeyStore& store, QString name, int keyBytes, std::function<void()> beforeNewKey) {
  KeyRead r = co_await store.read(name);
  if (r.status == KeyRead::Status::Found && r.value.size() == keyBytes) co_return r;
  if (r.status == KeyRead::Status::Failed) co_return r;
  // Missing, or not a key of ours: a fresh one. Values sealed under a lost key read
  // as absent and are written again at the next save.
  if (beforeNewKey) beforeNewKey();
  QByteArray key(keyBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), keyBytes) != 1)
    co_return KeyRead{KeyRead::Status::Failed, {}, QStringLiteral("no random source"), 0};
  const QString err = co_await store.write(name, key);
  if (!err.isEmpty()) co_return KeyRead{KeyRead::Status::Failed, {}, err, 0};
  co_return KeyRead{KeyRead::Status::Found, key, {}, 0};
}

}  // namespace secure_storage
