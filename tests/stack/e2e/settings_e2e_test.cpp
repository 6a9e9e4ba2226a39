// The settings of ./run.sh's demo account end to end, on a real X server: signed in
// through the provider's form, the user opens SETTINGS and CALL SETTINGS, switches
// "Always forward" on to an external number and saves; the back end receives exactly
// that, the stored user carries it, and the next opening of the page shows it.

#include "app/root_view.h"
#include "app_storage/app_storage.h"
#include "bloc/user_bloc.h"
#include "components/app_button.h"
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "components/app_phone_number_field.h"
#include "components/app_switch.h"
#include "features/auth/presentation/login_screen.h"
#include "features/home/presentation/widgets/kestrelio_drawer.h"
#include "features/menu/settings/call_settings/presentation/pages/call_settings_screen.h"
#include "features/menu/settings/presentation/pages/settings_screen.h"
#include "platform/web_view/web_view.h"
#include "platform/window/qt_app_window.h"
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

namespace {

using kqtest::screenshot;
using kqtest::waitUntil;

using SettingsEndToEnd = kqtest::StackClientTest;

// The test works through the widgets a user would touch and waits on a condition with a time limit
// after each step that finishes later. ASSERT guards whatever later lines dereference, so a
// missing widget ends the test there, while EXPECT records a mismatch and lets the run go on.
TEST_F(SettingsEndToEnd, ForwardingToAnExternalNumberIsSavedAndShownAgain) {
  QWidget window;
  window.resize(400, 700);
  platform::window::QtAppWindow appWindow(&window);
  app::RootView* root = kqtest::startProgram(window, appWindow);
  window.show();
  auto location = [&] { return root->router()->location(); };
  ASSERT_TRUE(signIn(root));
  // The bloc's instance is tested before its stored user because the wait may start polling before
  // either exists.
  ASSERT_TRUE(waitUntil([] { return bloc::UserBloc::instance() && bloc::UserBloc::instance()->storedUser(); }, 20000));

  // The drawer's SETTINGS entry, then the hub's CALL SETTINGS row.
  root->router()->push(QStringLiteral("/settings"));
  settings_hub::SettingsScreen* hub = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (hub = window.findChild<settings_hub::SettingsScreen*>()) != nullptr; }, 5000));
  ASSERT_TRUE(waitUntil([&] { return hub->isVisible(); }, 5000));
  // isVisible() already holds while the page is still moving, so without this pause the click on
  // the row could miss it.
  QTest::qWait(600);  // the page slides in
  screenshot(&window, QStringLiteral("settings-hub"));
  QTest::mouseClick(hub->row(QStringLiteral("CALL SETTINGS")), Qt::LeftButton);
  call_settings::CallSettingsScreen* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = window.findChild<call_settings::CallSettingsScreen*>()) != nullptr; }, 5000));
  EXPECT_EQ(location(), QStringLiteral("/settings/call-settings"));

  auto* always = page->findChild<AppSwitch*>(QStringLiteral("alwaysSwitch"));
  ASSERT_TRUE(always);
  // A click toggles the switch, so it is sent only when forwarding is off; otherwise an account
  // that already forwards would be switched off.
  if (!always->value()) QTest::mouseClick(always, Qt::LeftButton);
  auto* type = page->findChild<AppDropdown*>(QStringLiteral("alwaysTypeDropdown"));
  ASSERT_TRUE(type);
  // The choice goes straight to the dropdown's callback, without opening its list. Index 0 is the
  // external number, as the "EXTERNAL_NUMBER" in the request checked below confirms.
  type->options().onChanged(0);
  AppPhoneNumberField* field = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (field = page->findChild<AppPhoneNumberField*>(QStringLiteral("alwaysNumber"))) != nullptr; }, 5000));
  // The expected text needs the +1 prefix, so another country is changed to US first. The field is
  // then looked up again in case the choice rebuilt it.
  if (field->country().code != QStringLiteral("US")) {
    field->chooseCountry(CountryCodeModel{QStringLiteral("USA"), QStringLiteral("+1"), QStringLiteral("US")});
    field = page->findChild<AppPhoneNumberField*>(QStringLiteral("alwaysNumber"));
  }
  // Whatever number the field held is cleared first, or the typed digits would mix with it. The
  // ten digits 4155550123 then read +1 (415) 555-0123.
  field->field()->setFocus();
  field->field()->selectAll();
  QTest::keyClick(field->field(), Qt::Key_Backspace);
  QTest::keyClicks(field->field(), QStringLiteral("4155550123"));
  EXPECT_EQ(field->text(), QStringLiteral("+1 (415) 555-0123"));
  QTest::qWait(600);
  screenshot(&window, QStringLiteral("settings-forwarding-external"));
  // A click on a disabled button does nothing, so this check fails at once instead of after the 20
  // s wait below.
  ASSERT_TRUE(page->saveButton()->isEnabled());
  QTest::mouseClick(page->saveButton(), Qt::LeftButton);
  // The return to the hub marks the save as done, so the recorded request is read only after it.
  ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/settings"); }, 20000)) << said();

  const Json input = kqtest::receivedByServer(stack->state(), "updateUserCallActivity")["input"];
  EXPECT_EQ(input["alwaysForward"],
            (Json{{"enabled", true}, {"type", "EXTERNAL_NUMBER"}, {"externalPhoneNumber", "+1 (415) 555-0123"}}));
  // The busy rule was not touched, yet the save sends it too, disabled and with an empty number.
  EXPECT_EQ(input["ifBusyForward"], (Json{{"enabled", false}, {"externalPhoneNumber", ""}}));
  // Both optionals are tested before use, and the check after this wait dereferences them on the
  // strength of it.
  ASSERT_TRUE(waitUntil(
      [] {
        const auto settings = bloc::UserBloc::instance()->userSettings();
        return settings && settings->alwaysForward && settings->alwaysForward->enabled;
      },
      10000));
  EXPECT_EQ(bloc::UserBloc::instance()->userSettings()->alwaysForward->externalPhoneNumber,
            std::optional<QString>(QStringLiteral("+1 (415) 555-0123")));

  // The next opening starts from the stored user.
  QTest::mouseClick(hub->row(QStringLiteral("CALL SETTINGS")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/settings/call-settings"); }, 5000));
  call_settings::CallSettingsScreen* again = nullptr;
  // The first page may still be among the window's children, so the search skips it and takes a
  // visible one.
  ASSERT_TRUE(waitUntil([&] {
    for (auto* p : window.findChildren<call_settings::CallSettingsScreen*>())
      if (p != page && p->isVisible()) again = p;
    return again != nullptr;
  }, 5000));
  auto* shown = again->findChild<AppPhoneNumberField*>(QStringLiteral("alwaysNumber"));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->text(), QStringLiteral("+1 (415) 555-0123"));
  EXPECT_TRUE(again->findChild<AppSwitch*>(QStringLiteral("alwaysSwitch"))->value());
  QTest::qWait(600);
  screenshot(&window, QStringLiteral("settings-forwarding-reopened"));
}

}  // namespace
