#pragma once
// The back end's emergency locations: list, create, update and delete the user's, search
// addresses, look one place up, and save the user's chosen location. Stateless; errors
// of the requests reach the caller.

#include "features/menu/settings/emergency_address/data/location.h"
#include "graphql/schema_types.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

namespace emergency {

struct LocationFields {
  QString name, address1, address2, city, state, country, postalCode, e911Number;
  bool operator==(const LocationFields&) const = default;
};

class LocationService {
 public:
  virtual ~LocationService() = default;
  // The user's and the account's locations in server order. A location of an unknown
  // type is left out (and logged); any other unreadable entry fails the list.
  virtual QCoro::Task<QList<Location>> fetchLocations();
  virtual QCoro::Task<bool> createLocation(LocationFields fields);
  virtual QCoro::Task<bool> updateLocation(QString id, LocationFields fields);
  virtual QCoro::Task<bool> deleteLocation(QString id);
  // No request for the empty text.
  virtual QCoro::Task<QList<SearchedPlace>> searchPlaces(QString text);
  virtual QCoro::Task<Place> fetchPlace(QString placeId);
  // The updated user, or none.
  virtual QCoro::Task<std::optional<graphql::User>> saveUserSelectedLocation(QString id);

  // Reads the listed locations (JSON form of each non-null entry), applying the rule above.
  static QList<Location> readLocations(const std::vector<Json>& entries);
};

}  // namespace emergency
