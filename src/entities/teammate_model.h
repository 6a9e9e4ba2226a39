#pragma once
// The back end's colleague as the teammate service reads it from the JSON form of the
// GraphQL record, and its conversion to the colleague entity. Enumerations arrive as a
// name or as {"value": NAME}; dates as ISO 8601 text, with "T" or a blank between date
// and time, or as {"value": text}. A read fails with entities::JsonTypeError naming the
// key; no read puts a default in place of a malformed required value.

#include "core/json.h"
#include "core/time/date_time.h"
#include "entities/teammate.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace contacts {

namespace teammate_model {

struct PhoneNumber {
  bool active = false;
  std::optional<QString> name;
  QString number;
  QString routingType;
  core::DateTime createdAt;
  std::optional<core::DateTime> updatedAt;
  std::optional<QString> routingData;
  std::optional<QString> routingLocationName;
  std::optional<QString> ownershipType;
  std::optional<QString> carrier;
  std::optional<bool> isSms;
  std::optional<QString> status;
  std::optional<QString> accountName;
  std::optional<QString> city;
  std::optional<QString> state;
  std::optional<QString> country;

  static PhoneNumber fromJson(const Json& json);
  Json toJson() const;  // the sixteen keys in the record's order
};

struct Image {
  std::optional<QString> url;
  static Image fromJson(const Json& json);
  Json toJson() const;
};

}  // namespace teammate_model

// Enumeration values written as plain text or as {"value": NAME}.
struct EnumValueConverter {
  static std::optional<QString> fromJson(const Json& value, std::string_view key = "value");
  static Json toJson(const std::optional<QString>& value);
};

// The model file's converters; `key` only names the value in a failure.
namespace teammate_converters {
core::DateTime dateTimeFromJson(const Json& value, std::string_view key = "date");
std::optional<core::DateTime> nullableDateTimeFromJson(const Json& value, std::string_view key = "date");
QString enumValueFromJson(const Json& value, std::string_view key = "value");
Json dateTimeToJson(const core::DateTime& value);
Json nullableDateTimeToJson(const std::optional<core::DateTime>& value);
Json enumValueToJson(const QString& value);
}  // namespace teammate_converters

struct TeammateModel {
  QString id;
  std::optional<QString> firstName;
  std::optional<QString> lastName;
  std::optional<bool> active;
  std::optional<QString> email;
  std::optional<QString> role;
  std::optional<QString> status;
  std::optional<QString> extension;
  std::optional<QString> timezone;
  std::optional<QString> emergencyAddress;
  std::optional<QString> emergencyPhoneNumber;
  std::optional<QString> imageUrl;
  std::optional<teammate_model::Image> image;
  std::optional<teammate_model::PhoneNumber> defaultPhoneNumber;
  std::optional<std::vector<teammate_model::PhoneNumber>> phoneNumbers;
  std::optional<QString> presence;
  std::optional<core::DateTime> createdAt;
  std::optional<core::DateTime> updatedAt;
  std::optional<QStringList> teamIds;
  std::optional<QStringList> supervisedTeamIds;

  static TeammateModel fromJson(const Json& json);
  Json toJson() const;  // the twenty keys in the record's order
  // The picture from imageUrl, else from image; each number's id is its number; absent
  // lists become empty; the presence text (any case) gives the status, NONE otherwise.
  entities::Teammate toEntity() const;
};

// "available", "busy", "offline" in any case; NONE for anything else and for none.
entities::TeammatePresenceStatus presenceStatusFromText(const std::optional<QString>& presence);

}  // namespace contacts
