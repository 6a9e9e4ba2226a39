/*
 * Answers a digest challenge in two steps. authenticate copies the challenge into the object,
 * refuses what it cannot answer, then derives the client nonce, the request count and the MD5
 * response. toString afterwards renders those stored values as a header value, so it must follow a
 * successful authenticate. The object can be kept for several challenges: the count carries on
 * from one success to the next, while the challenge fields are overwritten each time.
 */
#include "sip/digest_authentication.h"

#include "sip/grammar/parsed_data.h"
#include "sip/logger.h"
#include "sip/utils.h"

#include <stdexcept>

namespace sip {

Challenge Challenge::fromParsed(const ParsedData& d) {
  Challenge c;
  c.algorithm = d.algorithm;
  c.realm = d.realm;
  c.nonce = d.nonce;
  c.opaque = d.opaque;
  c.stale = d.stale;
  // An empty list becomes an absent qop, which selects the older response form without client
  // nonce and count.
  if (!d.qop.isEmpty()) c.qop = d.qop;
  return c;
}

DigestAuthentication::DigestAuthentication(Credentials credentials) : _credentials(std::move(credentials)) {}

bool DigestAuthentication::authenticate(SipMethod method, const Challenge& challenge, const QString& uri,
                                        const std::optional<QString>& body) {
  _algorithm = challenge.algorithm;
  _realm = challenge.realm;
  _nonce = challenge.nonce;
  _opaque = challenge.opaque;
  _stale = challenge.stale;
  // A challenge that names no algorithm is answered as MD5, and the default is stored because
  // toString dereferences it. The comparison is case-sensitive, so "md5" is refused.
  if (!_algorithm) {
    _algorithm = QStringLiteral("MD5");
  } else if (*_algorithm != QLatin1String("MD5")) {
    logger().e(QStringLiteral(
        "authenticate() | challenge with Digest algorithm different than \"MD5\", authentication aborted"));
    return false;
  }
  if (!_nonce) {
    logger().e(QStringLiteral("authenticate() | challenge without Digest nonce, authentication aborted"));
    return false;
  }
  if (!_realm) {
    logger().e(QStringLiteral("authenticate() | challenge without Digest realm, authentication aborted"));
    return false;
  }
  // A plain password takes precedence and works for whatever realm the challenge names. An ha1
  // already has a realm hashed into it, so it is usable only when the stored realm equals the
  // challenged one; a missing stored realm counts as a mismatch.
  if (!_credentials.password) {
    if (!_credentials.ha1) {
      logger().e(QStringLiteral("authenticate() | no plain SIP password nor ha1 provided, authentication aborted"));
      return false;
    }
    if (_credentials.realm != _realm) {
      logger().e(QStringLiteral("authenticate() | no plain SIP password, and stored \"realm\" does not match the "
                                "given \"realm\", cannot authenticate [stored:\"") +
                 _credentials.realm.value_or(QString()) + QStringLiteral("\", given:\"") + *_realm +
                 QStringLiteral("\"]"));
      return false;
    }
  }
  // Cleared first so that a choice made for an earlier challenge does not survive. The list is
  // matched by whole entries, so "auth" does not match "auth-int"; when both are offered, auth-int
  // wins.
  _qop.reset();
  if (challenge.qop && !challenge.qop->isEmpty()) {
    if (challenge.qop->contains(QStringLiteral("auth-int"))) {
      _qop = QStringLiteral("auth-int");
    } else if (challenge.qop->contains(QStringLiteral("auth"))) {
      _qop = QStringLiteral("auth");
    } else {
      logger().e(QStringLiteral("authenticate() | challenge without Digest qop different than \"auth\" or "
                                "\"auth-int\", authentication aborted"));
      return false;
    }
  }
  _method = method;
  _uri = uri;
  _cnonce = _fixedCnonce ? *_fixedCnonce : utils::createRandomToken(12);
  // Reached only once the challenge is accepted, so a refusal does not use up a count. The header
  // field has eight hex digits: the tenth success gives "0000000a", and 4294967296 (2 to the power
  // 32) would need a ninth digit, so the count restarts at 1.
  _nc += 1;
  if (_nc == 4294967296LL) _nc = 1;
  _ncHex = QString::number(_nc, 16).rightJustified(8, QLatin1Char('0'));

  if (_credentials.password) {
    _ha1 = utils::calculateMD5(_credentials.username.value_or(QString()) + QLatin1Char(':') + *_realm +
                               QLatin1Char(':') + *_credentials.password);
  } else {
    _ha1 = *_credentials.ha1;
  }
  const QString methodName = SipMethodHelper::getName(_method);
  QString a2;
  if (_qop == QLatin1String("auth")) {
    a2 = methodName + QLatin1Char(':') + _uri;
    _response = utils::calculateMD5(_ha1 + QLatin1Char(':') + *_nonce + QLatin1Char(':') + _ncHex + QLatin1Char(':') +
                                    _cnonce + QStringLiteral(":auth:") + utils::calculateMD5(a2));
  } else if (_qop == QLatin1String("auth-int")) {
    // auth-int also covers the body, so the body passed in must be the one that is sent. A missing
    // body is hashed as the empty string.
    a2 = methodName + QLatin1Char(':') + _uri + QLatin1Char(':') + utils::calculateMD5(body.value_or(QString()));
    _response = utils::calculateMD5(_ha1 + QLatin1Char(':') + *_nonce + QLatin1Char(':') + _ncHex + QLatin1Char(':') +
                                    _cnonce + QStringLiteral(":auth-int:") + utils::calculateMD5(a2));
  } else {
    // Without qop neither the client nonce nor the count enters the hash, and toString leaves both
    // out to match.
    a2 = methodName + QLatin1Char(':') + _uri;
    _response = utils::calculateMD5(_ha1 + QLatin1Char(':') + *_nonce + QLatin1Char(':') + utils::calculateMD5(a2));
  }
  logger().d(QStringLiteral("authenticate() | using qop=") + _qop.value_or(QStringLiteral("null")) +
             QStringLiteral(" [a2:") + a2 + QStringLiteral("]"));
  logger().d(QStringLiteral("authenticate() | response generated"));
  return true;
}

QString DigestAuthentication::toString() const {
  if (_response.isEmpty()) throw std::logic_error("response field does not exist, cannot generate Authorization header");
  QStringList items;
  items << QStringLiteral("algorithm=") + *_algorithm;
  items << QStringLiteral("username=") + utils::quote(_credentials.username.value_or(QString()));
  items << QStringLiteral("realm=") + utils::quote(*_realm);
  items << QStringLiteral("nonce=") + utils::quote(*_nonce);
  items << QStringLiteral("uri=") + utils::quote(_uri);
  items << QStringLiteral("response=") + utils::quote(_response);
  if (_opaque) items << QStringLiteral("opaque=") + utils::quote(*_opaque);
  // These must be the very strings that were hashed, since the server recomputes the response from
  // them; hence the padded count is stored rather than formatted again here.
  if (_qop) {
    items << QStringLiteral("qop=") + *_qop;
    items << QStringLiteral("cnonce=") + utils::quote(_cnonce);
    items << QStringLiteral("nc=") + _ncHex;
  }
  if (_stale) items << QStringLiteral("stale=") + (*_stale ? QStringLiteral("true") : QStringLiteral("false"));
  return QStringLiteral("Digest ") + items.join(QStringLiteral(", "));
}

}  // namespace sip
