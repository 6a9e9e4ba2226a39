#pragma once
// Seals single text values with AES-256-GCM. Each value gets a fresh random nonce;
// the class and property name are bound in as associated data, so a sealed value
// moved to another field no longer opens.

#include <QByteArray>
#include <QString>
#include <optional>

namespace object_db {

class FieldCipher {
 public:
  static constexpr int kKeyBytes = 32;
  // Throws object_db::Error unless the key has kKeyBytes bytes.
  explicit FieldCipher(QByteArray key);
  static QByteArray generateKey();

  QByteArray seal(const QString& plain, const QByteArray& context) const;
  // Absent when the value was sealed under another key or context, or was altered.
  std::optional<QString> open(const QByteArray& sealed, const QByteArray& context) const;

 private:
  QByteArray key_;
};

}  // namespace object_db
