// Start lines and header-field values: each rule's action stores what it
// recognises into the record at the moment it matches.

#include "sip/grammar/char_classes.h"
#include "sip/grammar/expect_lists.h"
#include "sip/grammar/grammar_parser.h"

#include <QLocale>

#include <cstring>

namespace sip::grammar {

namespace {
// These lists name what may stand at the start of a rule. rule() reports its list at the rule's
// start offset when the rule fails, unless an enclosing optional or repeated element began at that
// same offset. The parser collects the labels as const char*, so the strings must outlive the
// parse.
constexpr const char* kDigit[] = {"DIGIT"};
constexpr const char* kSip[] = {"SIP"};
constexpr const char* kRequestResponse[] = {KQ_METHOD_NAMES, "SIP", KQ_TOKEN_NAMES};
constexpr const char* kTokenSip[] = {KQ_TOKEN_NAMES, "SIP"};
constexpr const char* kTransport[] = {KQ_TOKEN_NAMES, "SCTP", "TCP", "TLS", "UDP"};
constexpr const char* kViaParams[] = {KQ_TOKEN_NAMES, "branch", "maddr", "received", "rport", "ttl"};
constexpr const char* kMType[] = {KQ_TOKEN_NAMES, "application", "audio", "image", "message", "multipart", "text", "video", "x-"};
constexpr const char* kDiscrete[] = {KQ_TOKEN_NAMES, "application", "audio", "image", "message", "text", "video", "x-"};
constexpr const char* kComposite[] = {KQ_TOKEN_NAMES, "message", "multipart", "x-"};
constexpr const char* kExtToken[] = {KQ_TOKEN_NAMES, "x-"};
constexpr const char* kXToken[] = {"x-"};
constexpr const char* kDispType[] = {KQ_TOKEN_NAMES, "alert", "icon", "render", "session"};
constexpr const char* kDispParam[] = {KQ_TOKEN_NAMES, "handling"};
constexpr const char* kHandling[] = {"handling"};
constexpr const char* kContactFirst[] = {"*", "<", "uri_scheme"};
constexpr const char* kLaquotOnly[] = {"<"};
constexpr const char* kContactParams[] = {KQ_TOKEN_NAMES, "expires", "q"};
constexpr const char* kQ[] = {"q"};
constexpr const char* kExpires[] = {"expires"};
constexpr const char* kZero[] = {"0"};
constexpr const char* kTokenTag[] = {KQ_TOKEN_NAMES, "tag"};
constexpr const char* kTag[] = {"tag"};
constexpr const char* kChallenge[] = {KQ_TOKEN_NAMES, "Digest"};
constexpr const char* kDigestCln[] = {KQ_TOKEN_NAMES, "algorithm", "domain", "nonce", "opaque", "qop", "realm", "stale"};
constexpr const char* kRealm[] = {"realm"};
constexpr const char* kDomain[] = {"domain"};
constexpr const char* kNonce[] = {"nonce"};
constexpr const char* kOpaque[] = {"opaque"};
constexpr const char* kStale[] = {"stale"};
constexpr const char* kAlgorithm[] = {"algorithm"};
constexpr const char* kQop[] = {"qop"};
constexpr const char* kQopValue[] = {KQ_TOKEN_NAMES, "auth", "auth-int"};
constexpr const char* kDquote[] = {"DQUOTE"};
constexpr const char* kAuthParam[] = {KQ_TOKEN_NAMES, "DQUOTE"};
constexpr const char* kReasonParam[] = {KQ_TOKEN_NAMES, "cause"};
constexpr const char* kCause[] = {"cause"};
constexpr const char* kSubstate[] = {KQ_TOKEN_NAMES, "active", "pending", "terminated"};
constexpr const char* kSubexp[] = {KQ_TOKEN_NAMES, "expires", "reason", "retry_after"};
constexpr const char* kEventReason[] = {KQ_TOKEN_NAMES, "deactivated", "giveup", "invariant", "noresource", "probation", "rejected", "timeout"};
constexpr const char* kSeParams[] = {KQ_TOKEN_NAMES, "refresher"};
constexpr const char* kRefresher[] = {"refresher"};
constexpr const char* kReplacesParam[] = {KQ_TOKEN_NAMES, "'early-only'", "from-tag", "to-tag"};
constexpr const char* kToTag[] = {"to-tag"};
constexpr const char* kFromTag[] = {"from-tag"};
constexpr const char* kEarly[] = {"'early-only'"};

using G = GrammarParser;

// A q value as the record prints it: shortest decimal form with a digit after
// the point ("0.5", "0.0").
QString qText(double q) {
  // A whole number prints without a point, so 0 becomes "0.0", while 0.50 becomes "0.5". The test
  // for 'e' keeps the suffix off a number in exponent form, where it would land behind the
  // exponent.
  QString s = QString::number(q, 'g', QLocale::FloatingPointShortest);
  if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
  return s;
}
}  // namespace

// --- shared helpers ---

bool GrammarParser::keyword(std::string_view literal, const char* name) { return litStr(literal, name, true); }

// A case-insensitive name that counts only when no token character follows it.
bool GrammarParser::wholeKeyword(std::string_view literal) {
  // peekStr leaves the cursor alone and no expectation is recorded, so a caller can try several
  // names in a row and let its own rule report the failure.
  if (!peekStr(literal, true)) return false;
  const int after = cur_ + static_cast<int>(literal.size());
  // In "texture" the name "text" is followed by "u", a token character, so it does not count. The
  // end of the input does count as the end of the word.
  if (after < len_ && cc::is(in_[after], cc::Token)) return false;
  advance(static_cast<int>(literal.size()));
  return true;
}

// appendMultiHeader leaves params absent once it has built an entry, so the first parameter of the
// next entry has to create the map anew.
ParamMap& GrammarParser::ensureHeaderParams() {
  if (!data_->params) data_->params = ParamMap{};
  return *data_->params;
}

std::optional<NameAddrHeader> GrammarParser::buildNameAddr() {
  // A std::exception raised while the header is built becomes an absent header, which callers turn
  // into a failure value or a list entry without a record. ParseAbort has no std::exception base,
  // so it would pass through this handler.
  try {
    return NameAddrHeader::received(data_->uri, data_->display_name, data_->params ? *data_->params : ParamMap{});
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The literal also serves as the failure label through data(), so it must be NUL-terminated, as
// string literals are. The name matches as a prefix and EQUAL rejects a longer one: in "ttlx=5"
// the "ttl" matches, EQUAL fails at "x", and the calling rule fails as a whole.
bool GrammarParser::keywordEqual(std::string_view literal) {
  if (!keyword(literal, literal.data())) return false;
  _parse_EQUAL();
  return success;
}

// A token, its text into the given field.
bool GrammarParser::tokenInto(std::optional<QString> ParsedData::*field) {
  // The field is written only after the token has matched, so a failed attempt leaves its earlier
  // content alone.
  const int p = cur_;
  _parse_token();
  if (!success) return false;
  (*data_).*field = textFrom(p);
  return true;
}

// "to-tag" / "from-tag": exact name, "=", token into the given field.
Value GrammarParser::tagValue(std::string_view literal, std::optional<QString> ParsedData::*field) {
  if (!litStr(literal, literal.data(), false)) return fail();
  _parse_EQUAL();
  if (!success || !tokenInto(field)) return fail();
  return ok({});
}

// token / quoted-string, as the text it stands for; when neither stands here,
// `onNeither` is what was expected.
bool GrammarParser::tokenOrQuoted(QString& out, Expect onNeither) {
  // A token needs at least one token character and one stands here, so _parse_token cannot fail
  // and its result is not tested.
  if (cc::is(ch_, cc::Token)) {
    const int p = cur_;
    _parse_token();
    out = textFrom(p);
    return true;
  }
  Value q = _parse_quoted_string_clean();
  if (!success) {
    expect(onNeither);
    return false;
  }
  out = q.toText();
  return true;
}

// DIGIT *DIGIT
bool GrammarParser::digitRun() {
  // The first digit goes through the DIGIT rule so that a missing one is reported. The others are
  // skipped byte by byte, which records no expectation of a further digit where the number ends.
  _parse_DIGIT();
  if (!success) return false;
  while (cc::is(ch_, cc::Digit)) advance();
  return true;
}

qint64 GrammarParser::intFrom(int p) const {
  // By parseInt's contract, digits that do not fit 64 bits give 0; the calling rule still matches.
  return parseInt(QByteArrayView(reinterpret_cast<const char*>(in_) + p, cur_ - p));
}

Value GrammarParser::digitsValue() {
  const int p = cur_;
  if (!digitRun()) return fail();
  return ok(Value::integer(intFrom(p)));
}

// The first of the names that stands here as a whole word, as its text.
std::optional<Value> GrammarParser::wholeKeywordOf(std::span<const std::string_view> names) {
  // The result has the table's spelling, not the input's: "TEXT" gives "text". Because whole words
  // are compared, the order of the names does not matter.
  for (std::string_view n : names)
    if (wholeKeyword(n)) return Value::text(QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size())));
  // Neither the cursor nor `success` has been touched at this point, so the caller can go straight
  // on to its next alternative.
  return std::nullopt;
}

// word [ "@" word ]
bool GrammarParser::callIdWords() {
  _parse_word();
  if (!success) return false;
  // An "@" without a word behind it is given back: "abc@" matches as "abc", with the cursor left
  // on the "@".
  optAfter('@', "@", [&] { return _parse_word(); });
  return true;
}

// name-addr *( SEMI rr-param ): one entry of Route or Record-Route.
bool GrammarParser::routeEntry() {
  _parse_name_addr();
  if (!success) return false;
  sepStar(&G::_parse_SEMI, [&] { return _parse_rr_param(); });
  return true;
}

// One entry of a Contact or Record-Route list: the value's record, after which
// the pieces are cleared so that the next value starts from nothing.
void GrammarParser::appendMultiHeader(int start) {
  // Takes the address, display name and parameters from the record as they stand now, so the
  // caller must have matched the whole entry, parameters included, before this point.
  std::optional<NameAddrHeader> h = buildNameAddr();
  if (h) {
    data_->uri.reset();
    data_->display_name.reset();
    data_->params.reset();
  }
  // The entry is added even when no header could be built, so multi_header keeps the raw text of
  // that value as well.
  data_->multi_header.push_back({textFrom(start), std::move(h)});
}

Value GrammarParser::quotedInto(std::optional<QString> ParsedData::*field) {
  Value v = _parse_quoted_string_clean();
  if (!success) return fail();
  (*data_).*field = v.toText();
  return ok(v);
}

// --- start lines ---

Value GrammarParser::_parse_Request_Response() {
  return rule<R_Request_Response>(E(kRequestResponse), [&] {
    Value v;
    if (tryRule(ch_ == 'S' || ch_ == 's', &G::_parse_Status_Line, &v)) return v;
    if (!cc::is(ch_, cc::Token)) return fail();
    return _parse_Request_Line();
  });
}

Value GrammarParser::_parse_Request_Line() {
  return rule<R_Request_Line>(E(ex::kMethod), [&] {
    // The rules run strictly in this order and stop at the first failure. What the earlier ones
    // wrote stays in the record, so `success` has to be tested before the record is used.
    if (!each(&G::_parse_Method, &G::_parse_SP, &G::_parse_Request_URI, &G::_parse_SP, &G::_parse_SIP_Version))
      return fail();
    return ok(Value::record(data_));
  });
}

Value GrammarParser::_parse_Request_URI() {
  return rule<R_Request_URI>(E(ex::kRequestUri), [&] {
    Value v;
    // A leading "s" does not settle the scheme: when SIP_URI fails, any letter, "s" included,
    // still leads on to absoluteURI.
    if (tryRule(ch_ == 's' || ch_ == 'S', &G::_parse_SIP_URI, &v)) return v;
    if (!cc::is(ch_, cc::Alpha)) return fail();
    return _parse_absoluteURI();
  });
}

Value GrammarParser::_parse_SIP_Version() {
  return rule<R_SIP_Version>(E(kSip), [&] {
    const int p = cur_;
    if (!keyword("SIP", "SIP") || !lit('/', "/")) return fail();
    // Both numbers may have any count of digits, and the rule does not compare them with 2.0; that
    // is left to whoever reads the returned span.
    if (!digitRun() || !lit('.', ".") || !digitRun()) return fail();
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_Status_Line() {
  return rule<R_Status_Line>(E(kSip), [&] {
    if (!each(&G::_parse_SIP_Version, &G::_parse_SP, &G::_parse_Status_Code, &G::_parse_SP)) return fail();
    // The result is not tested because Reason_Phrase cannot fail: its loop also accepts nothing,
    // so "SIP/2.0 200 " gives an empty phrase.
    _parse_Reason_Phrase();
    return ok(Value::record(data_));
  });
}

Value GrammarParser::_parse_Status_Code() {
  return rule<R_Status_Code>(E(kDigit), [&] {
    const int p = cur_;
    _parse_extension_code();
    if (!success) return fail();
    // extension_code returns a list of single digits, so the number is read from the input range
    // it covered: the text "404" becomes 404.
    const qint64 code = intFrom(p);
    data_->status_code = code;
    return ok(Value::integer(code));
  });
}

Value GrammarParser::_parse_extension_code() {
  return rule<R_extension_code>(E(kDigit), [&] {
    ValueList digits;
    // Takes exactly three digits. In "2000" the first three match and the fourth is left unread,
    // so the SP that Status_Line wants next fails there.
    for (int i = 0; i < 3; ++i) {
      Value d = _parse_DIGIT();
      if (!success) return fail();
      digits.push_back(d);
    }
    return ok(Value::list(std::move(digits)));
  });
}

Value GrammarParser::_parse_Reason_Phrase() {
  return rule<R_Reason_Phrase>(kEmpty, [&] {
    const int p = cur_;
    star([&] {
      // The byte at the cursor picks the one rule to run, with no second choice: a "%" that starts
      // no valid escape ends the phrase. Bytes 192 to 253 lead a UTF-8 sequence, and a
      // continuation byte, 128 to 191, is also accepted by itself.
      if (cc::is(ch_, cc::Reserved)) return _parse_reserved();
      if (cc::is(ch_, cc::Unreserved)) return _parse_unreserved();
      if (ch_ == '%') return _parse_escaped();
      if (ch_ >= 192 && ch_ <= 253) return _parse_UTF8_NONASCII();
      if (ch_ >= 128 && ch_ <= 191) return _parse_UTF8_CONT();
      if (ch_ == ' ') return _parse_SP();
      if (ch_ == '\t') return _parse_HTAB();
      // A line break or the end of the input, where ch_ is -1, arrives here and ends the loop;
      // star turns this failure into a normal finish.
      return fail();
    });
    data_->reason_phrase = textFrom(p);
    return ok(Value::text(*data_->reason_phrase));
  });
}

// --- Via ---

Value GrammarParser::_parse_Via() {
  return rule<R_Via>(E(kTokenSip), [&] {
    _parse_via_param();
    if (!success) return fail();
    // The transaction is keyed by the topmost via-parm: later via-parms of the
    // same value must not replace its branch.
    const std::optional<QString> topBranch = data_->branch;
    sepStar(&G::_parse_COMMA, [&] { return _parse_via_param(); });
    // When the first via-parm has no branch, this puts the absence back, so the branch of a later
    // one is not taken for it.
    data_->branch = topBranch;
    return ok(Value::record(data_));
  });
}

Value GrammarParser::_parse_via_param() {
  return rule<R_via_param>(E(kTokenSip), [&] {
    const int p = cur_;
    if (!each(&G::_parse_sent_protocol, &G::_parse_LWS, &G::_parse_sent_by)) return fail();
    sepStar(&G::_parse_SEMI, [&] { return _parse_via_params(); });
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_via_params() {
  return rule<R_via_params>(E(kViaParams), [&] {
    const int p = cur_;
    auto attempt = [&](Value (GrammarParser::*fn)()) {
      seek(p);
      return (this->*fn)();
    };
    Value v;
    // The first letter selects the specific rules worth trying, and their failure is not final.
    // "ttlx=5", or "received=" with a host name, ends up in generic_param, which stores it in
    // params.
    switch (ch_) {
      case 't':
      case 'T': v = attempt(&G::_parse_via_ttl); break;
      case 'm':
      case 'M': v = attempt(&G::_parse_via_maddr); break;
      case 'r':
      case 'R':
        // Two names share the letter "r". A bare "rport" lacks the "=" that response_port
        // requires, so it goes on to generic_param and is stored in params without a value.
        v = attempt(&G::_parse_via_received);
        if (!success) v = attempt(&G::_parse_response_port);
        break;
      case 'b':
      case 'B': v = attempt(&G::_parse_via_branch); break;
      default: success = false; break;
    }
    if (success) return v;
    return attempt(&G::_parse_generic_param);
  });
}

Value GrammarParser::_parse_via_ttl() {
  static constexpr const char* e[] = {"ttl"};
  return rule<R_via_ttl>(E(e), [&] {
    if (!keywordEqual("ttl")) return fail();
    _parse_ttl();
    if (!success) return fail();
    return ok({});
  });
}

Value GrammarParser::_parse_via_maddr() {
  static constexpr const char* e[] = {"maddr"};
  return rule<R_via_maddr>(E(e), [&] {
    if (!keywordEqual("maddr")) return fail();
    _parse_host();
    if (!success) return fail();
    return ok({});
  });
}

Value GrammarParser::_parse_via_received() {
  static constexpr const char* e[] = {"received"};
  return rule<R_via_received>(E(e), [&] {
    if (!keywordEqual("received")) return fail();
    const int p = cur_;
    // A leading digit may belong to either address form. "2001:db8::1" fails as IPv4, the cursor
    // goes back, and the text is read as IPv6, since "2" is a hex digit too.
    if (cc::is(ch_, cc::Digit)) {
      _parse_IPv4address();
      if (success) return ok({});
      seek(p);
    }
    if (cc::is(ch_, cc::Hex) || ch_ == ':') {
      _parse_IPv6address();
      if (success) return ok({});
    }
    expect(E(ex::kUnnamed));
    return fail();
  });
}

Value GrammarParser::_parse_via_branch() {
  static constexpr const char* e[] = {"branch"};
  return rule<R_via_branch>(E(e), [&] {
    // The branch is kept in its own field and not in params, which is where Via saves and restores
    // it.
    if (!keywordEqual("branch") || !tokenInto(&ParsedData::branch)) return fail();
    return ok(Value::text(*data_->branch));
  });
}

Value GrammarParser::_parse_response_port() {
  static constexpr const char* e[] = {"rport"};
  return rule<R_response_port>(E(e), [&] {
    if (!keywordEqual("rport")) return fail();
    // Takes at most five digits and is content with none, so "rport=" matches as well. The digits
    // are not stored.
    for (int i = 0; i < 5 && cc::is(ch_, cc::Digit); ++i) advance();
    return ok({});
  });
}

Value GrammarParser::_parse_sent_protocol() {
  return rule<R_sent_protocol>(E(kTokenSip), [&] {
    const int p = cur_;
    if (!each(&G::_parse_protocol_name, &G::_parse_SLASH, &G::_parse_token, &G::_parse_SLASH, &G::_parse_transport))
      return fail();
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_protocol_name() {
  return rule<R_protocol_name>(E(kTokenSip), [&] {
    // Any casing of the whole word is stored as "SIP", while another token, such as "SIPS", is
    // stored as written.
    if (wholeKeyword("SIP")) {
      data_->protocol = QStringLiteral("SIP");
      return ok(Value::text(QStringLiteral("SIP")));
    }
    if (!tokenInto(&ParsedData::protocol)) return fail();
    return ok(Value::text(*data_->protocol));
  });
}

Value GrammarParser::_parse_transport() {
  return rule<R_transport>(E(kTransport), [&] {
    // Only the match counts here, as the value is empty for known names and other tokens alike.
    // sent_protocol keeps the transport's text through the span it returns.
    if (wholeKeyword("UDP") || wholeKeyword("TCP") || wholeKeyword("TLS") || wholeKeyword("SCTP")) return ok({});
    _parse_token();
    if (!success) return fail();
    return ok({});
  });
}

Value GrammarParser::_parse_sent_by() {
  return rule<R_sent_by>(E(ex::kUnnamed), [&] {
    const int p = cur_;
    _parse_via_host();
    if (!success) return fail();
    opt([&] {
      return seq([&] {
        _parse_COLON();
        if (!success) return fail();
        return _parse_via_port();
      });
    });
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_via_host() {
  return rule<R_via_host>(E(ex::kUnnamed), [&] {
    const int p = cur_;
    Value v;
    // A digit can begin a host name as well: "1a.example" fails as IPv4 and is read again from p
    // as a hostname.
    if (cc::is(ch_, cc::Digit)) {
      v = _parse_IPv4address();
      if (!success) {
        seek(p);
        v = _parse_hostname();
      }
    } else if (cc::is(ch_, cc::Alpha)) {
      v = _parse_hostname();
    } else if (ch_ == '[') {
      v = _parse_IPv6reference();
    } else {
      return fail();
    }
    if (!success) return fail();
    // Replaces whatever the inner rules may have put there with the exact input text, so an IPv6
    // reference keeps its brackets.
    data_->host = textFrom(p);
    return ok(v);
  });
}

Value GrammarParser::_parse_via_port() {
  return rule<R_via_port>(kEmpty, [&] {
    const int p = cur_;
    for (int i = 0; i < 5 && cc::is(ch_, cc::Digit); ++i) advance();
    // With no digits, as in "a.example:", the text handed to parseInt is empty and the port
    // becomes 0. The limit is on digits, so 99999 is the largest value.
    const qint64 port = intFrom(p);
    data_->port = port;
    return ok(Value::integer(port));
  });
}

// --- numbers and identifiers ---

Value GrammarParser::_parse_CSeq() {
  return rule<R_CSeq>(E(kDigit), [&] {
    if (!each(&G::_parse_CSeq_value, &G::_parse_LWS, &G::_parse_CSeq_method)) return fail();
    return ok(Value::record(data_));
  });
}

Value GrammarParser::_parse_CSeq_value() {
  return rule<R_CSeq_value>(E(kDigit), [&] {
    const int p = cur_;
    if (!digitRun()) return fail();
    data_->cseq = intFrom(p);
    return ok({});
  });
}

Value GrammarParser::_parse_CSeq_method() {
  return rule<R_CSeq_method>(E(ex::kMethod), [&] { return _parse_Method(); });
}

Value GrammarParser::_parse_Call_ID() {
  return rule<R_Call_ID>(E(ex::kWord), [&] {
    const int p = cur_;
    if (!callIdWords()) return fail();
    // The id is only returned as a span. _parse_call_id, the rule that Replaces uses, matches the
    // same words and also stores the id in the record.
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_Max_Forwards() {
  // digitsValue returns the number without writing it to the record. The same holds for
  // Content_Length and delta_seconds, so a rule that wants the number kept stores it itself.
  return rule<R_Max_Forwards>(E(kDigit), [&] { return digitsValue(); });
}

Value GrammarParser::_parse_Content_Length() {
  return rule<R_Content_Length>(E(kDigit), [&] { return digitsValue(); });
}

Value GrammarParser::_parse_delta_seconds() {
  return rule<R_delta_seconds>(E(kDigit), [&] { return digitsValue(); });
}

Value GrammarParser::_parse_Expires() {
  return rule<R_Expires>(E(kDigit), [&] { return _parse_delta_seconds(); });
}

Value GrammarParser::_parse_Min_Expires() {
  return rule<R_Min_Expires>(E(kDigit), [&] { return _parse_delta_seconds(); });
}

// --- content description ---

Value GrammarParser::_parse_Content_Type() {
  return rule<R_Content_Type>(E(kMType), [&] {
    const int p = cur_;
    _parse_media_type();
    if (!success) return fail();
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_media_type() {
  return rule<R_media_type>(E(kMType), [&] {
    const int p = cur_;
    if (!each(&G::_parse_m_type, &G::_parse_SLASH, &G::_parse_m_subtype)) return fail();
    sepStar(&G::_parse_SEMI, [&] { return _parse_m_parameter(); });
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_m_type() {
  // "multipart/mixed" already matches in discrete_type: the word is missing from that rule's
  // table, but extension_token accepts it as a token.
  return rule<R_m_type>(E(kMType), [&] { return either(&G::_parse_discrete_type, &G::_parse_composite_type); });
}

namespace {
constexpr std::string_view kDiscreteNames[] = {"text", "image", "audio", "application", "video", "message"};
constexpr std::string_view kCompositeNames[] = {"message", "multipart"};
constexpr std::string_view kDispNames[] = {"render", "session", "icon", "alert"};
}  // namespace

Value GrammarParser::_parse_discrete_type() {
  return rule<R_discrete_type>(E(kDiscrete), [&] {
    // ok() is needed because wholeKeywordOf does not set `success`, which may still be false from
    // an attempt made earlier.
    if (std::optional<Value> v = wholeKeywordOf(kDiscreteNames)) return ok(*v);
    return _parse_extension_token();
  });
}

Value GrammarParser::_parse_composite_type() {
  return rule<R_composite_type>(E(kComposite), [&] {
    if (std::optional<Value> v = wholeKeywordOf(kCompositeNames)) return ok(*v);
    return _parse_extension_token();
  });
}

Value GrammarParser::_parse_extension_token() {
  return rule<R_extension_token>(E(kExtToken), [&] {
    // ietf-token is any token, so x-token is reached only when no token stands here.
    return either(&G::_parse_token, &G::_parse_x_token);
  });
}

Value GrammarParser::_parse_x_token() {
  return rule<R_x_token>(E(kXToken), [&] {
    if (!keyword("x-", "x-")) return fail();
    Value t = _parse_token();
    if (!success) return fail();
    return ok(Value::list({Value::text(QStringLiteral("x-")), t}));
  });
}

Value GrammarParser::_parse_m_subtype() {
  return rule<R_m_subtype>(E(kExtToken), [&] { return either(&G::_parse_extension_token, &G::_parse_token); });
}

Value GrammarParser::_parse_m_parameter() {
  return rule<R_m_parameter>(E(ex::kToken), [&] {
    Value name = _parse_token();
    if (!success) return fail();
    _parse_EQUAL();
    if (!success) return fail();
    Value value = _parse_m_value();
    if (!success) return fail();
    // media_type drops this list, so the parameters of a content type reach the caller only as
    // part of the matched text.
    return ok(Value::list({name, Value::byte('='), value}));
  });
}

Value GrammarParser::_parse_m_value() {
  return rule<R_m_value>(E(kAuthParam), [&] {
    Value v;
    if (tryRule(cc::is(ch_, cc::Token), &G::_parse_token, &v)) return v;
    return _parse_quoted_string();
  });
}

Value GrammarParser::_parse_Content_Encoding() {
  return rule<R_Content_Encoding>(E(ex::kToken), [&] {
    // For "gzip, deflate" the value is [gzip, [[',', deflate]]]. A single coding gives an empty
    // second list.
    return headThenList(&G::_parse_content_coding, &G::_parse_COMMA, ',', &G::_parse_content_coding);
  });
}

Value GrammarParser::_parse_content_coding() {
  return rule<R_content_coding>(E(ex::kToken), [&] { return _parse_token(); });
}

Value GrammarParser::_parse_Content_Disposition() {
  return rule<R_Content_Disposition>(E(kDispType), [&] {
    // A parameter that generic_param takes has an empty value in this list, because its name and
    // value go into params instead. "session" with no parameters gives [session, []].
    return headThenList(&G::_parse_disp_type, &G::_parse_SEMI, ';', &G::_parse_disp_param);
  });
}

Value GrammarParser::_parse_disp_type() {
  return rule<R_disp_type>(E(kDispType), [&] {
    if (std::optional<Value> v = wholeKeywordOf(kDispNames)) return ok(*v);
    return _parse_token();
  });
}

Value GrammarParser::_parse_disp_param() {
  return rule<R_disp_param>(E(kDispParam), [&] {
    Value v;
    if (tryRule(ch_ == 'h' || ch_ == 'H', &G::_parse_handling_param, &v)) return v;
    return _parse_generic_param();
  });
}

Value GrammarParser::_parse_handling_param() {
  static constexpr const char* valueList[] = {KQ_TOKEN_NAMES, "optional", "required"};
  return rule<R_handling_param>(E(kHandling), [&] {
    if (!keywordEqual("handling")) return fail();
    Value value;
    if (wholeKeyword("optional")) {
      value = Value::text(QStringLiteral("optional"));
    } else if (wholeKeyword("required")) {
      value = Value::text(QStringLiteral("required"));
    } else {
      value = _parse_token();
      if (!success) {
        expect(E(valueList));
        return fail();
      }
    }
    // The handling goes into the returned value alone; unlike a generic parameter it is not added
    // to params.
    return ok(Value::list({Value::text(QStringLiteral("handling")), Value::byte('='), value}));
  });
}

// --- generic parameters, From and To ---

Value GrammarParser::_parse_generic_param() {
  static constexpr const char* eq[] = {"="};
  return rule<R_generic_param>(E(ex::kToken), [&] {
    const int n = cur_;
    _parse_token();
    if (!success) return fail();
    // The name is lowered so that "Foo" and "foo" share one key in params. The value keeps its
    // case.
    const QString name = textFrom(n).toLower();
    std::optional<QString> value;
    // An "=" with no value behind it is given back: for "x=" the parameter x is stored without a
    // value and the cursor stays before the "=".
    opt([&] {
      return seq([&] {
        _parse_EQUAL();
        if (!success) {
          expect(E(eq));
          return fail();
        }
        Value v = _parse_gen_value();
        if (!success) return fail();
        // The raw input text is taken, so a quoted value keeps its quotes. _parse_Reason relies on
        // this to recognise a quoted text parameter.
        value = textBetween(v.spanStart(), v.spanEnd());
        return ok({});
      });
    });
    // Within a Via this is reached when via_branch did not match, for example because the branch
    // is quoted. The rule serves many headers, and a "branch" parameter in any of them sets the
    // field too.
    if (name == QLatin1String("branch")) data_->branch = value;
    ensureHeaderParams().set(name, value);
    return ok({});
  });
}

Value GrammarParser::_parse_gen_value() {
  return rule<R_gen_value>(kEmpty, [&] {
    const int p = cur_;
    // A "[" opens an IPv6 reference, which is no token, so it needs the host rule; plain host
    // names and IPv4 addresses already pass as tokens.
    if (tryRule(cc::is(ch_, cc::Token), &G::_parse_token) || tryRule(ch_ == '[', &G::_parse_host))
      return ok(spanFrom(p));
    _parse_quoted_string();
    if (!success) return fail();
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_tag_param() {
  return rule<R_tag_param>(E(kTag), [&] {
    // The tag has its own field rather than an entry in params; nameAddrWithTag adds it to the
    // finished header for From and To.
    if (!keywordEqual("tag") || !tokenInto(&ParsedData::tag)) return fail();
    return ok({});
  });
}

// addr_spec / name_addr, tried by first byte: a bare SIP URI can only begin with
// the scheme's "s". Then a bare URI of another scheme: RFC 3261 25.1 lets an
// addr-spec be any absolute URI, and 20.10 writes it without angle brackets only
// while it holds no ",", ";" or "?", so those end it and begin the header's own
// parameters (or the next list entry), as for a bare SIP URI.
Value GrammarParser::nameAddrOrAddrSpec() {
  if (tryRule(ch_ == 's' || ch_ == 'S' || ch_ < 0, &G::_parse_addr_spec)) return ok({});
  const int p = cur_;
  // Copied because the record does not undo writes made inside a rule that fails afterwards.
  const auto displayName = data_->display_name;
  _parse_name_addr();
  if (success) return ok({});
  // A scheme looks like a display name to the failed name-addr, which kept it.
  data_->display_name = displayName;
  seek(p);
  if (!cc::is(ch_, cc::Alpha)) return fail();
  // strchr also finds the terminating zero of its list, so a zero byte ends the scan as well. In
  // "tel:100;x=1" the scan stops at offset 7, the ";", which addressThenParams then reads as the
  // start of a parameter.
  int end = p;
  while (end < len_ && !std::strchr(",;?<>\" \t\r\n", in_[end])) ++end;
  const int whole = len_;
  // Makes the URI rules see `end` as the end of the input. Without this they could take ";" or "?"
  // and what follows as part of the URI, since both are legal there.
  len_ = end;
  reload();
  absoluteOtherThanSip();
  // A URI rule may stop early at a character it does not accept. Such a partial match is refused,
  // because the rest would be neither address nor parameter.
  const bool matched = success && cur_ == end;
  len_ = whole;
  // What the rules remembered at or after this point was seen through the
  // narrowed input, where the text stopped at `end`.
  forgetMemoFrom(p);
  // seek also reloads ch_, which still says end of input when the rules ran up to the narrowed
  // `end`.
  seek(matched ? end : p);
  if (!matched) return fail();
  return ok({});
}

Value GrammarParser::addressThenParams(RuleId paramRule) {
  nameAddrOrAddrSpec();
  if (!success) return fail();
  star([&] {
    // seq gives the ";" back when no parameter follows it, so a trailing ";" is left unread and
    // the address before it still matches.
    return seq([&] {
      _parse_SEMI();
      if (!success) return fail();
      // An id that is not listed means generic parameters; Refer_To passes R_generic_param and
      // takes that path.
      switch (paramRule) {
        case R_from_param: return _parse_from_param();
        case R_to_param: return _parse_to_param();
        case R_contact_params: return _parse_contact_params();
        default: return _parse_generic_param();
      }
    });
  });
  return ok({});
}

namespace {
Value nameAddrWithTag(std::optional<NameAddrHeader> h, const std::optional<QString>& tag) {
  // Callers wrap this result in ok(), so the rule still matches and `success` is true. Only the
  // value tells them that no header could be built.
  if (!h) return Value::failure();
  if (tag) h->setParam(QStringLiteral("tag"), *tag);
  return Value::nameAddr(std::move(*h));
}
}  // namespace

Value GrammarParser::_parse_From() {
  return rule<R_From>(E(ex::kNameAddrForm), [&] {
    addressThenParams(R_from_param);
    if (!success) return fail();
    return ok(nameAddrWithTag(buildNameAddr(), data_->tag));
  });
}

Value GrammarParser::_parse_To() {
  return rule<R_To>(E(ex::kNameAddrForm), [&] {
    addressThenParams(R_to_param);
    if (!success) return fail();
    return ok(nameAddrWithTag(buildNameAddr(), data_->tag));
  });
}

Value GrammarParser::_parse_from_param() {
  return rule<R_from_param>(E(kTokenTag), [&] {
    // A bare "tag" has no "=" and fails as tag_param; generic_param then stores it in params
    // without a value, and data_->tag is not written.
    if (tryRule(ch_ == 't' || ch_ == 'T', &G::_parse_tag_param)) return ok({});
    _parse_generic_param();
    if (!success) return fail();
    return ok({});
  });
}


// to-param has the grammar of from-param; only its rule identity differs.
Value GrammarParser::_parse_to_param() {
  return rule<R_to_param>(E(kTokenTag), [&] { return _parse_from_param(); });
}

// --- Contact ---

Value GrammarParser::_parse_Contact() {
  return rule<R_Contact>(E(kContactFirst), [&] {
    // For "*" nothing is appended to multi_header. Otherwise each contact_param appends its own
    // entry as it matches, and those entries stay even if something behind them fails.
    if (!tryRule(true, &G::_parse_STAR) && !sepList(&G::_parse_COMMA, [&] { return _parse_contact_param(); }))
      return fail();
    return ok(Value::multiHeader(data_));
  });
}

Value GrammarParser::_parse_contact_param() {
  return rule<R_contact_param>(E(ex::kNameAddrForm), [&] {
    const int p = cur_;
    addressThenParams(R_contact_params);
    if (!success) return fail();
    // Must come after the parameters, which belong to this entry. contact_param is memoised, and a
    // memo hit returns the span without appending the entry again.
    appendMultiHeader(p);
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_contact_params() {
  return rule<R_contact_params>(E(kContactParams), [&] {
    // qvalue accepts only numbers that start with 0, so "q=1" fails here and contact_extension
    // stores it as written. An expires that does not start with a digit takes the same way.
    if (tryRule(ch_ == 'q' || ch_ == 'Q', &G::_parse_c_p_q)) return ok({});
    if (tryRule(ch_ == 'e' || ch_ == 'E', &G::_parse_c_p_expires)) return ok({});
    return _parse_contact_extension();
  });
}

Value GrammarParser::_parse_c_p_q() {
  return rule<R_c_p_q>(E(kQ), [&] {
    if (!keywordEqual("q")) return fail();
    Value q = _parse_qvalue();
    if (!success) return fail();
    ensureHeaderParams().set(QStringLiteral("q"), qText(q.toText().toDouble()));
    return ok({});
  });
}

Value GrammarParser::_parse_c_p_expires() {
  return rule<R_c_p_expires>(E(kExpires), [&] {
    if (!keywordEqual("expires")) return fail();
    Value n = _parse_delta_seconds();
    if (!success) return fail();
    // Going through the number drops leading zeros: "0060" is stored as "60".
    ensureHeaderParams().set(QStringLiteral("expires"), QString::number(n.toInt()));
    return ok({});
  });
}

Value GrammarParser::_parse_contact_extension() {
  return rule<R_contact_extension>(E(ex::kToken), [&] { return _parse_generic_param(); });
}

Value GrammarParser::_parse_qvalue() {
  return rule<R_qvalue>(E(kZero), [&] {
    const int p = cur_;
    if (!lit('0', "0")) return fail();
    optAfter('.', ".", [&] {
      // Up to three decimals are taken and none are required, so "0." matches as well.
      for (int i = 0; i < 3 && cc::is(ch_, cc::Digit); ++i) advance();
      return ok({});
    });
    // The value is a number; the text form keeps it exact for the caller.
    return ok(Value::text(textFrom(p)));
  });
}

// --- Route and Record-Route ---

Value GrammarParser::_parse_Record_Route() {
  return rule<R_Record_Route>(E(kLaquotOnly), [&] {
    if (!sepList(&G::_parse_COMMA, [&] { return _parse_rec_route(); })) return fail();
    return ok(Value::multiHeader(data_));
  });
}

Value GrammarParser::_parse_rec_route() {
  return rule<R_rec_route>(E(kLaquotOnly), [&] {
    const int p = cur_;
    if (!routeEntry()) return fail();
    appendMultiHeader(p);
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_rr_param() {
  return rule<R_rr_param>(E(ex::kToken), [&] { return _parse_generic_param(); });
}

Value GrammarParser::_parse_Route() {
  return rule<R_Route>(E(kLaquotOnly), [&] {
    const int p = cur_;
    if (!sepList(&G::_parse_COMMA, [&] { return _parse_route_param(); })) return fail();
    // Returns the matched text only and appends nothing to multi_header, unlike Record_Route,
    // which records its entries one by one.
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_route_param() {
  return rule<R_route_param>(E(kLaquotOnly), [&] {
    const int p = cur_;
    if (!routeEntry()) return fail();
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_Name_Addr_Header() {
  return rule<R_Name_Addr_Header>(E(kLaquotOnly), [&] {
    // A missing display name is fine, since the loop may run zero times. repeat also stops after a
    // match that consumed nothing, so an empty display name cannot keep it running for ever.
    star([&] { return _parse_display_name(); });
    // The angle brackets are required here and only a SIP URI may stand between them, a narrower
    // form than the one nameAddrOrAddrSpec accepts.
    if (!each(&G::_parse_LAQUOT, &G::_parse_SIP_URI, &G::_parse_RAQUOT)) return fail();
    sepStar(&G::_parse_SEMI, [&] { return _parse_generic_param(); });
    // No tag is passed because generic_param treats "tag" like any other name, so it is in params
    // already.
    return ok(nameAddrWithTag(buildNameAddr(), std::nullopt));
  });
}

// --- Refer-To and Replaces ---

Value GrammarParser::_parse_Refer_To() {
  return rule<R_Refer_To>(E(ex::kNameAddrForm), [&] {
    addressThenParams(R_generic_param);
    if (!success) return fail();
    return ok(nameAddrWithTag(buildNameAddr(), std::nullopt));
  });
}

Value GrammarParser::_parse_Replaces() {
  return rule<R_Replaces>(E(ex::kWord), [&] {
    _parse_call_id();
    if (!success) return fail();
    sepStar(&G::_parse_SEMI, [&] { return _parse_replaces_param(); });
    return ok(Value::record(data_));
  });
}

Value GrammarParser::_parse_call_id() {
  return rule<R_call_id>(E(ex::kWord), [&] {
    const int p = cur_;
    if (!callIdWords()) return fail();
    // The stored text covers both words and the "@" between them when the second word is present.
    data_->setCallId(textFrom(p));
    return ok(spanFrom(p));
  });
}

Value GrammarParser::_parse_replaces_param() {
  return rule<R_replaces_param>(E(kReplacesParam), [&] {
    // Lower-case letters suffice because tagValue compares the names by exact case: "To-Tag=1"
    // becomes a generic parameter and to_tag is not set.
    if (tryRule(ch_ == 't', &G::_parse_to_tag) || tryRule(ch_ == 'f', &G::_parse_from_tag)) return ok({});
    Value v;
    if (tryRule(ch_ == 'e', &G::_parse_early_flag, &v)) return v;
    return _parse_generic_param();
  });
}

Value GrammarParser::_parse_to_tag() {
  return rule<R_to_tag>(E(kToTag), [&] { return tagValue("to-tag", &ParsedData::to_tag); });
}

Value GrammarParser::_parse_from_tag() {
  return rule<R_from_tag>(E(kFromTag), [&] { return tagValue("from-tag", &ParsedData::from_tag); });
}

Value GrammarParser::_parse_early_flag() {
  return rule<R_early_flag>(E(kEarly), [&] {
    if (!litStr("early-only", nullptr, false)) return fail();
    return ok(Value::text(QStringLiteral("early-only")));
  });
}

// --- option tags, Subject, extension headers, body ---

Value GrammarParser::_parse_Supported() {
  return rule<R_Supported>(ex::kToken, [&] {
    // opt makes an empty header valid: with no option tag this matches with an empty value, where
    // Require and Proxy_Require fail.
    return opt([&] { return _parse_Proxy_Require(); });
  });
}

Value GrammarParser::_parse_Require() { return _parse_Proxy_Require(); }

Value GrammarParser::_parse_Proxy_Require() {
  return rule<R_Proxy_Require>(E(ex::kToken), [&] {
    return headThenList(&G::_parse_option_tag, &G::_parse_COMMA, ',', &G::_parse_option_tag);
  });
}

Value GrammarParser::_parse_option_tag() {
  return rule<R_option_tag>(E(ex::kToken), [&] { return _parse_token(); });
}

Value GrammarParser::_parse_Subject() {
  return rule<R_Subject>(kEmpty, [&] { return opt([&] { return _parse_TEXT_UTF8_TRIM(); }); });
}

Value GrammarParser::_parse_extension_header() {
  return rule<R_extension_header>(E(ex::kToken), [&] {
    Value name = _parse_token();
    if (!success) return fail();
    _parse_HCOLON();
    if (!success) return fail();
    // Not tested because header_value is a repetition that also accepts nothing; an empty header
    // value gives an empty list.
    Value value = _parse_header_value();
    return ok(Value::list({name, Value::byte(':'), value}));
  });
}

Value GrammarParser::_parse_header_value() {
  return rule<R_header_value>(kEmpty, [&] {
    ValueList items = starList([&] {
      // A carriage return (13) can only continue the value as part of a folded line. LWS fails
      // unless white space follows the line break, and the loop then ends before the header's own
      // line end. A line feed by itself is not accepted.
      if (ch_ == 9 || ch_ == 13 || ch_ == 32) return _parse_LWS();
      if ((ch_ >= 0x21 && ch_ <= 0x7E) || (ch_ >= 192 && ch_ <= 253)) return _parse_TEXT_UTF8char();
      if (ch_ >= 128 && ch_ <= 191) return _parse_UTF8_CONT();
      return fail();
    });
    return ok(Value::list(std::move(items)));
  });
}

Value GrammarParser::_parse_message_body() {
  return rule<R_message_body>(kEmpty, [&] {
    ValueList bytes;
    bytes.reserve(static_cast<std::size_t>(len_ - cur_));
    // ch_ is -1 only past the end, so zero bytes belong to the body too. The rule consumes
    // everything that is left and cannot fail; it creates one Value for each byte.
    while (ch_ >= 0) {
      bytes.push_back(Value::byte(static_cast<uchar>(ch_)));
      advance();
    }
    return ok(Value::list(std::move(bytes)));
  });
}

// --- authentication challenges ---

Value GrammarParser::_parse_WWW_Authenticate() {
  return rule<R_WWW_Authenticate>(E(kChallenge), [&] { return _parse_challenge(); });
}

Value GrammarParser::_parse_Proxy_Authenticate() { return _parse_WWW_Authenticate(); }

Value GrammarParser::_parse_challenge() {
  static constexpr const char* digest[] = {"Digest"};
  return rule<R_challenge>(E(kChallenge), [&] {
    const int p = cur_;
    // keyword accepts "Digest" as a prefix. For "Digestx a=b" LWS therefore fails at the "x", the
    // cursor goes back, and other_challenge reads "Digestx" as the name of the scheme.
    seq([&] {
      if (!keyword("Digest", "Digest")) {
        expect(E(digest));
        return fail();
      }
      _parse_LWS();
      if (!success || !sepList(&G::_parse_COMMA, [&] { return _parse_digest_cln(); })) return fail();
      return ok({});
    });
    if (success) return ok(Value::record(data_));
    seek(p);
    _parse_other_challenge();
    if (!success) return fail();
    return ok(Value::record(data_));
  });
}

Value GrammarParser::_parse_other_challenge() {
  return rule<R_other_challenge>(E(ex::kToken), [&] {
    if (!each(&G::_parse_auth_param_name, &G::_parse_LWS)) return fail();
    // Here the parameters go into auth_params, even names such as realm and nonce that have fields
    // of their own in a Digest challenge.
    if (!sepList(&G::_parse_COMMA, [&] { return _parse_auth_param(); })) return fail();
    return ok(Value::record(data_));
  });
}

Value GrammarParser::_parse_digest_cln() {
  return rule<R_digest_cln>(E(kDigestCln), [&] {
    const int p = cur_;
    using Fn = Value (GrammarParser::*)();
    Fn tries[2] = {nullptr, nullptr};
    // The first letter leaves one candidate, and auth_param catches whatever that one refuses.
    // "nc=1" fails as nonce, and "realm=x" fails as realm because the quotes are missing; both are
    // stored in auth_params, and data_->realm is not set.
    switch (ch_) {
      case 'r': case 'R': tries[0] = &G::_parse_realm; break;
      case 'd': case 'D': tries[0] = &G::_parse_domain; break;
      case 'n': case 'N': tries[0] = &G::_parse_nonce; break;
      case 'o': case 'O': tries[0] = &G::_parse_opaque; break;
      case 's': case 'S': tries[0] = &G::_parse_stale; break;
      case 'a': case 'A': tries[0] = &G::_parse_algorithm; break;
      case 'q': case 'Q': tries[0] = &G::_parse_qop_options; break;
      default: break;
    }
    for (Fn f : tries) {
      if (!f) continue;
      seek(p);
      Value v = (this->*f)();
      if (success) return v;
    }
    seek(p);
    return _parse_auth_param();
  });
}

Value GrammarParser::_parse_realm() {
  return rule<R_realm>(E(kRealm), [&] {
    if (!keywordEqual("realm")) return fail();
    return _parse_realm_value();
  });
}

Value GrammarParser::_parse_realm_value() {
  return rule<R_realm_value>(E(kDquote), [&] {
    return quotedInto(&ParsedData::realm);
  });
}

Value GrammarParser::_parse_domain() {
  return rule<R_domain>(E(kDomain), [&] {
    if (!keywordEqual("domain") || !each(&G::_parse_LDQUOT, &G::_parse_URI)) return fail();
    // The first SP is required and the inner star takes any others, so several spaces may separate
    // two URIs. When no URI follows, seq gives the spaces back.
    star([&] {
      return seq([&] {
        _parse_SP();
        if (!success) return fail();
        star([&] { return _parse_SP(); });
        return _parse_URI();
      });
    });
    _parse_RDQUOT();
    if (!success) return fail();
    return ok({});
  });
}

Value GrammarParser::_parse_nonce() {
  return rule<R_nonce>(E(kNonce), [&] {
    if (!keywordEqual("nonce")) return fail();
    return _parse_nonce_value();
  });
}

Value GrammarParser::_parse_nonce_value() {
  return rule<R_nonce_value>(E(kDquote), [&] {
    return quotedInto(&ParsedData::nonce);
  });
}

Value GrammarParser::_parse_opaque() {
  return rule<R_opaque>(E(kOpaque), [&] {
    if (!keywordEqual("opaque")) return fail();
    return quotedInto(&ParsedData::opaque);
  });
}

Value GrammarParser::_parse_stale() {
  return rule<R_stale>(E(kStale), [&] {
    if (!keywordEqual("stale")) return fail();
    const int p = cur_;
    _parse_token();
    if (!success) return fail();
    const QString t = textFrom(p);
    // Any token other than "true", compared without case, means false. The returned value keeps
    // the token as written.
    data_->stale = t.toLower() == QLatin1String("true");
    return ok(Value::text(t));
  });
}

Value GrammarParser::_parse_algorithm() {
  static constexpr const char* valueList[] = {KQ_TOKEN_NAMES, "DQUOTE", "MD5", "MD5-sess"};
  return rule<R_algorithm>(E(kAlgorithm), [&] {
    if (!keywordEqual("algorithm")) return fail();
    QString value;
    // The longer name has to come first: once "MD5" has matched nothing is given back, and "-sess"
    // would be left unread.
    if (keyword("MD5-sess", "MD5-sess")) {
      value = QStringLiteral("MD5-sess");
    } else if (keyword("MD5", "MD5")) {
      value = QStringLiteral("MD5");
    } else if (!tokenOrQuoted(value, E(valueList))) {
      return fail();
    }
    // "MD5-sess" is therefore stored as "MD5-SESS", so code that compares the algorithm has to use
    // upper case.
    data_->algorithm = value.toUpper();
    return ok(Value::text(*data_->algorithm));
  });
}

Value GrammarParser::_parse_qop_options() {
  return rule<R_qop_options>(E(kQop), [&] {
    if (!keywordEqual("qop") || !each(&G::_parse_LDQUOT, &G::_parse_qop_value)) return fail();
    // The separator is a literal comma and not the COMMA rule, so the next value must follow it
    // directly.
    litSepStar(',', ",", [&] { return _parse_qop_value(); });
    _parse_RDQUOT();
    if (!success) return fail();
    return ok({});
  });
}

Value GrammarParser::_parse_qop_value() {
  return rule<R_qop_value>(E(kQopValue), [&] {
    const int p = cur_;
    // In the other order "auth-int" would match as "auth" and leave "-int" unread.
    if (!(keyword("auth-int", "auth-int") || keyword("auth", "auth"))) {
      _parse_token();
      if (!success) return fail();
    }
    data_->qop.append(textFrom(p).toLower());
    ValueList all;
    // The value lists what has been collected so far, not just this match: for "auth,auth-int" the
    // first call returns [auth] and the second [auth, auth-int].
    for (const QString& q : data_->qop) all.push_back(Value::text(q));
    return ok(Value::list(std::move(all)));
  });
}

Value GrammarParser::_parse_auth_param() {
  return rule<R_auth_param>(E(ex::kToken), [&] {
    const int n = cur_;
    _parse_auth_param_name();
    if (!success) return fail();
    // Unlike in generic_param the name keeps its case, so a lookup in auth_params has to use the
    // spelling of the input.
    const QString name = textFrom(n);
    _parse_EQUAL();
    if (!success) return fail();
    QString value;
    if (!tokenOrQuoted(value, E(kAuthParam))) return fail();
    data_->auth_params.set(name, value);
    return ok({});
  });
}

// --- Session-Expires ---

Value GrammarParser::_parse_Session_Expires() {
  return rule<R_Session_Expires>(E(kDigit), [&] {
    _parse_s_e_expires();
    if (!success) return fail();
    sepStar(&G::_parse_SEMI, [&] { return _parse_s_e_params(); });
    return ok(Value::record(data_));
  });
}

Value GrammarParser::_parse_s_e_expires() {
  return rule<R_s_e_expires>(E(kDigit), [&] {
    Value n = _parse_delta_seconds();
    if (!success) return fail();
    // The expires parameter of Subscription-State is written to this same field by
    // _parse_subexp_params.
    data_->expires = n.toInt();
    return ok({});
  });
}

Value GrammarParser::_parse_s_e_params() {
  return rule<R_s_e_params>(E(kSeParams), [&] {
    // Only uac and uas are accepted as refresher. "refresher=x" fails there, leaves the field
    // alone and is stored in params by contact_extension.
    if (tryRule(ch_ == 'r' || ch_ == 'R', &G::_parse_s_e_refresher)) return ok({});
    return _parse_contact_extension();
  });
}

Value GrammarParser::_parse_s_e_refresher() {
  static constexpr const char* valueList[] = {"uac", "uas"};
  return rule<R_s_e_refresher>(E(kRefresher), [&] {
    if (!keywordEqual("refresher")) return fail();
    const int p = cur_;
    if (!(keyword("uac", "uac") || keyword("uas", "uas"))) {
      expect(E(valueList));
      return fail();
    }
    data_->refresher = textFrom(p).toLower();
    return ok({});
  });
}

// --- Event, Allow-Events, Subscription-State ---

Value GrammarParser::_parse_Event() {
  return rule<R_Event>(E(ex::kTokenNoDot), [&] {
    Value type = _parse_event_type();
    if (!success) return fail();
    data_->event = type.toText();
    sepStar(&G::_parse_SEMI, [&] { return _parse_contact_extension(); });
    return ok(Value::record(data_));
  });
}

Value GrammarParser::_parse_event_type() {
  return rule<R_event_type>(E(ex::kTokenNoDot), [&] {
    const int p = cur_;
    _parse_event_package();
    if (!success) return fail();
    // token_nodot stops at a dot, so the dots are read here. "Presence.Winfo" becomes
    // "presence.winfo", which Event then stores unchanged.
    litSepStar('.', ".", [&] { return _parse_event_package(); });
    return ok(Value::text(textFrom(p).toLower()));
  });
}

Value GrammarParser::_parse_event_package() {
  return rule<R_event_package>(E(ex::kTokenNoDot), [&] { return _parse_token_nodot(); });
}

Value GrammarParser::_parse_Allow_Events() {
  return rule<R_Allow_Events>(E(ex::kTokenNoDot), [&] {
    return headThenList(&G::_parse_event_type, &G::_parse_COMMA, ',', &G::_parse_event_type);
  });
}

Value GrammarParser::_parse_Subscription_State() {
  return rule<R_Subscription_State>(E(kSubstate), [&] {
    _parse_substate_value();
    if (!success) return fail();
    sepStar(&G::_parse_SEMI, [&] { return _parse_subexp_params(); });
    return ok(Value::record(data_));
  });
}

Value GrammarParser::_parse_substate_value() {
  return rule<R_substate_value>(E(kSubstate), [&] {
    const int p = cur_;
    if (!(keyword("active", "active") || keyword("pending", "pending") || keyword("terminated", "terminated"))) {
      _parse_token();
      if (!success) return fail();
    }
    // Stored as written, so "Active" keeps its capital and a comparison has to ignore case.
    data_->state = textFrom(p);
    return ok(Value::text(*data_->state));
  });
}

Value GrammarParser::_parse_subexp_params() {
  static constexpr const char* reasonList[] = {"reason"};
  static constexpr const char* expiresList[] = {"expires"};
  static constexpr const char* retryList[] = {"retry_after"};
  return rule<R_subexp_params>(E(kSubexp), [&] {
    const int p = cur_;
    // Each attempt starts again at p, and seq takes back one that matched halfway. A name that
    // merely shares the first letter, such as "rate=1", fails in both "r" attempts and ends in
    // generic_param.
    auto branch = [&](std::string_view name, const char* label, auto&& value) {
      seek(p);
      return seq([&] {
        if (!keyword(name, label)) return fail();
        _parse_EQUAL();
        if (!success) return fail();
        return value();
      });
    };
    if (ch_ == 'r' || ch_ == 'R') {
      // The values of reason and retry_after are matched and then dropped; of the three named
      // parameters only expires is written to a field.
      branch("reason", reasonList[0], [&] { return _parse_event_reason_value(); });
      if (success) return ok(Value::record(data_));
      branch("retry_after", retryList[0], [&] { return _parse_delta_seconds(); });
      if (success) return ok(Value::record(data_));
    }
    if (ch_ == 'e' || ch_ == 'E') {
      branch("expires", expiresList[0], [&] {
        Value n = _parse_delta_seconds();
        if (success) data_->expires = n.toInt();
        return n;
      });
      if (success) return ok(Value::record(data_));
    }
    seek(p);
    _parse_generic_param();
    if (!success) return fail();
    return ok(Value::record(data_));
  });
}

Value GrammarParser::_parse_event_reason_value() {
  return rule<R_event_reason_value>(E(kEventReason), [&] {
    static constexpr std::string_view names[] = {"deactivated", "probation", "rejected", "timeout",
                                                 "giveup",      "noresource", "invariant"};
    // A known reason comes back as text in the table's spelling, while any other token comes back
    // as its input range.
    for (std::string_view n : names)
      if (keyword(n, nullptr)) return ok(Value::text(QString::fromLatin1(n.data(), n.size())));
    const int p = cur_;
    _parse_token();
    if (!success) return fail();
    return ok(spanFrom(p));
  });
}

// --- Reason ---

Value GrammarParser::_parse_Reason() {
  return rule<R_Reason>(E(kTokenSip), [&] {
    const int p = cur_;
    QString protocol;
    // The protocol is kept in lower case here, so "SIP" gives "sip", whereas protocol_name stores
    // "SIP" in the same field for a Via.
    if (keyword("SIP", "SIP")) {
      protocol = QStringLiteral("sip");
    } else {
      _parse_token();
      if (!success) return fail();
      protocol = textFrom(p).toLower();
    }
    sepStar(&G::_parse_SEMI, [&] { return _parse_reason_param(); });
    data_->protocol = protocol;
    if (data_->params) {
      // generic_param kept the quotes, so a quoted "Busy now" has 10 characters and mid(1, 8)
      // takes the 8 between them. Backslash escapes inside are not resolved. The name then stays
      // in params without a value. An unquoted text is left in params and data_->text is not
      // written.
      if (std::optional<QString>* t = data_->params->find(QStringLiteral("text"));
          t && *t && t->value().startsWith(QLatin1Char('"'))) {
        data_->text = t->value().mid(1, t->value().size() - 2);
        *t = std::nullopt;
      }
    }
    return ok(Value::record(data_));
  });
}

Value GrammarParser::_parse_reason_param() {
  return rule<R_reason_param>(E(kReasonParam), [&] {
    if (tryRule(ch_ == 'c' || ch_ == 'C', &G::_parse_reason_cause)) return ok({});
    return _parse_generic_param();
  });
}

Value GrammarParser::_parse_reason_cause() {
  return rule<R_reason_cause>(E(kCause), [&] {
    // At least one digit is required, but the number is not stored in the record. A cause that
    // does not start with a digit goes to generic_param, which does keep it in params.
    if (!keywordEqual("cause") || !digitRun()) return fail();
    return ok({});
  });
}

}  // namespace sip::grammar
