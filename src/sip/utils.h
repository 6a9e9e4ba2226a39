#pragma once
// Stateless helpers of the SIP stack: escaping, header-name canonical form,
// target normalisation, random identifiers, digests and status-code tests.

#include "core/json.h"
#include "sip/uri.h"

#include <QString>

#include <functional>

#include <optional>
#include <vector>

namespace sip::utils {

QString escapeUser(const QString& user);
// Percent-escapes decoded as UTF-8; the text unchanged when an escape is malformed.
QString decodeURIComponent(const QString& text);
QString headerize(const QString& name);
std::optional<URI> normalizeTarget(const QString& target, const std::optional<QString>& domain);
bool isDecimal(double value);
bool isDecimal(const std::optional<QString>& text);

// Identifiers guard dialogs and digest authentication, so every random draw
// below comes from the system's cryptographic generator.
QString createRandomToken(int length);
QString newTag();
// A random token that does not hold "twc", on its own or after `prefix` (our call ids
// are the UA's prefix and such a token). The back end's call look-up skips every call
// whose SIP call id holds "twc" (the platform's own call ids); one of ours drawn with
// it by chance (about 1 in 2,600 calls) would never learn its platform id: no
// recording, no drop, no notes. `draw` makes a candidate of the given length.
QString newTokenWithoutTwc(int length, const QString& prefix = {},
                           const std::function<QString(int)>& draw = createRandomToken);
QString newUUID();

QString calculateMD5(const QString& text);
int str_utf8_length(const QString& text);
bool test100(const QString& statusCode);
bool test1XX(const QString& statusCode);
bool test2XX(const QString& statusCode);
template <typename T>
std::vector<T> cloneArray(const std::vector<T>* list) {
  return list ? *list : std::vector<T>{};
}
QString sipErrorCause(int statusCode);

// A quoted-string for a header value: the text between double quotes with every
// backslash and double quote escaped by a backslash.
QString quote(const QString& text);
// Whether a text can go into a header line as it is: no NUL, and CR or LF only
// as a line fold (CR LF and a blank).
bool isSafeHeaderText(const QString& text);
// Throws TypeError for text that isSafeHeaderText refuses.
void requireSafeHeaderText(const QString& text);

// The configured instance id: an optional "uuid:" prefix (any case) and a UUID
// that must be the whole remaining text. Absent when the value is no UUID.
std::optional<QString> instanceIdFrom(const QString& value);

}  // namespace sip::utils

namespace sip::math {
// Uniform in [0, 2^31 - 2].
qint64 random();
// Uniform in [0, 1).
double randomDouble();
}  // namespace sip::math

namespace sip {
struct MapHelper {
  // Lays the override map over the base in place (nested maps merged key by key)
  // and returns the base. A null override value throws TypeError.
  static Json& merge(Json& base, const Json& overrides);
};
}  // namespace sip
