/*
 * Defines the messages between the emergency-address pages and their bloc. Pages send the event
 * structs, which carry plain data; the bloc answers with one alternative of the state variant at a
 * time. The states compare by value, field by field.
 */
#pragma once
// Events and states of the emergency addresses.

#include "features/menu/settings/emergency_address/data/location.h"
#include "platform/country_states/country_states.h"

#include <QList>
#include <optional>
#include <variant>

namespace emergency {

using platform::country_states::CountryEntry;
using platform::country_states::StateEntry;

inline const QString kSomethingWentWrong = QStringLiteral("Something went wrong");
// Opened by the bloc for adding as well as for editing.
inline const QString kFormRoute = QStringLiteral("/settings/emergency-information/add-edit-emergency-address");

struct LoadEmergencyAddressesEvent {};
struct SelectEmergencyAddressEvent {
  Location location;
};
struct SearchEmergencyAddressEvent {
  QString searchString;
};
struct SelectSearchedPlaceEvent {
  SearchedPlace place;
};
struct AddSelectedPlaceEvent {
  QString placeId;
};
// The fields are all texts and the form fills them by position, so their order must match the one
// used there.
struct SaveEmergencyAddressEvent {
  QString name, address1, address2, city, state, country, postalCode, e911Number;
};
struct EditEmergencyAddressEvent {
  Location location;
};
struct DeleteEmergencyAddressEvent {
  QString id;
};
struct SelectStateEvent {
  StateEntry selectedState;
};
struct SelectCountryEvent {
  CountryEntry selectedCountry;
};

struct InitialState {
  bool operator==(const InitialState&) const = default;
};
struct EmergencyAddressLoadingState {
  bool operator==(const EmergencyAddressLoadingState&) const = default;
};
// While a choice is being saved, isSaving is true and selectedLocation is still the previous one.
struct EmergencyAddressesLoadedState {
  std::optional<Location> selectedLocation;
  QList<Location> locations;
  bool isSaving = false;
  bool operator==(const EmergencyAddressesLoadedState&) const = default;
};
// Carries the dropdown choices only; the form's texts are kept in the bloc's FormTexts.
struct AddEditEmergencyAddressState {
  std::optional<CountryEntry> selectedCountry;
  std::optional<StateEntry> selectedState;
  bool operator==(const AddEditEmergencyAddressState&) const = default;
};
struct SearchingPlacesState {
  bool operator==(const SearchingPlacesState&) const = default;
};
// An empty list stands for a search without hits as well as for a failed one.
struct SearchedPlacesState {
  QList<SearchedPlace> places;
  bool operator==(const SearchedPlacesState&) const = default;
};
struct SelectedSearchedPlaceState {
  SearchedPlace place;
  bool operator==(const SelectedSearchedPlaceState&) const = default;
};

using EmergencyAddressState =
    std::variant<InitialState, EmergencyAddressLoadingState, EmergencyAddressesLoadedState, AddEditEmergencyAddressState,
                 SearchingPlacesState, SearchedPlacesState, SelectedSearchedPlaceState>;

}  // namespace emergency
