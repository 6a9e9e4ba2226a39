#pragma once
// Constant tables of the SIP stack: the methods it knows, reason phrases by
// status code and the failure causes that status codes map to.

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace sip {

enum class SipMethod { ACK, BYE, CANCEL, GET, INFO, INVITE, MESSAGE, NOTIFY, OPTIONS, REGISTER, REFER, UPDATE, SUBSCRIBE };

struct SipMethodHelper {
  static const std::vector<SipMethod>& values();
  // The member's name ("INVITE").
  static QString getName(SipMethod method);
  // The text form used when a member is written into a log text ("SipMethod.INVITE").
  static QString toString(SipMethod method);
  // Upper-cases the text and finds the member of that name; absent for extension methods.
  static std::optional<SipMethod> fromString(const std::optional<QString>& text);
};

// Status code to reason phrase, in the order of the table.
const std::vector<std::pair<int, QString>>& reasonPhrases();
std::optional<QString> reasonPhrase(int statusCode);

// Failure cause name to the status codes it stands for, in the order of the table.
const std::vector<std::pair<QString, std::vector<int>>>& sipErrorCauses();

struct ErrorCause {
  std::optional<int> status_code;
  QString cause;
  QString reason_phrase;
  QString toString() const;
  bool operator==(const ErrorCause&) const = default;
};

}  // namespace sip
