#pragma once
// Reading helpers of the records' JSON forms. A missing key and a null value are both
// "no value"; a value of the wrong kind fails the whole read with JsonTypeError.

#include "core/json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace entities {

class JsonTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace json_read {

// The member's value, or nullptr when the key is missing or null. Fails unless
// `object` is an object.
const Json* find(const Json& object, std::string_view key);

[[noreturn]] void wrongKind(std::string_view key, const char* expected, const Json& value);

std::optional<QString> text(const Json& object, std::string_view key);
QString requiredText(const Json& object, std::string_view key);
std::optional<bool> flag(const Json& object, std::string_view key);
// A whole number; a real number fails.
std::optional<qint64> integer(const Json& object, std::string_view key);
qint64 requiredInteger(const Json& object, std::string_view key);
// Any number, made real.
std::optional<double> real(const Json& object, std::string_view key);
// A list of texts; a missing key gives the empty list.
QStringList textList(const Json& object, std::string_view key);

}  // namespace json_read
}  // namespace entities
