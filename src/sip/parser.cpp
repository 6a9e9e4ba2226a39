#include "sip/parser.h"

#include "sip/exceptions.h"
#include "sip/fast_scan.h"
#include "sip/grammar/grammar.h"
#include "sip/logger.h"
#include "sip/utils.h"

#include <QStringDecoder>

#include <array>
#include <cstring>
#include <limits>
#include <string_view>

namespace sip::parser {

namespace {

constexpr qint64 kMaxInt31 = std::numeric_limits<qint32>::max();
constexpr qint64 kMaxUint32 = std::numeric_limits<quint32>::max();

enum class Row {
  Via, From, To, RecordRoute, CallId, Contact, ContentLength, ContentType, CSeq, MaxForwards,
  WwwAuthenticate, ProxyAuthenticate, SessionExpires, ReferTo, Replaces, Event, Other
};

struct Known {
  std::string_view lower;    // lower-case full name
  std::string_view compact;  // empty when the header has no compact form
  Row row;
  const char* key;           // the store's spelling
  const char16_t* rule;      // the grammar's start rule
};

constexpr Known kKnown[] = {
    {"via", "v", Row::Via, "Via", u"Via"},
    {"from", "f", Row::From, "From", u"From"},
    {"to", "t", Row::To, "To", u"To"},
    {"record-route", {}, Row::RecordRoute, "Record-Route", u"Record_Route"},
    {"call-id", "i", Row::CallId, "Call-ID", u"Call_ID"},
    {"contact", "m", Row::Contact, "Contact", u"Contact"},
    {"content-length", "l", Row::ContentLength, "Content-Length", u"Content_Length"},
    {"content-type", "c", Row::ContentType, "Content-Type", u"Content_Type"},
    {"cseq", {}, Row::CSeq, "CSeq", u"CSeq"},
    {"max-forwards", {}, Row::MaxForwards, "Max-Forwards", u"Max_Forwards"},
    {"www-authenticate", {}, Row::WwwAuthenticate, "WWW-Authenticate", u"WWW_Authenticate"},
    {"proxy-authenticate", {}, Row::ProxyAuthenticate, "Proxy-Authenticate", u"Proxy_Authenticate"},
    {"session-expires", "x", Row::SessionExpires, "Session-Expires", u"Session_Expires"},
    {"refer-to", "r", Row::ReferTo, "Refer-To", u"Refer_To"},
    {"replaces", {}, Row::Replaces, "Replaces", u"Replaces"},
    {"event", "o", Row::Event, "Event", u"Event"},
};

// Other headers met often, with their store spelling made once, and whether
// the header may appear only once: RFC 3261 7.3 allows several only of a
// comma-separated list (the authentication headers, which may repeat, are
// lists here).
// Keys over text that lives for the whole run: copies of them share the text
// without counting references, which every stored header would otherwise do.
std::vector<QString> rawKeys(std::vector<QString> texts) {
  static std::vector<std::vector<QString>> kept;
  std::vector<QString> out;
  for (const QString& t : texts) out.push_back(QString::fromRawData(t.constData(), t.size()));
  kept.push_back(std::move(texts));
  return out;
}

struct OtherName {
  std::string_view lower;
  const char* key;
  bool single;
};
constexpr OtherName kOthers[] = {
    {"expires", "Expires", true}, {"min-expires", "Min-Expires", true},
    {"content-disposition", "Content-Disposition", true}, {"mime-version", "Mime-Version", true},
    {"date", "Date", true}, {"retry-after", "Retry-After", true}, {"timestamp", "Timestamp", true},
    {"reply-to", "Reply-To", true}, {"priority", "Priority", true}, {"organization", "Organization", true},
    {"subject", "Subject", true}, {"s", "Subject", true}, {"server", "Server", true},
    {"user-agent", "User-Agent", true}, {"min-se", "Min-Se", true}, {"subscription-state", "Subscription-State", true},
    {"rseq", "Rseq", true}, {"rack", "Rack", true}, {"referred-by", "Referred-By", true}, {"b", "Referred-By", true},
    {"allow", "Allow", false}, {"supported", "Supported", false}, {"k", "Supported", false},
    {"require", "Require", false}, {"proxy-require", "Proxy-Require", false}, {"route", "Route", false},
    {"authorization", "Authorization", false}, {"proxy-authorization", "Proxy-Authorization", false},
    {"accept", "Accept", false}, {"allow-events", "Allow-Events", false}, {"u", "Allow-Events", false},
    {"reason", "Reason", false}, {"warning", "Warning", false}, {"unsupported", "Unsupported", false},
    {"path", "Path", false}, {"content-encoding", "Content-Encoding", false}, {"e", "Content-Encoding", false},
};

// What a lower-case header name is: a row of the table, another common
// header, or neither. Names are bucketed by length so that a lookup compares
// only the few of the same length.
struct NameSlot {
  const Known* known = nullptr;
  const OtherName* other = nullptr;
};

NameSlot slotOf(std::string_view lower) {
  struct Entry {
    std::string_view name;
    NameSlot slot;
  };
  static const std::array<std::vector<Entry>, 32> buckets = [] {
    std::array<std::vector<Entry>, 32> b;
    for (const Known& k : kKnown) {
      b[k.lower.size()].push_back({k.lower, {&k, nullptr}});
      if (!k.compact.empty()) b[k.compact.size()].push_back({k.compact, {&k, nullptr}});
    }
    for (const OtherName& o : kOthers) b[o.lower.size()].push_back({o.lower, {nullptr, &o}});
    return b;
  }();
  if (lower.empty() || lower.size() >= buckets.size()) return {};
  // The first letter settles most candidates without a compare call.
  for (const Entry& e : buckets[lower.size()])
    if (e.name[0] == lower[0] && std::memcmp(e.name.data() + 1, lower.data() + 1, lower.size() - 1) == 0)
      return e.slot;
  return {};
}

const QString& keyOf(const OtherName& o) {
  static const std::vector<QString> keys = rawKeys([] {
    std::vector<QString> out;
    for (const OtherName& r : kOthers) out.push_back(QString::fromLatin1(r.key));
    return out;
  }());
  return keys[static_cast<std::size_t>(&o - kOthers)];
}

// RFC 3261 token characters.
constexpr std::array<bool, 256> kTokenChars = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[static_cast<std::size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  for (const char* p = "-.!%*_+`'~"; *p; ++p) t[static_cast<uchar>(*p)] = true;
  return t;
}();
bool isTokenChar(uchar c) { return kTokenChars[c]; }

bool isBlank(uchar c) { return c == ' ' || c == '\t'; }
bool isLws(uchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

QByteArrayView trimmed(QByteArrayView v) {
  qsizetype b = 0;
  qsizetype e = v.size();
  while (b < e && isLws(static_cast<uchar>(v[b]))) ++b;
  while (e > b && isLws(static_cast<uchar>(v[e - 1]))) --e;
  return v.sliced(b, e - b);
}

QString text(QByteArrayView v) { return QString::fromUtf8(v.data(), v.size()); }

// The value of a run of decimal digits when it is one and is at most `max`.
std::optional<qint64> boundedNumber(QByteArrayView digits, qint64 max) {
  if (digits.isEmpty() || digits.size() > 19) return std::nullopt;
  qint64 n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
    if (n > max) return std::nullopt;
  }
  return n;
}

// The leading digits of a value ("8 INVITE" gives "8").
QByteArrayView leadingDigits(QByteArrayView v) {
  qsizetype i = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
  return v.first(i);
}

// Methods are case-sensitive (RFC 3261 7.1): "invite" is an extension method.
struct MethodName {
  QByteArray bytes;
  SipMethod method;
  QString text;
};
// The known methods, each with its name as text made once.
const MethodName* methodNameOf(QByteArrayView name) {
  static const std::vector<MethodName> names = [] {
    std::vector<MethodName> out;
    for (SipMethod m : SipMethodHelper::values()) {
      const QString text = SipMethodHelper::getName(m);
      out.push_back({text.toLatin1(), m, text});
    }
    return out;
  }();
  for (const MethodName& n : names)
    if (n.bytes == name) return &n;
  return nullptr;
}
std::optional<SipMethod> methodOf(QByteArrayView name) {
  const MethodName* n = methodNameOf(name);
  return n ? std::optional<SipMethod>(n->method) : std::nullopt;
}
std::optional<SipMethod> methodOf(const QString& name) { return methodOf(QByteArrayView(name.toUtf8())); }

// Canonical store spelling of a header name outside the table: the first
// letter of each '-' segment upper case, the rest lower case; '_' is kept,
// since X_A and X-A are different headers.
QString storeName(QByteArrayView name) {
  QString out(name.size(), Qt::Uninitialized);
  QChar* dst = out.data();
  bool segmentStart = true;
  for (qsizetype i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (segmentStart) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
    }
    segmentStart = c == '-' || c == '_';
    dst[i] = QLatin1Char(c);
  }
  return out;
}

std::shared_ptr<ParsedData> recordOf(const grammar::Value& v) {
  if (v.kind() != grammar::Value::Kind::Record) return nullptr;
  return v.record();
}

// The store's key of each row, made once.
const QString& keyOf(const Known& k) {
  static const std::vector<QString> keys = rawKeys([] {
    std::vector<QString> out;
    for (const Known& r : kKnown) out.push_back(QString::fromLatin1(r.key));
    return out;
  }());
  return keys[static_cast<std::size_t>(&k - kKnown)];
}

class MessageReader {
 public:
  MessageReader(IncomingMessage& message, bool isRequest) : m_(message), isRequest_(isRequest) {}

  // Adds one header; empty on success, else why it failed.
  std::optional<QString> header(QByteArrayView name, QByteArrayView value);

  // What the CSeq said of the method (its text as written).
  QByteArrayView cseqMethod;

  // The Content-Length values read (no search of the store).
  const HeaderList* contentLength() {
    static_assert(kKnown[6].row == Row::ContentLength);
    current_ = 6;
    const HeaderList* l = list(keyOf(kKnown[6]));
    current_ = -1;
    return l;
  }

 private:
  std::optional<QString> eager(const Known& k, QByteArrayView value);
  grammar::Value run(const Known& k, QByteArrayView value) {
    return grammar::Grammar::parseWholeUtf8(value, QStringView(k.rule));
  }
  // The store's slot of a table key: where a key of this reading went is
  // remembered, so a known header costs no search of the store. A reader over a
  // store it did not fill searches it.
  qint32* slotFor(const QString&) { return current_ >= 0 ? &knownAt_[static_cast<std::size_t>(current_)] : nullptr; }
  HeaderList* list(const QString& key) {
    if (fresh_) {
      if (qint32* at = slotFor(key))
        return *at < 0 ? nullptr : &m_.headers.at(static_cast<std::size_t>(*at)).second;
    }
    return m_.headers.find(key);
  }
  HeaderEntry& store(const QString& key, HeaderEntry&& entry) {
    HeaderList* l = list(key);
    if (!l) {
      if (qint32* at = fresh_ ? slotFor(key) : nullptr) *at = m_.headers.size();
      l = &m_.headers.append(key, HeaderList());
    }
    l->push_back(std::move(entry));
    return l->back();
  }
  void replace(const QString& key, HeaderEntry&& entry) {
    if (HeaderList* l = list(key)) {
      l->clear();
      l->push_back(std::move(entry));
    } else {
      store(key, std::move(entry));
    }
  }
  HeaderEntry& store(const QString& key, const QString& raw) { return store(key, HeaderEntry{raw, nullptr}); }
  // A value inside the message's bytes is kept as their offsets, made text when read.
  HeaderEntry& store(const QString& key, QByteArrayView value) {
    const char* base = m_.wire.constData();
    if (!m_.wire.isNull() && value.data() >= base && value.data() + value.size() <= base + m_.wire.size())
      return store(key, HeaderEntry{QString(), nullptr, static_cast<qint32>(value.data() - base), static_cast<qint32>(value.size())});
    return store(key, value);
  }

  IncomingMessage& m_;
  bool isRequest_;
  bool fresh_ = m_.headers.isEmpty();
  // The table row being read (every store of eager() is under its key), else -1.
  int current_ = -1;
  std::array<qint32, std::size(kKnown)> knownAt_ = [] {
    std::array<qint32, std::size(kKnown)> a{};
    a.fill(-1);
    return a;
  }();
  QByteArray cseqMethodText_;
  std::vector<QByteArrayView> entries_;
};

std::optional<QString> MessageReader::header(QByteArrayView name, QByteArrayView value) {
  if (name.isEmpty()) return QStringLiteral("header line without a name");
  std::array<char, 32> lowerBuf{};
  const bool shortName = name.size() < static_cast<qsizetype>(lowerBuf.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const uchar c = static_cast<uchar>(name[i]);
    if (!isTokenChar(c)) return QStringLiteral("malformed header name");
    if (shortName) lowerBuf[static_cast<std::size_t>(i)] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  const std::string_view lower =
      shortName ? std::string_view(lowerBuf.data(), static_cast<std::size_t>(name.size())) : std::string_view();
  const NameSlot slot = slotOf(lower);
  if (slot.known) {
    current_ = static_cast<int>(slot.known - kKnown);
    auto failed = eager(*slot.known, value);
    current_ = -1;
    return failed;
  }

  const OtherName* other = slot.other;
  const QString key = other ? keyOf(*other) : storeName(name);
  if (other && other->single && list(key)) return QStringLiteral("more than one ") + key + QStringLiteral(" header");
  if (other && (other->lower == "expires" || other->lower == "min-expires")) {
    // Either delta-seconds that fit 32 bits or no number at all (parsed and
    // refused on first read); a number never wraps to another value.
    const QByteArrayView digits = leadingDigits(value);
    if (!digits.isEmpty() && !boundedNumber(digits, kMaxUint32))
      return QStringLiteral("the ") + key + QStringLiteral(" value does not fit 32 bits");
  }
  store(key, value);
  return std::nullopt;
}


std::optional<QString> MessageReader::eager(const Known& k, QByteArrayView value) {
  const QString& key = keyOf(k);
  // Made only when needed: it would cost an allocation per header otherwise.
  const auto bad = [&key] { return QStringLiteral("error parsing header \"") + key + QLatin1Char('"'); };
  if (k.row != Row::Via && k.row != Row::RecordRoute && k.row != Row::Contact && k.row != Row::WwwAuthenticate &&
      k.row != Row::ProxyAuthenticate && list(key))
    return QStringLiteral("more than one ") + key + QStringLiteral(" header");
  switch (k.row) {
    case Row::Via: {
      const bool first = list(key) == nullptr;
      if (!first) {
        // A request's answer goes back along every Via it names, so each must be
        // one (RFC 3261 8.2 and 25.1); a response keeps only the top one.
        std::optional<QString> unused;
        if (isRequest_ && !fast::via(value, unused) && run(k, value).isFailure()) return bad();
        store(key, value);
        return std::nullopt;
      }
      std::optional<QString> branch;
      if (fast::via(value, branch)) {
        store(key, value);
        m_.via_branch = branch;
        return std::nullopt;
      }
      const grammar::Value v = run(k, value);
      const auto d = recordOf(v);
      if (!d) return bad();
      store(key, value).parsed = std::make_shared<const grammar::Value>(v);
      m_.via_branch = d->branch;
      return std::nullopt;
    }
    case Row::From:
    case Row::To: {
      std::optional<QString> tag;
      if (auto h = fast::fromTo(value, &tag)) {
        // Parsed again by the grammar only if somebody asks the store for it.
        store(key, value);
        // A tag the scanner did not take as one (quoted, no value) is still the parameter.
        if (!tag) tag = h->getParam(QStringLiteral("tag"));
        if (k.row == Row::From) {
          m_.from = std::move(*h);
          m_.from_tag = std::move(tag);
        } else {
          m_.to = std::move(*h);
          m_.to_tag = std::move(tag);
        }
        return std::nullopt;
      }
      const grammar::Value v = run(k, value);
      if (v.kind() != grammar::Value::Kind::NameAddr) return bad();
      store(key, value).parsed = std::make_shared<const grammar::Value>(v);
      const NameAddrHeader& h = v.nameAddr();
      if (k.row == Row::From) {
        m_.from = h;
        m_.from_tag = h.getParam(QStringLiteral("tag"));
      } else {
        m_.to = h;
        m_.to_tag = h.getParam(QStringLiteral("tag"));
      }
      return std::nullopt;
    }
    case Row::RecordRoute:
    case Row::Contact: {
      // Entries in the common form are valid as they stand: each is parsed on first read.
      if (fast::addressList(value, k.row == Row::Contact, entries_)) {
        for (const QByteArrayView e : entries_) store(key, e);
        return std::nullopt;
      }
      grammar::Value v;
      try {
        v = run(k, value);
      } catch (const ArgumentError&) {
        return bad();
      }
      if (v.isFailure() || v.kind() != grammar::Value::Kind::MultiHeader) return bad();
      for (const MultiHeaderEntry& e : v.multiHeader()) {
        HeaderEntry& entry = store(key, e.raw);
        if (e.parsed) entry.parsed = std::make_shared<const grammar::Value>(grammar::Value::nameAddr(*e.parsed));
      }
      return std::nullopt;
    }
    case Row::CallId: {
      if (!fast::callId(value) && run(k, value).isFailure()) return bad();
      const QString raw = text(value);
      store(key, raw);
      m_.call_id = raw;
      return std::nullopt;
    }
    case Row::ContentLength: {
      const auto n = contentLengthValue(value);
      if (!n) return bad();
      store(key, value);
      return std::nullopt;
    }
    case Row::MaxForwards: {
      const auto n = boundedNumber(value, 255);
      if (!n) return bad();
      store(key, value);
      return std::nullopt;
    }
    case Row::CSeq: {
      qint64 number = 0;
      QByteArrayView method;
      if (fast::cseq(value, number, method)) {
        if (number > kMaxInt31) return bad();
        store(key, value);
        m_.cseq = number;
        cseqMethod = method;
        if (!isRequest_) m_.method = methodOf(cseqMethod);
        return std::nullopt;
      }
      const grammar::Value v = run(k, value);
      const auto d = recordOf(v);
      if (!d || !boundedNumber(leadingDigits(value), kMaxInt31)) return bad();
      store(key, value).parsed = std::make_shared<const grammar::Value>(v);
      m_.cseq = d->cseq;
      cseqMethodText_ = d->method_text.value_or(QString()).toUtf8();
      cseqMethod = cseqMethodText_;
      if (!isRequest_) m_.method = methodOf(cseqMethod);
      return std::nullopt;
    }
    case Row::SessionExpires: {
      const grammar::Value v = run(k, value);
      const auto d = recordOf(v);
      if (!d || !boundedNumber(leadingDigits(value), kMaxUint32)) {
        // An unreadable interval does not spoil the request or answer it came
        // in: it is kept as text and the session takes its default interval.
        store(key, value);
        return std::nullopt;
      }
      store(key, value).parsed = std::make_shared<const grammar::Value>(v);
      m_.session_expires = d->expires;
      m_.session_expires_refresher = d->refresher;
      return std::nullopt;
    }
    case Row::ReferTo: {
      const grammar::Value v = run(k, value);
      if (v.kind() != grammar::Value::Kind::NameAddr) return bad();
      store(key, value).parsed = std::make_shared<const grammar::Value>(v);
      m_.refer_to = v.nameAddr();
      return std::nullopt;
    }
    case Row::Replaces: {
      const grammar::Value v = run(k, value);
      const auto d = recordOf(v);
      if (!d) return bad();
      store(key, value).parsed = std::make_shared<const grammar::Value>(v);
      m_.setReplaces(d);
      return std::nullopt;
    }
    case Row::Event: {
      const grammar::Value v = run(k, value);
      const auto d = recordOf(v);
      if (!d) return bad();
      store(key, value).parsed = std::make_shared<const grammar::Value>(v);
      m_.event = d;
      return std::nullopt;
    }
    case Row::ContentType:
      if (fast::mediaType(value)) {
        store(key, value);
        return std::nullopt;
      }
      [[fallthrough]];
    case Row::WwwAuthenticate:
    case Row::ProxyAuthenticate: {
      if (k.row != Row::ContentType && fast::challenge(value)) {
        HeaderEntry entry{QString(), nullptr, static_cast<qint32>(value.data() - m_.wire.constData()),
                          static_cast<qint32>(value.size())};
        if (m_.wire.isNull()) entry = HeaderEntry{text(value), nullptr};
        replace(key, std::move(entry));
        return std::nullopt;
      }
      const grammar::Value v = run(k, value);
      if (v.isFailure()) return bad();
      // A repeated challenge replaces the one before, as the stack answers one.
      replace(key, HeaderEntry{text(value), std::make_shared<const grammar::Value>(v)});  // a copy: the entry is replaced, not added
      return std::nullopt;
    }
    case Row::Other:
      break;
  }
  return std::nullopt;
}

// The end of the line starting at `from`: the offset of its CRLF, or -1.
qsizetype lineEnd(QByteArrayView data, qsizetype from) {
  const char* base = data.data();
  const qsizetype n = data.size();
  qsizetype at = from;
  while (at < n) {
    const void* hit = std::memchr(base + at, '\n', static_cast<std::size_t>(n - at));
    if (!hit) return -1;
    const qsizetype lf = static_cast<const char*>(hit) - base;
    if (lf > from && base[lf - 1] == '\r') return lf - 1;
    at = lf + 1;
  }
  return -1;
}

// The end of the header starting at `start` (continuation lines included), -2
// at the empty line, -1 without a CRLF.
qsizetype headerEnd(QByteArrayView data, qsizetype start) {
  if (data.size() - start >= 2 && data[start] == '\r' && data[start + 1] == '\n') return -2;
  qsizetype from = start;
  for (;;) {
    const qsizetype crlf = lineEnd(data, from);
    if (crlf < 0) return -1;
    const qsizetype next = crlf + 2;
    if (data.size() - next < 2) return crlf;
    if (isBlank(static_cast<uchar>(data[next]))) {
      from = next;
      continue;
    }
    return crlf;
  }
}

bool isSipVersion(QByteArrayView v) {
  return v.size() == 7 && (v[0] == 'S' || v[0] == 's') && (v[1] == 'I' || v[1] == 'i') &&
         (v[2] == 'P' || v[2] == 'p') && v.sliced(3) == "/2.0";
}

// The body's text for the callers that read it as text: never a decoding of
// bytes that are not UTF-8, nor of a multipart body.
QString bodyText(QByteArrayView bytes, const IncomingMessage& m) {
  if (bytes.isEmpty()) return {};
  if (const auto type = m.getHeader(QStringLiteral("Content-Type"));
      type && type->trimmed().startsWith(QLatin1String("multipart/"), Qt::CaseInsensitive))
    return {};
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString out = decoder.decode(bytes);
  if (decoder.hasError()) return {};
  return out;
}

void warn(const QString& error) { logger().e(QStringLiteral("parseMessage() | ") + error); }

// The start line by the grammar, for what the fast scanner declines: the
// reason it is refused, or nothing with the message made.
std::optional<QString> startFromGrammar(QByteArrayView firstLine, const UserAgentView* ua,
                                        std::shared_ptr<IncomingMessage>& message, QString& requestMethod,
                                        bool& otherVersion, bool& isRequest) {
  grammar::Value start;
  try {
    start = grammar::Grammar::parseWholeUtf8(firstLine, u"Request_Response");
  } catch (const std::exception&) {
    start = grammar::Value::failure();
  }
  if (start.kind() != grammar::Value::Kind::Record) {
    logger().e(QStringLiteral("parseMessage() | error parsing first line of SIP message: \"") + text(firstLine) +
               QStringLiteral("\""));
    return QStringLiteral("error parsing first line of SIP message");
  }
  const auto line = start.record();
  isRequest = !line->status_code;
  if (isRequest) {
    auto request = std::make_shared<IncomingRequest>(ua);
    requestMethod = line->method_text.value_or(QString());
    request->method = methodOf(requestMethod);
    request->method_name = requestMethod;
    request->ruri = line->uri;
    message = request;
    otherVersion = !isSipVersion(firstLine.sliced(firstLine.lastIndexOf(' ') + 1));
    return std::nullopt;
  }
  if (!isSipVersion(firstLine.first(std::min<qsizetype>(7, firstLine.size()))) || firstLine.size() < 8 ||
      firstLine[7] != ' ') {
    warn(QStringLiteral("SIP version not supported"));
    return QStringLiteral("SIP version not supported");
  }
  if (*line->status_code < 100 || *line->status_code > 699) {
    warn(QStringLiteral("status code out of range"));
    return QStringLiteral("status code out of range");
  }
  message = std::make_shared<IncomingResponse>();
  message->status_code = line->status_code;
  message->reason_phrase = line->reason_phrase;
  return std::nullopt;
}

}  // namespace

std::optional<qint64> contentLengthValue(QByteArrayView value) { return boundedNumber(trimmed(value), kMaxInt31); }

qint64 contentLengthOfHead(QByteArrayView head) {
  qint64 found = -2;
  qsizetype pos = 0;
  while (pos < head.size()) {
    qsizetype end = lineEnd(head, pos);
    if (end < 0) end = head.size();
    const QByteArrayView line = head.sliced(pos, end - pos);
    pos = end + 2;
    if (line.isEmpty() || isBlank(static_cast<uchar>(line[0]))) continue;
    const auto colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QByteArrayView name = trimmed(line.first(colon));
    const bool isLength = (name.size() == 1 && (name[0] == 'l' || name[0] == 'L')) ||
                          name.compare("content-length", Qt::CaseInsensitive) == 0;
    if (!isLength) continue;
    const auto n = contentLengthValue(line.sliced(colon + 1));
    if (!n || found != -2) return -1;
    found = *n;
  }
  return found == -2 ? 0 : found;
}

Result parse(const QByteArray& bytes, const UserAgentView* ua) {
  Result result;
  const QByteArrayView data(bytes);
  const qsizetype firstCrlf = lineEnd(data, 0);
  if (firstCrlf < 0) {
    result.error = QStringLiteral("no CRLF found, not a SIP message");
    logger().e(QStringLiteral("parseMessage() | no CRLF found, not a SIP message"));
    return result;
  }
  const QByteArrayView firstLine = data.first(firstCrlf);
  std::shared_ptr<IncomingMessage> message;
  QString requestMethod;
  bool otherVersion = false;
  bool isRequest = false;
  fast::StartLine fastLine;
  if (fast::startLine(firstLine, fastLine)) {
    isRequest = fastLine.request;
    if (isRequest) {
      auto request = std::make_shared<IncomingRequest>(ua);
      const MethodName* known = methodNameOf(fastLine.method);
      requestMethod = known ? known->text : QString::fromLatin1(fastLine.method.data(), fastLine.method.size());
      if (known) request->method = known->method;
      request->method_name = requestMethod;
      request->ruri = std::move(fastLine.uri);
      message = std::move(request);
    } else {
      message = std::make_shared<IncomingResponse>();
      message->status_code = fastLine.status;
      message->reason_phrase = QString::fromLatin1(fastLine.reason.data(), fastLine.reason.size());
    }
  } else if (auto refused = startFromGrammar(firstLine, ua, message, requestMethod, otherVersion, isRequest)) {
    result.error = *refused;
    return result;
  }
  message->wire = bytes;
  message->headers.reserve(16);

  // A failing header does not stop the reading: the rest may still be enough
  // to answer a request with the reason.
  MessageReader reader(*message, isRequest);
  QString error;
  qsizetype headerStart = firstCrlf + 2;
  bool complete = false;
  for (;;) {
    const qsizetype end = headerEnd(data, headerStart);
    if (end == -2) {
      complete = true;
      break;
    }
    if (end == -1) {
      if (error.isEmpty()) error = QStringLiteral("malformed message");
      break;
    }
    const QByteArrayView line = data.sliced(headerStart, end - headerStart);
    const auto colon = line.indexOf(':');
    std::optional<QString> failed;
    if (colon < 0) failed = QStringLiteral("header line without a colon");
    else failed = reader.header(trimmed(line.first(colon)), trimmed(line.sliced(colon + 1)));
    if (failed && error.isEmpty()) error = *failed;
    headerStart = end + 2;
  }

  if (complete) {
    const qsizetype bodyStart = headerStart + 2;
    const QByteArrayView rest = data.sliced(std::min(bodyStart, data.size()));
    QByteArrayView body = rest;
    if (const auto* cl = reader.contentLength(); cl && !cl->empty()) {
      const HeaderEntry& e = cl->front();
      const qint64 length =
          (e.at >= 0 ? contentLengthValue(QByteArrayView(message->wire).sliced(e.at, e.len))
                     : contentLengthValue(e.raw.toUtf8()))
              .value_or(0);
      // Octets past Content-Length are not part of this message (RFC 3261 18.3).
      body = rest.first(std::min<qsizetype>(rest.size(), length));
      if (rest.size() < length) {
        const QString what = isRequest ? requestMethod : message->method ? SipMethodHelper::getName(*message->method)
                                                                         : QStringLiteral("null");
        logger().w(what + QStringLiteral(" received with content-length: ") + QString::number(length) +
                   QStringLiteral(" but actual length is: ") + QString::number(rest.size()));
      }
    }
    message->body_bytes = body.toByteArray();
    message->body = bodyText(body, *message);
  }

  if (error.isEmpty() && isRequest && message->cseq && QLatin1String(reader.cseqMethod.data(), reader.cseqMethod.size()) != requestMethod)
    error = QStringLiteral("CSeq method does not match the request method");
  if (error.isEmpty() && otherVersion) {
    error = QStringLiteral("SIP version not supported");
    result.answer = 505;
  } else if (!error.isEmpty()) {
    result.answer = 400;
  }
  if (error.isEmpty()) {
    result.message = std::move(message);
    return result;
  }
  result.error = error;
  warn(error);
  // Enough to answer: every line an answer copies, read without fault.
  const bool answerable = isRequest && message->hasHeader(QStringLiteral("Via")) && message->from && message->to &&
                          message->call_id && message->cseq && !reader.cseqMethod.isEmpty();
  if (answerable) result.message = std::move(message);
  else result.answer = 0;
  return result;
}

std::shared_ptr<IncomingMessage> parseMessage(const QByteArray& bytes, const UserAgentView* ua) {
  Result r = parse(bytes, ua);
  return r.ok() ? r.message : nullptr;
}

std::shared_ptr<IncomingMessage> parseMessage(const QString& data, const UserAgentView* ua) {
  return parseMessage(data.toUtf8(), ua);
}

int getHeader(const QString& data, int start) {
  // Offsets of the text: the scan itself is on UTF-16 units.
  const QStringView view(data);
  if (view.mid(start, 2) == u"\r\n") return -2;
  qsizetype from = start;
  for (;;) {
    qsizetype crlf = -1;
    for (qsizetype i = view.indexOf(u'\r', from); i >= 0 && i + 1 < view.size(); i = view.indexOf(u'\r', i + 1))
      if (view[i + 1] == u'\n') {
        crlf = i;
        break;
      }
    if (crlf < 0) return -1;
    const qsizetype next = crlf + 2;
    if (view.size() - next < 2) return static_cast<int>(crlf);
    if (view[next] == u' ' || view[next] == u'\t') {
      from = next;
      continue;
    }
    return static_cast<int>(crlf);
  }
}

std::optional<QString> parseHeader(IncomingMessage& message, const QString& data, int start, int end) {
  const QByteArray line = QStringView(data).mid(start, end - start).toUtf8();
  const auto colon = line.indexOf(':');
  if (colon < 0) return QStringLiteral("header line without a colon");
  MessageReader reader(message, dynamic_cast<IncomingRequest*>(&message) != nullptr);
  return reader.header(trimmed(QByteArrayView(line).first(colon)), trimmed(QByteArrayView(line).sliced(colon + 1)));
}

}  // namespace sip::parser
