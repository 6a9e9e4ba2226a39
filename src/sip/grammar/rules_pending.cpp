// Header-field and message-line rules not built yet: they never match, so a
// caller sees the failure value for them.

#include "sip/grammar/grammar_parser.h"

namespace sip::grammar {

// Gives each of these grammar rules a callable method whose body only reports failure. Each passes
// its own rule id, an empty Expect and a lambda returning fail() to rule, so the bodies read no
// input and write nothing to data_. They do not call one another: a header and the rules for its
// parts fail separately. A caller trying one as an alternative moves on to its next choice, while
// a caller that requires one must fail too.
Value GrammarParser::_parse_Request_Response() {
  return rule<R_Request_Response>(Expect{}, [&] { return fail(); });
}

// The body fails before looking for a method, an address or a version, so the position of a
// mistake in the line cannot be learned from it.
Value GrammarParser::_parse_Request_Line() {
  return rule<R_Request_Line>(Expect{}, [&] { return fail(); });
}

// Does not go through the host rules, so a host already in data_ is still there afterwards.
Value GrammarParser::_parse_Request_URI() {
  return rule<R_Request_URI>(Expect{}, [&] { return fail(); });
}

// No literal is compared, so "SIP/2.0" gives the same failure as any other text.
Value GrammarParser::_parse_SIP_Version() {
  return rule<R_SIP_Version>(Expect{}, [&] { return fail(); });
}

// Does not try the code or phrase rules below, so their rule ids are not entered from here.
Value GrammarParser::_parse_Status_Line() {
  return rule<R_Status_Line>(Expect{}, [&] { return fail(); });
}

// "200" and "abc" fail alike. Test success before taking a number from the result.
Value GrammarParser::_parse_Status_Code() {
  return rule<R_Status_Code>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_extension_code() {
  return rule<R_extension_code>(Expect{}, [&] { return fail(); });
}

// An empty phrase fails as well, so failure here does not mean that the text was malformed.
Value GrammarParser::_parse_Reason_Phrase() {
  return rule<R_Reason_Phrase>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_Allow_Events() {
  return rule<R_Allow_Events>(Expect{}, [&] { return fail(); });
}

// Differs from _parse_call_id further down only in letter case, as do the two rule ids. They are
// separate rules, and a search that ignores case would mix them up.
Value GrammarParser::_parse_Call_ID() {
  return rule<R_Call_ID>(Expect{}, [&] { return fail(); });
}

// Starts no list of contacts and does not call _parse_contact_param.
Value GrammarParser::_parse_Contact() {
  return rule<R_Contact>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_contact_param() {
  return rule<R_contact_param>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_contact_params() {
  return rule<R_contact_params>(Expect{}, [&] { return fail(); });
}

// Supplies no default quality when it fails; a caller that wants one has to set it.
Value GrammarParser::_parse_c_p_q() {
  return rule<R_c_p_q>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_c_p_expires() {
  return rule<R_c_p_expires>(Expect{}, [&] { return fail(); });
}

// Digits such as "3600" are not converted, and failure must not be read as zero seconds.
Value GrammarParser::_parse_delta_seconds() {
  return rule<R_delta_seconds>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_qvalue() {
  return rule<R_qvalue>(Expect{}, [&] { return fail(); });
}

// A repetition over this rule ends at its first try with no items, so a caller's parameter list
// stays empty.
Value GrammarParser::_parse_generic_param() {
  return rule<R_generic_param>(Expect{}, [&] { return fail(); });
}

// Does not fall back to a token, a host or a quoted string. A host given as a parameter value is
// therefore not recorded through this rule.
Value GrammarParser::_parse_gen_value() {
  return rule<R_gen_value>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_Content_Disposition() {
  return rule<R_Content_Disposition>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_disp_type() {
  return rule<R_disp_type>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_disp_param() {
  return rule<R_disp_param>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_handling_param() {
  return rule<R_handling_param>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_Content_Encoding() {
  return rule<R_Content_Encoding>(Expect{}, [&] { return fail(); });
}

// A length of "0" fails too, so failure and a stated length of zero must be kept apart.
Value GrammarParser::_parse_Content_Length() {
  return rule<R_Content_Length>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_Content_Type() {
  return rule<R_Content_Type>(Expect{}, [&] { return fail(); });
}

// Does not split at the slash: "text/plain" is neither divided nor partly accepted.
Value GrammarParser::_parse_media_type() {
  return rule<R_media_type>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_m_type() {
  return rule<R_m_type>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_discrete_type() {
  return rule<R_discrete_type>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_composite_type() {
  return rule<R_composite_type>(Expect{}, [&] { return fail(); });
}

// Does not hand over to _parse_token, although that rule matches plain tokens.
Value GrammarParser::_parse_extension_token() {
  return rule<R_extension_token>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_x_token() {
  return rule<R_x_token>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_m_subtype() {
  return rule<R_m_subtype>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_m_parameter() {
  return rule<R_m_parameter>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_m_value() {
  return rule<R_m_value>(Expect{}, [&] { return fail(); });
}

// Independent of _parse_CSeq_value just below and _parse_CSeq_method near the end; each has its
// own id and is entered separately.
Value GrammarParser::_parse_CSeq() {
  return rule<R_CSeq>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_CSeq_value() {
  return rule<R_CSeq_value>(Expect{}, [&] { return fail(); });
}

// Shares nothing with the contact, minimum and session expiry rules. Each of the four has its own
// id, so changing one leaves the others as they are.
Value GrammarParser::_parse_Expires() {
  return rule<R_Expires>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_Event() {
  return rule<R_Event>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_event_type() {
  return rule<R_event_type>(Expect{}, [&] { return fail(); });
}

// Reads no display name or address, and does not reach _parse_from_param or _parse_tag_param.
Value GrammarParser::_parse_From() {
  return rule<R_From>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_from_param() {
  return rule<R_from_param>(Expect{}, [&] { return fail(); });
}

// Separate from _parse_to_tag and _parse_from_tag, which have ids of their own.
Value GrammarParser::_parse_tag_param() {
  return rule<R_tag_param>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_Max_Forwards() {
  return rule<R_Max_Forwards>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_Min_Expires() {
  return rule<R_Min_Expires>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_Name_Addr_Header() {
  return rule<R_Name_Addr_Header>(Expect{}, [&] { return fail(); });
}

// Shares no body with _parse_WWW_Authenticate, so a change meant for both has to be made in both.
Value GrammarParser::_parse_Proxy_Authenticate() {
  return rule<R_Proxy_Authenticate>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_challenge() {
  return rule<R_challenge>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_other_challenge() {
  return rule<R_other_challenge>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_auth_param() {
  return rule<R_auth_param>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_digest_cln() {
  return rule<R_digest_cln>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_realm() {
  return rule<R_realm>(Expect{}, [&] { return fail(); });
}

// Calls neither quoted-string rule, so the quotes around a realm are not examined or removed.
Value GrammarParser::_parse_realm_value() {
  return rule<R_realm_value>(Expect{}, [&] { return fail(); });
}

// Not connected with the host kind "domain" that hostValue stores; this method records no host.
Value GrammarParser::_parse_domain() {
  return rule<R_domain>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_nonce() {
  return rule<R_nonce>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_nonce_value() {
  return rule<R_nonce_value>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_opaque() {
  return rule<R_opaque>(Expect{}, [&] { return fail(); });
}

// Failure is not the same as a value of "false", so callers have to check success first.
Value GrammarParser::_parse_stale() {
  return rule<R_stale>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_algorithm() {
  return rule<R_algorithm>(Expect{}, [&] { return fail(); });
}

// Looks for neither quotes nor commas, so a list such as "auth,auth-int" is not taken apart.
Value GrammarParser::_parse_qop_options() {
  return rule<R_qop_options>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_qop_value() {
  return rule<R_qop_value>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_Proxy_Require() {
  return rule<R_Proxy_Require>(Expect{}, [&] { return fail(); });
}

// Keeps its own id apart from _parse_Route, and neither calls the other.
Value GrammarParser::_parse_Record_Route() {
  return rule<R_Record_Route>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_rec_route() {
  return rule<R_rec_route>(Expect{}, [&] { return fail(); });
}

// A different rule from _parse_Reason_Phrase above, despite the similar name.
Value GrammarParser::_parse_Reason() {
  return rule<R_Reason>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_reason_param() {
  return rule<R_reason_param>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_reason_cause() {
  return rule<R_reason_cause>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_Require() {
  return rule<R_Require>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_Route() {
  return rule<R_Route>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_route_param() {
  return rule<R_route_param>(Expect{}, [&] { return fail(); });
}

// The state and its parameters are not tried in turn; _parse_substate_value and
// _parse_subexp_params are separate entries.
Value GrammarParser::_parse_Subscription_State() {
  return rule<R_Subscription_State>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_substate_value() {
  return rule<R_substate_value>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_subexp_params() {
  return rule<R_subexp_params>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_event_reason_value() {
  return rule<R_event_reason_value>(Expect{}, [&] { return fail(); });
}

// An empty subject fails like any other, so absence of text is not treated as a match.
Value GrammarParser::_parse_Subject() {
  return rule<R_Subject>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_Supported() {
  return rule<R_Supported>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_To() {
  return rule<R_To>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_to_param() {
  return rule<R_to_param>(Expect{}, [&] { return fail(); });
}

// Does not reach the protocol, sender or parameter rules that follow, so no part of the header is
// handed back.
Value GrammarParser::_parse_Via() {
  return rule<R_Via>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_via_param() {
  return rule<R_via_param>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_via_params() {
  return rule<R_via_params>(Expect{}, [&] { return fail(); });
}

// Makes no range check, so "1" and "999" cannot be told apart by the outcome.
Value GrammarParser::_parse_via_ttl() {
  return rule<R_via_ttl>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_via_maddr() {
  return rule<R_via_maddr>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_via_received() {
  return rule<R_via_received>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_via_branch() {
  return rule<R_via_branch>(Expect{}, [&] { return fail(); });
}

// Gives the same result for a parameter with a port number and for one without.
Value GrammarParser::_parse_response_port() {
  return rule<R_response_port>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_sent_protocol() {
  return rule<R_sent_protocol>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_protocol_name() {
  return rule<R_protocol_name>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_transport() {
  return rule<R_transport>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_sent_by() {
  return rule<R_sent_by>(Expect{}, [&] { return fail(); });
}

// Does not call _parse_host, so the host and host_type in data_ keep what an earlier rule stored.
Value GrammarParser::_parse_via_host() {
  return rule<R_via_host>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_via_port() {
  return rule<R_via_port>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_WWW_Authenticate() {
  return rule<R_WWW_Authenticate>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_Session_Expires() {
  return rule<R_Session_Expires>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_s_e_expires() {
  return rule<R_s_e_expires>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_s_e_params() {
  return rule<R_s_e_params>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_s_e_refresher() {
  return rule<R_s_e_refresher>(Expect{}, [&] { return fail(); });
}

// Fails for every header name, so it does not act as a catch-all after the specific header rules.
Value GrammarParser::_parse_extension_header() {
  return rule<R_extension_header>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_header_value() {
  return rule<R_header_value>(Expect{}, [&] { return fail(); });
}

// Even a body of zero length fails, which a caller must not take for an empty body.
Value GrammarParser::_parse_message_body() {
  return rule<R_message_body>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_Refer_To() {
  return rule<R_Refer_To>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_Replaces() {
  return rule<R_Replaces>(Expect{}, [&] { return fail(); });
}

// The lower-case partner of _parse_Call_ID, with the separate id R_call_id.
Value GrammarParser::_parse_call_id() {
  return rule<R_call_id>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_replaces_param() {
  return rule<R_replaces_param>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_to_tag() {
  return rule<R_to_tag>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_from_tag() {
  return rule<R_from_tag>(Expect{}, [&] { return fail(); });
}

// Failure does not show whether the flag was present, since the input is not looked at.
Value GrammarParser::_parse_early_flag() {
  return rule<R_early_flag>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_CSeq_method() {
  return rule<R_CSeq_method>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_contact_extension() {
  return rule<R_contact_extension>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_content_coding() {
  return rule<R_content_coding>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_event_package() {
  return rule<R_event_package>(Expect{}, [&] { return fail(); });
}

// Does not pass on to the token rule, so a list of option names stops at its first entry.
Value GrammarParser::_parse_option_tag() {
  return rule<R_option_tag>(Expect{}, [&] { return fail(); });
}

Value GrammarParser::_parse_rr_param() {
  return rule<R_rr_param>(Expect{}, [&] { return fail(); });
}

}  // namespace sip::grammar
