#include "sip/fast_scan.h"

#include <cstring>

namespace sip::fast {

namespace {

bool alpha(uchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(uchar c) { return c >= '0' && c <= '9'; }
bool alnum(uchar c) { return alpha(c) || digit(c); }
uchar lower(uchar c) { return c >= 'A' && c <= 'Z' ? static_cast<uchar>(c + 32) : c; }

bool token(uchar c) {
  if (alnum(c)) return true;
  return c && std::strchr("-.!%*_+`'~", c) != nullptr;
}
// unreserved and user-unreserved, less what would make the user ambiguous
// (";", "?") or needs decoding ("%").
bool userChar(uchar c) { return alnum(c) || (c && std::strchr("-_.!~*'()&=+$,/", c) != nullptr); }
// paramchar less "%".
bool paramChar(uchar c) { return alnum(c) || (c && std::strchr("-_.!~*'()[]/:&+$", c) != nullptr); }
// A token without "%" (escapes are left to the grammar).
bool plainToken(uchar c) { return c != '%' && token(c); }
bool wordChar(uchar c) { return alnum(c) || (c && std::strchr("-.!%*_+`'~()<>:\\\"/[]?{}", c) != nullptr); }
bool reasonChar(uchar c) {
  return alnum(c) || c == ' ' || c == '\t' || (c && std::strchr(";/?:@&=+$,-_.!~*'()", c) != nullptr);
}

QString latin(QByteArrayView v) { return QString::fromLatin1(v.data(), v.size()); }
QString lowered(QByteArrayView v) {
  QString s = latin(v);
  for (QChar& c : s)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return s;
}
bool equalsNoCase(QByteArrayView v, const char* word) {
  const std::size_t n = std::strlen(word);
  if (static_cast<std::size_t>(v.size()) != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (lower(static_cast<uchar>(v[static_cast<qsizetype>(i)])) != static_cast<uchar>(word[i])) return false;
  return true;
}

struct Cursor {
  const uchar* p;
  const uchar* end;
  explicit Cursor(QByteArrayView v) : p(reinterpret_cast<const uchar*>(v.data())), end(p + v.size()) {}
  bool atEnd() const { return p == end; }
  uchar peek() const { return p < end ? *p : 0; }
  bool eat(uchar c) {
    if (p < end && *p == c) {
      ++p;
      return true;
    }
    return false;
  }
  template <typename Pred>
  QByteArrayView run(Pred pred) {
    const uchar* s = p;
    while (p < end && pred(*p)) ++p;
    return QByteArrayView(reinterpret_cast<const char*>(s), p - s);
  }
  QByteArrayView since(const uchar* s) const { return QByteArrayView(reinterpret_cast<const char*>(s), p - s); }
};

// IPv4 dotted quad or an RFC 3261 hostname; IPv6 references decline.
bool host(Cursor& c, QByteArrayView& out) {
  const uchar* s = c.p;
  const QByteArrayView text = c.run([](uchar ch) { return alnum(ch) || ch == '.' || ch == '-'; });
  if (text.isEmpty()) return false;
  if (digit(static_cast<uchar>(text[0]))) {
    // Only a whole dotted quad: anything else starting with a digit is the grammar's.
    int parts = 0;
    qsizetype i = 0;
    while (i < text.size()) {
      int n = 0;
      int len = 0;
      while (i < text.size() && digit(static_cast<uchar>(text[i]))) {
        n = n * 10 + (text[i] - '0');
        ++len;
        ++i;
      }
      if (len == 0 || len > 3 || n > 255) return false;
      ++parts;
      if (i == text.size()) break;
      if (text[i] != '.') return false;
      ++i;
      if (i == text.size()) return false;
    }
    if (parts != 4) return false;
  } else {
    qsizetype n = text.size();
    if (text[n - 1] == '.') --n;
    if (n == 0) return false;
    qsizetype labelStart = 0;
    for (qsizetype i = 0; i <= n; ++i) {
      if (i < n && text[i] != '.') continue;
      const qsizetype len = i - labelStart;
      if (len == 0) return false;
      if (!alnum(static_cast<uchar>(text[labelStart])) || !alnum(static_cast<uchar>(text[i - 1]))) return false;
      labelStart = i + 1;
    }
    // The last label must start with a letter.
    qsizetype last = n - 1;
    while (last > 0 && text[last - 1] != '.') --last;
    if (!alpha(static_cast<uchar>(text[last]))) return false;
  }
  out = c.since(s);
  return true;
}

// sip: / sips: URI with parameters, ending before `stop` (or the end).
std::optional<URI> uriBody(Cursor& c) {
  QString scheme;
  const QByteArrayView word = c.run(alpha);
  if (equalsNoCase(word, "sip")) scheme = QStringLiteral("sip");
  else if (equalsNoCase(word, "sips")) scheme = QStringLiteral("sips");
  else return std::nullopt;
  if (!c.eat(':')) return std::nullopt;
  std::optional<QString> user;
  {
    const uchar* s = c.p;
    const QByteArrayView u = c.run(userChar);
    if (c.peek() == '@' && !u.isEmpty()) {
      ++c.p;
      user = latin(u);
    } else {
      c.p = s;
    }
  }
  QByteArrayView h;
  if (!host(c, h)) return std::nullopt;
  std::optional<qint64> port;
  if (c.eat(':')) {
    const QByteArrayView d = c.run(digit);
    if (d.isEmpty() || d.size() > 5) return std::nullopt;
    qint64 n = 0;
    for (char ch : d) n = n * 10 + (ch - '0');
    port = n;
  }
  ParamMap params;
  while (c.eat(';')) {
    const QByteArrayView name = c.run(paramChar);
    if (name.isEmpty()) return std::nullopt;
    const QString key = lowered(name);
    if (key == QLatin1String("method") || key == QLatin1String("ttl") || key == QLatin1String("maddr"))
      return std::nullopt;
    if (key.startsWith(QLatin1String("lr")) && (key.size() != 2 || c.peek() == '=')) return std::nullopt;
    std::optional<QString> value;
    if (c.eat('=')) {
      const QByteArrayView v = c.run(paramChar);
      if (v.isEmpty()) return std::nullopt;
      if (key == QLatin1String("transport") || key == QLatin1String("user")) {
        for (char ch : v)
          if (!plainToken(static_cast<uchar>(ch))) return std::nullopt;
        value = lowered(v);
      } else {
        value = latin(v);
      }
    }
    params.set(key, value);
  }
  if (c.peek() == '?') return std::nullopt;
  try {
    return URI(scheme, user, latin(h), port, params);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A quoted string without escapes or controls, quotes included.
bool quoted(Cursor& c, QByteArrayView& out) {
  const uchar* s = c.p;
  if (!c.eat('"')) return false;
  c.run([](uchar ch) { return ch >= 0x20 && ch < 0x7F && ch != '"' && ch != '\\'; });
  if (!c.eat('"')) return false;
  out = c.since(s);
  return true;
}

// Header parameters: *(";" token ["=" (token / quoted)]). The tag (when
// `tagAside`) is kept apart, as the grammar files it after the others.
bool headerParams(Cursor& c, ParamMap& params, std::optional<QString>* tag, bool contact, uchar stopAt) {
  while (c.eat(';')) {
    const QByteArrayView name = c.run(plainToken);
    if (name.isEmpty()) return false;
    const QString key = lowered(name);
    std::optional<QString> value;
    QByteArrayView v;
    bool isQuoted = false;
    if (c.eat('=')) {
      if (c.peek() == '"') {
        if (!quoted(c, v)) return false;
        isQuoted = true;
      } else {
        v = c.run(plainToken);
        if (v.isEmpty()) return false;
      }
      value = latin(v);
    }
    if (contact && key == QLatin1String("q")) return false;
    if (contact && key == QLatin1String("expires") && value && !isQuoted) {
      // The grammar writes delta-seconds as a number: only its own spelling passes.
      if (v.size() > 9 || (v.size() > 1 && v[0] == '0')) return false;
      for (char ch : v)
        if (!digit(static_cast<uchar>(ch))) return false;
    }
    if (tag && key == QLatin1String("tag") && value && !isQuoted) {
      *tag = value;
      continue;
    }
    params.set(key, value);
  }
  return c.atEnd() || c.peek() == stopAt;
}

// ["quoted display" *SP] "<" SIP-URI ">"
bool nameAddr(Cursor& c, std::optional<QString>& display, std::optional<URI>& uri) {
  if (c.peek() == '"') {
    QByteArrayView q;
    if (!quoted(c, q)) return false;
    display = QString::fromLatin1(q.data() + 1, q.size() - 2);
    c.run([](uchar ch) { return ch == ' '; });
  }
  if (!c.eat('<')) return false;
  uri = uriBody(c);
  if (!uri || !c.eat('>')) return false;
  return true;
}

}  // namespace

std::optional<URI> sipUri(QByteArrayView v) {
  Cursor c(v);
  auto u = uriBody(c);
  if (!u || !c.atEnd()) return std::nullopt;
  return u;
}

std::optional<NameAddrHeader> fromTo(QByteArrayView v) {
  Cursor c(v);
  std::optional<QString> display;
  std::optional<URI> uri;
  if (!nameAddr(c, display, uri)) return std::nullopt;
  ParamMap params;
  std::optional<QString> tag;
  if (!headerParams(c, params, &tag, false, 0) || !c.atEnd()) return std::nullopt;
  if (tag) params.set(QStringLiteral("tag"), tag);
  try {
    return NameAddrHeader(uri, display, params);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool addressList(QByteArrayView v, bool contact, std::vector<QByteArrayView>& entries) {
  Cursor c(v);
  entries.clear();
  for (;;) {
    const uchar* s = c.p;
    std::optional<QString> display;
    std::optional<URI> uri;
    if (!nameAddr(c, display, uri)) return false;
    ParamMap params;
    if (!headerParams(c, params, nullptr, contact, ',')) return false;
    entries.push_back(c.since(s));
    if (c.atEnd()) return true;
    c.eat(',');
    c.run([](uchar ch) { return ch == ' '; });
  }
}

bool via(QByteArrayView v, std::optional<QString>& branch) {
  Cursor c(v);
  if (v.size() < 8 || std::memcmp(v.data(), "SIP/2.0/", 8) != 0) return false;
  c.p += 8;
  if (c.run(plainToken).isEmpty()) return false;
  if (c.run([](uchar ch) { return ch == ' '; }).isEmpty()) return false;
  QByteArrayView h;
  if (!host(c, h)) return false;
  if (c.eat(':')) {
    const QByteArrayView d = c.run(digit);
    if (d.isEmpty() || d.size() > 5) return false;
  }
  std::optional<QString> found;
  while (c.eat(';')) {
    const QByteArrayView name = c.run(plainToken);
    if (name.isEmpty()) return false;
    QByteArrayView value;
    const bool hasValue = c.eat('=');
    if (hasValue) {
      value = c.run(plainToken);
      if (value.isEmpty()) return false;
    }
    if (equalsNoCase(name, "ttl") || equalsNoCase(name, "maddr")) return false;
    if (equalsNoCase(name, "received")) {
      Cursor r(value);
      QByteArrayView ip;
      if (!hasValue || !digit(r.peek()) || !host(r, ip) || !r.atEnd()) return false;
    } else if (equalsNoCase(name, "rport")) {
      if (hasValue) {
        Cursor r(value);
        if (value.size() > 5 || r.run(digit).size() != value.size()) return false;
      }
    } else if (equalsNoCase(name, "branch")) {
      found = hasValue ? std::optional<QString>(latin(value)) : std::nullopt;
    }
  }
  if (!c.atEnd()) return false;
  branch = found;
  return true;
}

bool cseq(QByteArrayView v, qint64& number, QByteArrayView& method) {
  Cursor c(v);
  const QByteArrayView d = c.run(digit);
  if (d.isEmpty() || d.size() > 10) return false;
  qint64 n = 0;
  for (char ch : d) n = n * 10 + (ch - '0');
  if (c.run([](uchar ch) { return ch == ' '; }).isEmpty()) return false;
  method = c.run(plainToken);
  if (method.isEmpty() || !c.atEnd()) return false;
  number = n;
  return true;
}

bool callId(QByteArrayView v) {
  Cursor c(v);
  if (c.run(wordChar).isEmpty()) return false;
  if (c.eat('@') && c.run(wordChar).isEmpty()) return false;
  return c.atEnd();
}

bool mediaType(QByteArrayView v) {
  Cursor c(v);
  if (c.run(plainToken).isEmpty() || !c.eat('/') || c.run(plainToken).isEmpty()) return false;
  while (c.eat(';')) {
    if (c.run(plainToken).isEmpty() || !c.eat('=') || c.run(plainToken).isEmpty()) return false;
  }
  return c.atEnd();
}

bool startLine(QByteArrayView v, StartLine& out) {
  Cursor c(v);
  if (v.size() >= 8 && std::memcmp(v.data(), "SIP/2.0 ", 8) == 0) {
    c.p += 8;
    const QByteArrayView d = c.run(digit);
    if (d.size() != 3 || !c.eat(' ')) return false;
    const int code = (d[0] - '0') * 100 + (d[1] - '0') * 10 + (d[2] - '0');
    if (code < 100 || code > 699) return false;
    out.reason = c.run(reasonChar);
    if (!c.atEnd()) return false;
    out.request = false;
    out.status = code;
    return true;
  }
  out.method = c.run(plainToken);
  if (out.method.isEmpty() || !c.eat(' ')) return false;
  out.uri = uriBody(c);
  if (!out.uri || !c.eat(' ')) return false;
  if (c.end - c.p != 7 || std::memcmp(c.p, "SIP/2.0", 7) != 0) return false;
  out.request = true;
  return true;
}

}  // namespace sip::fast
