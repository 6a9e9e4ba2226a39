/*
 * Constant arrays of the names that go into "Expected ..." messages. GrammarParser::failure()
 * collects such names at the furthest failing position and compares them by content, so one name
 * spelled alike in two lists shows up once. errors() then prints the strings as they stand, which
 * makes their quoting part of the message text.
 */
#pragma once
// Expectation lists: what a rule or group reports as expected when it fails.
// nullptr is the unnamed entry (a byte class), which words the error as
// "Unexpected ...". Order inside a list does not matter; messages sort names.

namespace sip::grammar::ex {

// These expand to bare comma-separated literals, so a list can splice them among other names, as
// kMethod does with both.
#define KQ_TOKEN_NAMES "!", "%", "'", "*", "+", "-", ".", "_", "`", "alphanum", "~"
#define KQ_METHOD_NAMES "'INVITE'", "'ACK'", "'OPTIONS'", "'BYE'", "'CANCEL'", "'REGISTER'", "'SUBSCRIBE'", "'NOTIFY'", "'REFER'"

// A single null among the names collected at a position turns the whole message into the
// "Unexpected" form, whatever other names are there.
inline constexpr const char* kUnnamed[] = {nullptr};
inline constexpr const char* kToken[] = {KQ_TOKEN_NAMES};
// Written out because the token macro contains "."; a change to that macro has to be repeated
// here.
inline constexpr const char* kTokenNoDot[] = {"!", "%", "'", "*", "+", "-", "_", "`", "alphanum", "~"};
inline constexpr const char* kWord[] = {"!", "%", "'", "(", ")", "*", "+", "-", ".", "/", ":", "<",
                                        ">", "?", "DQUOTE", "[", "\\", "]", "_", "`", "alphanum", "{",
                                        "}", "~"};
// The doubled backslash makes the message show a backslash and a t, the form errors() uses for a
// tab it found.
inline constexpr const char* kWsp[] = {"'\\t'", "' '"};
inline constexpr const char* kSeparators[] = {"'\\t'", "' '", "(", ")", ",", "/", ":", ";", "<", "=",
                                              ">", "?", "@", "DQUOTE", "[", "\\", "]", "{", "}"};
inline constexpr const char* kDisplayName[] = {KQ_TOKEN_NAMES, "DQUOTE"};
// "'%'" with inner quotes and the "%" of the token names are different strings, so both can appear
// in one message.
inline constexpr const char* kUser[] = {"'%'", "alphanum", "mark", "user_unreserved"};
inline constexpr const char* kPasswordChar[] = {"$", "&", "'%'", "+", ",", "=", "alphanum", "mark"};
inline constexpr const char* kUnreserved[] = {"alphanum", "mark"};
inline constexpr const char* kUriParameter[] = {"'%'", "alphanum", "lr", "maddr=", "mark", "method=",
                                                "param_unreserved", "transport=", "ttl=", "user="};
inline constexpr const char* kParamChar[] = {"'%'", "alphanum", "mark", "param_unreserved"};
inline constexpr const char* kHeaderChar[] = {"'%'", "alphanum", "hnv_unreserved", "mark"};
inline constexpr const char* kMethod[] = {KQ_METHOD_NAMES, KQ_TOKEN_NAMES};
inline constexpr const char* kNameAddrForm[] = {"<", "uri_scheme"};
inline constexpr const char* kHostLabel[] = {"-", "_", "alphanum"};
inline constexpr const char* kIPv6[] = {"::", "h16"};
inline constexpr const char* kAbsAfterColon[] = {"$", "&", "'%'", "+", ",", "/", "//", ":",
                                                 ";", "=", "?", "@", "alphanum", "mark"};
inline constexpr const char* kHierPart[] = {"/", "//"};
inline constexpr const char* kOpaque[] = {"$", "&", "'%'", "+", ",", ":", ";", "=", "?", "@", "alphanum", "mark"};
inline constexpr const char* kUric[] = {"'%'", "alphanum", "mark", "reserved"};
inline constexpr const char* kPchar[] = {"$", "&", "'%'", "+", ",", ":", "=", "@", "alphanum", "mark"};
inline constexpr const char* kAuthority[] = {"$", "&", "'%'", "+", ",", ":", ";", "=", "@", "alphanum", "mark"};
inline constexpr const char* kSchemeRest[] = {"+", "-", ".", "ALPHA", "DIGIT"};
inline constexpr const char* kUriRule[] = {"/", "ALPHA"};
inline constexpr const char* kRequestUri[] = {"ALPHA", "uri_scheme"};

}  // namespace sip::grammar::ex
