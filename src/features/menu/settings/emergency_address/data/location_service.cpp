/*
 * Turns each request about emergency locations into one GraphQL call and reduces the answer to
 * what the caller needs: a success flag, a list, a place or a user. Listed locations and looked-up
 * places go through their JSON form, so the reading rules of the data types apply to them as well.
 * Nothing is kept between calls. Arguments are held in named locals, which live in the coroutine
 * frame and so last until the awaited answer is there.
 */
#include "features/menu/settings/emergency_address/data/location_service.h"

#include "graphql/operations.h"
#include "loggers/app_logger.h"
#include "services/service_support.h"

namespace emergency {

using app_logger::Log;

QList<Location> LocationService::readLocations(const std::vector<Json>& entries) {
  QList<Location> out;
  for (const Json& e : entries) {
    if (e.is_null()) continue;
    try {
      // Only the unknown type is caught. A missing id or address throws the base runtime_error,
      // which passes through here and ends the whole read.
      out.append(Location::fromJson(e));
    } catch (const UnknownLocationType& error) {
      // One location the client cannot place must not hide the others.
      Log::e(QStringLiteral("LocationService: skipped a location: ") + QString::fromUtf8(error.what()));
    }
  }
  return out;
}

QCoro::Task<QList<Location>> LocationService::fetchLocations() {
  const std::optional<graphql::InputUserLocationsFilterInput> filter = graphql::InputUserLocationsFilterInput();
  // Never from the cache: a location changed a moment ago must show as it is now.
  const auto options = services::withPolicy<graphql::CustomQueryOptions<graphql::Location>>(graphql::FetchPolicy::networkOnly);
  const std::vector<graphql::Location> listed = co_await graphql::Query::userLocations(filter, options);
  std::vector<Json> entries;
  entries.reserve(listed.size());
  for (const graphql::Location& l : listed) entries.push_back(l.toJson());
  co_return readLocations(entries);
}

QCoro::Task<bool> LocationService::createLocation(LocationFields f) {
  // The arguments go by position and are all texts, so a swapped pair would still compile. The
  // E911 number is last here but third in updateLocation.
  const std::optional<graphql::InputCreateLocationInput> input = graphql::InputCreateLocationInput(
      {f.name, f.address1, f.address2, f.city, f.state, f.country, f.postalCode, f.e911Number});
  const graphql::MutationLocationResult result = co_await graphql::Mutation::createLocation(input);
  co_return result.success;
}

QCoro::Task<bool> LocationService::updateLocation(QString id, LocationFields f) {
  const std::optional<graphql::InputUpdateLocationInput> input = graphql::InputUpdateLocationInput(
      {id, f.name, f.e911Number, f.address1, f.address2, f.city, f.state, f.country, f.postalCode});
  const graphql::GenericResult result = co_await graphql::Mutation::updateLocation(input);
  co_return result.success;
}

QCoro::Task<bool> LocationService::deleteLocation(QString id) {
  const std::optional<QString> named = id;
  const graphql::GenericResult result = co_await graphql::Mutation::deleteLocation(named);
  co_return result.success;
}

QCoro::Task<QList<SearchedPlace>> LocationService::searchPlaces(QString text) {
  QList<SearchedPlace> out;
  if (text.isEmpty()) co_return out;
  const std::optional<QString> named = text;
  // Limits the suggestions to one country, in its alpha-3 form; the form's country list is limited
  // to the matching "US".
  const std::optional<QStringList> countries = QStringList{QStringLiteral("USA")};
  const graphql::SearchSuggestionResponse response = co_await graphql::Query::searchSuggestions(named, countries);
  // Entries of the answer can be null; those are passed over.
  for (const auto& r : response.Results)
    if (r) out.append(SearchedPlace{r->Text, r->PlaceId});
  co_return out;
}

QCoro::Task<Place> LocationService::fetchPlace(QString placeId) {
  const std::optional<QString> named = placeId;
  const graphql::PlaceResponse response = co_await graphql::Query::place(named);
  co_return Place::fromJson(response.Place.toJson());
}

QCoro::Task<std::optional<graphql::User>> LocationService::saveUserSelectedLocation(QString id) {
  graphql::InputUpdateUserSettingsInput::Args args;
  // Only the location is filled in; the other settings keep the defaults of Args.
  args.locationId = id;
  const std::optional<graphql::InputUpdateUserSettingsInput> input = graphql::InputUpdateUserSettingsInput(args);
  const graphql::MutationUserResult result = co_await graphql::Mutation::updateUserAdditionalSettings(input);
  // The value may be none even when the request itself did not throw; select in the bloc treats
  // that as a failure.
  co_return result.value;
}

}  // namespace emergency
