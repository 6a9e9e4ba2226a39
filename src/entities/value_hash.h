#pragma once
// Hashing of the value records: one hash over the same list of values that their
// equality compares, in the same order, so equal records hash alike.

#include "core/json.h"
#include "core/time/date_time.h"

#include <QHash>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

namespace entities::hashing {

inline void combine(std::size_t& seed, std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

inline std::size_t valueHash(const QString& s) { return qHash(s); }
inline std::size_t valueHash(bool b) { return b ? 1231 : 1237; }
inline std::size_t valueHash(qint64 v) { return std::hash<qint64>{}(v); }
inline std::size_t valueHash(double v) { return std::hash<double>{}(v == 0.0 ? 0.0 : v); }
inline std::size_t valueHash(const core::DateTime& d) {
  return std::hash<qint64>{}(d.microsecondsSinceEpoch()) ^ (d.isUtc() ? 1 : 0);
}
inline std::size_t valueHash(const Json& j) { return std::hash<std::string>{}(j.dump()); }
// Any record with its own hash().
template <class T>
  requires requires(const T& t) { t.hash(); }
std::size_t valueHash(const T& t) {
  return t.hash();
}
template <class T>
std::size_t valueHash(const std::vector<T>& v);
template <class T>
std::size_t valueHash(const std::optional<T>& o) {
  return o ? valueHash(*o) * 31 + 1 : 0;
}
template <class T>
std::size_t valueHash(const std::vector<T>& v) {
  std::size_t seed = v.size();
  for (const auto& e : v) combine(seed, valueHash(e));
  return seed;
}

template <class... Ts>
std::size_t tupleHash(const std::tuple<Ts...>& t) {
  std::size_t seed = sizeof...(Ts);
  std::apply([&](const auto&... v) { (combine(seed, valueHash(v)), ...); }, t);
  return seed;
}

}  // namespace entities::hashing
