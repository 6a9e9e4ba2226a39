#pragma once
// Failures that cross a call-kit channel. The native side answers a request with a
// value or a PlatformError; a request that nobody on the other side handles fails
// with MissingPluginError instead, which callers treat as a programming fault.

#include "core/json.h"

#include <QString>
#include <stdexcept>

namespace call_kit {

class PlatformError : public std::runtime_error {
 public:
  PlatformError(QString code, QString message = {}, Json details = nullptr)
      : std::runtime_error(("PlatformError(" + code + ", " + message + ")").toStdString()),
        code_(std::move(code)),
        message_(std::move(message)),
        details_(std::move(details)) {}
  const QString& code() const { return code_; }
  const QString& message() const { return message_; }
  const Json& details() const { return details_; }

 private:
  QString code_;
  QString message_;
  Json details_;
};

class MissingPluginError : public std::runtime_error {
 public:
  MissingPluginError(const QString& method, const QString& channel)
      : std::runtime_error(
            QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel).toStdString()) {}
};

}  // namespace call_kit
