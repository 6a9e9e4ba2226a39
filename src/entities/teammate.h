#pragma once
// A colleague (another user of the company) with its phone numbers, and the JSON form
// in which it travels between screens. Records compare field by field, so a list that
// holds a changed copy of a colleague differs from the one before.

#include "core/json.h"
#include "core/time/date_time.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace entities {

// Declaration order is the order of the names below.
enum class TeammatePresenceStatus { AVAILABLE, BUSY, OFFLINE, NONE };
// "AVAILABLE", "BUSY", "OFFLINE", "NONE".
QString presenceStatusName(TeammatePresenceStatus s);
// "TeammatePresenceStatus." followed by the member's name.
QString presenceStatusText(TeammatePresenceStatus s);
// The member of that exact name, or none.
std::optional<TeammatePresenceStatus> presenceStatusNamed(const QString& name);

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
  // Reads the form toJson writes; a missing "id" becomes the number. Fails with
  // entities::JsonTypeError naming the key on a missing or mistyped required value.
  static TeammatePhoneNumber fromJson(const Json& json);
  friend bool operator==(const TeammatePhoneNumber&, const TeammatePhoneNumber&) = default;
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
  TeammatePresenceStatus presenceStatus = TeammatePresenceStatus::NONE;

  // Every key present, absent values as null, in the colleague record's order.
  Json toJson() const;
  // Reads the form toJson writes: "presenceStatus" absent or null gives NONE, any text
  // but the four names fails the read, as does a missing "id".
  static Teammate fromJson(const Json& json);
  // The same colleague with another presence status.
  Teammate copyWith(TeammatePresenceStatus status) const {
    Teammate t = *this;
    t.presenceStatus = status;
    return t;
  }
  friend bool operator==(const Teammate&, const Teammate&) = default;
};

}  // namespace entities
