// The emergency-address pages on a real X server (400 by 700) over the holder with a
// scripted location service: what each state shows, what the user's input sends, and
// screenshots of the list while a choice is saved, the results, the chosen place and
// the form with its messages.
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "components/app_fonts.h"
#include "components/icon_tap.h"
#include "components/search_box.h"
#include "core/time/virtual_clock.h"
#include "features/menu/settings/emergency_address/presentation/pages/add_edit_emergency_address.h"
#include "features/menu/settings/emergency_address/presentation/pages/emergency_addresses_screen.h"
#include "features/menu/settings/emergency_address/presentation/pages/search_emergency_address.h"
#include "features/menu/settings/emergency_address/presentation/widgets/add_new_address_widget.h"
#include "features/menu/settings/emergency_address/presentation/widgets/location_tile.h"

#include <QCoro/QCoroTimer>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace emergency {
namespace {

// All locations share one address; only id, type, name and number matter to these tests.
Location location(const char* id, LocationType type, const char* name, std::optional<QString> number) {
  Location l;
  l.id = QString::fromLatin1(id);
  l.type = type;
  l.name = QString::fromLatin1(name);
  l.e911Number = number;
  l.addressData = {"1 Market St", QStringLiteral("Apt 4"), "San Francisco", "CA", "US", "94105"};
  return l;
}

// Answers from the script; a choice is held until `release` is set.
class ScriptedService : public LocationService {
 public:
  QList<Location> list;
  QList<SearchedPlace> found;
  bool holdChoice = false;
  // QCoro's task moves from a non-const lvalue given to co_return: hand it a copy, so the
  // script still holds its answer for the next call.
  QCoro::Task<QList<Location>> fetchLocations() override { co_return QList<Location>(list); }
  // Like the real service: no text, no suggestions.
  QCoro::Task<QList<SearchedPlace>> searchPlaces(QString text) override {
    // Any text that is not empty gives the whole script, whatever it says, so these tests cover
    // what the page does with results and not the matching.
    co_return text.isEmpty() ? QList<SearchedPlace>{} : QList<SearchedPlace>(found);
  }
  QCoro::Task<Place> fetchPlace(QString) override {
    // The same place for any id, without a postal code or state, so the form opened from it has
    // fields left that must be filled in.
    Place p;
    p.addressNumber = QStringLiteral("100");
    p.street = QStringLiteral("Main St");
    p.municipality = QStringLiteral("Springfield");
    p.country = QStringLiteral("USA");
    co_return p;
  }
  QCoro::Task<std::optional<graphql::User>> saveUserSelectedLocation(QString) override {
    // Looks at the flag every 20 ms. Waiting on a timer leaves the event loop running, so the page
    // can draw its busy layer in the meantime.
    while (holdChoice) {
      QTimer t;
      t.start(20);
      co_await qCoro(t).waitForTimeout();
    }
    // No user in the answer counts as a refused choice: the holder reverts it and shows the toast.
    co_return std::nullopt;
  }
};

auth::PhoneNumber number(const char* n) {
  auth::PhoneNumber p;
  p.number = QString::fromLatin1(n);
  return p;
}

// Holds the scripted service, the holder over it and the page's ports. The holder and the pages
// record routes and pops in the same lists, so a check on these covers both.
class EmergencyScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    AppFonts::load();
    service = std::make_shared<ScriptedService>();
    service->list = {location("loc-home", LocationType::user, "Home", "+14155550101"),
                     location("loc-office", LocationType::account, "Head office", "+14155550102")};
    service->found = {{"100 Main St, Springfield, IL 62701, United States", "p1"},
                      {"Main St Station", "p2"},
                      {"200 Main St, Boston", "p3"},
                      {"300 Main St, Austin, TX", "p4"},
                      {"400 Main St, Seattle", "p5"}};
    // The two locations use the first two numbers. Of the remaining two, the +44 one is offered
    // but cannot be selected.
    user.phoneNumbers = {number("+14155550101"), number("+14155550102"), number("+14155550199"), number("+447912345678")};
    user.locationId = QStringLiteral("loc-office");
    EmergencyAddressPorts ports;
    ports.storedUser = [this]() -> std::optional<auth::User> { return user; };
    ports.push = [this](const QString& r) {
      pushed << r;
      return true;
    };
    ports.pop = [this] { ++pops; };
    ports.toast = [this](const QString& m) { toasts << m; };
    // Set before the holder is built, so its requests go to the script.
    ports.service = service;
    bloc = std::make_unique<EmergencyAddressBloc>(ports);
    pagePorts.track = [this](const QString& e) { tracked << e; };
    pagePorts.push = [this](const QString& r) { pushed << r; };
    pagePorts.pop = [this] { ++pops; };
  }
  void settle() {
    for (int i = 0; i < 10; ++i) {
      QApplication::processEvents();
      QTest::qWait(10);
    }
  }
  void save(QWidget* w, const QString& name) {
    settle();
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    QDir().mkpath(dir);
    ASSERT_TRUE(w->grab().save(dir + QStringLiteral("/emergency_") + name + QStringLiteral(".png")));
  }
  // Finds the widgets the page is really showing: those marked as deleted or hidden within the
  // page are skipped, so leftovers of a rebuilt list are not counted. isVisibleTo asks only about
  // the way up to the page, so it does not matter whether the page itself is shown.
  template <class W>
  QList<W*> all(QWidget* page) {
    QList<W*> out;
    for (W* w : page->findChildren<W*>())
      if (!w->property("kq_deleted").toBool() && w->isVisibleTo(page)) out << w;
    return out;
  }

  auth::User user;
  std::shared_ptr<ScriptedService> service;
  std::unique_ptr<EmergencyAddressBloc> bloc;
  EmergencyPagePorts pagePorts;
  QStringList pushed, toasts, tracked;
  int pops = 0;
};

TEST_F(EmergencyScreens, TheListLoadsWhenShownAndChoosingShowsTheBusyLayer) {
  // The page is a local, so it is destroyed before the fixture's holder that it points to.
  EmergencyAddressesScreen page(bloc.get(), pagePorts);
  page.resize(400, 700);
  page.show();
  settle();
  // The test added no load event: showing the page was enough to load the list.
  ASSERT_TRUE(std::holds_alternative<EmergencyAddressesLoadedState>(bloc->state()));
  const QList<LocationTile*> tiles = all<LocationTile>(&page);
  ASSERT_EQ(tiles.size(), 2);
  EXPECT_TRUE(tiles[0]->editButton() && tiles[0]->deleteButton());
  EXPECT_FALSE(tiles[1]->editButton()) << "an account location has no edit icon";
  EXPECT_FALSE(tiles[1]->deleteButton());
  // The second tile is the office, whose id the fixture's user has stored.
  EXPECT_TRUE(tiles[1]->radio()->isChecked());
  // One free number is enough for the add box to be shown.
  EXPECT_EQ(all<AddNewAddressWidget>(&page).size(), 1);

  // Repaints load nothing; coming back on top does.
  int loads = 0;
  // Adds one for each loading state and nothing for the others, so `loads` counts the loads begun
  // from here on.
  bloc->listen(&page, [&loads](const EmergencyAddressState& s) { loads += std::holds_alternative<EmergencyAddressLoadingState>(s); });
  page.update();
  page.repaint();
  settle();
  EXPECT_EQ(loads, 0);
  // Hiding and showing stands for another page having covered this one.
  page.hide();
  page.show();
  settle();
  EXPECT_EQ(loads, 1);
  // The reloaded list is on the page again, not an empty page.
  const QList<LocationTile*> back = all<LocationTile>(&page);
  ASSERT_EQ(back.size(), 2);
  // isVisible is stricter than the filter above: it is true only if the page and everything in
  // between are shown as well.
  for (LocationTile* t : back) EXPECT_TRUE(t->isVisible());
  EXPECT_EQ(all<AddNewAddressWidget>(&page).size(), 1);
}

TEST_F(EmergencyScreens, ChoosingShowsTheBusyLayerAndARefusedChoiceReverts) {
  EmergencyAddressesScreen page(bloc.get(), pagePorts);
  page.resize(400, 700);
  page.show();
  settle();
  // Set before the click; otherwise the save would end at once and the busy layer could not be
  // caught.
  service->holdChoice = true;
  ASSERT_EQ(all<LocationTile>(&page).size(), 2);
  // The tiles are looked up anew for each use, because a new state may have replaced them.
  QTest::mouseClick(all<LocationTile>(&page)[0]->radio(), Qt::LeftButton);
  settle();
  ASSERT_TRUE(page.busyLayer()->isVisible());
  save(&page, QStringLiteral("list_busy"));
  service->holdChoice = false;
  // Longer than the 20 ms between two looks at the flag, so the held save has surely moved on.
  QTest::qWait(100);
  settle();
  EXPECT_FALSE(page.busyLayer()->isVisible());
  EXPECT_TRUE(all<LocationTile>(&page)[1]->radio()->isChecked()) << "the server gave no user: the choice reverted";
  EXPECT_EQ(toasts, QStringList{"Something went wrong"});
  save(&page, QStringLiteral("list"));

  // Emptied so that the comparison below sees only what the click on the delete icon tracks.
  tracked.clear();
  QTest::mouseClick(all<LocationTile>(&page)[0]->deleteButton(), Qt::LeftButton);
  EXPECT_EQ(tracked, QStringList{"Click OnDeleteAddress"});
}

TEST_F(EmergencyScreens, EveryNumberTakenLeavesNoAddBox) {
  // Changed before the page is shown, because the free numbers are worked out from the user when
  // the list loads.
  user.phoneNumbers = {number("+14155550101"), number("+14155550102")};
  EmergencyAddressesScreen page(bloc.get(), pagePorts);
  page.resize(400, 700);
  page.show();
  settle();
  EXPECT_EQ(all<LocationTile>(&page).size(), 2);
  EXPECT_TRUE(all<AddNewAddressWidget>(&page).isEmpty());
}

TEST_F(EmergencyScreens, TheSearchIsDebouncedAndShowsThreeResultsThenTheChosenPlace) {
  core::time::VirtualClock clock;
  // The clock is in place before the page exists, so the page's delay runs on it. The real time
  // spent in settle() does not count towards that delay.
  core::time::ScopedClock scoped(clock);
  SearchEmergencyAddress page(bloc.get(), pagePorts);
  page.resize(400, 700);
  page.show();
  auto* field = page.findChild<SearchBox*>()->field();
  QTest::keyClicks(field, QStringLiteral("Main St"));
  // At 499 ms nothing may have been sent; one more millisecond completes the 500.
  clock.advance(std::chrono::milliseconds(499));
  settle();
  EXPECT_FALSE(tracked.contains(QStringLiteral("Search Address")));
  clock.advance(std::chrono::milliseconds(1));
  settle();
  // Seven keys were typed but a single search is tracked: the delay starts again with each key.
  EXPECT_EQ(tracked, QStringList{"Search Address"});
  ASSERT_TRUE(std::holds_alternative<SearchedPlacesState>(bloc->state()));
  QList<QWidget*> rows;
  // Result rows that exist but are hidden are left out, so the count is what the user sees.
  for (QWidget* w : page.findChildren<QWidget*>(QStringLiteral("result")))
    if (w->isVisibleTo(&page)) rows << w;
  ASSERT_EQ(rows.size(), 3) << "five suggestions, three shown";
  save(&page, QStringLiteral("results"));

  // The second row must give the second suggestion, which shows that rows and places keep the same
  // order.
  QTest::mouseClick(rows[1], Qt::LeftButton);
  settle();
  ASSERT_TRUE(std::holds_alternative<SelectedSearchedPlaceState>(bloc->state()));
  EXPECT_EQ(std::get<SelectedSearchedPlaceState>(bloc->state()).place.placeId, QStringLiteral("p2"));
  // Chosen directly, because this suggestion has a full address with which to check how the panel
  // splits its text.
  bloc->add(SelectSearchedPlaceEvent{service->found[0]});
  settle();
  save(&page, QStringLiteral("chosen_place"));
  QStringList texts;
  auto* panel = page.findChild<QWidget*>(QStringLiteral("chosenPlace"));
  ASSERT_TRUE(panel);
  for (QLabel* l : panel->findChildren<QLabel*>()) texts << l->text();
  // The address is split at its commas: the first two parts make the first line, with two blanks
  // between them, and the rest makes the second.
  EXPECT_TRUE(texts.contains(QStringLiteral("100 Main St,  Springfield")));
  EXPECT_TRUE(texts.contains(QStringLiteral("IL 62701, United States")));

  // Clearing the field searches for the empty text: an empty result box.
  field->selectAll();
  // One key removes the whole selected text, and the search for the empty text waits the same 500
  // ms.
  QTest::keyClick(field, Qt::Key_Backspace);
  clock.advance(std::chrono::milliseconds(500));
  settle();
  EXPECT_EQ(bloc->state(), EmergencyAddressState(SearchedPlacesState{}));
}

TEST_F(EmergencyScreens, TheFormShowsEachMessageAndSendsNothingUntilAllPass) {
  // The list is loaded first, because the free numbers offered by the form depend on the numbers
  // the locations use.
  bloc->add(LoadEmergencyAddressesEvent{});
  settle();
  bloc->add(AddSelectedPlaceEvent{QStringLiteral("p1")});
  settle();
  // The port only records the route, so the test builds the form itself once the holder is ready
  // for it.
  ASSERT_EQ(pushed, QStringList{kFormRoute});
  AddEditEmergencyAddress page(bloc.get(), pagePorts);
  page.resize(400, 700);
  page.show();
  settle();
  // The number list: the free numbers, the +44 one shown but not selectable.
  auto* phone = page.findChild<AppDropdown*>(QStringLiteral("Select Phone Number"));
  ASSERT_TRUE(phone);
  ASSERT_EQ(phone->options().items.size(), 2);
  // The disabled entry is given by its index: 0 is the number ending in 0199, 1 the +44 one.
  EXPECT_EQ(phone->options().disabledItems, QList<int>{1});
  auto* country = page.findChild<AppDropdown*>(QStringLiteral("Country"));
  ASSERT_TRUE(country);
  ASSERT_EQ(country->options().items.size(), 1);
  EXPECT_EQ(country->options().items[0].label, QStringLiteral("United States"));
  // The country of the place is not taken over as a choice; the user has to pick it, hence the
  // message below.
  EXPECT_TRUE(country->options().value.isEmpty());

  page.save();
  settle();
  // The messages are keyed by the field's label, and a field that passes has no entry.
  const QMap<QString, QString> messages = page.messages();
  EXPECT_EQ(messages.value("Address Title"), QStringLiteral("Address title is mandatory"));
  EXPECT_EQ(messages.value("Select Phone Number"), QStringLiteral("Phone number is mandatory"));
  EXPECT_EQ(messages.value("State"), QStringLiteral("State is mandatory"));
  EXPECT_EQ(messages.value("Country"), QStringLiteral("Country is mandatory"));
  EXPECT_EQ(messages.value("Zip-Code / Plus 4"), QStringLiteral("Zip-Code is mandatory"));
  EXPECT_FALSE(messages.contains("Address Line 1")) << "filled from the place";
  // This event is tracked only when a save goes out, so its absence shows that the messages
  // stopped it.
  EXPECT_FALSE(tracked.contains(QStringLiteral("Save AddressDetails")));
  save(&page, QStringLiteral("form_messages"));

  // A title of blanks passes; all chosen, the save goes out.
  bloc->form().title = QStringLiteral("  ");
  // The texts are changed directly in the holder, so the signal has to be sent by hand for the
  // form to take them over.
  Q_EMIT bloc->formTextsChanged();
  bloc->form().postalCode = QStringLiteral("62701");
  Q_EMIT bloc->formTextsChanged();
  bloc->setSelectedPhoneNumber(number("+14155550199"));
  bloc->add(SelectCountryEvent{bloc->countries()[0]});
  // The list of states is read only after the country has been chosen.
  bloc->add(SelectStateEvent{bloc->states()[0]});
  settle();
  page.save();
  settle();
  // A save that passes also clears the messages left by the one before.
  EXPECT_TRUE(page.messages().isEmpty());
  EXPECT_TRUE(tracked.contains(QStringLiteral("Save AddressDetails")));

  // The place's street and city emptied: each says so and nothing more is sent.
  tracked.clear();
  bloc->form().address1.clear();
  bloc->form().city.clear();
  Q_EMIT bloc->formTextsChanged();
  settle();
  page.save();
  settle();
  const QMap<QString, QString> emptied = page.messages();
  EXPECT_EQ(emptied.value("Address Line 1"), QStringLiteral("Address 1 is mandatory"));
  EXPECT_EQ(emptied.value("City"), QStringLiteral("City is mandatory"));
  // Exactly these two: the fields filled in before still pass, and no old message is left over.
  EXPECT_EQ(emptied.size(), 2);
  EXPECT_FALSE(tracked.contains(QStringLiteral("Save AddressDetails")));
}

}  // namespace
}  // namespace emergency
