/*
 * Each constructor hands ErrorImpl a fixed code and name plus a message built from its argument.
 * TypeError and ArgumentError derive from std::invalid_argument instead, so a handler for
 * ErrorImpl does not catch them.
 */
#include "sip/exceptions.h"

namespace sip {

// The base is built first, so m is still whole when toStdString reads it; the last initialiser
// moves it away.
ErrorImpl::ErrorImpl(int c, QString n, QString m, std::optional<Json> v)
    : std::runtime_error(m.toStdString()), code(c), name(std::move(n)), value(std::move(v)),
      message(std::move(m)) {}

namespace {
QString configurationMessage(const QString& parameter, const std::optional<Json>& value) {
  if (!value) return QStringLiteral("Missing parameter: ") + parameter;
  return QStringLiteral("Invalid value ") + core::toQString(*value) +
         QStringLiteral(" for parameter \"") + parameter + QLatin1Char('"');
}
}  // namespace

// v is copied, not moved: argument order is unspecified, and a move could empty it before the
// message reads it.
ConfigurationError::ConfigurationError(const QString& parameter, std::optional<Json> v)
    : ErrorImpl(1, QStringLiteral("CONFIGURATION_ERROR"), configurationMessage(parameter, v), v) {}

InvalidStateError::InvalidStateError(const QString& status)
    : ErrorImpl(2, QStringLiteral("INVALID_STATE_ERROR"), QStringLiteral("Invalid status: ") + status) {}

NotSupportedError::NotSupportedError(const QString& m)
    : ErrorImpl(3, QStringLiteral("NOT_SUPPORTED_ERROR"), m) {}

NotReadyError::NotReadyError(const QString& m) : ErrorImpl(4, QStringLiteral("NOT_READY_ERROR"), m) {}

TypeError::TypeError(const QString& m) : std::invalid_argument(m.toStdString()), message(m) {}

ArgumentError::ArgumentError(const QString& m) : std::invalid_argument(m.toStdString()), message(m) {}

}  // namespace sip
