/*
 * Exercises the key helper and the named secret store through their in-memory versions, with
 * QCoro::waitFor running each coroutine to its end. The key test keeps one store and one counter
 * throughout, so its steps build on each other: a key is made, read back, damaged, and at last the
 * store itself fails. The secret test likewise walks one entry from absent to written to removed.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include "platform/secure_storage/key_store.h"

using namespace secure_storage;

namespace {

TEST(KeyStore, LoadOrCreateKeepsOneKeyAndReportsAnUnavailableStore) {
  MemoryKeyStore store;
  int fresh = 0;
  const KeyRead first = QCoro::waitFor(loadOrCreateKey(store, QStringLiteral("db"), 32, [&] { ++fresh; }));
  ASSERT_EQ(first.status, KeyRead::Status::Found);
  EXPECT_EQ(first.value.size(), 32);
  EXPECT_EQ(fresh, 1);
  EXPECT_EQ(QCoro::waitFor(loadOrCreateKey(store, QStringLiteral("db"), 32, [&] { ++fresh; })).value, first.value);
  EXPECT_EQ(fresh, 1);
  // Five bytes sit where 32 are asked for: an entry of the wrong length must not be handed out as
  // the key.
  store.entries[QStringLiteral("db")] = "short";
  EXPECT_NE(QCoro::waitFor(loadOrCreateKey(store, QStringLiteral("db"), 32)).value, QByteArray("short"));
  // A store that fails must come back as Failed, so that a caller can tell it from a key that was
  // found or newly made.
  store.failing = true;
  EXPECT_EQ(QCoro::waitFor(loadOrCreateKey(store, QStringLiteral("db"), 32)).status, KeyRead::Status::Failed);
}

TEST(MemorySecureStorage, ReadsWritesAndRemovesNamedEntries) {
  MemorySecureStorage store;
  EXPECT_EQ(QCoro::waitFor(store.read(QStringLiteral("token"))).status, SecretRead::Status::Missing);
  // Write and remove return an error text, and an empty one means success.
  EXPECT_EQ(QCoro::waitFor(store.write(QStringLiteral("token"), "{}")), QString());
  const SecretRead r = QCoro::waitFor(store.read(QStringLiteral("token")));
  EXPECT_EQ(r.status, SecretRead::Status::Found);
  EXPECT_EQ(r.value, QByteArray("{}"));
  EXPECT_EQ(QCoro::waitFor(store.remove(QStringLiteral("token"))), QString());
  EXPECT_EQ(QCoro::waitFor(store.remove(QStringLiteral("token"))), QString()) << "an absent entry is removed";
  EXPECT_EQ(QCoro::waitFor(store.read(QStringLiteral("token"))).status, SecretRead::Status::Missing);
  store.failRemove = true;
  EXPECT_FALSE(QCoro::waitFor(store.remove(QStringLiteral("token"))).isEmpty());
}

}  // namespace
