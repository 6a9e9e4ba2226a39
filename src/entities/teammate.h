#pragma once
// Stand-in for the colleague record of the teammates feature: the fields the call
// participant builders read and the colleague's JSON form. The teammates work replaces
// it with its own record of the same name, fields and JSON form.

#include "core/json.h"
#include "core/time/date_time.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace entities {

// One of a colleague's phone numbers.
struct TeammatePhoneNumber {
  QString id;
  bool active = true;
  std::optional<QString> name;
  QString number;
  std::optional<QString> routingType;
  std::optional<QString> routingData;
  std::optional<QString> routingLocationName;
  core::DateTime createdAt;
  std::optional<core::DateTime> updatedAt;

  Json toJson() const;
};

struct Teammate {
  QString id;
  std::optional<QString> firstName;
  std::optional<QString> lastName;
  std::optional<QString> email;
  std::optional<QString> role;
  std::optional<QString> extension;
  std::optional<QString> timezone;
  std::optional<QString> emergencyAddress;
  std::optional<QString> emergencyPhoneNumber;
  std::optional<QString> imageUrl;
  std::optional<TeammatePhoneNumber> defaultPhoneNumber;
  std::optional<std::vector<TeammatePhoneNumber>> phoneNumbers;
  std::optional<Json> presence;
  std::optional<core::DateTime> createdAt;
  std::optional<core::DateTime> updatedAt;
  std::optional<QStringList> teamIds;
  std::optional<QStringList> supervisedTeamIds;
  QString presenceStatus = QStringLiteral("NONE");  // "AVAILABLE", "BUSY", "OFFLINE" or "NONE"

  // Every key present, absent values as null, in the colleague record's order.
  Json toJson() const;
};

}  // namespace entities
