#pragma once
// RFC 2617 digest answers (MD5 only) to a WWW-Authenticate or
// Proxy-Authenticate challenge.

#include "sip/constants.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sip {

class ParsedData;

struct Challenge {
  std::optional<QString> algorithm;
  std::optional<QString> realm;
  std::optional<QString> nonce;
  std::optional<QString> opaque;
  std::optional<bool> stale;
  std::optional<QStringList> qop;
  static Challenge fromParsed(const ParsedData& d);
};

struct Credentials {
  std::optional<QString> username;
  std::optional<QString> password;
  std::optional<QString> realm;
  std::optional<QString> ha1;
};

class DigestAuthentication {
 public:
  explicit DigestAuthentication(Credentials credentials);

  // False (and the reason logged) when the challenge cannot be answered.
  bool authenticate(SipMethod method, const Challenge& challenge, const QString& uri,
                    const std::optional<QString>& body = std::nullopt);
  // The Authorization or Proxy-Authorization value. Throws std::logic_error
  // before a response has been computed.
  QString toString() const;

  const QString& ha1() const { return _ha1; }
  const std::optional<QString>& realm() const { return _realm; }
  qint64 nc() const { return _nc; }
  // For tests that need a known client nonce.
  void setCnonceForTest(const QString& cnonce) { _fixedCnonce = cnonce; }

 private:
  QString _cnonce;
  qint64 _nc = 0;
  QString _ncHex = QStringLiteral("00000000");
  std::optional<QString> _algorithm;
  std::optional<QString> _realm;
  std::optional<QString> _nonce;
  std::optional<QString> _opaque;
  std::optional<bool> _stale;
  std::optional<QString> _qop;
  SipMethod _method = SipMethod::REGISTER;
  QString _uri;
  QString _ha1;
  QString _response;
  Credentials _credentials;
  std::optional<QString> _fixedCnonce;
};

}  // namespace sip
