#include <gtest/gtest.h>

#include "platform/object_db/error.h"
#include "platform/object_db/field_cipher.h"
#include "platform/object_db/key_store.h"

using namespace object_db;

namespace {

TEST(FieldCipher, OpensOnlyWithTheSameKeyAndContext) {
  FieldCipher c(FieldCipher::generateKey());
  const QString secret = QStringLiteral("pässwörd");
  const QByteArray sealed = c.seal(secret, "RSip.password");
  EXPECT_EQ(c.open(sealed, "RSip.password"), secret);
  EXPECT_NE(c.seal(secret, "RSip.password"), sealed) << "a fresh nonce every time";
  EXPECT_FALSE(c.open(sealed, "RCred.password"));
  EXPECT_FALSE(FieldCipher(FieldCipher::generateKey()).open(sealed, "RSip.password"));
  QByteArray altered = sealed;
  altered[altered.size() / 2] = char(altered[altered.size() / 2] ^ 1);
  EXPECT_FALSE(c.open(altered, "RSip.password"));
  EXPECT_FALSE(c.open(sealed.left(10), "RSip.password"));
  EXPECT_EQ(c.open(c.seal(QString(), "x"), "x"), QString());
  EXPECT_THROW(FieldCipher(QByteArray(16, 'k')), Error);
}

TEST(KeyStore, LoadOrCreateKeepsOneKeyAndReportsAnUnavailableStore) {
  MemoryKeyStore store;
  const KeyRead first = QCoro::waitFor(loadOrCreateKey(store, QStringLiteral("db")));
  ASSERT_EQ(first.status, KeyRead::Status::Found);
  EXPECT_EQ(first.key.size(), FieldCipher::kKeyBytes);
  EXPECT_EQ(QCoro::waitFor(loadOrCreateKey(store, QStringLiteral("db"))).key, first.key);
  store.keys[QStringLiteral("db")] = "short";
  EXPECT_NE(QCoro::waitFor(loadOrCreateKey(store, QStringLiteral("db"))).key, QByteArray("short"));
  store.failing = true;
  EXPECT_EQ(QCoro::waitFor(loadOrCreateKey(store, QStringLiteral("db"))).status, KeyRead::Status::Failed);
}

}  // namespace
