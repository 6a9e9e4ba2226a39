#pragma once
// A team of the company, as the back end lists it; also a user (id and display name)
// among the contact filter's creator choices.

#include <QString>

#include "core/json.h"

namespace contacts {

struct Team {
  QString id;
  QString name;
  friend bool operator==(const Team&, const Team&) = default;

  Json toJson() const { return Json{{"id", id.toStdString()}, {"name", name.toStdString()}}; }
  // "id" and "name" are both required texts; a read fails with entities::JsonTypeError
  // naming the key.
  static Team fromJson(const Json& json);
};

}  // namespace contacts
