#pragma once
// Writing helpers of the records' JSON forms: an absent value is null, texts and
// date-times as text.

#include "core/json.h"
#include "core/time/date_time.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace entities::json {

inline Json text(const QString& s) { return s.toStdString(); }
inline Json text(const std::optional<QString>& s) { return s ? Json(s->toStdString()) : Json(); }
inline Json time(const core::DateTime& d) { return d.toIso8601String().toStdString(); }
inline Json time(const std::optional<core::DateTime>& d) { return d ? time(*d) : Json(); }
template <class T>
Json plain(const std::optional<T>& v) {
  return v ? Json(*v) : Json();
}
inline Json texts(const QStringList& list) {
  Json out = Json::array();
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

// Appends a member (records write each key once, in their own order).
inline void put(Json& object, const char* key, Json value) {
  object.get_ref<Json::object_t&>().emplace_back(key, std::move(value));
}

// Appends a member only when the value is present.
inline void putIf(Json& object, const char* key, const std::optional<QString>& v) {
  if (v) put(object, key, v->toStdString());
}
template <class T>
void putIf(Json& object, const char* key, const std::optional<T>& v) {
  if (v) put(object, key, Json(*v));
}

// A linked record's form, only when the record is present.
template <class T>
void putPart(Json& object, const char* key, const std::optional<T>& v) {
  if (v) put(object, key, v->toJson());
}
// Each record's form, in the list's order.
template <class T>
Json forms(const std::vector<T>& list) {
  Json out = Json::array();
  for (const T& e : list) out.push_back(e.toJson());
  return out;
}
inline Json texts(const std::vector<QString>& list) {
  Json out = Json::array();
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}
// Absent texts as null.
inline Json optionalTexts(const std::vector<std::optional<QString>>& list) {
  Json out = Json::array();
  for (const auto& s : list) out.push_back(text(s));
  return out;
}

}  // namespace entities::json
