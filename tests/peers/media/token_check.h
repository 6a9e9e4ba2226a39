/*
 * Judges a token in two steps: reason() answers at once from the keys in memory, and refresh()
 * goes to the network when that answer was unknownKey. The caller asks reason() again from the
 * callback, which runs whether or not the fetch succeeded. A fetch reads the discovery document,
 * then the key set it names, and each way out of it ends in finish(), which runs the callbacks
 * gathered meanwhile. Keys are added or replaced by key id and stay for the life of the object.
 */
#pragma once
// Checks a bearer token as a resource server does: a JWT signed with one of the OpenID
// provider's published keys (RS256 or ES256), issued by that provider and not expired.
// The keys are read from the provider's discovery document when first needed, and
// again for a key id not seen before (at most once a minute).

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <functional>
#include <memory>
#include <vector>

namespace kqpeer {

// Nothing here is locked: calls and network replies share the keys and the queue, so use it from
// one thread, with an event loop running.
class TokenCheck {
 public:
  // Only unknownKey is worth a refresh(); `refused` is given for reasons that new keys are not
  // consulted for.
  enum class Verdict { good, refused, unknownKey };

  // Trailing slashes go so that the discovery path can be appended; a token's iss is compared with
  // this trimmed form.
  explicit TokenCheck(QString issuer) : issuer_(std::move(issuer)) {
    while (issuer_.endsWith(u'/')) issuer_.chop(1);
  }

  // Why the token is refused, or empty when it is good; `unknownKey` when its key id is
  // not among the keys read so far.
  QString reason(const QByteArray& token, Verdict* verdict) const {
    *verdict = Verdict::refused;
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3) return QStringLiteral("malformed");
    const QJsonObject header = decode(parts[0]);
    const QJsonObject claims = decode(parts[1]);
    // decode() gives an empty object for bad base64 or bad JSON, so both end here.
    if (header.isEmpty() || claims.isEmpty()) return QStringLiteral("malformed");
    const QString alg = header.value(QStringLiteral("alg")).toString();
    const QString kid = header.value(QStringLiteral("kid")).toString();
    const auto key = keys_.find(kid);
    if (key == keys_.end()) {
      *verdict = Verdict::unknownKey;
      return QStringLiteral("unknown key");
    }
    const QByteArray signature = QByteArray::fromBase64(parts[2], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The signature covers the two parts as sent, still encoded, not the JSON decoded from them.
    // The claims are judged only after it holds.
    if (!verify(key->get(), alg, parts[0] + '.' + parts[1], signature)) return QStringLiteral("forged");
    if (claims.value(QStringLiteral("iss")).toString() != issuer_) return QStringLiteral("issuer");
    const QJsonValue exp = claims.value(QStringLiteral("exp"));
    // A missing or non-numeric exp counts as expired, and so does one equal to now: at second
    // 1000, 1000 is refused and 1001 passes.
    if (!exp.isDouble() || exp.toDouble() <= double(QDateTime::currentSecsSinceEpoch())) return QStringLiteral("expired");
    *verdict = Verdict::good;
    return {};
  }

  // Reads the provider's keys again (unless that was done within the last minute), then
  // calls `done`.
  void refresh(std::function<void()> done) {
    // Queued before the checks below, so that a fetch already under way, or finish() itself, runs
    // it. It may run before refresh() returns.
    waiting_.push_back(std::move(done));
    if (fetching_) return;
    // Only a key set that was read starts this minute; after a failed fetch the next call tries
    // again at once.
    if (fetched_.isValid() && fetched_.elapsed() < 60'000) {
      finish();
      return;
    }
    fetching_ = true;
    get(QUrl(issuer_ + QStringLiteral("/.well-known/openid-configuration")), [this](const QJsonObject& discovery) {
      const QUrl jwks(discovery.value(QStringLiteral("jwks_uri")).toString());
      if (!jwks.isValid() || jwks.isEmpty()) return finish();
      get(jwks, [this](const QJsonObject& set) {
        for (const QJsonValue& k : set.value(QStringLiteral("keys")).toArray()) {
          const QJsonObject jwk = k.toObject();
          // Entries that publicKey() cannot use are skipped. The shared pointer takes the key over
          // and frees it with EVP_PKEY_free.
          if (EVP_PKEY* key = publicKey(jwk)) keys_.insert(jwk.value(QStringLiteral("kid")).toString(), Key(key, EVP_PKEY_free));
        }
        fetched_.start();
        finish();
      });
    });
  }

 private:
  using Key = std::shared_ptr<EVP_PKEY>;

  static QJsonObject decode(const QByteArray& part) {
    return QJsonDocument::fromJson(QByteArray::fromBase64(part, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        .object();
  }
  static QByteArray bytes(const QJsonObject& jwk, const char* member) {
    return QByteArray::fromBase64(jwk.value(QString::fromLatin1(member)).toString().toLatin1(),
                                  QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  }

  // The public key of an RSA or P-256 JWK; null for anything else.
  static EVP_PKEY* publicKey(const QJsonObject& jwk) {
    const QString kty = jwk.value(QStringLiteral("kty")).toString();
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    // Lives outside the branch because the builder keeps references to what is pushed, until
    // OSSL_PARAM_BLD_to_param has run. The same holds for n and e, freed at the end.
    QByteArray point;
    const char* type = nullptr;
    if (kty == QLatin1String("RSA")) {
      const QByteArray nb = bytes(jwk, "n"), eb = bytes(jwk, "e");
      n = BN_bin2bn(reinterpret_cast<const unsigned char*>(nb.constData()), int(nb.size()), nullptr);
      e = BN_bin2bn(reinterpret_cast<const unsigned char*>(eb.constData()), int(eb.size()), nullptr);
      if (n && e && !nb.isEmpty() && !eb.isEmpty()) {
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n);
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e);
        type = "RSA";
      }
    } else if (kty == QLatin1String("EC") && jwk.value(QStringLiteral("crv")).toString() == QLatin1String("P-256")) {
      const QByteArray x = bytes(jwk, "x"), y = bytes(jwk, "y");
      if (x.size() == 32 && y.size() == 32) {
        // An uncompressed point: the byte 4, then x and y, 1 + 32 + 32 = 65 bytes.
        point = QByteArray(1, '\x04') + x + y;
        OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
        OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, point.constData(), size_t(point.size()));
        type = "EC";
      }
    }
    EVP_PKEY* key = nullptr;
    if (type) {
      OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
      EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
      if (params && ctx && EVP_PKEY_fromdata_init(ctx) == 1) EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
      EVP_PKEY_CTX_free(ctx);
      OSSL_PARAM_free(params);
    }
    OSSL_PARAM_BLD_free(build);
    BN_free(n);
    BN_free(e);
    return key;
  }

  static bool verify(EVP_PKEY* key, const QString& alg, const QByteArray& data, QByteArray signature) {
    // The token names its algorithm, but the key's own type must agree: ES256 with an EC key,
    // RS256 with an RSA key, and any other name is refused.
    const bool rsa = EVP_PKEY_is_a(key, "RSA");
    if (alg == QLatin1String("ES256")) {
      if (rsa || signature.size() != 64) return false;
      // JWS carries r and s side by side; OpenSSL wants them in DER.
      ECDSA_SIG* sig = ECDSA_SIG_new();
      // The signature object takes over both numbers, so ECDSA_SIG_free releases them too.
      ECDSA_SIG_set0(sig, BN_bin2bn(reinterpret_cast<const unsigned char*>(signature.constData()), 32, nullptr),
                     BN_bin2bn(reinterpret_cast<const unsigned char*>(signature.constData()) + 32, 32, nullptr));
      unsigned char* der = nullptr;
      const int length = i2d_ECDSA_SIG(sig, &der);
      ECDSA_SIG_free(sig);
      if (length <= 0) return false;
      // Copied because OpenSSL allocated the DER buffer, which has to go back through
      // OPENSSL_free.
      signature = QByteArray(reinterpret_cast<const char*>(der), length);
      OPENSSL_free(der);
    } else if (alg != QLatin1String("RS256") || !rsa) {
      return false;
    }
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool good =
        EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
        EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()), size_t(signature.size()),
                         reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1;
    EVP_MD_CTX_free(ctx);
    return good;
  }

  // Calls `then` only with a non-empty JSON object; any failure goes straight to finish(), so
  // waiting callers are still answered.
  void get(const QUrl& url, std::function<void(const QJsonObject&)> then) {
    QNetworkRequest request(url);
    // A stalled transfer is aborted after 10 s and still emits `finished`, so fetching_ does not
    // stay set.
    request.setTransferTimeout(10'000);
    QNetworkReply* reply = nam_.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, then = std::move(then)] {
      reply->deleteLater();
      // Reads 1 MiB at most; a longer document is cut, fails to parse and counts as a failure.
      const QJsonObject o = QJsonDocument::fromJson(reply->read(1024 * 1024)).object();
      if (reply->error() != QNetworkReply::NoError || o.isEmpty()) return finish();
      then(o);
    });
  }

  void finish() {
    fetching_ = false;
    std::vector<std::function<void()>> waiting;
    // The queue is emptied before any callback runs, so one that calls refresh() again adds to a
    // fresh list and not to the one being walked.
    waiting.swap(waiting_);
    for (auto& w : waiting) w();
  }

  QString issuer_;
  QHash<QString, Key> keys_;
  QNetworkAccessManager nam_;
  // Invalid until a key set has first been read, which lets the first refresh() through.
  QElapsedTimer fetched_;
  bool fetching_ = false;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace kqpeer
