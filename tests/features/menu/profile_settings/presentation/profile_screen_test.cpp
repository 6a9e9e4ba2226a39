// MY PROFILE over its holder: the blocks it shows (numbers with their labels, locale,
// extension, e-mail, plan), the avatar taking only web addresses, the edit sheet's
// fields, its save and its unsaved close, and the locale picker's choices.
// Screenshots go to build/screenshots/settings/.
#include "features/menu/profile_settings/presentation/pages/profile_screen.h"

#include <gtest/gtest.h>

#include "page_screenshot.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "components/app_dropdown.h"
#include "components/app_fonts.h"
#include "components/country_dropdown.h"
#include "components/dialog_layer.h"
#include "components/root_host.h"
#include "utils/general_util.h"
#include "utils/user_locale_provider.h"

namespace profile {
namespace {

// Shows the profile screen in a 400 by 700 window, with ports that answer from the fixture or
// record what they are given. The tests compare the visible labels, then open the edit sheet,
// change its fields and either save or close it. A save runs from the sheet through the page's
// bloc to the recording service and ends in the pop port, which closes the sheet. Work is queued
// on the event loop, so a test lets it run before it reads results. The locale picker's name and
// key rules are checked without a window.
void save(QWidget* w, const QString& name) { kqtest::savePageScreenshot(w, QStringLiteral("settings"), name); }

// Keeps the calls in the order they came and answers without a user, so a save here has to finish
// even when the server returns nothing.
class RecordingService : public ProfileService {
 public:
  QStringList calls;
  QCoro::Task<std::optional<graphql::User>> updateImage(QString, QString path) override {
    calls << QStringLiteral("image ") + path;
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<graphql::User>> updateNames(QString first, QString last,
                                                        std::optional<QString> locale) override {
    // No choice is written as none, while an empty locale leaves nothing after the last bar, so
    // the two can be told apart.
    calls << QStringLiteral("names ") + first + QLatin1Char('|') + last + QLatin1Char('|') + locale.value_or("none");
    co_return std::nullopt;
  }
};

entities::Product plan() {
  entities::Product p;
  p.id = QStringLiteral("p1");
  entities::Allowance calls;
  // Marked unlimited, so the line reads "National Unlimited min" and the 0 is not shown.
  calls.national = entities::NationalAllowance{{}, true, 0};
  // Three countries and 300 minutes give "International 300 min to 3 countries". The SMS allowance
  // below has no countries, and its line stops after "10 SMS".
  calls.international = entities::InternationalAllowance{{"GB", "FR", "DE"}, false, 300};
  p.callsAllowance = calls;
  entities::Allowance sms;
  sms.national = entities::NationalAllowance{{}, false, 100};
  sms.international = entities::InternationalAllowance{{}, false, 10};
  p.smsAllowance = sms;
  return p;
}

class ProfileScreenTest : public ::testing::Test {
 protected:
  ProfileScreenTest() : scope_(locale_) {
    AppFonts::load();
    user.id = QStringLiteral("u1");
    user.firstName = QStringLiteral("Grace");
    user.lastName = QStringLiteral("Hopper");
    user.email = QStringLiteral("grace@example.com");
    user.extension = QStringLiteral("204");
    // Two numbers, so that both the main and the additional label have something to stand over.
    user.phoneNumbers = {auth::PhoneNumber{}, auth::PhoneNumber{}};
    user.phoneNumbers[0].number = QStringLiteral("+14155550123");
    user.phoneNumbers[1].number = QStringLiteral("+442079460958");
    auth::UserSettings s;
    s.locale = QStringLiteral("en-GB");
    user.userSettings = s;
  }
  // The window owns the page as its Qt child, so page is valid only while the test keeps the
  // returned window.
  std::unique_ptr<QWidget> window() {
    auto w = std::make_unique<QWidget>();
    w->resize(400, 700);
    RootHost::install(w.get());
    ProfilePorts b;
    b.storedUser = [this] { return std::optional(user); };
    b.updateUser = [](const graphql::User&) {};
    // Closing the sheet here is what makes editSheet() null after a save. The check covers a pop
    // that comes before the page has been stored.
    b.pop = [this] { ++pops; if (page) page->closeEditSheet(); };
    b.service = service;
    ProfileScreenPorts p;
    p.track = [this](const QString& e) { tracked << e; };
    p.toast = [this](const QString& m) { toasts << m; };
    p.product = [] { return std::optional(plan()); };
    p.productName = [] { return QStringLiteral("Business Pro"); };
    p.sourceLocale = [] { return QStringLiteral("en-GB"); };
    // Opening hands over a closer and closing hands over an empty function, so only whether one is
    // held gets recorded.
    p.registerSheet = [this](std::function<void()> closer) { registered = bool(closer); };
    // Answers at once with a fixed path in place of a file dialog, so the picture is set by the
    // time the click returns.
    p.pickImage = [this](QWidget*, std::function<void(const QString&)> picked) { picked(QStringLiteral("/tmp/me.png")); };
    page = new ProfileScreen(b, p, w.get());
    auto* l = new QVBoxLayout(w.get());
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(page);
    w->show();
    QApplication::processEvents();
    return w;
  }
  static QStringList texts(QWidget* w) {
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
      if (!l->text().isEmpty() && l->isVisibleTo(w)) out << l->text();
    return out;
  }
  // Several rounds, because handling one event can queue others. It does not wait for time to
  // pass, so animations need qWait.
  void settle() {
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
  }

  // Has to stay above scope_: members are built in the order they are declared, and scope_ takes
  // this one in its constructor.
  utils::FixedUserLocale locale_{QStringLiteral("en-GB")};
  utils::ScopedUserLocaleProvider scope_;
  auth::User user;
  std::shared_ptr<RecordingService> service = std::make_shared<RecordingService>();
  ProfileScreen* page = nullptr;
  QStringList tracked, toasts;
  bool registered = false;
  int pops = 0;
};

TEST_F(ProfileScreenTest, ShowsTheUsersBlocks) {
  auto w = window();
  const QStringList shown = texts(page);
  for (const char* t : {"MY PROFILE", "Grace Hopper", "DIRECT NUMBER", "Main number", "Additional number", "LOCALE",
                        "United Kingdom", "EXTENSION", "204", "EMAIL", "grace@example.com", "SUBSCRIPTION DETAILS",
                        "PLAN NAME", "Business Pro", "CALLING PLAN", "SMS PLAN"})
    EXPECT_TRUE(shown.contains(QString::fromUtf8(t))) << t;
  QStringList lines;
  // The plan lines are compared through their plainText property, in page order and with the
  // trailing space of the unlimited line.
  for (QLabel* l : page->findChildren<QLabel*>(QStringLiteral("planLine"))) lines << l->property("plainText").toString();
  EXPECT_EQ(lines, (QStringList{"National Unlimited min ", "International 300 min to 3 countries", "National 100 SMS",
                                "International 10 SMS"}));
  save(w.get(), QStringLiteral("profile"));
}

// Only http and https addresses pass, in upper or lower case and returned as written. A bare path,
// a file: address or a missing image gives an empty text.
TEST_F(ProfileScreenTest, TheAvatarTakesOnlyWebAddresses) {
  const auto img = [](const char* url) { return std::optional(auth::Image{QString::fromUtf8(url), std::nullopt}); };
  EXPECT_EQ(ProfileScreen::safeImageUrl(img("https://media.example/u1.png")), "https://media.example/u1.png");
  EXPECT_EQ(ProfileScreen::safeImageUrl(img("HTTP://media.example/u1.png")), "HTTP://media.example/u1.png");
  EXPECT_EQ(ProfileScreen::safeImageUrl(img("/etc/passwd")), "");
  EXPECT_EQ(ProfileScreen::safeImageUrl(img("file:///home/me/.ssh/id_rsa")), "");
  EXPECT_EQ(ProfileScreen::safeImageUrl(std::nullopt), "");
}

TEST_F(ProfileScreenTest, TheEditSheetSavesTheNamesPictureAndLocale) {
  auto w = window();
  page->openEditSheet();
  // The sheet moves for AppTimes::sheetSlide; the extra 200 ms lets it come to rest before the
  // screenshot and the clicks.
  QTest::qWait(AppTimes::sheetSlide + 200);  // the sheet slides up
  settle();
  ASSERT_NE(page->editSheet(), nullptr);
  EXPECT_TRUE(registered);
  EditProfileWidget* sheet = page->editSheet();
  EXPECT_EQ(sheet->firstName()->text(), "Grace");
  EXPECT_EQ(sheet->lastName()->text(), "Hopper");
  EXPECT_NE(sheet->findChild<QWidget*>(QStringLiteral("uploadPlaceholder")), nullptr) << "no picture yet";
  auto* picker = sheet->findChild<components::CountryDropdown*>();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->selectedCountryName(), "United Kingdom");
  save(w.get(), QStringLiteral("profile_edit_sheet"));
  picker->dropdown()->open();
  QTest::qWait(300);
  settle();
  save(w.get(), QStringLiteral("profile_locale_list"));
  // Finishing with no value closes the list without a choice, so the locale is still unchanged
  // when the save steps begin.
  if (auto* menu = picker->dropdown()->menu()) menu->finish(std::nullopt);
  settle();

  QTest::mouseClick(sheet->avatarEditor(), Qt::LeftButton);
  // The picker takes the name shown in its list; the save sends the matching key, here en-US.
  picker->choose(QStringLiteral("United States"));
  sheet->firstName()->setText(QStringLiteral("Amazing Grace"));
  sheet->save();
  settle();
  // The picture goes before the names, and the last name goes too although it was not edited.
  EXPECT_EQ(service->calls, (QStringList{"image /tmp/me.png", "names Amazing Grace|Hopper|en-US"}));
  EXPECT_EQ(tracked, (QStringList{"Click OnEditProfileAvatar", "Click OnSaveProfile"}));
  // One pop for the whole save, not one for each request.
  EXPECT_EQ(pops, 1);
  EXPECT_EQ(page->editSheet(), nullptr) << "closed after the save";
  EXPECT_FALSE(registered);
}

TEST_F(ProfileScreenTest, ASheetClosedUnsavedForgetsWhatWasPickedInIt) {
  auto w = window();
  page->openEditSheet();
  settle();
  QTest::mouseClick(page->editSheet()->avatarEditor(), Qt::LeftButton);
  page->editSheet()->findChild<components::CountryDropdown*>()->choose(QStringLiteral("System Default"));
  EXPECT_TRUE(page->bloc().imagePath());
  // System Default is a choice of its own: the optional holds an empty text, unlike the empty
  // optional that means nothing was chosen.
  EXPECT_EQ(page->bloc().locale(), std::optional<QString>(QString()));
  page->closeEditSheet();
  settle();
  // Both are gone from the bloc, so the next save from this page would not send choices that were
  // never confirmed.
  EXPECT_FALSE(page->bloc().imagePath());
  EXPECT_FALSE(page->bloc().locale());
}

TEST(CountryDropdown, ChoicesBecomeLocaleKeys) {
  const QList<CountryCodeModel> countries = utils::GeneralUtil::countryList();
  EXPECT_EQ(components::CountryDropdown::nameForLocale(QStringLiteral("en-GB"), countries), "United Kingdom");
  // No locale, an empty one, a language without a region and an unknown region all fall back to
  // the same entry instead of failing.
  for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>(""),
                                             std::optional<QString>("en"), std::optional<QString>("en-ZZ")})
    EXPECT_EQ(components::CountryDropdown::nameForLocale(none, countries), "System Default") << none.value_or("(none)").toStdString();
  EXPECT_EQ(components::CountryDropdown::keyForName(QStringLiteral("United States"), countries), std::optional<QString>("en-US"));
  EXPECT_EQ(components::CountryDropdown::keyForName(QStringLiteral("System Default"), countries), std::optional<QString>(""));
  // The language in the key follows the country and is not a fixed en: Macedonia gives sq-MK.
  EXPECT_EQ(components::CountryDropdown::keyForName(QStringLiteral("Macedonia"), countries), std::optional<QString>("sq-MK"));
  // These countries are in the list but have no locale key. That gives an empty optional, while
  // System Default gives an empty text.
  for (const char* code : {"GG", "IM", "JE"}) {
    QString name;
    for (const auto& c : countries)
      if (c.code == QLatin1String(code)) name = c.name;
    // Without this a code missing from the list would leave the name empty, and the check below
    // could pass without testing the country.
    ASSERT_FALSE(name.isEmpty()) << code;
    EXPECT_EQ(components::CountryDropdown::keyForName(name, countries), std::nullopt) << code;
  }
}

}  // namespace
}  // namespace profile
