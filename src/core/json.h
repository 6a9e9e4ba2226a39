#pragma once
// The project's JSON value: keeps key insertion order (the wire formats depend on
// it) and tells integers from reals, unlike QJsonObject.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>
#include <optional>

using Json = nlohmann::ordered_json;

namespace core {

// Compact UTF-8 text of a value; never throws (invalid UTF-8 in strings is replaced).
QString toQString(const Json& value);
QByteArray toUtf8(const Json& value);

// Parses JSON text; absent when the text is not valid JSON.
std::optional<Json> parseJson(const QString& text);
std::optional<Json> parseJson(const QByteArray& utf8);

inline Json toJson(const QString& s) { return Json(s.toStdString()); }
inline QString qstr(const Json& stringValue) {
  return QString::fromStdString(stringValue.get_ref<const std::string&>());
}

}  // namespace core
