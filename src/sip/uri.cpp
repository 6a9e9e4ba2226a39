/*
 * Builds, edits, parses and prints URIs. Text comes in through the grammar; user, parameters and
 * headers are held unescaped, and toString() escapes them again. The lookups here fold names the
 * same way as the setters do, parameters to lower case and headers by utils::headerize(), so the
 * caller's spelling of a name does not matter. An absolute URI carries just a scheme and opaque
 * text, and both printing methods return early for it.
 */
#include "sip/uri.h"

#include "sip/exceptions.h"
#include "sip/grammar/grammar.h"
#include "sip/utils.h"

#include <cstring>

namespace sip {

URI::URI(const std::optional<QString>& scheme, const std::optional<QString>& u,
         const std::optional<QString>& host, std::optional<qint64> p, const ParamMap& params,
         const HeaderMap& headers)
    : user(u), port(p) {
  if (!host) throw TypeError(QStringLiteral("missing or invalid \"host\" parameter"));
  scheme_ = scheme ? *scheme : QStringLiteral("sip");
  host_ = host->toLower();
  // Going through the setters folds the keys of the given maps and applies the CR, LF and NUL
  // check, so construction can also throw here.
  for (const auto& [name, value] : params) setParam(name, value);
  for (const auto& [name, values] : headers) setHeader(name, values);
}

URI URI::absolute(const QString& scheme, const QString& rest) {
  URI u;
  u.scheme_ = scheme.toLower();
  u.opaque_ = rest;
  return u;
}

std::optional<URI> URI::parse(const QString& text) {
  try {
    const grammar::Value v = grammar::Grammar::parse(text, QStringLiteral("SIP_URI"));
    if (v.kind() == grammar::Value::Kind::Uri) return v.uri();
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

void URI::setParam(const std::optional<QString>& name, const std::optional<QString>& value) {
  if (!name) return;
  utils::requireSafeHeaderText(*name);
  if (value) utils::requireSafeHeaderText(*value);
  params_.set(name->toLower(), value);
}

std::optional<QString> URI::getParam(const QString& name) const {
  const auto* v = params_.find(name.toLower());
  // A parameter without a value, as in ";lr", gives the same nullopt as a missing one; hasParam()
  // tells them apart.
  return v ? *v : std::nullopt;
}

bool URI::hasParam(const QString& name) const { return params_.contains(name.toLower()); }

void URI::deleteParam(const QString& name) { params_.remove(name.toLower()); }

// Name and values are all checked before the map is touched, so a refused value leaves the old
// entry in place.
void URI::setHeader(const QString& name, const QStringList& values) {
  utils::requireSafeHeaderText(name);
  for (const QString& v : values) utils::requireSafeHeaderText(v);
  headers_.set(utils::headerize(name), values);
}

std::optional<QStringList> URI::getHeader(const QString& name) const {
  const auto* v = headers_.find(utils::headerize(name));
  if (!v) return std::nullopt;
  return *v;
}

bool URI::hasHeader(const QString& name) const { return headers_.contains(utils::headerize(name)); }

void URI::deleteHeader(const QString& name) { headers_.remove(utils::headerize(name)); }

QString URI::toAor() const {
  QString s = scheme_ + QLatin1Char(':');
  if (opaque_) return s + *opaque_;
  if (user) s += utils::escapeUser(*user) + QLatin1Char('@');
  s += host_;
  return s;
}

namespace {
// Parameters and headers are held unescaped (the parser decodes them once):
// what their grammar does not allow as it stands is escaped again on the way out.
QString escapeComponent(const QString& text, const char* alsoAllowed) {
  static const char* hex = "0123456789ABCDEF";
  bool plain = true;
  const QByteArray utf8 = text.toUtf8();
  auto allowed = [&](uchar c) {
    // strchr() also matches the terminating NUL of its set, so the test on c keeps a zero byte
    // from counting as allowed.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c && std::strchr("-_.!~*'()", c)) || (c && std::strchr(alsoAllowed, c));
  };
  for (const char ch : utf8) plain = plain && allowed(static_cast<uchar>(ch));
  if (plain) return text;
  QString out;
  for (const char ch : utf8) {
    const auto c = static_cast<uchar>(ch);
    if (allowed(c)) {
      out += QLatin1Char(static_cast<char>(c));
    } else {
      out += QLatin1Char('%');
      out += QLatin1Char(hex[c >> 4]);
      out += QLatin1Char(hex[c & 15]);
    }
  }
  return out;
}
}  // namespace

QString URI::toString() const {
  QString s = scheme_ + QLatin1Char(':');
  if (opaque_) return s + *opaque_;
  if (user) {
    s += utils::escapeUser(*user);
    if (password) s += QLatin1Char(':') + *password;
    s += QLatin1Char('@');
  }
  s += host_;
  if (port) s += QLatin1Char(':') + QString::number(*port);
  for (const auto& [name, value] : params_) {
    // '?' is escaped here because it would start the headers; below, '&' is escaped because it
    // separates them.
    s += QLatin1Char(';') + escapeComponent(name, "[]/:&+$");
    if (value) s += QLatin1Char('=') + escapeComponent(*value, "[]/:&+$");
  }
  QStringList items;
  // Each value gets its own item: X-A holding a and b prints as "?X-A=a&X-A=b", and an empty list
  // prints nothing.
  for (const auto& [name, values] : headers_)
    for (const QString& v : values)
      items << escapeComponent(utils::headerize(name), "[]/?:+$") + QLatin1Char('=') + escapeComponent(v, "[]/?:+$");
  if (!items.isEmpty()) s += QLatin1Char('?') + items.join(QLatin1Char('&'));
  return s;
}

}  // namespace sip
