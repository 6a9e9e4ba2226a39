// SIP and SIPS URIs (user info, host and port, parameters, headers), the two
// address forms of header fields, the method word, generic absolute URIs and
// UUIDs.

#include "sip/grammar/char_classes.h"
#include "sip/grammar/expect_lists.h"
#include "sip/grammar/grammar_parser.h"
#include "sip/utils.h"
#include "sip/grammar/parse_abort.h"

#include <QStringDecoder>

namespace sip::grammar {

namespace {
using G = GrammarParser;

// The lists below are expectation texts that rules hand over through E(), written either as a rule
// name or as the literal that would have matched. They feed the reporting of what was expected and
// take no part in matching.
constexpr const char* kUriScheme[] = {"uri_scheme"};
constexpr const char* kSips[] = {"sips"};
constexpr const char* kSip[] = {"sip"};
constexpr const char* kUserUnreserved[] = {"user_unreserved"};
constexpr const char* kTransportEq[] = {"transport="};
constexpr const char* kUserEq[] = {"user="};
constexpr const char* kMethodEq[] = {"method="};
constexpr const char* kTtlEq[] = {"ttl="};
constexpr const char* kMaddrEq[] = {"maddr="};
constexpr const char* kLr[] = {"lr"};
constexpr const char* kDigit[] = {"DIGIT"};
constexpr const char* kQuestion[] = {"?"};
constexpr const char* kParamUnreserved[] = {"param_unreserved"};
constexpr const char* kHnvUnreserved[] = {"hnv_unreserved"};
// A name-addr may open with the bracket itself or with a display name, so the names for a token
// and for a quoted string stand beside "<".
constexpr const char* kLaquot[] = {"<", KQ_TOKEN_NAMES, "DQUOTE"};
constexpr const char* kSlashList[] = {"/"};
constexpr const char* kNetPath[] = {"//"};
constexpr const char* kAlphaList[] = {"ALPHA"};
constexpr const char* kUuidUri[] = {"uuid:"};
constexpr const char* kUuid[] = {"uuid"};

// Percent-decodes an ASCII user text whose escapes are well-formed.
std::optional<QString> decodeUser(QByteArrayView raw) {
  // Decoding goes to bytes first and to text afterwards, because one character may be spread over
  // several escapes: "%C3%A9" is two bytes but one letter.
  QByteArray bytes;
  bytes.reserve(raw.size());
  for (qsizetype i = 0; i < raw.size(); ++i) {
    // The bound needs two more bytes after the percent sign: in "a%40" the sign is at 1, 1 + 2 < 4
    // holds, and the escape becomes "@". The at(0) below relies on both being hex digits, since
    // fromHex skips other characters and could return an empty array.
    if (raw[i] == '%' && i + 2 < raw.size()) {
      bytes.append(static_cast<char>(QByteArray::fromHex(raw.sliced(i + 1, 2).toByteArray()).at(0)));
      // Together with the loop's own increment this steps over the three bytes of the escape.
      i += 2;
    } else {
      bytes.append(raw[i]);
    }
  }
  // Stateless makes a sequence cut off at the end count as an error instead of being held back for
  // a further call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // decode() is lazy and does its work while converting to QString, so hasError() means something
  // only after this assignment.
  QString s = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return s;
}
}  // namespace

// One or more plain bytes of the class, taken in one sweep since they carry no
// action, or one escape; when neither stands here, `onNeither` is what was expected.
Value GrammarParser::plainOrEscaped(std::uint32_t plainClass, Expect onNeither) {
  // Under star() one round takes a whole run: "ab%41c" needs three rounds, "ab", "%41" and "c".
  // The result carries no span, so callers measure the text from a start position they noted
  // themselves.
  if (cc::is(ch_, plainClass)) {
    do advance();
    while (cc::is(ch_, plainClass));
    return ok({});
  }
  if (ch_ == '%') return _parse_escaped();
  expect(onNeither);
  return fail();
}

// unreserved / escaped / one byte of the extra class.
Value GrammarParser::unreservedEscapedOr(std::uint32_t extraClass) {
  if (cc::is(ch_, cc::Unreserved)) return _parse_unreserved();
  if (ch_ == '%') return _parse_escaped();
  return byteOf(extraClass);
}

// --- SIP URI ---

Value GrammarParser::sipUriCommon(bool withParams) {
  // Reads into the scratch fields of data_, builds the URI from them, then empties them. The
  // sub-rules communicate through those fields, not through their return values.
  const int p = cur_;
  _parse_uri_scheme();
  if (!success) return fail();
  if (!lit(':', ":")) return fail();
  // Whether a user is present shows only at the "@". In "sip:example.com:5060" the user rule reads
  // "example.com" and the password rule "5060", no "@" follows, and the text is read again as host
  // and port.
  opt([&] { return _parse_userinfo(); });
  _parse_hostport();
  if (!success) return fail();
  if (withParams) {
    // Needs no success check, because a list of zero parameters also matches.
    _parse_uri_parameters();
    opt([&] { return _parse_headers(); });
  }
  ParsedData& d = *data_;
  // Only the building of the URI is guarded. A ParseAbort thrown while reading the user info comes
  // from above this block and passes through to the caller.
  try {
    URI u(d.scheme, d.user, d.host, d.port, withParams && d.uri_params ? *d.uri_params : ParamMap{},
          withParams ? d.uri_headers : HeaderMap{});
    // The password counts only together with a user: a user info attempt that failed at the
    // missing "@" may already have written one, as with the port digits of "example.com:5060". The
    // reset that follows drops it in either case.
    if (d.user) u.password = d.password;
    d.password.reset();
    // A copy, since u may still be moved into the result below.
    d.uri = u;
    // Emptied so that the next URI read into the same record does not inherit a user, port or
    // parameter from this one.
    d.scheme.reset();
    d.user.reset();
    d.host.reset();
    d.host_type.reset();
    d.port.reset();
    if (withParams) {
      d.uri_params.reset();
      d.uri_headers = HeaderMap{};
    }
    // The URI object is returned only when SIP_URI is the start rule. Nested in another rule, the
    // result is the span of the text, and the object is picked up from data_->uri.
    if (withParams && startRule_ == R_SIP_URI) return ok(Value::uri(std::move(u)));
  } catch (const std::exception&) {
    // Goes through ok(), so the rule counts as matched while its value says failure.
    return ok(Value::failure());
  }
  return ok(spanFrom(p));
}

Value GrammarParser::_parse_SIP_URI() {
  return rule<R_SIP_URI>(E(kUriScheme), [&] { return sipUriCommon(true); });
}

Value GrammarParser::_parse_SIP_URI_noparams() {
  return rule<R_SIP_URI_noparams>(E(kUriScheme), [&] { return sipUriCommon(false); });
}

Value GrammarParser::_parse_uri_scheme() {
  return rule<R_uri_scheme>(E(kUriScheme), [&] {
    if (ch_ != 's' && ch_ != 'S') return fail();
    // The longer word must come first: "sip" also matches the start of "sips:", after which the
    // ":" would be missing.
    if (tryRule(true, &G::_parse_uri_scheme_sips) || tryRule(true, &G::_parse_uri_scheme_sip)) return ok({});
    return fail();
  });
}

Value GrammarParser::_parse_uri_scheme_sips() {
  return rule<R_uri_scheme_sips>(E(kSips), [&] {
    if (!litStr("sips", "sips", true)) return fail();
    // The literal is stored, not the text read, so "SIPS" and "sips" give the same scheme.
    data_->scheme = QStringLiteral("sips");
    return ok({});
  });
}

Value GrammarParser::_parse_uri_scheme_sip() {
  return rule<R_uri_scheme_sip>(E(kSip), [&] {
    if (!litStr("sip", "sip", true)) return fail();
    data_->scheme = QStringLiteral("sip");
    return ok({});
  });
}

Value GrammarParser::_parse_userinfo() {
  return rule<R_userinfo>(E(ex::kUser), [&] {
    // A leading plus is set aside and put back after decoding. At least one user character must
    // follow it.
    const bool plus = ch_ == '+';
    if (plus) advance();
    const int userStart = cur_;
    _parse_user();
    if (!success) return fail();
    // Taken before the password is tried, so that the decoded range ends at the ":" and not at the
    // "@".
    const int userEnd = cur_;
    optAfter(':', ":", [&] { return _parse_password(); });
    // The "@" is not reported as expected: a host that merely looks like a user
    // would otherwise drown the real expectation further on.
    if (ch_ != '@') return fail();
    advance();
    std::optional<QString> user =
        decodeUser(QByteArrayView(reinterpret_cast<const char*>(in_) + userStart, userEnd - userStart));
    // Escapes that decode to no UTF-8 make the whole text unreadable as a URI.
    if (!user) throw ParseAbort{};
    if (plus) user->prepend(QLatin1Char('+'));
    // Written only once the "@" has been consumed. sipUriCommon relies on this: a host first tried
    // as a user leaves no user behind.
    data_->user = *user;
    return ok(Value::text(*user));
  });
}

Value GrammarParser::_parse_user() {
  return rule<R_user>(E(ex::kUser), [&] {
    const int p = cur_;
    auto one = [&] { return plainOrEscaped(cc::Unreserved | cc::UserUnreserved, E(ex::kUser)); };
    // The first round is mandatory and the rest optional, so an empty user fails.
    one();
    if (!success) return fail();
    star(one);
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_user_unreserved() {
  return rule<R_user_unreserved>(E(kUserUnreserved), [&] {
    return byteOf(cc::UserUnreserved);
  });
}

Value GrammarParser::_parse_password() {
  return rule<R_password>(kEmpty, [&] {
    const int p = cur_;
    star([&] { return plainOrEscaped(cc::Unreserved | cc::PasswordExtra, E(ex::kPasswordChar)); });
    // Kept as written, escapes included, unlike the user, which is decoded. "alice:@host" matches
    // too and stores an empty password.
    data_->password = textFrom(p);
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_hostport() {
  return rule<R_hostport>(E(ex::kUnnamed), [&] {
    const int p = cur_;
    _parse_host();
    if (!success) return fail();
    // The port is optional, and its rule also accepts no digits at all, so "host:" is consumed
    // including the colon.
    optAfter(':', ":", [&] { return _parse_port(); });
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_port() {
  return rule<R_port>(kEmpty, [&] {
    const int p = cur_;
    // At most five digits are taken, which keeps the number well within an int. A sixth stays
    // unread for whatever rule comes next.
    for (int i = 0; i < 5 && cc::is(ch_, cc::Digit); ++i) advance();
    data_->port = intFrom(p);
    return ok({});
  });
}

// --- URI parameters ---

ParamMap& GrammarParser::ensureParams() {
  // The map is created by the first parameter, so uri_params stays unset for a URI without any,
  // and sipUriCommon then passes an empty map.
  if (!data_->uri_params) data_->uri_params = ParamMap{};
  return *data_->uri_params;
}

void GrammarParser::storeUriParam(const QString& key, const std::optional<QString>& value) {
  ensureParams().set(key, value);
}

Value GrammarParser::_parse_uri_parameters() {
  return rule<R_uri_parameters>(kEmpty, [&] {
    const int p = cur_;
    litSepStar(';', ";", [&] { return _parse_uri_parameter(); });
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_uri_parameter() {
  return rule<R_uri_parameter>(E(ex::kUriParameter), [&] {
    using Fn = Value (GrammarParser::*)();
    // Keyword parameters by first letter, in grammar order; other_param last.
    Fn tries[3] = {nullptr, nullptr, nullptr};
    // The first letter, in either case, narrows the candidates to two at most. It is only a hint:
    // "method" and "maddr" share a letter, and an unknown name may start with it as well.
    switch (ch_) {
      case 'l': case 'L': tries[0] = &GrammarParser::_parse_lr_param; break;
      case 'm': case 'M':
        tries[0] = &GrammarParser::_parse_method_param;
        tries[1] = &GrammarParser::_parse_maddr_param;
        break;
      case 't': case 'T':
        tries[0] = &GrammarParser::_parse_transport_param;
        tries[1] = &GrammarParser::_parse_ttl_param;
        break;
      case 'u': case 'U': tries[0] = &GrammarParser::_parse_user_param; break;
      default: break;
    }
    const int p = cur_;
    for (Fn f : tries) {
      if (!f) break;
      // A failed candidate may have moved the position, so each one starts again from the
      // beginning of the parameter.
      seek(p);
      Value v = (this->*f)();
      if (success) return v;
    }
    seek(p);
    // Also catches keywords whose value did not fit: "ttl=abc" fails in the ttl rule at the "a"
    // and is then read here as name "ttl" with value "abc".
    if (cc::is(ch_, cc::Unreserved | cc::ParamUnreserved) || ch_ == '%') return _parse_other_param();
    return fail();
  });
}

Value GrammarParser::_parse_transport_param() {
  return rule<R_transport_param>(E(kTransportEq), [&] {
    if (!litStr("transport=", "transport=", true)) return fail();
    // Marks the start of the value, so the stored text leaves out "transport=".
    const int v = cur_;
    if (!(litStr("udp", "udp", true) || litStr("tcp", "tcp", true) || litStr("sctp", "sctp", true) ||
          litStr("tls", "tls", true))) {
      _parse_other_transport();
      if (!success) return fail();
    }
    // Lower case makes "TCP" and "tcp" the same stored value, for the known words and for other
    // tokens alike.
    storeUriParam(QStringLiteral("transport"), textFrom(v).toLower());
    return ok({});
  });
}

Value GrammarParser::_parse_other_transport() {
  return rule<R_other_transport>(E(ex::kToken), [&] { return _parse_token(); });
}

Value GrammarParser::_parse_user_param() {
  return rule<R_user_param>(E(kUserEq), [&] {
    if (!litStr("user=", "user=", true)) return fail();
    const int v = cur_;
    if (!(litStr("phone", "phone", true) || litStr("ip", "ip", true))) {
      _parse_token();
      if (!success) return fail();
    }
    // Stored in lower case like the transport, so "user=Phone" is kept as "phone".
    storeUriParam(QStringLiteral("user"), textFrom(v).toLower());
    return ok({});
  });
}

Value GrammarParser::_parse_method_param() {
  return rule<R_method_param>(E(kMethodEq), [&] {
    if (!litStr("method=", "method=", true)) return fail();
    // The URI parameter names a method; the message's own method stays as read.
    const std::optional<QString> before = data_->method_text;
    const int v = cur_;
    _parse_Method();
    // Put back before the success check, so that a failed attempt does not disturb the message's
    // method either.
    data_->method_text = before;
    if (!success) return fail();
    // The letter case stays as read, because SIP method names are case-sensitive; the transport
    // and user values are lowered instead.
    storeUriParam(QStringLiteral("method"), textFrom(v));
    return ok({});
  });
}

Value GrammarParser::_parse_ttl_param() {
  return rule<R_ttl_param>(E(kTtlEq), [&] {
    if (!litStr("ttl=", "ttl=", true)) return fail();
    Value n = _parse_ttl();
    if (!success) return fail();
    // Printed from the number and not copied from the text, so "ttl=007" is stored as "7".
    storeUriParam(QStringLiteral("ttl"), QString::number(n.toInt()));
    return ok({});
  });
}

Value GrammarParser::_parse_ttl() {
  return rule<R_ttl>(E(kDigit), [&] {
    const int p = cur_;
    _parse_DIGIT();
    if (!success) return fail();
    // One digit is required and two more may follow, which limits the value to 999. In "1234" the
    // "4" stays unread.
    for (int i = 0; i < 2 && cc::is(ch_, cc::Digit); ++i) advance();
    return ok(Value::integer(intFrom(p)));
  });
}

Value GrammarParser::_parse_maddr_param() {
  return rule<R_maddr_param>(E(kMaddrEq), [&] {
    if (!litStr("maddr=", "maddr=", true)) return fail();
    // The URI keeps the host its hostport read; maddr only names another one.
    const std::optional<QString> host = data_->host;
    const std::optional<QString> hostType = data_->host_type;
    Value h = _parse_host();
    const bool matched = success;
    // Both fields are restored before the failure check, so the URI keeps its own host whether or
    // not the maddr matched.
    data_->host = host;
    data_->host_type = hostType;
    if (!matched) return fail();
    storeUriParam(QStringLiteral("maddr"), h.get(QStringLiteral("host")).toText());
    return ok({});
  });
}

Value GrammarParser::_parse_lr_param() {
  return rule<R_lr_param>(E(kLr), [&] {
    if (!litStr("lr", "lr", true)) return fail();
    // A value is read and dropped: "lr=on" is stored just like "lr", as a name without a value.
    optAfter('=', "=", [&] { return _parse_token(); });
    storeUriParam(QStringLiteral("lr"), std::nullopt);
    return ok({});
  });
}

Value GrammarParser::_parse_other_param() {
  return rule<R_other_param>(E(ex::kParamChar), [&] {
    const int n = cur_;
    _parse_pname();
    if (!success) return fail();
    // Unescaped here, once; printing escapes again.
    const QString name = utils::decodeURIComponent(textFrom(n)).toLower();
    // Unset means a name without a value. A value needs at least one character, so for "foo=" the
    // optional part fails as a whole, "foo" is stored bare and the "=" stays unread.
    std::optional<QString> value;
    opt([&] {
      return seq([&] {
        if (!lit('=', "=")) return fail();
        const int v = cur_;
        _parse_pvalue();
        if (!success) return fail();
        value = utils::decodeURIComponent(textFrom(v));
        return ok({});
      });
    });
    // The transport rule did not take this one, for example because the name was escaped:
    // "%74ransport=TCP" becomes "transport" only after decoding. Its value is lowered to match
    // what that rule stores.
    if (value && name == QLatin1String("transport")) value = value->toLower();
    storeUriParam(name, value);
    return ok({});
  });
}

// 1*paramchar; plain characters carry no action and are taken in one sweep.
Value GrammarParser::paramCharRun() {
  const int p = cur_;
  if (!(cc::is(ch_, cc::Unreserved | cc::ParamUnreserved) || ch_ == '%')) return fail();
  for (;;) {
    if (cc::is(ch_, cc::Unreserved | cc::ParamUnreserved)) {
      advance();
    } else if (ch_ == '%') {
      const int e = cur_;
      // A malformed escape ends the run instead of failing it: "ab%zz" yields "ab", with the
      // position back on the percent sign.
      tentative([&] { return _parse_escaped(); });
      if (!success) {
        seek(e);
        break;
      }
    } else {
      break;
    }
  }
  // Reached without progress when the very first character is a malformed escape. An empty run
  // must not count as a match, since names and values need one character.
  if (cur_ == p) return fail();
  return ok(spanFrom(p));
}

Value GrammarParser::_parse_pname() {
  return rule<R_pname>(E(ex::kParamChar), [&] { return paramCharRun(); });
}

Value GrammarParser::_parse_pvalue() {
  return rule<R_pvalue>(E(ex::kParamChar), [&] { return paramCharRun(); });
}

Value GrammarParser::_parse_paramchar() {
  // Takes one character per call, whereas pname and pvalue take a whole run through paramCharRun.
  return rule<R_paramchar>(E(ex::kParamChar), [&] {
    if (cc::is(ch_, cc::ParamUnreserved)) return _parse_param_unreserved();
    if (cc::is(ch_, cc::Unreserved)) return _parse_unreserved();
    if (ch_ == '%') return _parse_escaped();
    return fail();
  });
}

Value GrammarParser::_parse_param_unreserved() {
  return rule<R_param_unreserved>(E(kParamUnreserved), [&] {
    return byteOf(cc::ParamUnreserved);
  });
}

// --- URI headers ---

Value GrammarParser::_parse_headers() {
  return rule<R_headers>(E(kQuestion), [&] {
    const int p = cur_;
    if (!lit('?', "?")) return fail();
    // At least one header must follow the "?". If it does not, the rule fails and sipUriCommon,
    // which treats the headers as optional, leaves the "?" unread.
    _parse_header();
    if (!success) return fail();
    litSepStar('&', "&", [&] { return _parse_header(); });
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_header() {
  return rule<R_header>(E(ex::kHeaderChar), [&] {
    const int n = cur_;
    _parse_hname();
    if (!success) return fail();
    // Decoded before it is lowered, so names that differ only in case or escaping share one entry.
    const QString name = utils::decodeURIComponent(textFrom(n)).toLower();
    if (!lit('=', "=")) return fail();
    const int v = cur_;
    // Not checked for success, because an empty value is allowed: "subject=" stores an empty
    // string.
    _parse_hvalue();
    const QString value = utils::decodeURIComponent(textFrom(v));
    // Repeated names collect their values in order: "?Route=a&route=b" gives one entry "route"
    // holding "a" and "b".
    if (QStringList* list = data_->uri_headers.find(name)) list->append(value);
    else data_->uri_headers.set(name, QStringList{value});
    return ok({});
  });
}

namespace {
bool beginsHeaderChar(int c) { return cc::is(c, cc::Unreserved | cc::HnvUnreserved) || c == '%'; }
}  // namespace

Value GrammarParser::_parse_hname() {
  return rule<R_hname>(E(ex::kHeaderChar), [&] {
    const int p = cur_;
    auto one = [&] { return plainOrEscaped(cc::Unreserved | cc::HnvUnreserved, E(ex::kHeaderChar)); };
    // Fails here before plainOrEscaped could add its own expectation for the same position.
    if (!beginsHeaderChar(ch_)) return fail();
    one();
    if (!success) return fail();
    star(one);
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_hvalue() {
  return rule<R_hvalue>(kEmpty, [&] {
    const int p = cur_;
    star([&] { return plainOrEscaped(cc::Unreserved | cc::HnvUnreserved, E(ex::kHeaderChar)); });
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_hnv_unreserved() {
  return rule<R_hnv_unreserved>(E(kHnvUnreserved), [&] {
    return byteOf(cc::HnvUnreserved);
  });
}

// --- address forms ---

Value GrammarParser::_parse_name_addr() {
  return rule<R_name_addr>(E(kLaquot), [&] {
    Value dn = opt([&] { return _parse_display_name(); });
    _parse_LAQUOT();
    if (!success) return fail();
    const int uriStart = cur_;
    // As a nested rule this returns a span. The URI object itself is left in data_->uri, as it is
    // by the absolute form tried below.
    Value u = _parse_SIP_URI();
    if (!success) {
      // addr-spec = SIP-URI / SIPS-URI / absoluteURI (RFC 3261 25.1): any other
      // scheme is held as written. A sip: or sips: text that failed stays failed.
      seek(uriStart);
      u = absoluteOtherThanSip();
      if (!success) return fail();
    }
    _parse_RAQUOT();
    if (!success) return fail();
    // The list keeps the order of the text: display name, opening bracket, URI, closing bracket.
    return ok(Value::list({dn, Value::byte('<'), u, Value::byte('>')}));
  });
}

Value GrammarParser::absoluteOtherThanSip() {
  const int p = cur_;
  // Without any colon this stops at the end of the input, and the absolute-URI rule below then
  // fails for want of one.
  int colon = p;
  while (colon < len_ && in_[colon] != ':') ++colon;
  const QByteArrayView scheme(reinterpret_cast<const char*>(in_) + p, colon - p);
  if (scheme.compare("sip", Qt::CaseInsensitive) == 0 || scheme.compare("sips", Qt::CaseInsensitive) == 0)
    return fail();
  // The absolute-URI rules write pieces a SIP URI would own: keep the record as it was.
  const auto user = data_->user;
  const auto host = data_->host;
  const auto port = data_->port;
  const auto password = data_->password;
  const auto schemeBefore = data_->scheme;
  _parse_absoluteURI();
  // Restored on success and on failure alike, hence before the check.
  data_->user = user;
  data_->host = host;
  data_->port = port;
  data_->password = password;
  data_->scheme = schemeBefore;
  if (!success) return fail();
  // A scheme cannot contain a colon, so after a match the first colon found is the one that ends
  // the scheme. "urn:service" is split into "urn" and "service".
  data_->uri = URI::absolute(textBetween(p, colon), textBetween(colon + 1, cur_));
  return ok(spanFrom(p));
}

Value GrammarParser::_parse_addr_spec() {
  // Without angle brackets, parameters after the URI belong to the header field and not to the
  // URI, so ";tag=x" is left unread here.
  return rule<R_addr_spec>(E(kUriScheme), [&] { return _parse_SIP_URI_noparams(); });
}

Value GrammarParser::_parse_display_name() {
  return rule<R_display_name>(E(ex::kDisplayName), [&] {
    // Tab, carriage return and space are let in because white space, including a folded line, may
    // stand before the name.
    if (!(ch_ == 9 || ch_ == 13 || ch_ == 32 || ch_ == '"' || cc::is(ch_, cc::Token))) return fail();
    star([&] { return _parse_LWS(); });
    QString name;
    if (cc::is(ch_, cc::Token)) {
      Value t = _parse_token();
      if (!success) return fail();
      name = textBetween(t.spanStart(), t.spanEnd());
      // Each round needs white space and a further token, and joins them with one plain space, so
      // a tab between "Bob" and "Smith" is stored as "Bob Smith". White space before the "<" has
      // no token after it, fails the round and is taken by the star() further down.
      star([&] {
        return seq([&] {
          _parse_LWS();
          if (!success) return fail();
          const int p = cur_;
          _parse_token();
          if (!success) return fail();
          name += QLatin1Char(' ') + textFrom(p);
          return ok({});
        });
      });
    } else {
      Value q = _parse_quoted_string_clean();
      if (!success) return fail();
      name = q.toText();
    }
    star([&] { return _parse_LWS(); });
    // Written last, so a display name that fails halfway leaves the record untouched.
    data_->display_name = name;
    return ok(Value::text(name));
  });
}

// --- method ---

Value GrammarParser::_parse_Method() {
  return rule<R_Method>(E(ex::kMethod), [&] {
    // Every method, known or extension, is a token, so anything else can be turned away at once.
    if (!cc::is(ch_, cc::Token)) return fail();
    const int p = cur_;
    // A method word counts only as a whole token: INVITEX is an extension method.
    switch (ch_) {
      case 'I': _parse_INVITEm(); break;
      case 'A': _parse_ACKm(); break;
      case 'O': _parse_OPTIONSm(); break;
      case 'B': _parse_BYEm(); break;
      case 'C': _parse_CANCELm(); break;
      case 'R':
        // Two words share this letter, so REFER gets its turn only after REGISTER has failed.
        _parse_REGISTERm();
        if (!success) _parse_REFERm();
        break;
      case 'S': _parse_SUBSCRIBEm(); break;
      case 'N': _parse_NOTIFYm(); break;
      // No word rule ran here, so success is cleared by hand to send the text to the token rule
      // below. Lower-case "invite" takes this way too.
      default: success = false; break;
    }
    // For "INVITEX" the word rule succeeds and stops at the "X", which is a token character, so
    // the whole text is read again as one token. "INFO" gets here because the INVITE rule failed.
    if (!success || cc::is(ch_, cc::Token)) {
      seek(p);
      _parse_token();
      if (!success) return fail();
    }
    const QString text = textFrom(p);
    data_->method_text = text;
    return ok(Value::text(text));
  });
}

// Generates one rule per known method, matched with its exact case. WORD has to be a string
// literal, because it is joined to the quotes of the expectation text and passed to
// QStringLiteral. These rules do not check where the word ends; _parse_Method does.
#define KQ_METHOD_WORD(NAME, WORD)                                 \
  Value GrammarParser::_parse_##NAME##m() {                        \
    static constexpr const char* e[] = {"'" WORD "'"};             \
    return rule<R_##NAME##m>(E(e), [&] {                           \
      if (!litStr(WORD, nullptr, false)) return fail();            \
      return ok(Value::text(QStringLiteral(WORD)));                \
    });                                                            \
  }
KQ_METHOD_WORD(INVITE, "INVITE")
KQ_METHOD_WORD(ACK, "ACK")
KQ_METHOD_WORD(OPTIONS, "OPTIONS")
KQ_METHOD_WORD(BYE, "BYE")
KQ_METHOD_WORD(CANCEL, "CANCEL")
KQ_METHOD_WORD(REGISTER, "REGISTER")
KQ_METHOD_WORD(SUBSCRIBE, "SUBSCRIBE")
KQ_METHOD_WORD(NOTIFY, "NOTIFY")
KQ_METHOD_WORD(REFER, "REFER")
#undef KQ_METHOD_WORD

Value GrammarParser::_parse_auth_param_name() {
  return rule<R_auth_param_name>(E(ex::kToken), [&] { return _parse_token(); });
}

// --- generic absolute URIs ---

Value GrammarParser::_parse_URI() {
  return rule<R_URI>(E(ex::kUriRule), [&] {
    if (cc::is(ch_, cc::Alpha)) return _parse_absoluteURI();
    // A text that starts with "//" is read as a path here, with an empty first segment, and not as
    // an authority.
    if (ch_ == '/') return _parse_abs_path();
    return fail();
  });
}

Value GrammarParser::_parse_absoluteURI() {
  return rule<R_absoluteURI>(E(kAlphaList), [&] {
    _parse_scheme();
    if (!success) return fail();
    if (!lit(':', ":")) return fail();
    // One byte decides the form: a slash after the colon means a hierarchical part, anything else
    // allowed means an opaque one, as in "mailto:a".
    if (ch_ == '/') {
      _parse_hier_part();
    } else if (cc::is(ch_, cc::Unreserved | cc::UricNoSlashExtra) || ch_ == '%') {
      _parse_opaque_part();
    } else {
      // No sub-rule has been tried on this branch, so the expectation has to be recorded
      // explicitly.
      expect(E(ex::kAbsAfterColon));
      return fail();
    }
    if (!success) return fail();
    return ok(Value::record(data_));
  });
}

Value GrammarParser::_parse_hier_part() {
  return rule<R_hier_part>(E(ex::kHierPart), [&] {
    const int p = cur_;
    Value path;
    if (peekStr("//", false)) {
      path = _parse_net_path();
      if (!success) {
        seek(p);
        path = _parse_abs_path();
      }
    } else {
      path = _parse_abs_path();
    }
    if (!success) return fail();
    Value query;
    // The lambda also assigns query, so the value is at hand for the structured result.
    optAfter('?', "?", [&] {
      query = _parse_query();
      return query;
    });
    // In structured mode a rule returns its parts as nested lists, otherwise one span over the
    // same text. The input consumed is the same; the rules below follow this pattern as well.
    if (structured_) return ok(Value::list({path, query}));
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_net_path() {
  return rule<R_net_path>(E(kNetPath), [&] {
    const int p = cur_;
    if (!litStr("//", "//", false)) return fail();
    const Value authority = _parse_authority();
    if (!success) return fail();
    Value path;
    opt([&] {
      Value v = _parse_abs_path();
      // Taken over only on success, so a missing path shows as an empty value in the list.
      if (success) path = v;
      return v;
    });
    if (structured_) return ok(Value::list({Value::text(QStringLiteral("//")), authority, path}));
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_abs_path() {
  return rule<R_abs_path>(E(kSlashList), [&] {
    const int p = cur_;
    if (!lit('/', "/")) return fail();
    const Value segments = _parse_path_segments();
    if (!success) return fail();
    if (structured_) return ok(Value::list({Value::byte('/'), segments}));
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_opaque_part() {
  return rule<R_opaque_part>(E(ex::kOpaque), [&] {
    const int p = cur_;
    // Only the first character must not be a slash. The following ones come from uric, which is a
    // wider set.
    const Value first = _parse_uric_no_slash();
    if (!success) return fail();
    if (structured_) {
      ValueList rest = starList([&] { return _parse_uric(); });
      return ok(Value::list({first, Value::list(std::move(rest))}));
    }
    star([&] { return _parse_uric(); });
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_uric() {
  return rule<R_uric>(E(ex::kUric), [&] {
    if (cc::is(ch_, cc::Reserved)) return _parse_reserved();
    if (cc::is(ch_, cc::Unreserved)) return _parse_unreserved();
    if (ch_ == '%') return _parse_escaped();
    return fail();
  });
}

Value GrammarParser::_parse_uric_no_slash() {
  return rule<R_uric_no_slash>(E(ex::kOpaque), [&] { return unreservedEscapedOr(cc::UricNoSlashExtra); });
}

Value GrammarParser::_parse_path_segments() {
  return rule<R_path_segments>(kEmpty, [&] {
    const int p = cur_;
    // Not checked, since a segment may be empty: "/a//b" has an empty one in the middle.
    const Value first = _parse_segment();
    if (structured_) {
      ValueList rest = starList([&] {
        return seq([&] {
          if (!lit('/', "/")) return fail();
          Value v = _parse_segment();
          return ok(Value::list({Value::byte('/'), v}));
        });
      });
      return ok(Value::list({first, Value::list(std::move(rest))}));
    }
    litSepStar('/', "/", [&] { return _parse_segment(); });
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_segment() {
  return rule<R_segment>(kEmpty, [&] {
    const int p = cur_;
    if (structured_) {
      ValueList chars = starList([&] { return _parse_pchar(); });
      // Each parameter becomes a pair of the ";" and its characters, and a ";" with nothing after
      // it still gives a pair.
      ValueList params = starList([&] {
        return seq([&] {
          if (!lit(';', ";")) return fail();
          Value v = _parse_param();
          return ok(Value::list({Value::byte(';'), v}));
        });
      });
      return ok(Value::list({Value::list(std::move(chars)), Value::list(std::move(params))}));
    }
    star([&] { return _parse_pchar(); });
    litSepStar(';', ";", [&] { return _parse_param(); });
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_param() {
  return rule<R_param>(kEmpty, [&] {
    const int p = cur_;
    if (structured_) return ok(Value::list(starList([&] { return _parse_pchar(); })));
    star([&] { return _parse_pchar(); });
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_pchar() {
  return rule<R_pchar>(E(ex::kPchar), [&] { return unreservedEscapedOr(cc::PcharExtra); });
}

Value GrammarParser::_parse_scheme() {
  return rule<R_scheme>(E(kAlphaList), [&] {
    const int p = cur_;
    const Value first = _parse_ALPHA();
    if (!success) return fail();
    ValueList rest;
    // Characters after the first letter are taken directly, without a rule call. Only structured
    // mode pays for a one-byte span per character.
    while (cc::is(ch_, cc::Alnum) || ch_ == '+' || ch_ == '-' || ch_ == '.') {
      if (structured_) rest.push_back(Value::span(cur_, cur_ + 1));
      advance();
    }
    // Stored with the case as written. absoluteOtherThanSip saves and restores this field because
    // of this write.
    data_->scheme = textFrom(p);
    if (structured_) return ok(Value::list({first, Value::list(std::move(rest))}));
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_authority() {
  return rule<R_authority>(E(ex::kAuthority), [&] {
    // srvr never fails, so reg_name is never reached.
    return _parse_srvr();
  });
}

Value GrammarParser::_parse_srvr() {
  return rule<R_srvr>(kEmpty, [&] {
    const int p = cur_;
    Value user;
    Value host;
    opt([&] {
      return seq([&] {
        user = Value();
        opt([&] {
          return seq([&] {
            const Value info = _parse_userinfo();
            if (!success) return fail();
            if (!lit('@', "@")) return fail();
            user = Value::list({info, Value::byte('@')});
            return ok({});
          });
        });
        host = _parse_hostport();
        if (!success) {
          user = Value();
          return fail();
        }
        return ok({});
      });
    });
    // The whole server part is optional. An unmoved position means nothing was read, and the
    // structured result is then an empty value instead of a list.
    if (structured_) return ok(cur_ == p ? Value() : Value::list({user, host}));
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_reg_name() {
  return rule<R_reg_name>(E(ex::kAuthority), [&] {
    const int p = cur_;
    auto one = [&] {
      if (cc::is(ch_, cc::Unreserved)) return _parse_unreserved();
      if (ch_ == '%') return _parse_escaped();
      if (cc::is(ch_, cc::RegNameExtra)) {
        advance();
        return ok(Value::span(cur_ - 1, cur_));
      }
      expect(E(ex::kAuthority));
      return fail();
    };
    const Value first = one();
    if (!success) return fail();
    if (structured_) {
      // The first character was read apart to enforce a minimum of one, so it is put in front of
      // the rest here.
      ValueList chars{first};
      for (Value& v : starList(one)) chars.push_back(std::move(v));
      return ok(Value::list(std::move(chars)));
    }
    star(one);
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_query() {
  return rule<R_query>(kEmpty, [&] {
    const int p = cur_;
    if (structured_) return ok(Value::list(starList([&] { return _parse_uric(); })));
    star([&] { return _parse_uric(); });
    return ok(spanFrom(p));
  });
}

// --- UUIDs ---

Value GrammarParser::hex4Groups(int n) {
  // Reads n groups of four hex digits without separators: two groups make the 8 digits of hex8,
  // three make the 12 of hex12.
  const int p = cur_;
  for (int i = 0; i < n; ++i) {
    _parse_hex4();
    if (!success) return fail();
  }
  return ok(spanFrom(p));
}

Value GrammarParser::_parse_uuid_URI() {
  return rule<R_uuid_URI>(E(kUuidUri), [&] {
    if (!litStr("uuid:", "uuid:", false)) return fail();
    _parse_uuid();
    if (!success) return fail();
    // The value does not carry the digits; they are found in data_->uuid.
    return ok(Value::list({Value::text(QStringLiteral("uuid:")), Value()}));
  });
}

Value GrammarParser::_parse_uuid() {
  return rule<R_uuid>(E(kUuid), [&] {
    const int p = cur_;
    _parse_hex8();
    if (!success) return fail();
    // Three groups of a hyphen and four digits form the middle. With 8 digits before and a hyphen
    // and 12 digits after, the text is 32 digits and 4 hyphens, 36 characters in all.
    for (int i = 0; i < 3; ++i) {
      if (!lit('-', "-")) return fail();
      _parse_hex4();
      if (!success) return fail();
    }
    if (!lit('-', "-")) return fail();
    _parse_hex12();
    if (!success) return fail();
    // The start was noted after any "uuid:" prefix, so the prefix is not part of the stored text.
    // Hyphens and letter case stay as written.
    data_->uuid = textFrom(p);
    return ok({});
  });
}

Value GrammarParser::_parse_hex4() {
  return rule<R_hex4>(kEmpty, [&] {
    const int p = cur_;
    for (int i = 0; i < 4; ++i) {
      _parse_HEXDIG();
      if (!success) return fail();
    }
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_hex8() {
  return rule<R_hex8>(kEmpty, [&] {
    return hex4Groups(2);
  });
}

Value GrammarParser::_parse_hex12() {
  return rule<R_hex12>(kEmpty, [&] {
    return hex4Groups(3);
  });
}

}  // namespace sip::grammar
