// The CALL SETTINGS page over its holder: what shows with forwarding off, on and to an
// external number, the events and analytics its controls send, the device section that
// follows only the device, typing into the mask, and the busy and failed save.
// Screenshots go to build/screenshots/settings/.
#include "features/menu/settings/call_settings/presentation/pages/call_settings_screen.h"

#include <gtest/gtest.h>

#include "page_screenshot.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "components/app_button.h"
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "components/app_fonts.h"
#include "components/app_input.h"
#include "components/text_controller.h"
#include "components/app_phone_number_field.h"
#include "components/app_switch.h"
#include "utils/user_locale_provider.h"

namespace call_settings {
namespace {

// Shows the real page and works it as a user would, with mouse clicks and typed keys, finding each
// control by its object name. The page builds its own bloc from the ports given by the fixture, so
// the stored settings must be in place before page() is called. Results are read from the widgets
// themselves and from what the ports recorded: analytics, toasts, closings and calls of the
// service. After an action the event loop is run before the widgets are read, so that queued
// updates have taken effect.
void save(QWidget* w, const QString& name) { kqtest::savePageScreenshot(w, QStringLiteral("settings"), name); }

// Neither of its outcomes is a successful save: it throws, or it answers without a user. A closing
// counted in these tests therefore cannot come from a save that went through.
class HeldService : public CallSettingsService {
 public:
  bool fail = false;
  int calls = 0;
  QCoro::Task<std::optional<graphql::User>> updateUserCallSettings(QString, EC2CDefaultDevice, QString, bool,
                                                                   bool) override {
    // Counted before the throw, so failed attempts are included.
    ++calls;
    if (fail) throw std::runtime_error("failed on purpose");
    co_return std::nullopt;
  }
};

class CallSettingsScreenTest : public ::testing::Test {
 protected:
  // The fonts are loaded before a page exists, so its texts are laid out and captured with them.
  CallSettingsScreenTest() : scope_(locale_) { AppFonts::load(); }
  // Gives the page two sets of ports, one for its bloc and one for the screen. Both pop functions
  // raise the same counter, so it shows that the page was closed but not which side asked for it.
  std::unique_ptr<CallSettingsScreen> page() {
    CallSettingsPorts b;
    b.userSettings = [this] { return settings; };
    b.sourceLocale = [] { return QStringLiteral("en-US"); };
    b.updateUser = [](const graphql::User&) {};
    b.pop = [this] { ++pops; };
    b.service = service;
    CallSettingsScreenPorts p;
    p.track = [this](const QString& e, const Json& props) {
      // One string for each event: the name alone, or the name, a space and the properties as
      // JSON, such as Toggle OnAlwaysForwardCall {"toggleStatus":true}.
      tracked << e + (props.empty() ? QString() : QStringLiteral(" ") + QString::fromStdString(props.dump()));
    };
    p.pop = [this] { ++pops; };
    p.toast = [this](const QString& m) { toasts << m; };
    auto w = std::make_unique<CallSettingsScreen>(b, p);
    w->resize(400, 700);
    w->show();
    QApplication::processEvents();
    return w;
  }
  // Searches the whole tree below the widget and gives null when the name is missing or belongs to
  // another type. A pointer kept from an earlier call may dangle once that part of the page has
  // been rebuilt.
  template <class T>
  static T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(QString::fromLatin1(name));
  }
  // isVisibleTo() asks whether a label would show if the page were shown, so labels hidden inside
  // the page are left out.
  static QStringList texts(QWidget* w) {
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
      if (!l->text().isEmpty() && l->isVisibleTo(w)) out << l->text();
    return out;
  }
  // Calls the dropdown's callback directly instead of opening its menu, so the index counts in the
  // order of its options: 0 is Deskphone for the device and the external number for a forward
  // type.
  static void choose(AppDropdown* d, int i) { d->options().onChanged(i); QApplication::processEvents(); }

  // Must stay above scope_, which is constructed from it and has to be destroyed first.
  utils::FixedUserLocale locale_{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scope_;
  std::optional<auth::UserSettings> settings = auth::UserSettings{};
  std::shared_ptr<HeldService> service = std::make_shared<HeldService>();
  QStringList tracked;
  QStringList toasts;
  int pops = 0;
};

TEST_F(CallSettingsScreenTest, ForwardingOffShowsDisabledPlaceholders) {
  auto p = page();
  const QStringList shown = texts(p.get());
  for (const char* t : {"CALL SETTINGS", "Default device for C2C outbound calls", "Always forward", "Forward if busy",
                        "Forward type"})
    EXPECT_TRUE(shown.contains(QString::fromUtf8(t))) << t;
  // Once for each rule, as neither has a type yet.
  EXPECT_EQ(shown.count(QStringLiteral("Forward to")), 2);
  EXPECT_EQ(child<AppDropdown>(p.get(), "deviceDropdown")->shownText(), "Softphone");
  for (const char* n : {"alwaysTypeDropdown", "ifBusyTypeDropdown"})
    EXPECT_FALSE(child<AppDropdown>(p.get(), n)->options().isEnabled) << n;
  for (const char* n : {"alwaysPlaceholder", "ifBusyPlaceholder"}) {
    auto* in = child<BaseInput>(p.get(), n);
    ASSERT_NE(in, nullptr) << n;
    EXPECT_FALSE(in->isInputEnabled());
  }
  EXPECT_TRUE(p->saveButton()->isEnabled()) << "nothing forwards: Save at once";
  save(p.get(), QStringLiteral("call_settings_off"));
}

TEST_F(CallSettingsScreenTest, SwitchingOnAndChoosingExternalShowsTheNumberInputAndTypesIntoTheMask) {
  auto p = page();
  QTest::mouseClick(child<AppSwitch>(p.get(), "alwaysSwitch"), Qt::LeftButton);
  QApplication::processEvents();
  // Compares the whole list, so a second report from the same click would fail as well.
  EXPECT_EQ(tracked, QStringList{R"(Toggle OnAlwaysForwardCall {"toggleStatus":true})"});
  EXPECT_TRUE(child<AppDropdown>(p.get(), "alwaysTypeDropdown")->options().isEnabled);
  EXPECT_FALSE(p->saveButton()->isEnabled());
  save(p.get(), QStringLiteral("call_settings_on"));

  choose(child<AppDropdown>(p.get(), "alwaysTypeDropdown"), 0);
  EXPECT_EQ(child<AppDropdown>(p.get(), "alwaysTypeDropdown")->shownText(), "External number");
  EXPECT_EQ(child<QLabel>(p.get(), "alwaysLabel")->text(), "External phone number");
  auto* field = child<AppPhoneNumberField>(p.get(), "alwaysNumber");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->country().code, "US");
  field->field()->setFocus();
  QTest::keyClicks(field->field(), QStringLiteral("415555"));
  // Six digits typed, twelve more characters than none: the mask supplies "+1 (" in front, closes
  // the group after 415, and adds the dash as soon as 555 is full.
  EXPECT_EQ(field->text(), "+1 (415) 555-");
  EXPECT_EQ(p->bloc().alwaysForwardController().text(), "+1 (415) 555-");
  // Compares pointers. A field rebuilt on each key press would lose the focus and the cursor, and
  // further typing would go nowhere.
  EXPECT_EQ(child<AppPhoneNumberField>(p.get(), "alwaysNumber"), field) << "typing keeps the field";
  EXPECT_TRUE(p->saveButton()->isEnabled());
  QTest::keyClicks(field->field(), QStringLiteral("0123"));
  save(p.get(), QStringLiteral("call_settings_external"));

  // The if-busy rule on switches the always rule off: its caption and placeholder return.
  QTest::mouseClick(child<AppSwitch>(p.get(), "ifBusySwitch"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(child<AppSwitch>(p.get(), "alwaysSwitch")->value());
  EXPECT_EQ(child<QLabel>(p.get(), "alwaysLabel")->text(), "Forward to");
  EXPECT_NE(child<BaseInput>(p.get(), "alwaysPlaceholder"), nullptr);
  // Still the single entry from the first click on the always switch.
  EXPECT_EQ(tracked.size(), 1) << "the if-busy switch reports nothing";
}

TEST_F(CallSettingsScreenTest, TheDeviceSectionFollowsOnlyTheDevice) {
  auto p = page();
  // Taken as a base because only the difference matters, not how often the section was built while
  // the page opened.
  const int builds = p->deviceBuilds();
  QTest::mouseClick(child<AppSwitch>(p.get(), "alwaysSwitch"), Qt::LeftButton);
  choose(child<AppDropdown>(p.get(), "alwaysTypeDropdown"), 0);
  EXPECT_EQ(p->deviceBuilds(), builds);
  choose(child<AppDropdown>(p.get(), "deviceDropdown"), 0);
  // Exactly one build more: the device change rebuilds the section, and the changes of the
  // forwarding rule before it did not.
  EXPECT_EQ(p->deviceBuilds(), builds + 1);
  EXPECT_EQ(child<AppDropdown>(p.get(), "deviceDropdown")->shownText(), "Deskphone");
}

TEST_F(CallSettingsScreenTest, AFailedSaveShowsTheMessageAndKeepsThePage) {
  auth::UserPermissionAlwaysForward rule;
  rule.enabled = true;
  rule.externalPhoneNumber = QStringLiteral("+14155550123");
  // Set before page() is called, because the bloc reads the settings while it loads.
  settings->alwaysForward = rule;
  service->fail = true;
  auto p = page();
  EXPECT_EQ(child<AppPhoneNumberField>(p.get(), "alwaysNumber")->text(), "+1 (415) 555-0123");
  EXPECT_FALSE(p->saveButton()->isEnabled()) << "nothing changed yet";
  // The stored rule already has its number, so picking another device is enough to enable Save.
  choose(child<AppDropdown>(p.get(), "deviceDropdown"), 0);
  ASSERT_TRUE(p->saveButton()->isEnabled());
  QTest::mouseClick(p->saveButton(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(service->calls, 1);
  EXPECT_TRUE(tracked.contains(QStringLiteral("Save OnCallForwardingChanges")));
  EXPECT_EQ(toasts, QStringList{"Something went wrong"});
  EXPECT_EQ(pops, 0);
  // The number is still the one that was loaded; a failed save does not reset the inputs.
  EXPECT_EQ(child<AppPhoneNumberField>(p.get(), "alwaysNumber")->text(), "+1 (415) 555-0123");
  // Cancel leaves without saving.
  QTest::mouseClick(child<AppButton>(p.get(), "cancel"), Qt::LeftButton);
  // The one closing comes from Cancel, as the counter was still 0 after the failed save, and the
  // service has not been called again.
  EXPECT_EQ(pops, 1);
  EXPECT_EQ(service->calls, 1);
}

}  // namespace
}  // namespace call_settings
