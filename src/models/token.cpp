/*
 * Reads the OAuth token from an endpoint answer or a stored entry, writes it back for storage and
 * reports its remaining life. Both readers go through jsonText, so members may be strings or
 * numbers. The absolute expiry time, not expiresIn, drives the remaining time, which is why it is
 * stored alongside.
 */
#include "models/token.h"

namespace models {

namespace {

// Only an integer written plainly counts: "3600" and 3600, not "3600.0" or "1h".
qint64 parseExpiresIn(const QString& text) {
  bool ok = false;
  const qint64 v = text.toLongLong(&ok);
  // Text that is not an integer counts as zero seconds, so a token without a stored expiry time is
  // then due at once.
  return ok ? v : 0;
}

// Because of the ".0", a JSON real such as 3600.0 stays distinguishable from an integer, and
// parseExpiresIn turns it down.
QString numberText(double d) {
  // A whole real keeps its ".0", as the text form of a real number has one.
  if (d == double(qint64(d))) return QString::number(qint64(d)) + QStringLiteral(".0");
  // Seventeen significant digits are enough to read the same double back.
  return QString::number(d, 'g', 17);
}

core::DateTime nowPlus(qint64 seconds) { return core::DateTime::now().add(core::Micros(seconds * 1'000'000)); }

}  // namespace

QString jsonText(const Json& map, const char* key) {
  if (!map.is_object()) return {};
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return {};
  if (it->is_string()) return core::qstr(*it);
  if (it->is_number_integer()) return QString::number(it->get<qint64>());
  if (it->is_number_unsigned()) return QString::number(it->get<quint64>());
  if (it->is_number_float()) return numberText(it->get<double>());
  if (it->is_boolean()) return it->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  return core::toQString(*it);
}

Token::Token(QString accessToken, QString refreshToken, QString idToken, qint64 expiresIn, core::DateTime expireTime,
             QString env)
    : accessToken_(std::move(accessToken)),
      refreshToken_(std::move(refreshToken)),
      idToken_(std::move(idToken)),
      expiresIn_(expiresIn),
      expireTime_(expireTime),
      env_(std::move(env)) {}

Token Token::fromApi(const Json& map) {
  const qint64 expiresIn = parseExpiresIn(jsonText(map, "expires_in"));
  return Token(jsonText(map, "access_token"), jsonText(map, "refresh_token"), jsonText(map, "id_token"), expiresIn,
               nowPlus(expiresIn), jsonText(map, "env"));
}

Token Token::fromStorage(const Json& map) {
  const qint64 expiresIn = parseExpiresIn(jsonText(map, "expires_in"));
  // Only a fallback: it counts from the moment of loading, so the stored time below replaces it
  // whenever that parses.
  core::DateTime expireTime = nowPlus(expiresIn);
  if (map.is_object()) {
    auto it = map.find("expire_time");
    if (it != map.end() && it->is_string()) {
      if (auto parsed = core::DateTime::tryParse(core::qstr(*it))) expireTime = parsed->toLocal();
    }
  }
  return Token(jsonText(map, "access_token"), jsonText(map, "refresh_token"), jsonText(map, "id_token"), expiresIn,
               expireTime, jsonText(map, "env"));
}

Json Token::toStorageJson() const {
  Json j = Json::object();
  j["access_token"] = accessToken_.toStdString();
  j["id_token"] = idToken_.toStdString();
  j["refresh_token"] = refreshToken_.toStdString();
  // Written as text, which parseExpiresIn reads back on loading.
  j["expires_in"] = QString::number(expiresIn_).toStdString();
  j["expire_time"] = expireTime_.toLocal().toIso8601String().toStdString();
  j["env"] = "prod";
  return j;
}

Token Token::detached() const {
  // Building from pointer and length allocates new character data, while a plain QString copy
  // would share it by reference count.
  auto own = [](const QString& s) { return QString(s.constData(), s.size()); };
  return Token(own(accessToken_), own(refreshToken_), own(idToken_), expiresIn_, expireTime_, own(env_));
}

core::Micros Token::remaining() const {
  const core::Micros left = expireTime_.difference(core::DateTime::now());
  return left.count() < 0 ? core::Micros(0) : left;
}

// Rounds down: 119 seconds left give 1 minute, and under 60 seconds give 0.
qint64 Token::remainingMinutes() const { return remaining().count() / 60'000'000; }

QString Token::expiryText() const { return expireTime_.toLocal().toIso8601String().replace(u'T', u' '); }

}  // namespace models
