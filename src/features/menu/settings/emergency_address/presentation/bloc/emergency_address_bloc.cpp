/*
 * Handles the events of the emergency-address pages: each handler updates the members, calls the
 * service where needed and emits a state for the pages to draw. Loading rebuilds the list, the
 * free numbers and the chosen location. Adding and editing both fill the form's texts and dropdown
 * choices, then open the form; which of newLocation_ and editLocation_ is set tells the later save
 * whether to create or update. A successful save or delete does not touch the list itself but
 * queues a new load.
 */
#include "features/menu/settings/emergency_address/presentation/bloc/emergency_address_bloc.h"

#include "loggers/app_logger.h"

namespace emergency {

using app_logger::Log;

EmergencyAddressBloc::EmergencyAddressBloc(EmergencyAddressPorts ports, QObject* parent)
    : core::bloc::Bloc<EmergencyAddressState>(InitialState{}, parent), ports_(std::move(ports)) {
  // Tests ports_, not the parameter, which was moved from in the initializer list. A caller that
  // passes no service gets the real one.
  if (!ports_.service) ports_.service = std::make_shared<LocationService>();
  on<LoadEmergencyAddressesEvent>([this](const LoadEmergencyAddressesEvent&) { return load(); });
  on<SelectEmergencyAddressEvent>([this](const SelectEmergencyAddressEvent& e) { return select(e.location); });
  on<SearchEmergencyAddressEvent>([this](const SearchEmergencyAddressEvent& e) { return search(e.searchString); });
  on<SelectSearchedPlaceEvent>([this](const SelectSearchedPlaceEvent& e) {
    // Handled without a request, so the state goes out at once. The place's details are fetched
    // only by AddSelectedPlaceEvent.
    selectedSearchedPlace_ = e.place;
    emit(SelectedSearchedPlaceState{e.place});
  });
  on<AddSelectedPlaceEvent>([this](const AddSelectedPlaceEvent& e) { return addSelectedPlace(e.placeId); });
  on<SaveEmergencyAddressEvent>([this](const SaveEmergencyAddressEvent& e) { return save(e); });
  on<EditEmergencyAddressEvent>([this](const EditEmergencyAddressEvent& e) { return edit(e.location); });
  on<DeleteEmergencyAddressEvent>([this](const DeleteEmergencyAddressEvent& e) { return remove(e.id); });
  // Both choices travel in one state, so a change of the state sends the current country along,
  // and the other way round.
  on<SelectStateEvent>([this](const SelectStateEvent& e) {
    selectedState_ = e.selectedState;
    emit(AddEditEmergencyAddressState{selectedCountry_, selectedState_});
  });
  on<SelectCountryEvent>([this](const SelectCountryEvent& e) {
    selectedCountry_ = e.selectedCountry;
    emit(AddEditEmergencyAddressState{selectedCountry_, selectedState_});
  });
}

void EmergencyAddressBloc::emitLoaded(bool saving) {
  emit(EmergencyAddressesLoadedState{selectedLocation_, locations_, saving});
}

void EmergencyAddressBloc::failed(const char* what, const std::exception& e) {
  Log::e(QStringLiteral("EmergencyAddressBloc: ") + QString::fromUtf8(what) + QStringLiteral(" failed: ") +
         QString::fromUtf8(e.what()));
  if (ports_.toast) ports_.toast(kSomethingWentWrong);
}

QCoro::Task<> EmergencyAddressBloc::load() {
  auto alive = guard();
  emit(EmergencyAddressLoadingState{});
  // Kept for the failure path, because the choice is cleared before the request. The two form
  // targets and the searched place are not put back: after any load, a save has nothing to write
  // until the form is opened again.
  const std::optional<Location> before = selectedLocation_;
  newLocation_.reset();
  selectedSearchedPlace_.reset();
  editLocation_.reset();
  selectedLocation_.reset();
  try {
    co_await alive(processInitialData());
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    // The list as it was: a failed load changes nothing.
    selectedLocation_ = before;
    failed("loading the locations", e);
  }
  emitLoaded(false);
}

QCoro::Task<> EmergencyAddressBloc::processInitialData() {
  auto alive = guard();
  const std::optional<auth::User> user = ports_.storedUser ? ports_.storedUser() : std::nullopt;
  std::vector<auth::PhoneNumber> numbers = user ? user->phoneNumbers : std::vector<auth::PhoneNumber>{};
  const QList<Location> listed = co_await alive(ports_.service->fetchLocations());
  // The members are written only after the answer has arrived, so a request that throws leaves the
  // previous list and numbers in place.
  allPhoneNumbers_ = numbers;
  locations_ = listed;
  availablePhoneNumbers_ = allPhoneNumbers_;
  for (const Location& l : locations_) {
    if (!l.e911Number) continue;
    // A number already tied to a location is not offered again: with numbers A, B and C and a
    // location on B, A and C remain.
    std::erase_if(availablePhoneNumbers_, [&](const auth::PhoneNumber& n) { return n.number == *l.e911Number; });
  }
  // Without a match the choice stays empty, since load cleared it before.
  if (!locations_.isEmpty() && user && user->locationId) {
    for (const Location& l : locations_)
      if (l.id == *user->locationId) {
        selectedLocation_ = l;
        break;
      }
  }
}

QCoro::Task<> EmergencyAddressBloc::select(Location location) {
  auto alive = guard();
  // Sent before the choice changes, so the saving state still shows the old one; the last
  // emitLoaded shows the result.
  emitLoaded(true);
  const std::optional<Location> before = selectedLocation_;
  selectedLocation_ = location;
  try {
    const std::optional<graphql::User> user = co_await alive(ports_.service->saveUserSelectedLocation(location.id));
    // An answer without a user joins the failure path, which restores the old choice.
    if (!user) throw std::runtime_error("the server returned no user");
    if (ports_.updateUser) ports_.updateUser(*user);
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    // The server kept the previous choice: show that one.
    selectedLocation_ = before;
    failed("saving the chosen location", e);
  }
  emitLoaded(false);
}

QCoro::Task<> EmergencyAddressBloc::search(QString text) {
  auto alive = guard();
  // If search 1 answers after search 2 has started, it compares 1 with 2 and stops, whether it
  // succeeded or failed, without a state or a toast.
  const quint64 generation = ++searchGeneration_;
  emit(SearchingPlacesState{});
  searchedPlaces_.clear();
  QList<SearchedPlace> found;
  try {
    found = co_await alive(ports_.service->searchPlaces(text));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    if (generation != searchGeneration_) co_return;
    // The empty result ends the searching state; without it the pages would stay in
    // SearchingPlacesState.
    emit(SearchedPlacesState{});
    failed("searching addresses", e);
    co_return;
  }
  // An older search answering late must not replace the newer one's results.
  if (generation != searchGeneration_) co_return;
  searchedPlaces_ = found;
  emit(SearchedPlacesState{found});
}

void EmergencyAddressBloc::getCountriesList() {
  countries_.clear();
  // Keeps the one country the address search covers as well, so the dropdown offers at most the
  // "US" entry.
  for (const CountryEntry& c : platform::country_states::countries())
    if (c.isoCode == QLatin1String("US")) countries_.append(c);
}

void EmergencyAddressBloc::getStatesFromCountry(const QString& isoCode) {
  states_ = platform::country_states::statesOf(isoCode);
}

void EmergencyAddressBloc::openForm() {
  if (ports_.push) ports_.push(kFormRoute);
  // The form draws its state and country dropdowns only while this state is current.
  emit(AddEditEmergencyAddressState{selectedCountry_, selectedState_});
}

QCoro::Task<> EmergencyAddressBloc::addSelectedPlace(QString placeId) {
  auto alive = guard();
  Place place;
  try {
    place = co_await alive(ports_.service->fetchPlace(placeId));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    failed("looking the place up", e);
    co_return;
  }
  Location fresh;
  fresh.addressData = LocationAddress::fromPlace(place);
  fresh.type = LocationType::account;
  // Setting one target and clearing the other makes the next save create a location; edit does the
  // reverse.
  newLocation_ = fresh;
  editLocation_.reset();
  selectedPhoneNumber_.reset();
  form_ = FormTexts{QString(), fresh.addressData.address1, fresh.addressData.address2.value_or(QString()),
                    fresh.addressData.city, fresh.addressData.postalCode};
  Q_EMIT formTextsChanged();
  // Country and state are not taken over from the place; the user picks them in the form.
  selectedCountry_.reset();
  selectedState_.reset();
  getCountriesList();
  getStatesFromCountry(countries_.isEmpty() ? QString() : countries_.first().isoCode);
  openForm();
}

QCoro::Task<> EmergencyAddressBloc::edit(Location location) {
  // The last load took this location's own number out of the free ones, so the full list is
  // offered here. The next load narrows it again.
  availablePhoneNumbers_ = allPhoneNumbers_;
  editLocation_ = location;
  newLocation_.reset();
  const LocationAddress& a = location.addressData;
  form_ = FormTexts{location.name, a.address1, a.address2.value_or(QString()), a.city, a.postalCode};
  Q_EMIT formTextsChanged();
  selectedPhoneNumber_.reset();
  if (location.e911Number)
    for (const auth::PhoneNumber& n : allPhoneNumbers_)
      if (n.number == *location.e911Number) {
        selectedPhoneNumber_ = n;
        break;
      }
  getCountriesList();
  // Needs countries_ filled by the line before; with no country the lookup gets an empty code.
  getStatesFromCountry(countries_.isEmpty() ? QString() : countries_.first().isoCode);
  selectedCountry_.reset();
  for (const CountryEntry& c : countries_)
    if (c.isoCode == a.country) {
      selectedCountry_ = c;
      break;
    }
  selectedState_.reset();
  for (const StateEntry& s : states_)
    if (s.isoCode == a.state) {
      selectedState_ = s;
      break;
    }
  // The form saves state codes, but a location may hold a name. "CA" is found by the first pass,
  // "California" only by this one.
  if (!selectedState_)
    for (const StateEntry& s : states_)
      if (s.name == a.state) {
        selectedState_ = s;
        break;
      }
  openForm();
  co_return;
}

QCoro::Task<> EmergencyAddressBloc::save(SaveEmergencyAddressEvent e) {
  auto alive = guard();
  const LocationFields fields{e.name, e.address1, e.address2, e.city, e.state, e.country, e.postalCode, e.e911Number};
  bool ok = false;
  try {
    if (newLocation_) {
      ok = co_await alive(ports_.service->createLocation(fields));
    } else if (editLocation_) {
      // Copied before the wait, because a load that runs meanwhile clears editLocation_.
      const QString id = editLocation_->id;
      ok = co_await alive(ports_.service->updateLocation(id, fields));
    } else {
      co_return;
    }
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    failed("saving the address", ex);
    co_return;
  }
  // A refusal without an exception leaves the form open with its texts, so the user can try again.
  if (!ok) {
    if (ports_.toast) ports_.toast(kSomethingWentWrong);
    co_return;
  }
  add(LoadEmergencyAddressesEvent{});
  if (ports_.pop) {
    // Two routes are closed, the top one and the one beneath it.
    ports_.pop();
    ports_.pop();
  }
}

QCoro::Task<> EmergencyAddressBloc::remove(QString id) {
  auto alive = guard();
  bool ok = false;
  try {
    ok = co_await alive(ports_.service->deleteLocation(id));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    failed("deleting the address", e);
    co_return;
  }
  if (ok) {
    add(LoadEmergencyAddressesEvent{});
  } else if (ports_.toast) {
    ports_.toast(kSomethingWentWrong);
  }
}

}  // namespace emergency
