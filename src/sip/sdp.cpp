/*
 * Turns SDP text into a JSON record and back, with one rule table driving both directions. parse
 * cuts the text into lines, and parseLine tries the rules of the line's type until one matches,
 * whose captures parseReg stores. write walks the same rules in a fixed order of types, and
 * makeLine fills each rule's format from the record. A line that matches no rule is kept in an
 * "invalid" list and written back, so it is not lost. The table is built on the first call of
 * grammar() and then shared by all calls.
 */
#include "sip/sdp.h"

#include <QLoggingCategory>

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace sip::sdp {

namespace {

Q_LOGGING_CATEGORY(lcSdp, "kq.sdp")

bool present(const Json& record, const char* key) {
  // Null counts as absent, because parseReg stores null for an optional group that did not take
  // part. Zero and empty text count as present.
  if (!record.is_object()) return false;
  const auto it = record.find(key);
  return it != record.end() && !it->is_null();
}

// Only canonical decimal integers within 64 bits: text such as "0012", "01" or
// "0x1F" must come back exactly as it was read, so it stays text.
Json convert(QStringView text) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  bool negative = false;
  if (n > 0 && text[0] == u'-') {
    negative = true;
    i = 1;
  }
  const qsizetype digits = n - i;
  // The largest 64-bit value has 19 digits, so longer text is ruled out at once. "0" and "-5"
  // become numbers; empty text, a lone minus, "-0" and "-05" stay text.
  bool canonical = digits > 0 && digits <= 19 && !(digits > 1 && text[i] == u'0') && !(negative && text[i] == u'0');
  for (qsizetype k = i; canonical && k < n; ++k)
    if (text[k] < u'0' || text[k] > u'9') canonical = false;
  if (canonical) {
    const QByteArray ascii = text.toLatin1();
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // spoil the test. 9999999999999999999 has 19 digits yet does not fit, and stays text.
    errno = 0;
    const long long value = std::strtoll(ascii.constData(), nullptr, 10);
    if (errno != ERANGE) return Json(static_cast<std::int64_t>(value));
  }
  return Json(text.toString().toStdString());
}

QString toText(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::number_integer:
      return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return QString::number(value.get<std::uint64_t>());
    case Json::value_t::null:
    case Json::value_t::discarded:
      return {};
    default:
      // Booleans, fractions and nested values are written as JSON text. The replace handler keeps
      // invalid UTF-8 from throwing.
      return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

// A missing key gives empty text rather than an error, so makeLine always has one argument per
// name and the later ones keep their places.
QString field(const Json& record, const QString& key) {
  if (!record.is_object()) return {};
  const auto it = record.find(key.toStdString());
  return it == record.end() ? QString() : toText(*it);
}

bool has(const Json& record, const char* key) { return present(record, key); }

// Which fields are set decides where values go. A name alone holds one value, and a name with
// names holds an object. A push appends a new object to a list, and names alone go straight into
// the current record.
Rule rule(QString name, QString push, QString reg, QStringList names, QString format,
          std::function<QString(const Json&)> choose = {}) {
  Rule r;
  r.name = std::move(name);
  r.push = std::move(push);
  r.reg = std::move(reg);
  r.names = std::move(names);
  r.format = std::move(format);
  r.chooseFormat = std::move(choose);
  return r;
}

QString S(const char* text) { return QString::fromUtf8(text); }

// The order of rules matters twice: parseLine stops at the first that matches, and emitRules
// writes attributes in table order.
std::vector<TypeRules> buildGrammar() {
  std::vector<TypeRules> g;
  g.push_back({'v', {rule(S("version"), {}, S(R"(^(\d*))"), {}, {})}});
  // "alice 17 2 IN IP4 host" becomes an object under "origin" with username alice, sessionId 17,
  // sessionVersion 2, netType IN, ipVer 4 and address host.
  g.push_back({'o',
               {rule(S("origin"), {}, S(R"(^(\S*) (\d*) (\d*) (\S*) IP(\d) (\S*))"),
                     {S("username"), S("sessionId"), S("sessionVersion"), S("netType"), S("ipVer"), S("address")},
                     S("%s %s %d %s IP%d %s"))}});
  // The name line keeps all its words: a session name is free text, and
  // dropping all but the first word would change it on every round trip.
  g.push_back({'s', {rule(S("name"), {}, S(R"(^(.*))"), {}, {})}});
  // The types from here to r have no pattern, so parseLine stores their text unconverted: a phone
  // made only of digits stays a string.
  g.push_back({'i', {rule(S("description"), {}, {}, {}, {})}});
  g.push_back({'u', {rule(S("uri"), {}, {}, {}, {})}});
  g.push_back({'e', {rule(S("email"), {}, {}, {}, {})}});
  g.push_back({'p', {rule(S("phone"), {}, {}, {}, {})}});
  g.push_back({'z', {rule(S("timezones"), {}, {}, {}, {})}});
  g.push_back({'r', {rule(S("repeats"), {}, {}, {}, {})}});
  g.push_back({'t', {rule(S("timing"), {}, S(R"(^(\d*) (\d*))"), {S("start"), S("stop")}, S("%d %d"))}});
  g.push_back(
      {'c', {rule(S("connection"), {}, S(R"(^IN IP(\d) (\S*))"), {S("version"), S("ip")}, S("IN IP%d %s"))}});
  // A list rule, since a section may carry several b lines; "AS:256" gives type AS and limit 256.
  g.push_back({'b',
               {rule({}, S("bandwidth"), S(R"(^(TIAS|AS|CT|RR|RS):(\d*))"), {S("type"), S("limit")}, S("%s:%s"))}});
  // With neither name nor push, the fields land directly on the media record beside its
  // attributes. The payloads group is optional, so a line that ends after the protocol still
  // matches.
  g.push_back({'m',
               {rule({}, {}, S(R"(^(\w*) (\d*) ([\w/]*)(?: (.*))?)"),
                     {S("type"), S("port"), S("protocol"), S("payloads")}, S("%s %d %s %s"))}});

  std::vector<Rule> a;
  // "rtpmap:111 opus/48000/2" gives payload 111, codec opus, rate 48000 and encoding 2. Without
  // the last part encoding is null, and the shorter format is chosen when writing.
  a.push_back(rule({}, S("rtp"), S(R"(^rtpmap:(\d*) ([\w\-.]*)(?:\s*\/(\d*)(?:\s*\/(\S*))?)?)"),
                   {S("payload"), S("codec"), S("rate"), S("encoding")}, {}, [](const Json& o) {
                     if (has(o, "encoding")) return S("rtpmap:%d %s/%s/%s");
                     if (has(o, "rate")) return S("rtpmap:%d %s/%s");
                     return S("rtpmap:%d %s");
                   }));
  a.push_back(rule({}, S("fmtp"), S(R"(^fmtp:(\d*) ([\S| ]*))"), {S("payload"), S("config")}, S("fmtp:%d %s")));
  a.push_back(rule(S("control"), {}, S(R"(^control:(.*))"), {}, S("control:%s")));
  a.push_back(rule(S("rtcp"), {}, S(R"(^rtcp:(\d*)(?: (\S*) IP(\d) (\S*))?)"),
                   {S("port"), S("netType"), S("ipVer"), S("address")}, {}, [](const Json& o) {
                     return has(o, "address") ? S("rtcp:%d %s IP%d %s") : S("rtcp:%d");
                   }));
  // Has to stand before the general rtcp-fb rule, which would also match "rtcp-fb:96 trr-int 100"
  // and store it as type trr-int with subtype 100.
  a.push_back(rule({}, S("rtcpFbTrrInt"), S(R"(^rtcp-fb:(\*|\d*) trr-int (\d*))"), {S("payload"), S("value")},
                   S("rtcp-fb:%d trr-int %d")));
  a.push_back(rule({}, S("rtcpFb"), S(R"(^rtcp-fb:(\*|\d*) ([\w-_]*)(?: ([\w-_]*))?)"),
                   {S("payload"), S("type"), S("subtype")}, {}, [](const Json& o) {
                     return has(o, "subtype") ? S("rtcp-fb:%s %s %s") : S("rtcp-fb:%s %s");
                   }));
  a.push_back(rule({}, S("ext"), S(R"(^extmap:(\d+)(?:\/(\w+))? (\S*)(?: (\S*))?)"),
                   {S("value"), S("direction"), S("uri"), S("config")}, {}, [](const Json& o) {
                     // %v uses up an argument like %s does. Without a direction its empty value
                     // goes there, and the uri still meets its own placeholder.
                     return S("extmap:%d") + (has(o, "direction") ? S("/%s") : S("%v")) + S(" %s") +
                            (has(o, "config") ? S(" %s") : QString());
                   }));
  // Name and push together, without names: each list element is an object whose single key holds
  // the whole content, as the pattern has no group.
  a.push_back(rule(S("extmap-allow-mixed"), S("extmapAllowMixed"), S(R"(^extmap-allow-mixed)"), {}, {}));
  a.push_back(rule({}, S("crypto"), S(R"(^crypto:(\d*) ([\w_]*) (\S*)(?: (\S*))?)"),
                   {S("id"), S("suite"), S("config"), S("sessionConfig")}, {}, [](const Json& o) {
                     return has(o, "sessionConfig") ? S("crypto:%d %s %s %s") : S("crypto:%d %s %s");
                   }));
  a.push_back(rule(S("setup"), {}, S(R"(^setup:(\w*))"), {}, S("setup:%s")));
  a.push_back(rule(S("mid"), {}, S(R"(^mid:([^\s]*))"), {}, S("mid:%s")));
  a.push_back(rule(S("msid"), {}, S(R"(^msid:(.*))"), {}, S("msid:%s")));
  a.push_back(rule(S("ptime"), {}, S(R"(^ptime:(\d*))"), {}, S("ptime:%d")));
  a.push_back(rule(S("maxptime"), {}, S(R"(^maxptime:(\d*))"), {}, S("maxptime:%d")));
  a.push_back(rule(S("direction"), {}, S(R"(^(sendrecv|recvonly|sendonly|inactive))"), {}, {}));
  a.push_back(rule(S("icelite"), {}, S(R"(^(ice-lite))"), {}, {}));
  a.push_back(rule(S("iceUfrag"), {}, S(R"(^ice-ufrag:(\S*))"), {}, S("ice-ufrag:%s")));
  a.push_back(rule(S("icePwd"), {}, S(R"(^ice-pwd:(\S*))"), {}, S("ice-pwd:%s")));
  a.push_back(rule(S("fingerprint"), {}, S(R"(^fingerprint:(\S*) (\S*))"), {S("type"), S("hash")},
                   S("fingerprint:%s %s")));
  a.push_back(rule(
      {}, S("candidates"),
      S(R"(^candidate:(\S*) (\d*) (\S*) (\d*) (\S*) (\d*) typ (\S*)(?: raddr (\S*) rport (\d*))?(?: tcptype (\S*))?(?: generation (\d*))?(?: network-id (\d*))?(?: network-cost (\d*))?)"),
      {S("foundation"), S("component"), S("transport"), S("priority"), S("ip"), S("port"), S("type"), S("raddr"),
       S("rport"), S("tcptype"), S("generation"), S("network-id"), S("network-cost")},
      {}, [](const Json& o) {
        QString f = S("candidate:%s %d %s %d %s %d typ %s");
        // raddr and rport come from one optional group, so raddr alone decides for both; two %v
        // then use up their two empty arguments.
        f += has(o, "raddr") ? S(" raddr %s rport %d") : S("%v%v");
        f += has(o, "tcptype") ? S(" tcptype %s") : S("%v");
        // An absent generation still takes its argument, so that network-id and
        // network-cost meet their own values.
        f += has(o, "generation") ? S(" generation %d") : S("%v");
        f += has(o, "network-id") ? S(" network-id %d") : S("%v");
        f += has(o, "network-cost") ? S(" network-cost %d") : S("%v");
        return f;
      }));
  a.push_back(rule(S("endOfCandidates"), {}, S(R"(^(end-of-candidates))"), {}, {}));
  a.push_back(rule(S("remoteCandidates"), {}, S(R"(^remote-candidates:(.*))"), {}, S("remote-candidates:%s")));
  a.push_back(rule(S("iceOptions"), {}, S(R"(^ice-options:(\S*))"), {}, S("ice-options:%s")));
  a.push_back(rule({}, S("ssrcs"), S(R"(^ssrc:(\d*) ([\w_-]*)(?::(.*))?)"), {S("id"), S("attribute"), S("value")}, {},
                   [](const Json& o) {
                     QString f = S("ssrc:%d");
                     if (has(o, "attribute")) {
                       f += S(" %s");
                       if (has(o, "value")) f += S(":%s");
                     }
                     return f;
                   }));
  a.push_back(rule({}, S("ssrcGroups"), S(R"(^ssrc-group:([\x21\x23\x24\x25\x26\x27\x2A\x2B\x2D\x2E\w]*) (.*))"),
                   {S("semantics"), S("ssrcs")}, S("ssrc-group:%s %s")));
  a.push_back(rule(S("msidSemantic"), {}, S(R"(^msid-semantic:\s?(\w*) ?(\S*))"), {S("semantic"), S("token")},
                   S("msid-semantic: %s %s")));
  // "group:BUNDLE 0 1" gives type BUNDLE and mids "0 1", the list staying one string.
  a.push_back(rule({}, S("groups"), S(R"(^group:(\w*) ?(.*))"), {S("type"), S("mids")}, S("group:%s %s")));
  // Only the whole attribute: read as a prefix, "rtcp-mux-only" (which our engine
  // and rtpengine write) would come back as plain "rtcp-mux", a different promise.
  a.push_back(rule(S("rtcpMux"), {}, S(R"(^(rtcp-mux)$)"), {}, {}));
  a.push_back(rule(S("rtcpRsize"), {}, S(R"(^(rtcp-rsize))"), {}, {}));
  a.push_back(rule(S("sctpmap"), {}, S(R"(^sctpmap:([\w_/]*) (\S*)(?: (\S*))?)"),
                   {S("sctpmapNumber"), S("app"), S("maxMessageSize")}, {}, [](const Json& o) {
                     return has(o, "maxMessageSize") ? S("sctpmap:%s %s %s") : S("sctpmap:%s %s");
                   }));
  a.push_back(rule(S("xGoogleFlag"), {}, S(R"(^x-google-flag:([^\s]*))"), {}, S("x-google-flag:%s")));
  a.push_back(rule({}, S("rids"), S(R"(^rid:([\d\w]+) (\w+)(?: ([\S| ]*))?)"), {S("id"), S("direction"), S("params")},
                   {}, [](const Json& o) { return has(o, "params") ? S("rid:%s %s %s") : S("rid:%s %s"); }));
  a.push_back(rule({}, S("imageattrs"),
                   S(R"(^imageattr:(\d+|\*))") + S(R"([\s\t]+(send|recv)[\s\t]+(\*|\[\S+\](?:[\s\t]+\[\S+\])*))") +
                       S(R"((?:[\s\t]+(recv|send)[\s\t]+(\*|\[\S+\](?:[\s\t]+\[\S+\])*))?)"),
                   {S("pt"), S("dir1"), S("attrs1"), S("dir2"), S("attrs2")}, {}, [](const Json& o) {
                     return S("imageattr:%s %s %s") + (has(o, "dir2") ? S(" %s %s") : QString());
                   }));
  // Here send or recv must follow the colon directly; the next rule takes the form with white
  // space after the colon, so a line fits only one of them.
  a.push_back(rule(S("simulcast"), {},
                   S(R"(^simulcast:)") + S(R"((send|recv) ([a-zA-Z0-9\-_~;,]+))") +
                       S(R"((?:\s?(send|recv) ([a-zA-Z0-9\-_~;,]+))?)") + S(R"($)"),
                   {S("dir1"), S("list1"), S("dir2"), S("list2")}, {}, [](const Json& o) {
                     return S("simulcast:%s %s") + (has(o, "dir2") ? S(" %s %s") : QString());
                   }));
  a.push_back(rule(S("simulcast_03"), {}, S(R"(^simulcast:[\s\t]+([\S+\s\t]+)$)"), {S("value")}, S("simulcast: %s")));
  a.push_back(rule(S("framerate"), {}, S(R"(^framerate:(\d+(?:$|\.\d+)))"), {}, S("framerate:%s")));
  a.push_back(rule(S("sourceFilter"), {}, S(R"(^source-filter: *(excl|incl) (\S*) (IP4|IP6|\*) (\S*) (.*))"),
                   {S("filterMode"), S("netType"), S("addressTypes"), S("destAddress"), S("srcList")},
                   S("source-filter: %s %s %s %s %s")));
  a.push_back(rule(S("bundleOnly"), {}, S(R"(^(bundle-only))"), {}, {}));
  a.push_back(rule(S("label"), {}, S(R"(^label:(.+))"), {}, S("label:%s")));
  a.push_back(rule(S("sctpPort"), {}, S(R"(^sctp-port:(\d+)$)"), {}, S("sctp-port:%s")));
  a.push_back(rule(S("maxMessageSize"), {}, S(R"(^max-message-size:(\d+)$)"), {}, S("max-message-size:%s")));
  // Has no pattern, so parseLine passes over it. It is there for emitRules, which needs a rule
  // with this push to write the kept lines back.
  a.push_back(rule({}, S("invalid"), {}, {S("value")}, {}));
  g.push_back({'a', std::move(a)});

  for (auto& t : g)
    for (auto& r : t.rules) {
      if (r.reg.isEmpty()) continue;
      // The table's patterns are written for an engine that reads "[\w-_]" as
      // three members; PCRE wants the hyphen escaped.
      QString pattern = r.reg;
      pattern.replace(S(R"(\w-_)"), S(R"(\w\-_)"));
      r.compiled = QRegularExpression(pattern);
      r.compiled.optimize();
      // parseReg reads this to choose between the first capture and the whole content.
      r.groups = r.compiled.captureCount();
      // Most patterns open with a fixed attribute name; lines that do not start
      // with it are passed over without running the pattern.
      for (qsizetype i = 1; i < r.reg.size(); ++i) {
        // Starts after the leading caret. The rtpmap pattern yields "rtpmap:"; source-filter stops
        // before its blank, because a star follows it. A pattern that opens with a group yields an
        // empty prefix, which rules out no line.
        const QChar c = r.reg[i];
        if (QStringLiteral("\\()[]{}.*+?|$^").contains(c)) break;
        // A quantifier after this character would make it optional.
        if (i + 1 < r.reg.size() && QStringLiteral("*+?{").contains(r.reg[i + 1])) break;
        r.literalPrefix += c;
      }
    }
  return g;
}

const TypeRules* rulesFor(QChar type) {
  // The returned pointer stays valid, since the table is a static that is not changed after it is
  // built.
  for (const auto& t : grammar())
    if (QChar(QLatin1Char(t.type)) == type) return &t;
  return nullptr;
}

Json& ensure(Json& location, const QString& key, Json::value_t type) {
  Json& slot = location[key.toStdString()];
  // A slot of another type, including the null that the lookup creates for a new key, is replaced
  // by an empty value of the wanted type.
  if (slot.type() != type) slot = Json(type);
  return slot;
}

// Stores one matched line. Values go to a fresh object for a list rule, to the object under the
// name when there are names too, and otherwise to the current record.
void parseReg(const Rule& r, Json& location, const QString& content, const QRegularExpressionMatch& match) {
  const bool needsBlob = !r.name.isEmpty() && !r.names.isEmpty();
  if (!r.push.isEmpty()) {
    const std::string key = r.push.toStdString();
    if (!location.contains(key) || !location[key].is_array()) location[key] = Json::array();
  } else if (needsBlob) {
    const std::string key = r.name.toStdString();
    if (!location.contains(key) || !location[key].is_object()) location[key] = Json::object();
  }
  Json fresh = Json::object();
  Json& target = !r.push.isEmpty() ? fresh : needsBlob ? ensure(location, r.name, Json::value_t::object) : location;
  if (!r.name.isEmpty() && r.names.isEmpty()) {
    target[r.name.toStdString()] = r.groups >= 1 ? convert(match.capturedView(1)) : convert(content);
  } else {
    for (qsizetype i = 0; i < r.names.size(); ++i) {
      const int group = static_cast<int>(i) + 1;
      // A group that did not take part is stored as null, not left out. The key therefore exists
      // after parsing, while has() still reports it absent when a format is chosen.
      target[r.names[i].toStdString()] =
          group <= r.groups && match.hasCaptured(group) ? convert(match.capturedView(group)) : Json();
    }
  }
  // Appended last, because fresh is filled through target and is moved from here.
  if (!r.push.isEmpty()) location[r.push.toStdString()].push_back(std::move(fresh));
}

void parseLine(Json& location, QChar type, const QString& content) {
  const TypeRules* rules = rulesFor(type);
  if (!rules) {
    qCDebug(lcSdp).noquote() << QStringLiteral("ERROR unknown grammer type ") + type;
    return;
  }
  // The first rule that fits takes the line. One without a pattern but with a name takes the
  // content whole.
  for (const Rule& r : rules->rules) {
    if (r.reg.isEmpty()) {
      if (!r.name.isEmpty()) {
        location[r.name.toStdString()] = content.toStdString();
        return;
      }
      qCDebug(lcSdp) << "trying to add null key";
      continue;
    }
    // Skipping by prefix must not lose a match, so the prefix may hold only characters that the
    // pattern requires.
    if (!content.startsWith(r.literalPrefix)) continue;
    const QRegularExpressionMatch m = r.compiled.match(content);
    if (m.hasMatch()) {
      parseReg(r, location, content, m);
      return;
    }
  }
  // Reached when no rule matched; the raw content is kept, so write can give the line back
  // unchanged.
  Json& invalid = ensure(location, QStringLiteral("invalid"), Json::value_t::array);
  Json entry{{"value", content.toStdString()}};
  // A broken line of another type is written back as that type: as an "a" line
  // it could be read as an attribute it never was ("t=sendrecv").
  if (type != u'a') entry["type"] = QString(type).toStdString();
  invalid.push_back(std::move(entry));
}

// Replaces the placeholders of the format, left to right, by the arguments. Only
// the format is scanned: a value that itself holds "%s" is written as it is.
QString format(const QString& fmt, const QStringList& args) {
  // Format "extmap:%d%v %s" with the arguments 1, empty and urn:x gives "extmap:1 urn:x".
  // Arguments left over are ignored, and a placeholder without an argument is copied as it stands.
  QString out;
  out.reserve(fmt.size() + 32);
  qsizetype next = 0;
  for (qsizetype i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == u'%' && i + 1 < fmt.size() && (fmt[i + 1] == u'd' || fmt[i + 1] == u'v' || fmt[i + 1] == u's')) {
      if (next < args.size()) {
        out += args[next++];
      } else {
        out += fmt[i];
        out += fmt[i + 1];
      }
      ++i;
    } else {
      out += fmt[i];
    }
  }
  return out;
}

// `record` is the session or media record for a named rule, the list element
// for a list rule, the media record for the m rule.
QString makeLine(char type, const Rule& r, const Json& record, bool listElement) {
  QString line = QString(QLatin1Char(type)) + u'=';
  const Json* source = &record;
  // The values of a named rule with names sit one level down. at() throws on a missing key, so
  // callers must check for the name first, as emitRules does.
  if (!listElement && !r.name.isEmpty() && !r.names.isEmpty()) source = &record.at(r.name.toStdString());
  if (!r.hasFormat()) {
    // Values without a format are written verbatim.
    if (r.name.isEmpty()) {
      // For the invalid list: an entry from a broken t line has type "t" and is written as
      // "t=...", while one without a type keeps the "a" it started with.
      const QString kept = field(record, QStringLiteral("type"));
      if (kept.size() == 1) line = kept + u'=';
      return line + field(record, QStringLiteral("value"));
    }
    return line + field(record, r.name);
  }
  // The format is chosen by the same record that supplies the arguments, so the optional parts and
  // their values agree.
  const QString fmt = r.chooseFormat ? r.chooseFormat(*source) : r.format;
  QStringList args;
  if (r.names.isEmpty()) {
    args << field(record, r.name);
  } else {
    for (const QString& n : r.names) args << field(*source, n);
  }
  return line + format(fmt, args);
}

// Writes the lines of one type for a session or media record. A type without rules, or a value
// that is absent, adds nothing.
void emitRules(QStringList& lines, char type, const Json& record) {
  const TypeRules* rules = rulesFor(QChar(QLatin1Char(type)));
  if (!rules) return;
  for (const Rule& r : rules->rules) {
    // A named value is written once from the record. Otherwise a list gives one line per object in
    // it, in stored order, and elements that are not objects are skipped.
    if (!r.name.isEmpty() && present(record, r.name.toStdString().c_str())) {
      lines << makeLine(type, r, record, false);
    } else if (!r.push.isEmpty()) {
      const auto it = record.find(r.push.toStdString());
      if (it == record.end() || !it->is_array()) continue;
      for (const Json& element : *it) {
        if (!element.is_object()) continue;
        // A media section's own m line stands for a broken one.
        if (r.push == QLatin1String("invalid") && field(element, QStringLiteral("type")) == QLatin1String("m")) continue;
        lines << makeLine(type, r, element, true);
      }
    }
  }
}

}  // namespace

const std::vector<TypeRules>& grammar() {
  // Built on first use; initialisation of a function's static is thread-safe in C++. buildGrammar
  // must not call grammar() or rulesFor, as it would re-enter this initialisation.
  static const std::vector<TypeRules> g = buildGrammar();
  return g;
}

const QString& defaultOuterOrder() {
  // The m type is in neither order, because write emits the media sections itself, after the
  // session's lines. A type missing from these strings would be parsed but not written.
  static const QString order = QStringLiteral("vosiuepcbtrza");
  return order;
}

const QString& defaultInnerOrder() {
  static const QString order = QStringLiteral("icba");
  return order;
}

// Lines before the first m belong to the session, later ones to the most recent media section.
// CRLF, a lone CR and a lone LF each end a line.
Json parse(const QString& text) {
  Json session = Json::object();
  Json media = Json::array();
  Json* location = &session;
  qsizetype start = 0;
  const qsizetype n = text.size();
  while (start <= n) {
    qsizetype end = start;
    while (end < n && text[end] != u'\r' && text[end] != u'\n') ++end;
    const qsizetype length = end - start;
    // Shorter lines, blank ones among them, are skipped. The first character is the type and the
    // content begins at the third.
    if (length >= 2) {
      const QChar type = text[start];
      const QString content = text.mid(start + 2, length - 2);
      if (type == u'm') {
        // rtp and fmtp start as empty arrays, so they exist even in a section without such lines.
        media.push_back(Json{{"rtp", Json::array()}, {"fmtp", Json::array()}});
        // push_back may move the earlier sections in memory, so the pointer is taken anew after
        // each one and used only until the next.
        location = &media.back();
      }
      parseLine(*location, type, content);
    }
    if (end >= n) break;
    start = end + 1;
    if (text[end] == u'\r' && start < n && text[start] == u'\n') ++start;
  }
  // Set even when there was no m line, so a parsed session has a media array, possibly an empty
  // one.
  session["media"] = std::move(media);
  return session;
}

QString write(Json& session) {
  // Defaults are filled into the caller's own record, so session is changed. An empty object comes
  // out as "v=0" and "s= ", each with its CRLF.
  if (!session.is_object()) session = Json::object();
  if (!present(session, "version")) session["version"] = 0;
  if (!present(session, "name")) session["name"] = " ";
  if (session.contains("media") && session["media"].is_array())
    for (Json& m : session["media"])
      if (m.is_object() && !present(m, "payloads")) m["payloads"] = "";

  QStringList lines;
  for (const QChar type : defaultOuterOrder()) emitRules(lines, type.toLatin1(), session);
  const auto media = session.find("media");
  if (media != session.end() && media->is_array()) {
    // rulesFor cannot return null here, since buildGrammar adds the m type, with a single rule.
    const Rule& mRule = rulesFor(u'm')->rules.front();
    for (const Json& m : *media) {
      if (!m.is_object()) continue;
      lines << makeLine('m', mRule, m, true);
      for (const QChar type : defaultInnerOrder()) emitRules(lines, type.toLatin1(), m);
    }
  }
  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

bool isSdpContentType(const QString& contentType) {
  // Without a semicolon indexOf gives -1, and left() with a negative length returns the whole
  // text. "Application/SDP; charset=utf-8" therefore matches, as does the bare type.
  const QStringView mediaType = QStringView(contentType).left(contentType.indexOf(u';')).trimmed();
  return mediaType.compare(QLatin1String("application/sdp"), Qt::CaseInsensitive) == 0;
}

}  // namespace sip::sdp
