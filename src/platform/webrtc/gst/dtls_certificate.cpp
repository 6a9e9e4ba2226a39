#include "platform/webrtc/gst/dtls_certificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>

namespace webrtc::gst {

namespace {

template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;

QByteArray drain(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? QByteArray(data, static_cast<qsizetype>(size)) : QByteArray();
}

}  // namespace

DtlsCertificate freshDtlsCertificate() {
  // P-256: made in well under a millisecond, where an RSA key takes a quarter of a second.
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) return {};
  CertPtr cert(X509_new());
  if (!cert) return {};
  X509_set_version(cert.get(), 2);
  // A random serial, so that no two certificates of ours are taken for one.
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) return {};
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  if (!bn) return {};
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // A day back for clocks that disagree; DTLS peers check the fingerprint, not the dates.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("kestrelio"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  if (X509_set_pubkey(cert.get(), key.get()) != 1) return {};
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) return {};
  BioPtr out(BIO_new(BIO_s_mem()));
  if (!out) return {};
  if (PEM_write_bio_X509(out.get(), cert.get()) != 1) return {};
  if (PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_digest(cert.get(), EVP_sha256(), digest, &length) != 1) return {};
  QByteArray hex = QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex(':').toUpper();
  return DtlsCertificate{drain(out.get()), QString::fromLatin1(hex)};
}

}  // namespace webrtc::gst
