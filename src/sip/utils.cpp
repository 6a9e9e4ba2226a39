/*
 * Text helpers for the SIP stack: percent coding, header name spelling, dial targets, random
 * identifiers, quoting and header text checks, with a JSON merge at the end. The functions keep no
 * state between calls beyond constant tables and patterns. URI relies on headerize(), escapeUser()
 * and requireSafeHeaderText(), while normalizeTarget() goes the other way and builds its result
 * through URI::parse(). Random values are drawn from the system generator, except where
 * newTokenWithoutTwc() takes its source from the caller.
 */
#include "sip/utils.h"

#include "sip/constants.h"
#include "sip/exceptions.h"
#include "sip/grammar/grammar.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUuid>

namespace sip::utils {

namespace {

int hexValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isUriUnreservedForComponent(uchar c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' || c == ')';
}

QString encodeURIComponent(const QString& text) {
  static const char* hex = "0123456789ABCDEF";
  const QByteArray utf8 = text.toUtf8();
  QString out;
  // Worst case: each UTF-8 byte turns into three characters.
  out.reserve(utf8.size() * 3);
  for (char ch : utf8) {
    const auto c = static_cast<uchar>(ch);
    if (isUriUnreservedForComponent(c)) {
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

// All or nothing: a broken escape or bytes that are not valid UTF-8 give the input back unchanged,
// so "100%" stays "100%".
QString decodeURIComponent(const QString& text) {
  if (!text.contains(QLatin1Char('%'))) return text;
  QByteArray bytes;
  bytes.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('%')) {
      if (i + 2 >= text.size()) return text;
      const int hi = hexValue(text.at(i + 1).unicode());
      const int lo = hexValue(text.at(i + 2).unicode());
      if (hi < 0 || lo < 0) return text;
      bytes.append(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      bytes.append(QString(c).toUtf8());
    }
  }
  // Decoding waits until all bytes are collected because one character may span several escapes:
  // "%C3%A9" gives 0xC3 0xA9, a single "é". Stateless makes a sequence cut off at the end, such as
  // "%C3" alone, count as an error.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString decoded = decoder.decode(bytes);
  if (decoder.hasError()) return text;
  return decoded;
}

QString escapeUser(const QString& user) {
  // The user part is held decoded (the parser unescapes it once): encoding is
  // all that is left, and decoding again would turn an escaped "%" into a character.
  QString s = encodeURIComponent(user);
  // These replacements cannot hit a literal "%3A" in the user: its percent sign has already become
  // "%25", giving "%253A".
  s.replace(QStringLiteral("%3A"), QStringLiteral(":"), Qt::CaseInsensitive);
  s.replace(QStringLiteral("%2B"), QStringLiteral("+"), Qt::CaseInsensitive);
  s.replace(QStringLiteral("%3F"), QStringLiteral("?"), Qt::CaseInsensitive);
  s.replace(QStringLiteral("%2F"), QStringLiteral("/"), Qt::CaseInsensitive);
  return s;
}

namespace {
// The canonical spelling of an ASCII header name in one pass; nullopt when the
// name holds a non-ASCII character (full Unicode case rules apply there).
std::optional<QString> headerizeAscii(const QString& name) {
  const qsizetype n = name.size();
  // The general rule would lower the tails of these three, turning "Call-ID" into "Call-Id", so
  // names already spelled right leave early.
  if ((n == 7 && name == QLatin1String("Call-ID")) || (n == 4 && name == QLatin1String("CSeq")) ||
      (n == 16 && name == QLatin1String("WWW-Authenticate")))
    return name;
  const QChar* src = name.constData();
  qsizetype firstDiff = -1;
  bool segmentStart = true;
  // Depends on the characters before it through segmentStart, so it must be called in order from a
  // known start: "x_foo-BAR" becomes "X-Foo-Bar".
  auto canonical = [&](char16_t c) -> char16_t {
    if (c == u'_') c = u'-';
    if (segmentStart) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    } else if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c + 32);
    }
    segmentStart = c == u'-';
    return c;
  };
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = src[i].unicode();
    if (c >= 0x80) return std::nullopt;
    if (canonical(c) != c) {
      firstDiff = i;
      break;
    }
  }
  QString out = name;  // shared while nothing differs
  if (firstDiff >= 0) {
    out.detach();
    QChar* dst = out.data();
    // The scan above has already run canonical() on this character and moved segmentStart on. For
    // "call-id" it is now false, and without this reset the first letter would stay lower-case.
    segmentStart = firstDiff == 0 || src[firstDiff - 1].unicode() == u'-' || src[firstDiff - 1].unicode() == u'_';
    for (qsizetype i = firstDiff; i < n; ++i) {
      const char16_t c = src[i].unicode();
      if (c >= 0x80) return std::nullopt;
      dst[i] = QChar(canonical(c));
    }
  }
  if (out.size() == 7 && out == QLatin1String("Call-Id")) return QStringLiteral("Call-ID");
  if (out.size() == 4 && out == QLatin1String("Cseq")) return QStringLiteral("CSeq");
  if (out.size() == 16 && out == QLatin1String("Www-Authenticate")) return QStringLiteral("WWW-Authenticate");
  return out;
}
}  // namespace

QString headerize(const QString& name) {
  if (auto fast = headerizeAscii(name)) return *std::move(fast);
  QStringList parts = name.toLower().replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'));
  // Adjacent hyphens leave empty parts, which have no first character to raise but must stay so
  // that join() restores each hyphen.
  for (QString& p : parts)
    if (!p.isEmpty()) p[0] = p[0].toUpper();
  const QString joined = parts.join(QLatin1Char('-'));
  if (joined == QLatin1String("Call-Id")) return QStringLiteral("Call-ID");
  if (joined == QLatin1String("Cseq")) return QStringLiteral("CSeq");
  if (joined == QLatin1String("Www-Authenticate")) return QStringLiteral("WWW-Authenticate");
  return joined;
}

std::optional<URI> normalizeTarget(const QString& target, const std::optional<QString>& domain) {
  const QStringList parts = target.split(QLatin1Char('@'));
  QString user;
  QString host;
  if (parts.size() == 1) {
    if (!domain) return std::nullopt;
    user = target;
    host = *domain;
  } else {
    user = parts.mid(0, parts.size() - 1).join(QLatin1Char('@'));
    host = parts.last();
  }
  static const QRegularExpression scheme(QStringLiteral("^(sips?|tel):"),
                                         QRegularExpression::CaseInsensitiveOption);
  user.remove(scheme);
  static const QRegularExpression phone(QStringLiteral("^[-.()]*\\+?[0-9\\-.()]+$"));
  // Visual separators go only when the whole user looks like a phone number: "+1(555)01-23"
  // becomes "+15550123", while "john.doe" keeps its dot.
  if (phone.match(user).hasMatch()) {
    static const QRegularExpression visual(QStringLiteral("[-.()]"));
    user.remove(visual);
  }
  return URI::parse(QStringLiteral("sip:") + escapeUser(user) + QLatin1Char('@') + host);
}

bool isDecimal(double value) { return !std::isnan(value); }

bool isDecimal(const std::optional<QString>& text) {
  if (!text) return false;
  bool ok = false;
  text->toLongLong(&ok, 10);
  if (ok) return true;
  const double d = text->trimmed().toDouble(&ok);
  return ok && !std::isnan(d);
}

QString createRandomToken(int length) {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  QString s;
  s.reserve(length);
  auto* rng = QRandomGenerator::system();
  // bounded(36) yields 0 to 35, the 26 letters and 10 digits, and so stays short of the array's
  // closing NUL.
  for (int i = 0; i < length; ++i) s += QLatin1Char(alphabet[rng->bounded(36)]);
  return s;
}

QString newTag() { return createRandomToken(10); }

QString newTokenWithoutTwc(int length, const QString& prefix, const std::function<QString(int)>& draw) {
  static const QString twc = QStringLiteral("twc");
  // A prefix that holds it already cannot be mended by any token.
  if (prefix.contains(twc)) return draw(length);
  for (;;) {
    QString token = draw(length);
    // Prefix and token are tested joined because the sequence can straddle them, as with "xt" and
    // "wc1". The loop ends only if draw eventually gives a different token.
    if (!(prefix + token).contains(twc)) return token;
  }
}

QString newUUID() {
  // Version-4 UUID from the system generator (QUuid::createUuid may fall back to
  // a non-cryptographic source on some platforms).
  quint8 b[16];
  // Four 32-bit words fill all 16 bytes.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(b), 4);
  // The high half of byte 6 becomes the version, so 0xAB turns into 0x4B; the top two bits of byte
  // 8 become the variant 10, so 0xFF turns into 0xBF.
  b[6] = static_cast<quint8>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<quint8>((b[8] & 0x3F) | 0x80);
  QUuid u(QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(b), 16)));
  return u.toString(QUuid::WithoutBraces).toLower();
}

QString calculateMD5(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Counts bytes, not characters: "é" counts as 2.
int str_utf8_length(const QString& text) { return static_cast<int>(text.toUtf8().size()); }

namespace {
bool threeDigits(const QString& s, QChar first) {
  // isDigit() also accepts digits of other scripts; the limit of 128 leaves only ASCII ones.
  return s.size() == 3 && s[0] == first && s[1].isDigit() && s[1].unicode() < 128 && s[2].isDigit() &&
         s[2].unicode() < 128;
}
}  // namespace

bool test100(const QString& statusCode) { return statusCode == QLatin1String("100"); }
bool test1XX(const QString& statusCode) { return threeDigits(statusCode, QLatin1Char('1')); }
bool test2XX(const QString& statusCode) { return threeDigits(statusCode, QLatin1Char('2')); }

QString sipErrorCause(int statusCode) {
  QString cause = QStringLiteral("SIP Failure Code");
  // The search does not stop at a match, so a code listed under several causes gets the last one;
  // an unlisted code keeps the general text.
  for (const auto& [name, codes] : sipErrorCauses())
    for (int c : codes)
      if (c == statusCode) cause = name;
  return cause;
}

QString quote(const QString& text) {
  QString s;
  s.reserve(text.size() + 2);
  s += QLatin1Char('"');
  for (QChar c : text) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('"')) s += QLatin1Char('\\');
    s += c;
  }
  s += QLatin1Char('"');
  return s;
}

bool isSafeHeaderText(const QString& text) {
  // A line fold (CR LF followed by a blank) continues the header line and is
  // what the grammar itself accepts inside quoted strings; any other CR, LF or
  // NUL would end the line and let the text forge further headers.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c == 0 || c == '\n') return false;
    if (c == '\r') {
      if (i + 2 >= text.size() || text.at(i + 1) != QLatin1Char('\n') ||
          (text.at(i + 2) != QLatin1Char(' ') && text.at(i + 2) != QLatin1Char('\t')))
        return false;
      // Together with the loop's own step this passes the whole fold, so its LF never meets the
      // test above that refuses a bare one.
      i += 2;
    }
  }
  return true;
}

void requireSafeHeaderText(const QString& text) {
  if (!isSafeHeaderText(text))
    throw TypeError(QStringLiteral("header text must not hold CR, LF or NUL"));
}

std::optional<QString> instanceIdFrom(const QString& value) {
  QString rest = value;
  if (rest.startsWith(QLatin1String("uuid:"), Qt::CaseInsensitive)) rest = rest.mid(5);
  // The rule reads exactly 36 characters; anything after them would reach the
  // Contact header's +sip.instance parameter unchecked.
  if (rest.size() != 36) return std::nullopt;
  if (grammar::Grammar::parse(rest, QStringLiteral("uuid")).isFailure()) return std::nullopt;
  return rest;
}

}  // namespace sip::utils

namespace sip::math {
// The bound is exclusive: results run from 0 to 2147483646.
qint64 random() { return static_cast<qint64>(QRandomGenerator::system()->bounded(2147483647u)); }
double randomDouble() { return QRandomGenerator::system()->generateDouble(); }
}  // namespace sip::math

namespace sip {
// Merges into base in place, going deeper only where both sides hold an object:
// {"a":{"x":1,"y":2}} with {"a":{"y":3}} gives {"a":{"x":1,"y":3}}. Other values, arrays included,
// are replaced whole. A null override throws, and keys merged before it stay changed in base.
Json& MapHelper::merge(Json& base, const Json& overrides) {
  for (auto it = overrides.begin(); it != overrides.end(); ++it) {
    if (it.value().is_null()) throw TypeError(QStringLiteral("null value for key ") + QString::fromStdString(it.key()));
    auto found = base.find(it.key());
    if (found != base.end() && found->is_object() && it.value().is_object()) {
      merge(*found, it.value());
    } else {
      base[it.key()] = it.value();
    }
  }
  return base;
}
}  // namespace sip
