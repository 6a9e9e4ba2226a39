/*
 * Writes JSON values as compact UTF-8 and parses text back; input that nests too deep or is
 * malformed comes back as absent.
 */
#include "core/json.h"

#include "core/json_depth.h"

namespace core {

QByteArray toUtf8(const Json& value) {
  const std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

QString toQString(const Json& value) { return QString::fromUtf8(toUtf8(value)); }

// Brackets inside strings do not count, so ["[["] reaches depth 1, and an escaped quote does not
// end a string.
bool nestsTooDeep(const QByteArray& utf8) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : utf8) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Exactly kMaxJsonDepth open levels pass; one more stops the scan.
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::optional<Json> parseJson(const QByteArray& utf8) {
  // The depth check runs first, so over-nested text never reaches the parser.
  if (nestsTooDeep(utf8)) return std::nullopt;
  Json parsed = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

std::optional<Json> parseJson(const QString& text) { return parseJson(text.toUtf8()); }

}  // namespace core
