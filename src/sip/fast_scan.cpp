/*
 * Reads header values and start lines in one forward pass with a Cursor over the caller's bytes.
 * The helpers in the unnamed namespace advance a shared Cursor and return false to decline,
 * leaving it wherever they stopped, so a caller has to give up rather than carry on. The public
 * functions chain these helpers and succeed only when the whole value is accounted for. Outputs
 * may be partly written on a decline, so read them only after success. Views handed out point into
 * the input, which has to outlive them.
 */
#include "sip/fast_scan.h"

#include <array>
#include <cstring>

namespace sip::fast {

namespace {

bool alpha(uchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(uchar c) { return c >= '0' && c <= '9'; }
bool alnum(uchar c) { return alpha(c) || digit(c); }
// ASCII only: bytes from 0x80 up come back unchanged.
uchar lower(uchar c) { return c >= 'A' && c <= 'Z' ? static_cast<uchar>(c + 32) : c; }

// Character classes as one table, a bit per class.
enum : quint8 { kToken = 1, kUser = 2, kParam = 4, kWord = 8, kReason = 16 };
// Filled at compile time. A byte can carry several bits: "-" has all five, while "@" has only
// kReason. NUL and bytes from 0x80 up have none, so no class test ever accepts them.
constexpr std::array<quint8, 256> kClasses = [] {
  std::array<quint8, 256> t{};
  auto mark = [&](const char* chars, quint8 bit) {
    for (const char* p = chars; *p; ++p) t[static_cast<uchar>(*p)] |= bit;
  };
  for (int c = 0; c < 256; ++c)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      t[static_cast<std::size_t>(c)] = kToken | kUser | kParam | kWord | kReason;
  mark("-.!%*_+`'~", kToken);
  // unreserved and user-unreserved, less what would make the user ambiguous
  // (";", "?") or needs decoding ("%").
  mark("-_.!~*'()&=+$,/", kUser);
  // paramchar less "%".
  mark("-_.!~*'()[]/:&+$", kParam);
  // "@" is left out on purpose of the split in callId, where it separates the two words.
  mark("-.!%*_+`'~()<>:\\\"/[]?{}", kWord);
  // The double quote and "%" are among the printable characters missing here, so a reason phrase
  // containing either is declined.
  mark(" \t;/?:@&=+$,-_.!~*'()", kReason);
  return t;
}();

bool token(uchar c) { return kClasses[c] & kToken; }
bool userChar(uchar c) { return kClasses[c] & kUser; }
bool paramChar(uchar c) { return kClasses[c] & kParam; }
// A token without "%" (escapes are left to the grammar).
bool plainToken(uchar c) { return c != '%' && token(c); }
bool wordChar(uchar c) { return kClasses[c] & kWord; }
bool reasonChar(uchar c) { return kClasses[c] & kReason; }

// One byte becomes one QChar. This equals UTF-8 decoding only for ASCII, which is all that the
// character classes and quoted() let through.
QString latin(QByteArrayView v) { return QString::fromLatin1(v.data(), v.size()); }
// Parameter names that come in nearly every message, made once.
const QString* interned(QByteArrayView v) {
  // The array is static, so the pointer returned stays valid after the call. Matching is
  // case-sensitive: "tag" is found, "Tag" is not.
  static const QString names[] = {QStringLiteral("tag"), QStringLiteral("transport"), QStringLiteral("lr"),
                                  QStringLiteral("expires"), QStringLiteral("branch"), QStringLiteral("r2"),
                                  QStringLiteral("reg-id"), QStringLiteral("+sip.instance"), QStringLiteral("user")};
  for (const QString& n : names) {
    if (n.size() != v.size()) continue;
    bool same = true;
    for (qsizetype i = 0; i < v.size() && same; ++i) same = n[i].unicode() == v[i];
    if (same) return &n;
  }
  return nullptr;
}

QString lowered(QByteArrayView v) {
  // A hit shares the interned string's data instead of allocating. "Tag" misses and is folded by
  // hand below.
  if (const QString* n = interned(v)) return *n;
  QString s = latin(v);
  for (QChar& c : s)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return s;
}
// Only v is folded, so word has to be given in lower case or its capitals never match.
bool equalsNoCase(QByteArrayView v, const char* word) {
  const std::size_t n = std::strlen(word);
  if (static_cast<std::size_t>(v.size()) != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (lower(static_cast<uchar>(v[static_cast<qsizetype>(i)])) != static_cast<uchar>(word[i])) return false;
  return true;
}

// A position that moves forward through borrowed bytes. run() is greedy and may return an empty
// view, so callers that need at least one character test for that.
struct Cursor {
  const uchar* p;
  const uchar* end;
  // end is computed from p, so p has to stay declared before it.
  explicit Cursor(QByteArrayView v) : p(reinterpret_cast<const uchar*>(v.data())), end(p + v.size()) {}
  bool atEnd() const { return p == end; }
  // The end reads as 0, and so does a real NUL byte; only atEnd() tells them apart.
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

// IPv4 dotted quad or an RFC 3261 hostname; IPv6 references decline. One
// pass: each label is checked as it ends.
bool host(Cursor& c, QByteArrayView& out) {
  const uchar* s = c.p;
  if (s == c.end) return false;
  if (digit(*s)) {
    // Only a whole dotted quad: anything else starting with a digit is the grammar's.
    int parts = 0;
    for (;;) {
      const uchar* start = c.p;
      int n = 0;
      while (c.p < c.end && digit(*c.p)) {
        // A fourth digit declines at once, which also keeps n at 999 or below.
        if (c.p - start == 3) return false;
        n = n * 10 + (*c.p - '0');
        ++c.p;
      }
      // An empty part, as in "1..2", declines, and so do "256" and "01"; a single "0" passes.
      const auto len = c.p - start;
      // dec-octet has no leading zero.
      if (len == 0 || n > 255 || (len > 1 && *start == '0')) return false;
      if (++parts == 4) break;
      if (!c.eat('.')) return false;
    }
    // A letter, digit, dot or hyphen right after would make it a hostname.
    if (c.p < c.end && (alnum(*c.p) || *c.p == '.' || *c.p == '-')) return false;
    out = c.since(s);
    return true;
  }
  const uchar* labelStart = c.p;
  // Tracks the label read last, since the final one has to start with a letter: "example.com"
  // passes, "example.1a" declines.
  bool lastStartsAlpha = false;
  for (;;) {
    if (c.p == c.end || !alnum(*c.p)) return false;  // a label starts with a letter or digit
    labelStart = c.p;
    while (c.p < c.end && (alnum(*c.p) || *c.p == '-')) ++c.p;
    // Looking one byte back is within bounds, because the label has at least the one character
    // tested above.
    if (c.p[-1] == '-') return false;  // and ends with one
    lastStartsAlpha = alpha(*labelStart);
    if (c.p == c.end || *c.p != '.') break;
    // The dot is consumed before the name can end, so "example.com." keeps its final dot in out. A
    // hyphen after the dot goes round again and is declined at the top of the loop.
    ++c.p;
    // A trailing dot ends the name.
    if (c.p == c.end || !(alnum(*c.p) || *c.p == '-')) break;
  }
  if (!lastStartsAlpha) return false;
  out = c.since(s);
  return true;
}

bool startsWithNoCase(QByteArrayView v, const char* word) {
  const auto n = static_cast<qsizetype>(std::strlen(word));
  return v.size() >= n && equalsNoCase(v.first(n), word);
}

// sip: / sips: scheme, user, host and port; the URI is made (without its
// parameters) into `out` when given.
bool uriHead(Cursor& c, std::optional<URI>* out) {
  const QByteArrayView word = c.run(alpha);
  const bool sips = equalsNoCase(word, "sips");
  if (!sips && !equalsNoCase(word, "sip")) return false;
  if (!c.eat(':')) return false;
  QByteArrayView user;
  bool hasUser = false;
  {
    const uchar* s = c.p;
    // Host characters are mostly user characters too, so "example.com" is first read as a user;
    // with no "@" behind it the cursor goes back and the same bytes are read as the host. ":" is
    // not a user character, so "alice:123@host" is read as host "alice" with port 123, and the "@"
    // left over makes the caller decline.
    user = c.run(userChar);
    // After a leading "+" the grammar still wants a user character.
    if (c.peek() == '@' && !user.isEmpty() && user != "+") {
      ++c.p;
      hasUser = true;
    } else {
      c.p = s;
    }
  }
  QByteArrayView h;
  if (!host(c, h)) return false;
  std::optional<qint64> port;
  if (c.eat(':')) {
    const QByteArrayView d = c.run(digit);
    // At most five digits, so n cannot pass 99999.
    if (d.isEmpty() || d.size() > 5) return false;
    qint64 n = 0;
    for (char ch : d) n = n * 10 + (ch - '0');
    port = n;
  }
  // Without an output this is a pure check, which is how addressList uses it.
  if (!out) return true;
  out->emplace(sips ? QStringLiteral("sips") : QStringLiteral("sip"),
               hasUser ? std::optional<QString>(latin(user)) : std::nullopt, latin(h), port);
  return true;
}

// The URI parameters, set on `target` when given; no URI headers.
bool uriParams(Cursor& c, URI* target) {
  while (c.eat(';')) {
    const QByteArrayView name = c.run(paramChar);
    if (name.isEmpty()) return false;
    // The grammar has rules of its own for these three, so they are left to it.
    if (equalsNoCase(name, "method") || equalsNoCase(name, "ttl") || equalsNoCase(name, "maddr")) return false;
    // Only the bare parameter passes: "lr=on" and "lrx" both decline.
    if (startsWithNoCase(name, "lr") && (name.size() != 2 || c.peek() == '=')) return false;
    const bool lowerValue = equalsNoCase(name, "transport") || equalsNoCase(name, "user");
    QByteArrayView v;
    const bool hasValue = c.eat('=');
    if (hasValue) {
      v = c.run(paramChar);
      if (v.isEmpty()) return false;
      // The grammar reads these values as words of its own; only those exact
      // words (and transports it names nowhere) are ours.
      if (lowerValue) {
        const bool transport = equalsNoCase(name, "transport");
        const bool known = transport ? (equalsNoCase(v, "udp") || equalsNoCase(v, "tcp") || equalsNoCase(v, "tls") ||
                                        equalsNoCase(v, "sctp") || equalsNoCase(v, "ws") || equalsNoCase(v, "wss"))
                                     : (equalsNoCase(v, "phone") || equalsNoCase(v, "ip"));
        if (!known) return false;
      }
    }
    if (!target) continue;
    std::optional<QString> value;
    // "transport=TCP" is stored as "tcp", while the values of other parameters keep their case.
    if (hasValue) value = lowerValue ? lowered(v) : latin(v);
    target->setCheckedParam(lowered(name), std::move(value));
  }
  // "?" would begin URI headers. Any other byte here is left for the caller to judge.
  return c.peek() != '?';
}

bool uriBody(Cursor& c, std::optional<URI>* out) {
  // uriHead fills *out before the right-hand side is evaluated, so the dereference is valid;
  // swapping the two calls would break that.
  return uriHead(c, out) && uriParams(c, out ? &**out : nullptr);
}

// A quoted string without escapes or controls, quotes included.
bool quoted(Cursor& c, QByteArrayView& out) {
  const uchar* s = c.p;
  if (!c.eat('"')) return false;
  // The result is dropped: the eat() that follows shows whether the run stopped at the closing
  // quote or at a byte it refuses.
  c.run([](uchar ch) { return ch >= 0x20 && ch < 0x7F && ch != '"' && ch != '\\'; });
  if (!c.eat('"')) return false;
  out = c.since(s);
  return true;
}

// Header parameters: *(";" token ["=" (token / quoted)]). The tag (when
// `tagAside`) is kept apart, as the grammar files it after the others.
bool headerParams(Cursor& c, NameAddrHeader* params, std::optional<QString>* tag, bool contact, uchar stopAt) {
  while (c.eat(';')) {
    const QByteArrayView name = c.run(plainToken);
    if (name.isEmpty()) return false;
    QByteArrayView v;
    bool isQuoted = false;
    const bool hasValue = c.eat('=');
    if (hasValue) {
      if (c.peek() == '"') {
        if (!quoted(c, v)) return false;
        isQuoted = true;
      } else {
        v = c.run(plainToken);
        if (v.isEmpty()) return false;
      }
    }
    if (contact && equalsNoCase(name, "q")) return false;
    // "3600" and "0" pass; "03600" and values of ten digits or more decline.
    if (contact && equalsNoCase(name, "expires") && hasValue && !isQuoted) {
      // The grammar writes delta-seconds as a number: only its own spelling passes.
      if (v.size() > 9 || (v.size() > 1 && v[0] == '0')) return false;
      for (char ch : v)
        if (!digit(static_cast<uchar>(ch))) return false;
    }
    // With no header given, the loop only checks syntax.
    if (!params) continue;
    std::optional<QString> value;
    // A quoted value keeps its quotes here, unlike a display name, which loses them.
    if (hasValue) value = latin(v);
    // A quoted or valueless tag is not set aside and goes in with the other parameters. A second
    // plain tag replaces the first.
    if (tag && hasValue && !isQuoted && equalsNoCase(name, "tag")) {
      *tag = value;
      continue;
    }
    params->setCheckedParam(lowered(name), std::move(value));
  }
  // What follows has to be the end or stopAt: a comma for address lists, 0 when nothing may
  // follow.
  return c.atEnd() || c.peek() == stopAt;
}

// ["quoted display" *SP] "<" SIP-URI ">"; built into the outputs when given.
bool nameAddr(Cursor& c, std::optional<QString>* display, std::optional<URI>* uri) {
  if (c.peek() == '"') {
    QByteArrayView q;
    if (!quoted(c, q)) return false;
    // quoted() guarantees both quotes, so the size is at least 2, and a pair with nothing between
    // gives an empty name rather than none.
    if (display) *display = QString::fromLatin1(q.data() + 1, q.size() - 2);
    c.run([](uchar ch) { return ch == ' '; });
  }
  if (!c.eat('<')) return false;
  return uriBody(c, uri) && c.eat('>');
}

}  // namespace

std::optional<URI> sipUri(QByteArrayView v) {
  Cursor c(v);
  std::optional<URI> u;
  if (!uriBody(c, &u) || !c.atEnd()) return std::nullopt;
  return u;
}

std::optional<NameAddrHeader> fromTo(QByteArrayView v, std::optional<QString>* tagOut) {
  Cursor c(v);
  std::optional<QString> display;
  if (c.peek() == '"') {
    QByteArrayView q;
    if (!quoted(c, q)) return std::nullopt;
    display = QString::fromLatin1(q.data() + 1, q.size() - 2);
    c.run([](uchar ch) { return ch == ' '; });
  }
  std::optional<URI> head;
  if (!c.eat('<') || !uriHead(c, &head)) return std::nullopt;
  // An exception thrown while the header is being built also counts as a decline.
  try {
    // Parameters go straight into the header's own URI: no map is built twice.
    NameAddrHeader h(head, display);
    if (!uriParams(c, &h.uri()) || !c.eat('>')) return std::nullopt;
    std::optional<QString> tag;
    // With stopAt 0 a NUL byte would satisfy headerParams, so atEnd() is tested as well.
    if (!headerParams(c, &h, &tag, false, 0) || !c.atEnd()) return std::nullopt;
    // Added after the loop so that it comes last, and before the move below empties it.
    if (tag) h.setCheckedParam(QStringLiteral("tag"), tag);
    if (tagOut) *tagOut = std::move(tag);
    return h;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool addressList(QByteArrayView v, bool contact, std::vector<QByteArrayView>& entries) {
  Cursor c(v);
  entries.clear();
  for (;;) {
    const uchar* s = c.p;
    if (!nameAddr(c, nullptr, nullptr)) return false;
    if (!headerParams(c, nullptr, nullptr, contact, ',')) return false;
    // The view runs from the opening quote or "<" up to the comma or the end, without the
    // separator.
    entries.push_back(c.since(s));
    if (c.atEnd()) return true;
    // headerParams succeeded short of the end, so this byte is a comma and the result needs no
    // test. After a trailing comma the next nameAddr finds nothing and declines.
    c.eat(',');
    c.run([](uchar ch) { return ch == ' '; });
  }
}

bool via(QByteArrayView v, std::optional<QString>& branch) {
  Cursor c(v);
  // The size test comes first so that memcmp stays inside the view. The comparison is
  // case-sensitive.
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
      // Requiring a leading digit sends host() down its IPv4 path, so a hostname in "received"
      // declines.
      if (!hasValue || !digit(r.peek()) || !host(r, ip) || !r.atEnd()) return false;
    } else if (equalsNoCase(name, "rport")) {
      if (hasValue) {
        Cursor r(value);
        // A bare "rport" passes; with a value, that value has to be digits throughout, five at
        // most.
        if (value.size() > 5 || r.run(digit).size() != value.size()) return false;
      }
    } else if (equalsNoCase(name, "branch")) {
      // The last branch wins, and one without a value clears what an earlier one set.
      found = hasValue ? std::optional<QString>(latin(value)) : std::nullopt;
    }
  }
  // A comma before a second via-parm is left unread and declines here. The output is written only
  // past this point.
  if (!c.atEnd()) return false;
  branch = found;
  return true;
}

bool cseq(QByteArrayView v, qint64& number, QByteArrayView& method) {
  Cursor c(v);
  const QByteArrayView d = c.run(digit);
  // Ten digits reach 9999999999, which fits qint64 but would overflow 32 bits.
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
  // Once "@" is consumed a second word has to follow. In "a@b@c" the second "@" stays unread, so
  // atEnd() is false.
  if (c.eat('@') && c.run(wordChar).isEmpty()) return false;
  return c.atEnd();
}

bool challenge(QByteArrayView v) {
  Cursor c(v);
  if (c.run(plainToken).isEmpty() || c.run([](uchar ch) { return ch == ' '; }).isEmpty()) return false;
  for (;;) {
    const QByteArrayView name = c.run(plainToken);
    if (name.isEmpty() || !c.eat('=')) return false;
    QByteArrayView value;
    if (c.peek() == '"') {
      if (!quoted(c, value)) return false;
    } else {
      value = c.run(plainToken);
      if (value.isEmpty()) return false;
      // The grammar reads these two words by themselves: a longer token is its own case.
      if (equalsNoCase(name, "algorithm") && startsWithNoCase(value, "md5") && !equalsNoCase(value, "md5") &&
          !equalsNoCase(value, "md5-sess"))
        return false;
    }
    // The end is accepted only after a complete parameter, so a trailing comma declines on the
    // empty name that follows.
    if (c.atEnd()) return true;
    if (!c.eat(',')) return false;
    c.run([](uchar ch) { return ch == ' '; });
  }
}

bool mediaType(QByteArrayView v) {
  Cursor c(v);
  if (c.run(plainToken).isEmpty() || !c.eat('/') || c.run(plainToken).isEmpty()) return false;
  while (c.eat(';')) {
    // Each parameter needs a plain token as its value; a quoted one, or a space after ";",
    // declines.
    if (c.run(plainToken).isEmpty() || !c.eat('=') || c.run(plainToken).isEmpty()) return false;
  }
  return c.atEnd();
}

bool startLine(QByteArrayView v, StartLine& out) {
  Cursor c(v);
  // The trailing space is part of the match. Without it the line is tried as a request, where
  // "SIP" is read as the method and "/" then declines.
  if (v.size() >= 8 && std::memcmp(v.data(), "SIP/2.0 ", 8) == 0) {
    c.p += 8;
    const QByteArrayView d = c.run(digit);
    if (d.size() != 3 || !c.eat(' ')) return false;
    const int code = (d[0] - '0') * 100 + (d[1] - '0') * 10 + (d[2] - '0');
    // "200" gives 2*100 + 0*10 + 0 = 200; "099" and "700" fall outside and decline.
    if (code < 100 || code > 699) return false;
    out.reason = c.run(reasonChar);
    if (!c.atEnd()) return false;
    out.request = false;
    out.status = code;
    return true;
  }
  out.method = c.run(plainToken);
  if (out.method.isEmpty() || !c.eat(' ')) return false;
  if (!uriBody(c, &out.uri) || !c.eat(' ')) return false;
  // Exactly seven bytes have to remain, which rules out trailing text and keeps memcmp in bounds.
  if (c.end - c.p != 7 || std::memcmp(c.p, "SIP/2.0", 7) != 0) return false;
  out.request = true;
  return true;
}

}  // namespace sip::fast
