/*
 * Checks that a sealed text opens only with the key and context it was sealed with, and that
 * failure gives no value instead of an exception.
 */
#include <gtest/gtest.h>

#include "platform/object_db/error.h"
#include "platform/object_db/field_cipher.h"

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
  // Flips one bit.
  altered[altered.size() / 2] = char(altered[altered.size() / 2] ^ 1);
  EXPECT_FALSE(c.open(altered, "RSip.password"));
  EXPECT_FALSE(c.open(sealed.left(10), "RSip.password"));
  // An empty text comes back as empty, which differs from the absent result of a failed open.
  EXPECT_EQ(c.open(c.seal(QString(), "x"), "x"), QString());
  // This key is too short.
  EXPECT_THROW(FieldCipher(QByteArray(16, 'k')), Error);
}

}  // namespace
