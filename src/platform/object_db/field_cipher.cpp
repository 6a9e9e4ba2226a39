/*
 * Encrypts one text at a time through OpenSSL and packs the result into one byte array: format
 * byte, nonce, encrypted text, tag. open cuts the array at the same offsets and gives the text
 * back only when the tag matches. The context is not stored in the result, so the caller must pass
 * the same one to both methods. seal throws Error on failure, whereas open returns nothing.
 */
#include "platform/object_db/field_cipher.h"

#include <openssl/evp.h>

#include <QRandomGenerator>
#include <memory>

#include "platform/object_db/error.h"

namespace object_db {
namespace {
// seal and open both cut by these sizes. Changing one changes the layout, so values already sealed
// could then be told apart only by a new kFormat.
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
constexpr char kFormat = 1;

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
// The context is freed on every way out, exceptions included. It may be null, which is why both
// callers test it first.
Ctx newCtx() { return Ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

// Each draw gives four bytes, and the surplus of the last one is dropped: n = 6 takes two draws
// and uses two bytes of the second.
QByteArray randomBytes(int n) {
  QByteArray out(n, Qt::Uninitialized);
  for (int i = 0; i < n; i += 4) {
    const quint32 r = QRandomGenerator::system()->generate();
    for (int j = 0; j < 4 && i + j < n; ++j) out[i + j] = char((r >> (8 * j)) & 0xff);
  }
  return out;
}
}  // namespace

FieldCipher::FieldCipher(QByteArray key) : key_(std::move(key)) {
  // OpenSSL later reads the key through a bare pointer with no length, so its size has to be
  // settled here.
  if (key_.size() != kKeyBytes) throw Error(QStringLiteral("a field key has %1 bytes").arg(kKeyBytes));
}

QByteArray FieldCipher::generateKey() { return randomBytes(kKeyBytes); }

QByteArray FieldCipher::seal(const QString& plain, const QByteArray& context) const {
  const QByteArray in = plain.toUtf8();
  // GCM breaks down when a nonce is used twice under one key. As a result, sealing the same text
  // twice gives different bytes, and sealed values cannot be compared for equality.
  const QByteArray nonce = randomBytes(kNonceBytes);
  QByteArray out;
  out.append(kFormat).append(nonce);
  QByteArray body(in.size() + 16, Qt::Uninitialized);
  QByteArray tag(kTagBytes, Qt::Uninitialized);
  auto ctx = newCtx();
  int len = 0, total = 0;
  const auto* k = reinterpret_cast<const unsigned char*>(key_.constData());
  const auto* iv = reinterpret_cast<const unsigned char*>(nonce.constData());
  // The nonce length must be set before the nonce is given, and the context (null output) must go
  // in before the text. The second update overwrites len, so the context does not count towards
  // total.
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k, iv) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(context.constData()),
                              int(context.size())) == 1 &&
            EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(body.data()), &len,
                              reinterpret_cast<const unsigned char*>(in.constData()), int(in.size())) == 1;
  total = len;
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(body.data()) + total, &len) == 1;
  total += len;
  // The tag exists only after the final step.
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) == 1;
  if (!ok) throw Error(QStringLiteral("sealing a value failed"));
  body.truncate(total);
  // A five-byte text becomes 1 + 12 + 5 + 16 = 34 bytes.
  return out + body + tag;
}

std::optional<QString> FieldCipher::open(const QByteArray& sealed, const QByteArray& context) const {
  // The shortest valid input is 29 bytes, which is a sealed empty text.
  if (sealed.size() < 1 + kNonceBytes + kTagBytes || sealed[0] != kFormat) return std::nullopt;
  const QByteArray nonce = sealed.mid(1, kNonceBytes);
  const QByteArray body = sealed.mid(1 + kNonceBytes, sealed.size() - 1 - kNonceBytes - kTagBytes);
  QByteArray tag = sealed.right(kTagBytes);
  QByteArray out(body.size() + 16, Qt::Uninitialized);
  auto ctx = newCtx();
  int len = 0, total = 0;
  const auto* k = reinterpret_cast<const unsigned char*>(key_.constData());
  const auto* iv = reinterpret_cast<const unsigned char*>(nonce.constData());
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, k, iv) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(context.constData()),
                              int(context.size())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                              reinterpret_cast<const unsigned char*>(body.constData()), int(body.size())) == 1;
  total = len;
  // The final step compares the tag, so it must be set before that. Until then the bytes in out
  // are unverified, and on a mismatch they are dropped.
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
       EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &len) == 1;
  if (!ok) return std::nullopt;
  total += len;
  out.truncate(total);
  return QString::fromUtf8(out);
}

}  // namespace object_db
