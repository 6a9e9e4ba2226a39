#pragma once
// Everything behind the three emergency-address pages: the locations and the chosen one,
// the user's numbers still free for a new address, the address search, and the values
// of the add/edit form. App-wide: made once, kept until the program ends.

#include "entities/auth/user.h"
#include "core/bloc/bloc.h"
#include "features/menu/settings/emergency_address/data/location_service.h"
#include "features/menu/settings/emergency_address/presentation/bloc/emergency_address_state.h"

#include <functional>
#include <memory>

namespace emergency {

struct EmergencyAddressPorts {
  // The stored user (none when nobody is stored).
  std::function<std::optional<auth::User>()> storedUser;
  // Hands the user the server returned to the user holder, which stores it.
  std::function<void(const graphql::User&)> updateUser;
  // Opens a route through the root navigator; false when it is not mounted.
  std::function<bool(const QString&)> push;
  std::function<void()> pop;
  std::function<void(const QString&)> toast;
  std::shared_ptr<LocationService> service;
};

// The form's five texts, kept between openings until a handler overwrites them.
struct FormTexts {
  QString title, address1, address2, city, postalCode;
  bool operator==(const FormTexts&) const = default;
};

class EmergencyAddressBloc : public core::bloc::Bloc<EmergencyAddressState> {
  Q_OBJECT
 public:
  explicit EmergencyAddressBloc(EmergencyAddressPorts ports, QObject* parent = nullptr);

  const QList<Location>& locations() const { return locations_; }
  const std::vector<auth::PhoneNumber>& allPhoneNumbers() const { return allPhoneNumbers_; }
  const std::vector<auth::PhoneNumber>& availablePhoneNumbers() const { return availablePhoneNumbers_; }
  const QList<SearchedPlace>& searchedPlaces() const { return searchedPlaces_; }
  const QList<StateEntry>& states() const { return states_; }
  const QList<CountryEntry>& countries() const { return countries_; }
  const std::optional<auth::PhoneNumber>& selectedPhoneNumber() const { return selectedPhoneNumber_; }
  void setSelectedPhoneNumber(std::optional<auth::PhoneNumber> n) { selectedPhoneNumber_ = std::move(n); }
  const std::optional<Location>& selectedLocation() const { return selectedLocation_; }
  const std::optional<Location>& newLocation() const { return newLocation_; }
  const std::optional<Location>& editLocation() const { return editLocation_; }
  const FormTexts& form() const { return form_; }
  FormTexts& form() { return form_; }

 Q_SIGNALS:
  // The handlers rewrote the form's texts (the open form shows them).
  void formTextsChanged();

 private:
  QCoro::Task<> load();
  QCoro::Task<> processInitialData();
  QCoro::Task<> select(Location location);
  QCoro::Task<> search(QString text);
  QCoro::Task<> addSelectedPlace(QString placeId);
  QCoro::Task<> edit(Location location);
  QCoro::Task<> save(SaveEmergencyAddressEvent e);
  QCoro::Task<> remove(QString id);
  void getCountriesList();
  void getStatesFromCountry(const QString& isoCode);
  void emitLoaded(bool saving);
  void failed(const char* what, const std::exception& e);
  void openForm();

  EmergencyAddressPorts ports_;
  QList<Location> locations_;
  std::vector<auth::PhoneNumber> allPhoneNumbers_;
  std::vector<auth::PhoneNumber> availablePhoneNumbers_;
  QList<SearchedPlace> searchedPlaces_;
  QList<StateEntry> states_;
  QList<CountryEntry> countries_;
  std::optional<auth::PhoneNumber> selectedPhoneNumber_;
  std::optional<Location> selectedLocation_;
  std::optional<SearchedPlace> selectedSearchedPlace_;
  std::optional<Location> newLocation_;
  std::optional<Location> editLocation_;
  std::optional<CountryEntry> selectedCountry_;
  std::optional<StateEntry> selectedState_;
  FormTexts form_;
  // Each search takes the next number; an answer counts only while its number is the newest.
  quint64 searchGeneration_ = 0;
};

}  // namespace emergency
