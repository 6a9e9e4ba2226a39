#pragma once
// A count of seconds as the producers give it: whole seconds from pushed events and
// report rows, real numbers from stored records. Kept as given so that the JSON forms
// write 60 as 60 and 59.6 as 59.6; compared and hashed by numeric value, so 60 and
// 60.0 are the same duration.

#include "core/json.h"

#include <QtGlobal>
#include <cstddef>
#include <optional>
#include <variant>

namespace entities {

class Number {
 public:
  Number(qint64 whole) : value_(whole) {}  // NOLINT(google-explicit-constructor)
  Number(int whole) : value_(qint64(whole)) {}  // NOLINT(google-explicit-constructor)
  Number(double real) : value_(real) {}  // NOLINT(google-explicit-constructor)

  bool isInteger() const { return std::holds_alternative<qint64>(value_); }
  double toDouble() const;
  // Rounded to the nearest whole second (halves away from zero), so a screen never
  // shows 59.6 s as 00m:60s.
  qint64 roundedWhole() const;
  Json toJson() const;

  friend bool operator==(const Number& a, const Number& b) { return a.toDouble() == b.toDouble(); }
  std::size_t hash() const;

 private:
  std::variant<qint64, double> value_;
};

inline Json toJson(const std::optional<Number>& n) { return n ? n->toJson() : Json(); }

}  // namespace entities
