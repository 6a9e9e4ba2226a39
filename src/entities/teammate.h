#pragma once
// A colleague (another user of the company) with its phone numbers, and the JSON form
// in which it travels between screens. Records compare field by field, so a list that
// holds a changed copy of a colleague differs from the one before.

#include "core/json.h"
#include "core/time/date_time.h"
#include "entities/declared_entity.h"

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
// The JSON form of a status: its name.
Json jsonValue(TeammatePresenceStatus s);

// One of a colleague's phone numbers; every key present, absent values as null.
#define KQ_TEAMMATE_PHONE_NUMBER_FIELDS(F) \
  F(ALWAYS, QString, id)                                 \
  F(ALWAYS, bool, active, true)                          \
  F(ALWAYS, std::optional<QString>, name)                \
  F(ALWAYS, QString, number)                             \
  F(ALWAYS, std::optional<QString>, routingType)         \
  F(ALWAYS, std::optional<QString>, routingData)         \
  F(ALWAYS, std::optional<QString>, routingLocationName) \
  F(ALWAYS, core::DateTime, createdAt)                   \
  F(ALWAYS, std::optional<core::DateTime>, updatedAt)
struct TeammatePhoneNumber {
  KQ_ENTITY_MEMBERS(KQ_TEAMMATE_PHONE_NUMBER_FIELDS)

  Json toJson() const;
  // Reads the form toJson writes; a missing "id" becomes the number. Fails with
  // entities::JsonTypeError naming the key on a missing or mistyped required value.
  static TeammatePhoneNumber fromJson(const Json& json);
  friend bool operator==(const TeammatePhoneNumber&, const TeammatePhoneNumber&) = default;
};

// Every key present, absent values as null, in the colleague record's order.
#define KQ_TEAMMATE_FIELDS(F) \
  F(ALWAYS, QString, id)                                                                                    \
  F(ALWAYS, std::optional<QString>, firstName)                                                              \
  F(ALWAYS, std::optional<QString>, lastName)                                                               \
  F(ALWAYS, std::optional<QString>, email)                                                                  \
  F(ALWAYS, std::optional<QString>, role)                                                                   \
  F(ALWAYS, std::optional<QString>, extension)                                                              \
  F(ALWAYS, std::optional<QString>, timezone)                                                               \
  F(ALWAYS, std::optional<QString>, emergencyAddress)                                                       \
  F(ALWAYS, std::optional<QString>, emergencyPhoneNumber)                                                   \
  F(ALWAYS, std::optional<QString>, imageUrl)                                                               \
  F(ALWAYS, std::optional<TeammatePhoneNumber>, defaultPhoneNumber)                                         \
  F(ALWAYS, std::optional<std::vector<TeammatePhoneNumber>>, phoneNumbers)                                  \
  F(ALWAYS, std::optional<Json>, presence)                                                                  \
  F(ALWAYS, std::optional<core::DateTime>, createdAt)                                                       \
  F(ALWAYS, std::optional<core::DateTime>, updatedAt)                                                       \
  F(ALWAYS, std::optional<QStringList>, teamIds)                                                            \
  F(ALWAYS, std::optional<QStringList>, supervisedTeamIds)                                                  \
  F(ALWAYS, TeammatePresenceStatus, presenceStatus, TeammatePresenceStatus::NONE) /* written by its name */
struct Teammate {
  KQ_ENTITY_MEMBERS(KQ_TEAMMATE_FIELDS)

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
