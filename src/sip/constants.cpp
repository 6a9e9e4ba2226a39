/*
 * Holds the fixed vocabulary of the SIP stack: request methods and their names, reason phrases by
 * status code, and failure causes by groups of status codes. Each table is a function-local
 * static, built on first use and handed out by const reference, so a caller may keep the reference
 * instead of copying the table. The lookups walk a table from the front and report a missing entry
 * as an absent value, which the caller has to handle. Nothing changes once it is built, and C++
 * guards that first build when several threads arrive together.
 */
#include "sip/constants.h"

namespace sip {

// fromString() searches this list, so a method added to the enum is recognised in text only once
// it is listed here and named in getName(). The order is that of the enum.
const std::vector<SipMethod>& SipMethodHelper::values() {
  static const std::vector<SipMethod> all{SipMethod::ACK,      SipMethod::BYE,     SipMethod::CANCEL,
                                          SipMethod::GET,      SipMethod::INFO,    SipMethod::INVITE,
                                          SipMethod::MESSAGE,  SipMethod::NOTIFY,  SipMethod::OPTIONS,
                                          SipMethod::REGISTER, SipMethod::REFER,   SipMethod::UPDATE,
                                          SipMethod::SUBSCRIBE};
  return all;
}

// The switch has no default case, so a compiler with switch warnings on can point out an enum
// member that was given no name.
QString SipMethodHelper::getName(SipMethod m) {
  switch (m) {
    case SipMethod::ACK: return QStringLiteral("ACK");
    case SipMethod::BYE: return QStringLiteral("BYE");
    case SipMethod::CANCEL: return QStringLiteral("CANCEL");
    case SipMethod::GET: return QStringLiteral("GET");
    case SipMethod::INFO: return QStringLiteral("INFO");
    case SipMethod::INVITE: return QStringLiteral("INVITE");
    case SipMethod::MESSAGE: return QStringLiteral("MESSAGE");
    case SipMethod::NOTIFY: return QStringLiteral("NOTIFY");
    case SipMethod::OPTIONS: return QStringLiteral("OPTIONS");
    case SipMethod::REGISTER: return QStringLiteral("REGISTER");
    case SipMethod::REFER: return QStringLiteral("REFER");
    case SipMethod::UPDATE: return QStringLiteral("UPDATE");
    case SipMethod::SUBSCRIBE: return QStringLiteral("SUBSCRIBE");
  }
  // Reached only for a value outside the enum, for example one made by a cast; the name is then a
  // null QString.
  return {};
}

QString SipMethodHelper::toString(SipMethod m) { return QStringLiteral("SipMethod.") + getName(m); }

std::optional<SipMethod> SipMethodHelper::fromString(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // Folding to upper case lets "invite" and "Invite" both find INVITE. Text with spaces around it,
  // or an extension name such as "PUBLISH", equals no name and ends in nullopt.
  const QString upper = text->toUpper();
  for (SipMethod m : values())
    if (getName(m) == upper) return m;
  return std::nullopt;
}

// Codes stand in ascending order with one entry each. reasonPhrase() returns the first match, so a
// second entry for the same code would be hidden by the earlier one.
const std::vector<std::pair<int, QString>>& reasonPhrases() {
  static const std::vector<std::pair<int, QString>> table{
      {100, QStringLiteral("Trying")},
      {180, QStringLiteral("Ringing")},
      {181, QStringLiteral("Call Is Being Forwarded")},
      {182, QStringLiteral("Queued")},
      {183, QStringLiteral("Session Progress")},
      {199, QStringLiteral("Early Dialog Terminated")},
      {200, QStringLiteral("OK")},
      {202, QStringLiteral("Accepted")},
      {204, QStringLiteral("No Notification")},
      {300, QStringLiteral("Multiple Choices")},
      {301, QStringLiteral("Moved Permanently")},
      {302, QStringLiteral("Moved Temporarily")},
      {305, QStringLiteral("Use Proxy")},
      {380, QStringLiteral("Alternative Service")},
      {400, QStringLiteral("Bad Request")},
      {401, QStringLiteral("Unauthorized")},
      {402, QStringLiteral("Payment Required")},
      {403, QStringLiteral("Forbidden")},
      {404, QStringLiteral("Not Found")},
      {405, QStringLiteral("Method Not Allowed")},
      {406, QStringLiteral("Not Acceptable")},
      {407, QStringLiteral("Proxy Authentication Required")},
      {408, QStringLiteral("Request Timeout")},
      {410, QStringLiteral("Gone")},
      {412, QStringLiteral("Conditional Request Failed")},
      {413, QStringLiteral("Request Entity Too Large")},
      {414, QStringLiteral("Request-URI Too Long")},
      {415, QStringLiteral("Unsupported Media Type")},
      {416, QStringLiteral("Unsupported URI Scheme")},
      {417, QStringLiteral("Unknown Resource-Priority")},
      {420, QStringLiteral("Bad Extension")},
      {421, QStringLiteral("Extension Required")},
      {422, QStringLiteral("Session Interval Too Small")},
      {423, QStringLiteral("Interval Too Brief")},
      {424, QStringLiteral("Bad Location Information")},
      {428, QStringLiteral("Use Identity Header")},
      {429, QStringLiteral("Provide Referrer Identity")},
      {430, QStringLiteral("Flow Failed")},
      {433, QStringLiteral("Anonymity Disallowed")},
      {436, QStringLiteral("Bad Identity-Info")},
      {437, QStringLiteral("Unsupported Certificate")},
      {438, QStringLiteral("Invalid Identity Header")},
      {439, QStringLiteral("First Hop Lacks Outbound Support")},
      {440, QStringLiteral("Max-Breadth Exceeded")},
      {469, QStringLiteral("Bad Info Package")},
      {470, QStringLiteral("Consent Needed")},
      {478, QStringLiteral("Unresolvable Destination")},
      {480, QStringLiteral("Temporarily Unavailable")},
      {481, QStringLiteral("Call/Transaction Does Not Exist")},
      {482, QStringLiteral("Loop Detected")},
      {483, QStringLiteral("Too Many Hops")},
      {484, QStringLiteral("Address Incomplete")},
      {485, QStringLiteral("Ambiguous")},
      {486, QStringLiteral("Busy Here")},
      {487, QStringLiteral("Request Terminated")},
      {488, QStringLiteral("Not Acceptable Here")},
      {489, QStringLiteral("Bad Event")},
      {491, QStringLiteral("Request Pending")},
      {493, QStringLiteral("Undecipherable")},
      {494, QStringLiteral("Security Agreement Required")},
      {500, QStringLiteral("Server Internal Error")},
      {501, QStringLiteral("Not Implemented")},
      {502, QStringLiteral("Bad Gateway")},
      {503, QStringLiteral("Service Unavailable")},
      {504, QStringLiteral("Server Time-out")},
      {505, QStringLiteral("Version Not Supported")},
      {513, QStringLiteral("Message Too Large")},
      {580, QStringLiteral("Precondition Failure")},
      {600, QStringLiteral("Busy Everywhere")},
      {603, QStringLiteral("Decline")},
      {604, QStringLiteral("Does Not Exist Anywhere")},
      {606, QStringLiteral("Not Acceptable")},
  };
  return table;
}

// Only the exact code matches, without falling back to the class of the code: 486 gives "Busy
// Here", while 499 gives nullopt.
std::optional<QString> reasonPhrase(int statusCode) {
  for (const auto& [code, phrase] : reasonPhrases())
    if (code == statusCode) return phrase;
  return std::nullopt;
}

// No status code stands under two causes, so a search by code gives the same cause whatever the
// order of the rows; keep it so when adding codes. Some error codes have no row: 486 belongs to
// "Busy", 500 to none.
const std::vector<std::pair<QString, std::vector<int>>>& sipErrorCauses() {
  static const std::vector<std::pair<QString, std::vector<int>>> table{
      {QStringLiteral("Redirected"), {300, 301, 302, 305, 380}},
      {QStringLiteral("Busy"), {486, 600}},
      {QStringLiteral("Rejected"), {403, 603}},
      {QStringLiteral("Not Found"), {404, 604}},
      {QStringLiteral("Unavailable"), {480, 410, 408, 430}},
      {QStringLiteral("Address Incomplete"), {484, 424}},
      {QStringLiteral("Incompatible SDP"), {488, 606}},
      {QStringLiteral("Authentication Error"), {401, 407}},
  };
  return table;
}

// Missing parts are written as the word null. The check is isNull(), so an empty but non-null text
// prints as nothing. Status 486 with cause "Busy" and a null phrase gives "Code: [486], Cause:
// Busy, Reason: null".
QString ErrorCause::toString() const {
  return QStringLiteral("Code: [") + (status_code ? QString::number(*status_code) : QStringLiteral("null")) +
         QStringLiteral("], Cause: ") + (cause.isNull() ? QStringLiteral("null") : cause) +
         QStringLiteral(", Reason: ") + (reason_phrase.isNull() ? QStringLiteral("null") : reason_phrase);
}

}  // namespace sip
