#pragma once
// The OAuth token of the signed-in user and its two JSON forms: the token
// endpoint's answer and the secure-storage entry "token".

#include <QString>

#include "core/json.h"
#include "core/time/date_time.h"

namespace models {

class Token {
 public:
  Token() = default;
  Token(QString accessToken, QString refreshToken, QString idToken, qint64 expiresIn, core::DateTime expireTime,
        QString env);

  // A token-endpoint answer: keys "access_token", "refresh_token", "id_token",
  // "expires_in", "env"; expires `expiresIn` seconds from now.
  static Token fromApi(const Json& map);
  // The stored entry: the same keys; "expire_time" when it is a text that parses,
  // otherwise now plus `expiresIn` seconds.
  static Token fromStorage(const Json& map);

  // The entry "token": six string members in their fixed order, "env" always "prod".
  Json toStorageJson() const;

  const QString& accessToken() const { return accessToken_; }
  const QString& refreshToken() const { return refreshToken_; }
  const QString& idToken() const { return idToken_; }
  qint64 expiresIn() const { return expiresIn_; }
  const core::DateTime& expireTime() const { return expireTime_; }
  const QString& env() const { return env_; }

  // Time left from the time seam's now, zero once past.
  core::Micros remaining() const;
  qint64 remainingMinutes() const;
  // "M" and "E" of the log lines: whole minutes left and the expiry in local time.
  QString minutesText() const { return QString::number(remainingMinutes()); }
  QString expiryText() const;

  // A copy that shares no string data with this one. A value handed out of a coroutine
  // can be destroyed twice by g++ 12; a detached copy keeps the held token's text safe.
  Token detached() const;

  friend bool operator==(const Token&, const Token&) = default;

 private:
  QString accessToken_;
  QString refreshToken_;
  QString idToken_;
  qint64 expiresIn_ = 0;
  core::DateTime expireTime_;
  QString env_;
};

// The text form of a member: a string as it is, a number in decimal, null or
// missing as "". Exposed for the readers of other OAuth answers.
QString jsonText(const Json& map, const char* key);

}  // namespace models
