#pragma once
// The emergency (E911) addresses as this feature reads them: a location with its postal
// address, a place found by the address search, and one search suggestion.

#include "core/json.h"
#include "core/time/date_time.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace emergency {

enum class LocationType { user, account };

// A location whose type is neither "USER" nor "ACCOUNT".
struct UnknownLocationType : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Place {
  std::optional<QString> label, subRegion, region, country, postalCode, addressNumber, municipality, street;
  std::optional<QStringList> categories;
  std::optional<QString> subMunicipality;
  // Every field optional; a field of another kind than text is read as absent.
  static Place fromJson(const Json& json);
  bool operator==(const Place&) const = default;
};

struct LocationAddress {
  QString address1;
  std::optional<QString> address2;
  QString city, state, country, postalCode;

  // A missing required text fails the read.
  static LocationAddress fromJson(const Json& json);
  Json toJson() const;
  // The address of a looked-up place: number and street, municipality, region, the
  // alpha-2 code of its alpha-3 country, the postal code with blanks made "-".
  static LocationAddress fromPlace(const Place& place);
  bool operator==(const LocationAddress&) const = default;
};

struct Location {
  QString id;
  QString name;
  LocationAddress addressData;
  std::optional<core::DateTime> createdOn, updatedOn;
  std::optional<QString> e911Number;
  LocationType type = LocationType::account;

  // "type" is an object whose "value" is "USER" or "ACCOUNT" (none: an account
  // location); any other value, or a missing required field, fails the read.
  static Location fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const Location&) const = default;
};

struct SearchedPlace {
  QString text;
  QString placeId;
  bool operator==(const SearchedPlace&) const = default;
};

}  // namespace emergency
