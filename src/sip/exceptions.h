#pragma once
// The errors the SIP stack raises for misuse. They carry a numeric code and a
// name so that callers can tell them apart without string matching.

#include "core/json.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace sip {

class ErrorImpl : public std::runtime_error {
 public:
  ErrorImpl(int code, QString name, QString message, std::optional<Json> value = std::nullopt);
  int code;
  QString name;
  std::optional<Json> value;
  QString message;
};

class ConfigurationError : public ErrorImpl {
 public:
  explicit ConfigurationError(const QString& parameter, std::optional<Json> value = std::nullopt);
};

class InvalidStateError : public ErrorImpl {
 public:
  explicit InvalidStateError(const QString& status);
  explicit InvalidStateError(int status) : InvalidStateError(QString::number(status)) {}
};

class NotSupportedError : public ErrorImpl {
 public:
  explicit NotSupportedError(const QString& message);
};

class NotReadyError : public ErrorImpl {
 public:
  explicit NotReadyError(const QString& message);
};

// Invalid arguments handed to the stack (an assertion of the stack's own).
class TypeError : public std::invalid_argument {
 public:
  explicit TypeError(const QString& message);
  QString message;
};

// A rule name that the grammar does not know: a programming error of the caller.
class ArgumentError : public std::invalid_argument {
 public:
  explicit ArgumentError(const QString& message);
  QString message;
};

}  // namespace sip
