// The emergency addresses of ./run.sh's demo account end to end, on a real X server:
// signed in through the provider's form, the user opens SETTINGS and EMERGENCY
// INFORMATION, searches for an address among the seed's places, completes the form,
// saves it and chooses it; the back end receives each step and the stored user holds
// the chosen location.

#include "app/root_view.h"
#include "bloc/user_bloc.h"
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "components/search_box.h"
#include "features/menu/settings/emergency_address/presentation/pages/add_edit_emergency_address.h"
#include "features/menu/settings/emergency_address/presentation/pages/emergency_addresses_screen.h"
#include "features/menu/settings/emergency_address/presentation/pages/search_emergency_address.h"
#include "features/menu/settings/emergency_address/presentation/widgets/add_new_address_widget.h"
#include "features/menu/settings/emergency_address/presentation/widgets/location_tile.h"
#include "features/home/presentation/widgets/kestrelio_drawer.h"
#include "features/menu/settings/presentation/pages/settings_screen.h"
#include "platform/window/qt_app_window.h"
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace {

using kqtest::screenshot;
using kqtest::waitUntil;

using EmergencyAddressEndToEnd = kqtest::StackClientTest;

// The visible, not deleted widgets of one kind on a page.
template <class W>
QList<W*> shownOn(QWidget* page, const QString& name = QString()) {
  QList<W*> out;
  for (W* w : page->findChildren<W*>(name))
    if (!w->property("kq_deleted").toBool() && w->isVisibleTo(page)) out << w;
  return out;
}

int itemWithValue(AppDropdown* dd, const QString& value) {
  const auto& items = dd->options().items;
  for (int i = 0; i < items.size(); ++i)
    if (items[i].value.toString() == value) return i;
  return -1;
}

TEST_F(EmergencyAddressEndToEnd, AnEmergencyAddressFoundBySearchIsAddedAndChosen) {
  QWidget window;
  window.resize(400, 700);
  platform::window::QtAppWindow appWindow(&window);
  app::RootView* root = kqtest::startProgram(window, appWindow);
  window.show();
  auto location = [&] { return root->router()->location(); };
  ASSERT_TRUE(signIn(root));
  ASSERT_TRUE(waitUntil([] { return bloc::UserBloc::instance() && bloc::UserBloc::instance()->storedUser(); }, 20000));

  root->router()->push(QStringLiteral("/settings"));
  settings_hub::SettingsScreen* hub = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (hub = window.findChild<settings_hub::SettingsScreen*>()) && hub->isVisible(); }, 5000));
  QTest::qWait(600);
  QTest::mouseClick(hub->row(QStringLiteral("EMERGENCY INFORMATION")), Qt::LeftButton);
  emergency::EmergencyAddressesScreen* list = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (list = window.findChild<emergency::EmergencyAddressesScreen*>()) != nullptr; }, 5000));
  EXPECT_EQ(location(), QStringLiteral("/settings/emergency-information"));
  // The seed's one location is the account's office, chosen by nobody yet; the demo
  // user's number is free, so a new address can be added.
  ASSERT_TRUE(waitUntil([&] { return shownOn<emergency::LocationTile>(list).size() == 1; }, 15000)) << said();
  EXPECT_FALSE(shownOn<emergency::LocationTile>(list)[0]->radio()->isChecked());
  const auto adds = shownOn<emergency::AddNewAddressWidget>(list);
  ASSERT_EQ(adds.size(), 1);
  QTest::qWait(600);
  screenshot(&window, QStringLiteral("emergency-list"));
  QTest::mouseClick(adds[0], Qt::LeftButton);

  // The search: typed as a user types, answered by the simulator's places.
  emergency::SearchEmergencyAddress* search = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (search = window.findChild<emergency::SearchEmergencyAddress*>()) && search->isVisible(); }, 5000));
  EXPECT_EQ(location(), QStringLiteral("/settings/emergency-information/search-address"));
  QLineEdit* field = search->findChild<SearchBox*>()->field();
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("broadway"));
  ASSERT_TRUE(waitUntil([&] { return shownOn<QWidget>(search, QStringLiteral("result")).size() == 1; }, 10000)) << said();
  EXPECT_EQ(kqtest::receivedByServer(stack->state(), "searchSuggestions")["text"], "broadway");
  QTest::mouseClick(shownOn<QWidget>(search, QStringLiteral("result"))[0], Qt::LeftButton);
  QWidget* addDetails = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    const auto b = shownOn<QWidget>(search, QStringLiteral("addDetails"));
    return (addDetails = b.isEmpty() ? nullptr : b[0]) != nullptr;
  }, 10000));
  QTest::qWait(300);
  screenshot(&window, QStringLiteral("emergency-chosen-place"));
  QTest::mouseClick(addDetails, Qt::LeftButton);

  // The form, filled from the place; the user names it, picks the number, state and country.
  emergency::AddEditEmergencyAddress* form = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (form = window.findChild<emergency::AddEditEmergencyAddress*>()) && form->isVisible(); }, 10000))
      << said();
  EXPECT_EQ(location(), QStringLiteral("/settings/emergency-information/add-edit-emergency-address"));
  EXPECT_EQ(kqtest::receivedByServer(stack->state(), "place")["placeId"], "demo-place-broadway");
  QLineEdit* title = form->findChild<QWidget*>(QStringLiteral("Address Title"))->findChild<QLineEdit*>();
  ASSERT_TRUE(title);
  title->setFocus();
  QTest::keyClicks(title, QStringLiteral("Home office"));
  auto* phone = form->findChild<AppDropdown*>(QStringLiteral("Select Phone Number"));
  ASSERT_TRUE(phone);
  ASSERT_EQ(phone->options().items.size(), 1);
  phone->options().onChanged(0);
  AppDropdown* country = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (country = form->findChild<AppDropdown*>(QStringLiteral("Country"))) != nullptr; }, 5000));
  ASSERT_GE(itemWithValue(country, QStringLiteral("US")), 0);
  country->options().onChanged(itemWithValue(country, QStringLiteral("US")));
  AppDropdown* state = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* dd : shownOn<AppDropdown>(form, QStringLiteral("State")))
      if (itemWithValue(dd, QStringLiteral("NY")) >= 0) state = dd;
    return state != nullptr;
  }, 5000));
  state->options().onChanged(itemWithValue(state, QStringLiteral("NY")));
  QTest::qWait(300);
  screenshot(&window, QStringLiteral("emergency-form-filled"));
  form->save();
  EXPECT_TRUE(form->messages().isEmpty()) << form->messages().keys().join(u',').toStdString();

  // Saved: the list again, with the new address; the server got what the form held.
  ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/settings/emergency-information"); }, 15000)) << said();
  const Json created = kqtest::receivedByServer(stack->state(), "createLocation")["input"];
  EXPECT_EQ(created["name"], "Home office");
  EXPECT_EQ(created["address1"], "1600 Broadway");
  EXPECT_EQ(created["city"], "New York");
  EXPECT_EQ(created["state"], "NY");
  EXPECT_EQ(created["country"], "US");
  EXPECT_EQ(created["postalCode"], "10019");
  EXPECT_EQ(created["e911Number"], "+12125550100");
  emergency::LocationTile* added = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* t : shownOn<emergency::LocationTile>(list))
      if (t->objectName() == QStringLiteral("LocationTile:loc-new-1")) added = t;
    return added != nullptr;
  }, 15000)) << said();

  // Chosen: the server stores the user's location and the stored user carries it.
  QTest::mouseClick(added->radio(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([] {
    const auto user = bloc::UserBloc::instance()->storedUser();
    return user && user->locationId == QStringLiteral("loc-new-1");
  }, 15000)) << said();
  EXPECT_EQ(kqtest::receivedByServer(stack->state(), "updateUserAdditionalSettings")["input"]["locationId"], "loc-new-1");
  ASSERT_TRUE(waitUntil([&] { return !list->busyLayer()->isVisible(); }, 10000));
  for (auto* t : shownOn<emergency::LocationTile>(list))
    EXPECT_EQ(t->radio()->isChecked(), t->objectName() == QStringLiteral("LocationTile:loc-new-1")) << t->objectName().toStdString();
  QTest::qWait(300);
  screenshot(&window, QStringLiteral("emergency-chosen"));
}

}  // namespace
