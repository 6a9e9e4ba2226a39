#include "core/json.h"

namespace core {

QByteArray toUtf8(const Json& value) {
  const std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

QString toQString(const Json& value) { return QString::fromUtf8(toUtf8(value)); }

std::optional<Json> parseJson(const QByteArray& utf8) {
  Json parsed = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

std::optional<Json> parseJson(const QString& text) { return parseJson(text.toUtf8()); }

}  // namespace core
