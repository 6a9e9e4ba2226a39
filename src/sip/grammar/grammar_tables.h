/*
 * Numbers the grammar's rules and provides the lookups that the parser's rule template makes with
 * those numbers. The two macro lists are the single source: expanded here with different
 * definitions of the inner macro they give the rule ids and the names that can start a parse, and
 * the parser class expands them again to declare a method for each rule. Token labels and memo
 * slots are separate lists of ids, searched by tokenOf and memoSlotOf. Adding or moving a rule in
 * a macro list renumbers the ids behind it, so the tables refer to rules by their R_ constants.
 */
#pragma once
// Rule identities and the constant tables of the grammar engine: the names by
// which rules can be started, the token rules with the labels failures inside
// them are reported under, and the rules whose results are memoised.
// Generated once from the grammar's rule list; edit by hand.

#include <array>
#include <string_view>

namespace sip::grammar {

// Rules that can be named as start rules, in grammar order.
#define KQ_SIP_START_RULES(X) \
  X(CRLF) \
  X(DIGIT) \
  X(ALPHA) \
  X(HEXDIG) \
  X(WSP) \
  X(OCTET) \
  X(DQUOTE) \
  X(SP) \
  X(HTAB) \
  X(alphanum) \
  X(reserved) \
  X(unreserved) \
  X(mark) \
  X(escaped) \
  X(LWS) \
  X(SWS) \
  X(HCOLON) \
  X(TEXT_UTF8_TRIM) \
  X(TEXT_UTF8char) \
  X(UTF8_NONASCII) \
  X(UTF8_CONT) \
  X(LHEX) \
  X(token) \
  X(token_nodot) \
  X(separators) \
  X(word) \
  X(STAR) \
  X(SLASH) \
  X(EQUAL) \
  X(LPAREN) \
  X(RPAREN) \
  X(RAQUOT) \
  X(LAQUOT) \
  X(COMMA) \
  X(SEMI) \
  X(COLON) \
  X(LDQUOT) \
  X(RDQUOT) \
  X(comment) \
  X(ctext) \
  X(quoted_string) \
  X(quoted_string_clean) \
  X(qdtext) \
  X(quoted_pair) \
  X(SIP_URI_noparams) \
  X(SIP_URI) \
  X(uri_scheme) \
  X(uri_scheme_sips) \
  X(uri_scheme_sip) \
  X(userinfo) \
  X(user) \
  X(user_unreserved) \
  X(password) \
  X(hostport) \
  X(host) \
  X(hostname) \
  X(domainlabel) \
  X(toplabel) \
  X(IPv6reference) \
  X(IPv6address) \
  X(h16) \
  X(ls32) \
  X(IPv4address) \
  X(dec_octet) \
  X(port) \
  X(uri_parameters) \
  X(uri_parameter) \
  X(transport_param) \
  X(user_param) \
  X(method_param) \
  X(ttl_param) \
  X(maddr_param) \
  X(lr_param) \
  X(other_param) \
  X(pname) \
  X(pvalue) \
  X(paramchar) \
  X(param_unreserved) \
  X(headers) \
  X(header) \
  X(hname) \
  X(hvalue) \
  X(hnv_unreserved) \
  X(Request_Response) \
  X(Request_Line) \
  X(Request_URI) \
  X(absoluteURI) \
  X(hier_part) \
  X(net_path) \
  X(abs_path) \
  X(opaque_part) \
  X(uric) \
  X(uric_no_slash) \
  X(path_segments) \
  X(segment) \
  X(param) \
  X(pchar) \
  X(scheme) \
  X(authority) \
  X(srvr) \
  X(reg_name) \
  X(query) \
  X(SIP_Version) \
  X(INVITEm) \
  X(ACKm) \
  X(OPTIONSm) \
  X(BYEm) \
  X(CANCELm) \
  X(REGISTERm) \
  X(SUBSCRIBEm) \
  X(NOTIFYm) \
  X(REFERm) \
  X(Method) \
  X(Status_Line) \
  X(Status_Code) \
  X(extension_code) \
  X(Reason_Phrase) \
  X(Allow_Events) \
  X(Call_ID) \
  X(Contact) \
  X(contact_param) \
  X(name_addr) \
  X(display_name) \
  X(contact_params) \
  X(c_p_q) \
  X(c_p_expires) \
  X(delta_seconds) \
  X(qvalue) \
  X(generic_param) \
  X(gen_value) \
  X(Content_Disposition) \
  X(disp_type) \
  X(disp_param) \
  X(handling_param) \
  X(Content_Encoding) \
  X(Content_Length) \
  X(Content_Type) \
  X(media_type) \
  X(m_type) \
  X(discrete_type) \
  X(composite_type) \
  X(extension_token) \
  X(x_token) \
  X(m_subtype) \
  X(m_parameter) \
  X(m_value) \
  X(CSeq) \
  X(CSeq_value) \
  X(Expires) \
  X(Event) \
  X(event_type) \
  X(From) \
  X(from_param) \
  X(tag_param) \
  X(Max_Forwards) \
  X(Min_Expires) \
  X(Name_Addr_Header) \
  X(Proxy_Authenticate) \
  X(challenge) \
  X(other_challenge) \
  X(auth_param) \
  X(digest_cln) \
  X(realm) \
  X(realm_value) \
  X(domain) \
  X(URI) \
  X(nonce) \
  X(nonce_value) \
  X(opaque) \
  X(stale) \
  X(algorithm) \
  X(qop_options) \
  X(qop_value) \
  X(Proxy_Require) \
  X(Record_Route) \
  X(rec_route) \
  X(Reason) \
  X(reason_param) \
  X(reason_cause) \
  X(Require) \
  X(Route) \
  X(route_param) \
  X(Subscription_State) \
  X(substate_value) \
  X(subexp_params) \
  X(event_reason_value) \
  X(Subject) \
  X(Supported) \
  X(To) \
  X(to_param) \
  X(Via) \
  X(via_param) \
  X(via_params) \
  X(via_ttl) \
  X(via_maddr) \
  X(via_received) \
  X(via_branch) \
  X(response_port) \
  X(sent_protocol) \
  X(protocol_name) \
  X(transport) \
  X(sent_by) \
  X(via_host) \
  X(via_port) \
  X(ttl) \
  X(WWW_Authenticate) \
  X(Session_Expires) \
  X(s_e_expires) \
  X(s_e_params) \
  X(s_e_refresher) \
  X(extension_header) \
  X(header_value) \
  X(message_body) \
  X(uuid_URI) \
  X(uuid) \
  X(hex4) \
  X(hex8) \
  X(hex12) \
  X(Refer_To) \
  X(Replaces) \
  X(call_id) \
  X(replaces_param) \
  X(to_tag) \
  X(from_tag) \
  X(early_flag)

// Rules that only run inside other rules.
#define KQ_SIP_INNER_RULES(X) \
  X(addr_spec) \
  X(auth_param_name) \
  X(CSeq_method) \
  X(contact_extension) \
  X(content_coding) \
  X(event_package) \
  X(hosttoken) \
  X(option_tag) \
  X(other_transport) \
  X(rr_param)

// Start rules come first, so the id of a start rule is also its index in kStartRuleNames: CRLF is
// 0 and DIGIT is 1. The inner rules follow without a gap, and R_COUNT, one past the last, is the
// number of rules; the parser's startRule_ begins with it as a value that is no rule.
enum RuleId : int {
#define KQ_X(n) R_##n,
  KQ_SIP_START_RULES(KQ_X) KQ_SIP_INNER_RULES(KQ_X)
#undef KQ_X
  R_COUNT
};

// Holds only while addr_spec is the first inner rule, because its id then equals the number of
// start rules. An inner rule listed ahead of it would be counted too, and kStartRuleNames would
// end in an empty name.
inline constexpr int kStartRuleCount = R_addr_spec;

// Built from the same list as the ids, so an index found here can be cast to the RuleId. The text
// is the rule's identifier, in which case matters: "Call_ID" and "call_id" are two different start
// rules.
inline constexpr std::array<std::string_view, kStartRuleCount> kStartRuleNames{
#define KQ_X(n) std::string_view(#n),
    KQ_SIP_START_RULES(KQ_X)
#undef KQ_X
};

// Token rules: failures while one runs are reported under its label.
inline constexpr int kTokenCount = 29;

// Entry i is the label of the rule in kTokenRules[i], so the two arrays and kTokenCount have to
// change together. The inner quotes belong to the label of a literal text, as in 'INVITE', while a
// name such as DIGIT stands bare.
inline constexpr std::array<const char*, kTokenCount> kTokenLabels{
    "'\\r\\n'",  // 0 CRLF
    "DIGIT",  // 1 DIGIT
    "ALPHA",  // 2 ALPHA
    "OCTET",  // 3 OCTET
    "DQUOTE",  // 4 DQUOTE
    "' '",  // 5 SP
    "'\\t'",  // 6 HTAB
    "alphanum",  // 7 alphanum
    "reserved",  // 8 reserved
    "mark",  // 9 mark
    "'%'",  // 10 escaped
    "UTF8_CONT",  // 11 UTF8_CONT
    "'\\'",  // 12 quoted_pair
    "uri_scheme",  // 13 uri_scheme
    "user_unreserved",  // 14 user_unreserved
    "h16",  // 15 h16
    "param_unreserved",  // 16 param_unreserved
    "hnv_unreserved",  // 17 hnv_unreserved
    "'INVITE'",  // 18 INVITEm
    "'ACK'",  // 19 ACKm
    "'OPTIONS'",  // 20 OPTIONSm
    "'BYE'",  // 21 BYEm
    "'CANCEL'",  // 22 CANCELm
    "'REGISTER'",  // 23 REGISTERm
    "'SUBSCRIBE'",  // 24 SUBSCRIBEm
    "'NOTIFY'",  // 25 NOTIFYm
    "'REFER'",  // 26 REFERm
    "uuid",  // 27 uuid
    "'early-only'",  // 28 early_flag
};

// The order need not follow RuleId, since tokenOf searches; only the pairing with kTokenLabels
// matters. An entry left out at the end would still compile and be filled with id 0, which is
// R_CRLF.
inline constexpr std::array<RuleId, kTokenCount> kTokenRules{
    R_CRLF,
    R_DIGIT,
    R_ALPHA,
    R_OCTET,
    R_DQUOTE,
    R_SP,
    R_HTAB,
    R_alphanum,
    R_reserved,
    R_mark,
    R_escaped,
    R_UTF8_CONT,
    R_quoted_pair,
    R_uri_scheme,
    R_user_unreserved,
    R_h16,
    R_param_unreserved,
    R_hnv_unreserved,
    R_INVITEm,
    R_ACKm,
    R_OPTIONSm,
    R_BYEm,
    R_CANCELm,
    R_REGISTERm,
    R_SUBSCRIBEm,
    R_NOTIFYm,
    R_REFERm,
    R_uuid,
    R_early_flag,
};

// Rules whose results are kept per start position (lazily, see GrammarParser).
inline constexpr std::array<RuleId, 72> kMemoRules{
    R_DIGIT,
    R_ALPHA,
    R_WSP,
    R_DQUOTE,
    R_SP,
    R_HTAB,
    R_alphanum,
    R_reserved,
    R_unreserved,
    R_escaped,
    R_LWS,
    R_TEXT_UTF8char,
    R_UTF8_NONASCII,
    R_UTF8_CONT,
    R_token,
    R_token_nodot,
    R_word,
    R_SLASH,
    R_EQUAL,
    R_RAQUOT,
    R_LAQUOT,
    R_COMMA,
    R_SEMI,
    R_LDQUOT,
    R_RDQUOT,
    R_quoted_string,
    R_quoted_string_clean,
    R_qdtext,
    R_quoted_pair,
    R_SIP_URI,
    R_uri_scheme,
    R_userinfo,
    R_hostport,
    R_host,
    R_hostname,
    R_IPv6reference,
    R_IPv6address,
    R_h16,
    R_ls32,
    R_IPv4address,
    R_dec_octet,
    R_other_transport,
    R_paramchar,
    R_header,
    R_hnv_unreserved,
    R_absoluteURI,
    R_abs_path,
    R_uric,
    R_pchar,
    R_SIP_Version,
    R_Method,
    R_contact_param,
    R_name_addr,
    R_addr_spec,
    R_display_name,
    R_delta_seconds,
    R_generic_param,
    R_content_coding,
    R_extension_token,
    R_event_type,
    R_tag_param,
    R_challenge,
    R_auth_param,
    R_digest_cln,
    R_URI,
    R_qop_value,
    R_option_tag,
    R_rec_route,
    R_rr_param,
    R_route_param,
    R_via_param,
    R_ttl,
};


// Gives the index that the rule template keeps in activeToken_ while the rule runs, or -1 for a
// rule that is no token: R_ALPHA gives 2, R_token gives -1. The template evaluates it as a
// constant, so the search costs nothing during a parse.
constexpr int tokenOf(RuleId r) {
  for (int i = 0; i < kTokenCount; ++i)
    if (kTokenRules[static_cast<std::size_t>(i)] == r) return i;
  return -1;
}

// Memo slot of a rule, or -1 for rules that are never memoised.
constexpr int memoSlotOf(RuleId r) {
  // The slot is the position in kMemoRules: R_DIGIT has 0, R_ALPHA has 1, and R_CRLF, which is not
  // listed, gives -1. The rule template compiles its memo steps only for slots of 0 or more.
  for (int i = 0; i < static_cast<int>(kMemoRules.size()); ++i)
    if (kMemoRules[static_cast<std::size_t>(i)] == r) return i;
  return -1;
}

// Sizes the parser's highWater_, armed_ and memo table arrays, which are indexed by slot. A memo
// hit skips the rule's action, so a rule whose action must run on each visit does not belong in
// kMemoRules.
inline constexpr int kMemoCount = static_cast<int>(kMemoRules.size());

}  // namespace sip::grammar
