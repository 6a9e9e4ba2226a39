// The emergency locations against the GraphQL test server: the service's requests as the
// resolvers receive them, the records it reads back, the store the mutations change;
// the holder over the real service, with its navigation and toasts recorded.
#include "../../../../../services/support/service_fixture.h"
#include "features/menu/settings/emergency_address/data/location_service.h"
#include "features/menu/settings/emergency_address/presentation/bloc/emergency_address_bloc.h"
#include "services/user_service.h"

using namespace services::testing;
using namespace emergency;

namespace {

// Compared as sets of keys: the wire keeps the sender's key order.
nlohmann::json plain(const Json& j) { return nlohmann::json::parse(j.dump()); }

// Keeps the order of the list, so comparing the result checks which locations came back and in
// what order.
QStringList ids(const QList<Location>& list) {
  QStringList out;
  for (const Location& l : list) out << l.id;
  return out;
}

using EmergencyLocationsRead = ServiceAppSync;

TEST_F(EmergencyLocationsRead, TheListLeavesOutAnUnknownTypeAndReadsTheOthers) {
  // The temporary service lives until the end of the full expression, so it is still there while
  // await runs the request.
  const QList<Location> got = await(LocationService().fetchLocations());
  // The store holds a fourth, "ACCOUNT_AND_USER", location between them.
  EXPECT_EQ(ids(got), (QStringList{"loc-home", "loc-office", "loc-lab"}));
  // The same word has two roles: as the filter it brings back both user and account locations, but
  // as the type of a single record it is unknown and that record is dropped.
  EXPECT_EQ(plain(server->received("userLocations")), plain(Json{{"filter", {{"locationType", "ACCOUNT_AND_USER"}}}}));
  ASSERT_EQ(got.size(), 3);
  EXPECT_EQ(got[0].type, LocationType::user);
  EXPECT_EQ(got[1].type, LocationType::account);
  EXPECT_EQ(got[0].e911Number, QStringLiteral("+14155550101"));
  EXPECT_EQ(got[0].addressData.address2, QStringLiteral("Apt 4"));
  // A missing second address line reads as no value, which differs from an empty text; the missing
  // emergency number below is treated the same way.
  EXPECT_EQ(got[1].addressData.address2, std::nullopt);
  EXPECT_EQ(got[2].e911Number, std::nullopt);
  // The postal code is kept as text, so its leading zero survives.
  EXPECT_EQ(got[2].addressData.postalCode, QStringLiteral("02139"));

  // setNext scripts the answer to the next request of that name. An error reaches the caller as a
  // failure, while a null list just reads as an empty one.
  server->setNext("userLocations", "error");
  EXPECT_FALSE(failureOf(LocationService().fetchLocations()).isEmpty());
  server->setNext("userLocations", "null");
  EXPECT_TRUE(await(LocationService().fetchLocations()).isEmpty());
}

TEST_F(EmergencyLocationsRead, SearchSendsTheTextAsAVariableAndKeepsTheServersOrder) {
  // The calls are counted before and after, so the check holds whatever the server has already
  // recorded.
  const int before = static_cast<int>(server->calls("searchSuggestions").size());
  EXPECT_TRUE(await(LocationService().searchPlaces(QString())).isEmpty());
  EXPECT_EQ(static_cast<int>(server->calls("searchSuggestions").size()), before) << "the empty text sends nothing";

  const QList<SearchedPlace> five = await(LocationService().searchPlaces(QStringLiteral("Main St")));
  ASSERT_EQ(five.size(), 5);
  EXPECT_EQ(five[0], (SearchedPlace{"100 Main St, Springfield, IL 62701, United States", "place-100-main"}));
  // The station stays second, between street addresses: the service neither sorts nor filters the
  // suggestions.
  EXPECT_EQ(five[1], (SearchedPlace{"Main St Station", "place-station"}));
  // The caller gives only the text; the country filter is added by the service.
  EXPECT_EQ(plain(server->received("searchSuggestions")), plain(Json{{"text", "Main St"}, {"filterCountries", {"USA"}}}));

  // The text holds quotes, a backslash and a closing brace, which would break a query it was
  // pasted into. Sent as a variable it arrives unchanged, and finding nothing is an empty list,
  // not a failure.
  const QString quoted = QStringLiteral("Main \"St\" \\ }");
  EXPECT_TRUE(await(LocationService().searchPlaces(quoted)).isEmpty());
  EXPECT_EQ(server->received("searchSuggestions")["text"], quoted.toStdString());
}

TEST_F(EmergencyLocationsRead, APlaceBecomesAnAddress) {
  // The expected values stand in the order first line, second line, city, state, country and
  // postal code.
  struct Row {
    const char* placeId;
    LocationAddress expected;
  };
  // The second row has no house number: the first line keeps the blank that joins number and
  // street, giving " Main St". Missing cities and postal codes become empty texts, while the
  // second line has no value in all four rows.
  const Row rows[] = {
      {"place-100-main", {"100 Main St", std::nullopt, "Springfield", "Illinois", "US", "62701"}},
      {"place-station", {" Main St", std::nullopt, "Richmond", "Virginia", "US", ""}},
      {"place-200-main", {"200 Main St", std::nullopt, "Boston", "Massachusetts", "US", "02108-1234"}},
      {"place-300-main", {"300 Main St", std::nullopt, "", "Texas", "US", ""}},
  };
  for (const Row& r : rows) {
    // Names the place in a failure message, since the rows share the same checks.
    SCOPED_TRACE(r.placeId);
    const Place place = await(LocationService().fetchPlace(QString::fromLatin1(r.placeId)));
    EXPECT_EQ(server->received("place")["placeId"], r.placeId);
    EXPECT_EQ(LocationAddress::fromPlace(place), r.expected);
  }
  // An answer that arrives without a place is a failure for the caller, unlike the null list of
  // locations, which reads as empty.
  server->setNext("place", {{"value", {{"Place", nullptr}}}});
  EXPECT_FALSE(failureOf(LocationService().fetchPlace(QStringLiteral("place-not-asked-before"))).isEmpty());
}

using EmergencyLocationsWrite = ServiceAppSync;

// The steps build on one another through the server's store: the created location gives the id
// that is updated and then deleted, and the list is read again after each change.
TEST_F(EmergencyLocationsWrite, CreateUpdateDeleteAndChooseChangeWhatTheNextOpeningShows) {
  // The fields are name, first line, second line, city, state, country, postal code and emergency
  // number.
  const LocationFields made{"Cabin", "12 Lake Rd", "", "Tahoe City", "CA", "US", "96145", "+14155550199"};
  EXPECT_TRUE(await(LocationService().createLocation(made)));
  // The type and the isE911 flag are not among the caller's fields; the service adds them. The
  // empty second line is sent as an empty text and not left out.
  EXPECT_EQ(plain(server->received("createLocation")["input"]),
            plain(Json{{"name", "Cabin"}, {"type", "USER"}, {"address1", "12 Lake Rd"}, {"address2", ""},
                       {"city", "Tahoe City"}, {"state", "CA"}, {"country", "US"}, {"postalCode", "96145"},
                       {"isE911", true}, {"e911Number", "+14155550199"}}));
  // Creating answers only with success or not, so the new id has to be taken from the list, where
  // the new location comes last.
  QList<Location> now = await(LocationService().fetchLocations());
  ASSERT_EQ(now.size(), 4);
  EXPECT_EQ(now.last().name, QStringLiteral("Cabin"));
  EXPECT_EQ(now.last().type, LocationType::user);
  const QString cabin = now.last().id;

  // The number is emptied here: it goes out as an empty text, and isE911 stays true all the same.
  const LocationFields changed{"Cabin (winter)", "14 Lake Rd", "Unit B", "Tahoe City", "CA", "US", "96145-0001", ""};
  EXPECT_TRUE(await(LocationService().updateLocation(cabin, changed)));
  EXPECT_EQ(plain(server->received("updateLocation")["input"]),
            plain(Json{{"id", cabin.toStdString()}, {"name", "Cabin (winter)"}, {"type", "USER"}, {"isE911", true},
                       {"e911Number", ""}, {"address1", "14 Lake Rd"}, {"address2", "Unit B"}, {"city", "Tahoe City"},
                       {"state", "CA"}, {"country", "US"}, {"postalCode", "96145-0001"}}));
  now = await(LocationService().fetchLocations());
  // The update kept the location at the end of the list, so last() is still the same one.
  EXPECT_EQ(now.last().name, QStringLiteral("Cabin (winter)"));
  EXPECT_EQ(now.last().addressData.address2, QStringLiteral("Unit B"));

  EXPECT_TRUE(await(LocationService().deleteLocation(cabin)));
  EXPECT_EQ(server->received("deleteLocation")["id"], cabin.toStdString());
  EXPECT_EQ(ids(await(LocationService().fetchLocations())), (QStringList{"loc-home", "loc-office", "loc-lab"}));
  // Deleting an unknown id is a plain false and not a failure, so await can return it.
  EXPECT_FALSE(await(LocationService().deleteLocation(cabin))) << "a second delete finds nothing";

  const std::optional<graphql::User> user = await(LocationService().saveUserSelectedLocation(QStringLiteral("loc-office")));
  EXPECT_EQ(plain(server->received("updateUserAdditionalSettings")["input"]), plain(Json{{"locationId", "loc-office"}}));
  ASSERT_TRUE(user);
  EXPECT_EQ(user->locationId, QStringLiteral("loc-office"));
  // The choice is read back through another service, which shows that the server stored it and did
  // not merely echo it in the answer.
  const std::optional<graphql::User> again = await(services::UserService().fetchUser());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->locationId, QStringLiteral("loc-office"));

  // A refusal comes back as false, while the error scripted next comes back as a failure. Callers
  // have to handle both.
  server->setNext("createLocation", {{"value", {{"success", false}, {"value", nullptr}}}});
  EXPECT_FALSE(await(LocationService().createLocation(made)));
  server->setNext("updateLocation", "error");
  EXPECT_FALSE(failureOf(LocationService().updateLocation(QStringLiteral("loc-home"), made)).isEmpty());
}

// --- the holder over the real service ------------------------------------------------

auth::PhoneNumber number(const char* n) {
  auth::PhoneNumber p;
  // The number doubles as the id, so different numbers also have different ids.
  p.id = QString::fromLatin1(n);
  p.number = QString::fromLatin1(n);
  return p;
}

// Runs the holder over the real service and records what it sends outwards: stored users, routes,
// pops, toasts and every state it reports. Tests add events and then wait on these records,
// because the answers arrive asynchronously.
class EmergencyAddressBlocAppSync : public ServiceAppSync {
 protected:
  void SetUp() override {
    ServiceAppSync::SetUp();
    user.id = QStringLiteral("u1");
    // The seeded locations already use the first two numbers, which leaves the one ending in 0199
    // free.
    user.phoneNumbers = {number("+14155550101"), number("+14155550102"), number("+14155550199")};
    user.locationId = QStringLiteral("loc-office");
    EmergencyAddressPorts ports;
    // The user is read again at each call, so a test can change `user` and see the effect at its
    // next load.
    ports.storedUser = [this]() -> std::optional<auth::User> { return user; };
    ports.updateUser = [this](const graphql::User& u) { updated.push_back(u); };
    ports.push = [this](const QString& route) {
      pushed << route;
      return true;
    };
    ports.pop = [this] { ++pops; };
    ports.toast = [this](const QString& m) { toasts << m; };
    bloc = std::make_unique<EmergencyAddressBloc>(ports);
    // All reported states are kept in order, so a passing one, such as loading or saving, can
    // still be checked after it has been replaced.
    bloc->listen(bloc.get(), [this](const EmergencyAddressState& s) { seen.push_back(s); });
  }
  void TearDown() override {
    // The holder goes first, while the server and the records its callbacks write to still exist.
    bloc.reset();
    ServiceAppSync::TearDown();
  }
  // Gives null in any other state. The pointer leads into the holder's current state, so it is
  // fetched anew each time and not kept across events.
  const EmergencyAddressesLoadedState* loaded() const { return std::get_if<EmergencyAddressesLoadedState>(&bloc->state()); }
  // A choice being saved is also a loaded state, so the flag has to be checked as well to know
  // that the work is done.
  bool settledLoaded() const { return loaded() && !loaded()->isSaving; }
  void load() {
    // Without clearing the record and asking for two new states, a repeated load would pass at
    // once on the loaded state left by the previous one.
    seen.clear();
    bloc->add(LoadEmergencyAddressesEvent{});
    ASSERT_TRUE(waitFor([this] { return seen.size() >= 2 && settledLoaded(); }));
  }
  std::vector<QString> numbers(const std::vector<auth::PhoneNumber>& list) const {
    std::vector<QString> out;
    for (const auto& n : list) out.push_back(n.number);
    return out;
  }

  auth::User user;
  std::vector<graphql::User> updated;
  QStringList pushed, toasts;
  int pops = 0;
  std::unique_ptr<EmergencyAddressBloc> bloc;
  std::vector<EmergencyAddressState> seen;
};

TEST_F(EmergencyAddressBlocAppSync, ALoadOffersTheFreeNumbersAndShowsTheChosenLocation) {
  load();
  // load() cleared the record before adding its event, so the first entry is the first state of
  // this load.
  EXPECT_TRUE(std::holds_alternative<EmergencyAddressLoadingState>(seen.front()));
  EXPECT_EQ(ids(loaded()->locations), (QStringList{"loc-home", "loc-office", "loc-lab"}));
  ASSERT_TRUE(loaded()->selectedLocation);
  EXPECT_EQ(loaded()->selectedLocation->id, QStringLiteral("loc-office"));
  // Of the user's three numbers the two in use by locations are left out; the unfiltered list
  // still has all three.
  EXPECT_EQ(numbers(bloc->availablePhoneNumbers()), std::vector<QString>{"+14155550199"});
  EXPECT_EQ(bloc->allPhoneNumbers().size(), 3u);

  // Only the fixture's user changes, not the server: the holder has to match the stored id against
  // the list again at the next load.
  user.locationId = QStringLiteral("loc-gone");
  load();
  EXPECT_FALSE(loaded()->selectedLocation) << "a locationId matching no location chooses none";

  user.phoneNumbers.clear();
  load();
  EXPECT_TRUE(bloc->availablePhoneNumbers().empty());
}

TEST_F(EmergencyAddressBlocAppSync, EditingOffersEveryNumberAndFillsTheForm) {
  load();
  bloc->add(EditEmergencyAddressEvent{loaded()->locations[0]});
  ASSERT_TRUE(waitFor([this] { return std::holds_alternative<AddEditEmergencyAddressState>(bloc->state()); }));
  EXPECT_EQ(pushed, QStringList{kFormRoute});
  // When editing, numbers in use are offered too: three here against the single free one after a
  // load. Otherwise the location's own number could not stay selected.
  EXPECT_EQ(bloc->availablePhoneNumbers().size(), 3u);
  ASSERT_TRUE(bloc->selectedPhoneNumber());
  EXPECT_EQ(bloc->selectedPhoneNumber()->number, QStringLiteral("+14155550101"));
  // The texts are title, first line, second line, city and postal code. Country and state are not
  // among them; they are held as chosen entries in the state.
  EXPECT_EQ(bloc->form(), (FormTexts{"Home", "1 Market St", "Apt 4", "San Francisco", "94105"}));
  const auto& form = std::get<AddEditEmergencyAddressState>(bloc->state());
  // Both are optional, and the next lines read through them, so the test stops here if either is
  // missing.
  ASSERT_TRUE(form.selectedCountry && form.selectedState);
  EXPECT_EQ(form.selectedCountry->isoCode, QStringLiteral("US"));
  EXPECT_EQ(form.selectedState->name, QStringLiteral("California"));
  ASSERT_EQ(bloc->countries().size(), 1);
  EXPECT_EQ(bloc->countries()[0].name, QStringLiteral("United States"));
}

TEST_F(EmergencyAddressBlocAppSync, ChoosingShowsTheBusyLayerThenTheChoiceAndAFailureRevertsIt) {
  load();
  seen.clear();
  bloc->add(SelectEmergencyAddressEvent{loaded()->locations[0]});
  // Two states are expected, the saving one and the final one. The count keeps the wait from
  // ending on the loaded state that was there before the event.
  ASSERT_TRUE(waitFor([this] { return seen.size() >= 2 && settledLoaded(); }));
  ASSERT_TRUE(std::holds_alternative<EmergencyAddressesLoadedState>(seen.front()));
  EXPECT_TRUE(std::get<EmergencyAddressesLoadedState>(seen.front()).isSaving);
  // While the save runs the old choice is still shown; the new one appears only after the server
  // has answered.
  EXPECT_EQ(std::get<EmergencyAddressesLoadedState>(seen.front()).selectedLocation->id, QStringLiteral("loc-office"));
  EXPECT_EQ(loaded()->selectedLocation->id, QStringLiteral("loc-home"));
  // The user returned by the server is passed on once, so the stored user follows the choice.
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0].locationId, QStringLiteral("loc-home"));
  EXPECT_TRUE(toasts.isEmpty());

  // A choice the server refuses: the previous one stays, with the toast.
  server->setNext("updateUserAdditionalSettings", "error");
  seen.clear();
  bloc->add(SelectEmergencyAddressEvent{loaded()->locations[2]});
  ASSERT_TRUE(waitFor([this] { return seen.size() >= 2 && settledLoaded(); }));
  EXPECT_EQ(loaded()->selectedLocation->id, QStringLiteral("loc-home"));
  EXPECT_EQ(toasts, QStringList{"Something went wrong"});
  // Still the one update from the first choice: a refused choice does not touch the stored user.
  EXPECT_EQ(updated.size(), 1u);
}

TEST_F(EmergencyAddressBlocAppSync, OnlyTheNewestSearchAnswersAndAFailedOneIsEmptyWithTheToast) {
  // The first search's answer comes back after the second's.
  server->setNextAnswers("searchSuggestions", Json::array({{{"delay", 700}}, "seed"}));
  // The first request is answered after 700 ms and the second without that delay, so the answers
  // come back in reverse order. The 1200 ms wait below is longer than the delay, so the late
  // answer has arrived by the time of the checks.
  bloc->add(SearchEmergencyAddressEvent{QStringLiteral("Main St")});
  bloc->add(SearchEmergencyAddressEvent{QStringLiteral("Boston")});
  // Both requests must have reached the server; otherwise there would be no late answer to ignore.
  ASSERT_TRUE(waitFor([this] { return server->calls("searchSuggestions").size() >= 2; }));
  ASSERT_TRUE(waitFor([this] { return std::holds_alternative<SearchedPlacesState>(bloc->state()); }));
  // Give the late answer time to arrive: it must change nothing.
  waitFor([] { return false; }, 1200);
  const auto& shown = std::get<SearchedPlacesState>(bloc->state());
  ASSERT_EQ(shown.places.size(), 1);
  // This place belongs to the search for Boston, the second one. The earlier search would have
  // given five places.
  EXPECT_EQ(shown.places[0].placeId, QStringLiteral("place-200-main"));
  EXPECT_EQ(bloc->searchedPlaces(), shown.places);

  server->setNext("searchSuggestions", "error");
  bloc->add(SearchEmergencyAddressEvent{QStringLiteral("Main")});
  // Waits for the toast and not for the state, because the state is already one of search results
  // before this search starts.
  ASSERT_TRUE(waitFor([this] { return !toasts.isEmpty(); }));
  // The earlier result is dropped: a failed search leaves an empty list and not the old places.
  EXPECT_EQ(bloc->state(), EmergencyAddressState(SearchedPlacesState{}));
  EXPECT_EQ(toasts, QStringList{"Something went wrong"});
}

TEST_F(EmergencyAddressBlocAppSync, AnAddressFromTheSearchIsCreatedAndNoOtherChanges) {
  load();
  // A form opened on an edit and left: the next address from the search is a new one.
  bloc->add(EditEmergencyAddressEvent{loaded()->locations[0]});
  // Waiting for the route makes sure the edit has really begun before the reload abandons it.
  ASSERT_TRUE(waitFor([this] { return pushed.size() == 1; }));
  bloc->add(LoadEmergencyAddressesEvent{});
  ASSERT_TRUE(waitFor([this] { return settledLoaded(); }));

  bloc->add(SelectSearchedPlaceEvent{SearchedPlace{"200 Main St, Boston", "place-200-main"}});
  // No wait is needed: the holder takes over the chosen place while the event is being added.
  EXPECT_EQ(bloc->state(), EmergencyAddressState(SelectedSearchedPlaceState{{"200 Main St, Boston", "place-200-main"}}));
  bloc->add(AddSelectedPlaceEvent{QStringLiteral("place-200-main")});
  ASSERT_TRUE(waitFor([this] { return pushed.size() == 2; }));
  // Equal to a default state, so neither country nor state is chosen, although the texts below are
  // filled from the place.
  EXPECT_EQ(bloc->state(), EmergencyAddressState(AddEditEmergencyAddressState{}));
  EXPECT_EQ(bloc->form(), (FormTexts{"", "200 Main St", "", "Boston", "02108-1234"}));
  EXPECT_FALSE(bloc->selectedPhoneNumber());
  // With no location under edit the save below has to create one. If the abandoned edit were still
  // remembered, it would overwrite Home instead.
  EXPECT_FALSE(bloc->editLocation());
  EXPECT_EQ(bloc->states().size(), 57) << "the states, district and outlying areas of the United States";

  bloc->add(SaveEmergencyAddressEvent{"Boston office", "200 Main St", "", "Boston", "MA", "US", "02108-1234", "+14155550199"});
  // Two pops close two pages, and the fourth location shows that the list was loaded again after
  // the save. Waiting for all of it keeps the checks below from reading an older list.
  ASSERT_TRUE(waitFor([this] { return pops == 2 && settledLoaded() && loaded()->locations.size() == 4; }));
  EXPECT_EQ(server->received("createLocation")["input"]["name"], "Boston office");
  EXPECT_EQ(loaded()->locations[0].name, QStringLiteral("Home")) << "the location edited before is unchanged";
  EXPECT_TRUE(server->calls("updateLocation").empty()) << "no update was sent";
  EXPECT_TRUE(bloc->availablePhoneNumbers().empty()) << "the new address took the last free number";
}

TEST_F(EmergencyAddressBlocAppSync, FailedRequestsToastAndChangeNothing) {
  load();
  // A copy, because the state it is read from is replaced by the events that follow.
  const QList<Location> before = loaded()->locations;
  server->setNext("deleteLocation", {{"value", {{"success", false}}}});
  bloc->add(DeleteEmergencyAddressEvent{QStringLiteral("loc-home")});
  // The count of toasts grows by one with each failure and tells the test when the request has
  // ended; the state itself does not change.
  ASSERT_TRUE(waitFor([this] { return toasts.size() == 1; }));
  EXPECT_EQ(loaded()->locations, before);

  // An error and an answer with success false look the same to the user: one toast, and the list
  // stays.
  server->setNext("deleteLocation", "error");
  bloc->add(DeleteEmergencyAddressEvent{QStringLiteral("loc-home")});
  ASSERT_TRUE(waitFor([this] { return toasts.size() == 2; }));

  server->setNext("place", "error");
  bloc->add(AddSelectedPlaceEvent{QStringLiteral("place-100-main")});
  ASSERT_TRUE(waitFor([this] { return toasts.size() == 3; }));
  EXPECT_TRUE(pushed.isEmpty()) << "no form opens";

  server->setNext("userLocations", "error");
  // A failed load still ends in a loaded state, with the locations and the choice from the load
  // before, so the page does not go empty.
  load();
  EXPECT_EQ(loaded()->locations, before);
  ASSERT_TRUE(loaded()->selectedLocation);
  EXPECT_EQ(loaded()->selectedLocation->id, QStringLiteral("loc-office"));
  EXPECT_EQ(toasts.size(), 4);
  EXPECT_TRUE(std::all_of(toasts.begin(), toasts.end(), [](const QString& t) { return t == "Something went wrong"; }));

  // A save the back end refuses keeps the form open.
  bloc->add(EditEmergencyAddressEvent{before[0]});
  ASSERT_TRUE(waitFor([this] { return pushed.size() == 1; }));
  // The server answers but refuses, so the form must stay open and the user's input is not lost.
  server->setNext("updateLocation", {{"value", {{"success", false}}}});
  bloc->add(SaveEmergencyAddressEvent{"Home", "1 Market St", "", "San Francisco", "CA", "US", "94105", ""});
  ASSERT_TRUE(waitFor([this] { return toasts.size() == 5; }));
  EXPECT_EQ(pops, 0);
}

TEST_F(EmergencyAddressBlocAppSync, ASuccessfulEditClosesTwoPagesAndReloads) {
  load();
  // This location had no emergency number, and the edit gives it the last free one.
  bloc->add(EditEmergencyAddressEvent{loaded()->locations[2]});
  ASSERT_TRUE(waitFor([this] { return pushed.size() == 1; }));
  bloc->add(SaveEmergencyAddressEvent{"Lab 2", "77 Mass Ave", "", "Cambridge", "MA", "US", "02139", "+14155550199"});
  // The save closes the pages and then loads again. Both are awaited, because the new name is read
  // from the reloaded list.
  ASSERT_TRUE(waitFor([this] { return pops == 2 && settledLoaded(); }));
  EXPECT_EQ(loaded()->locations[2].name, QStringLiteral("Lab 2"));
  EXPECT_EQ(loaded()->locations[2].e911Number, QStringLiteral("+14155550199"));
  // The reload also works out the free numbers anew: the one ending in 0199 now belongs to the
  // lab.
  EXPECT_TRUE(bloc->availablePhoneNumbers().empty());
}

}  // namespace
