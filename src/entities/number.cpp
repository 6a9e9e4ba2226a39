/*
 * Converts a duration held as a whole or a real number, keeping its kind in JSON but hashing it by
 * value.
 */
#include "entities/number.h"

#include <cmath>
#include <functional>
#include <limits>

namespace entities {

double Number::toDouble() const {
  if (const auto* w = std::get_if<qint64>(&value_)) return double(*w);
  return std::get<double>(value_);
}

qint64 Number::roundedWhole() const {
  if (const auto* w = std::get_if<qint64>(&value_)) return *w;
  const double d = std::get<double>(value_);
  if (!std::isfinite(d)) return 0;
  const double r = std::round(d);
  // The largest qint64 becomes 2^63 as a double, one too high to cast back, so equality must clamp
  // too.
  if (r >= double(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
  if (r <= double(std::numeric_limits<qint64>::min())) return std::numeric_limits<qint64>::min();
  return qint64(r);
}

Json Number::toJson() const {
  if (const auto* w = std::get_if<qint64>(&value_)) return *w;
  return std::get<double>(value_);
}

std::size_t Number::hash() const {
  const double d = toDouble();
  // Hashing the double matches operator==, so 60 and 60.0 share a hash.
  return std::hash<double>{}(d == 0.0 ? 0.0 : d);  // 0.0 and -0.0 compare equal
}

}  // namespace entities
