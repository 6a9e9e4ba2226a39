// The caller-ID line and its "SELECT YOUR NUMBER" sheet over a phone-numbers state
// holder whose states the test sets: the line's content, the spinner while
// loading, the check mark, the ownership chip, the flags, and which failures show
// the overlay.

#include "../../../components/ui_fixture.h"
#include "app_storage/app_storage.h"
#include "components/dialog_layer.h"
#include "components/success_overlay.h"
#include "features/dial/presentation/widgets/caller_id/caller_id_line.h"
#include "utils/user_locale_provider.h"

#include <QLabel>

namespace {

using bloc::UserPhoneNumbersState;
using dial::CallerIdContent;

class ScriptedNumbers : public bloc::UserPhoneNumbersBloc {
 public:
  explicit ScriptedNumbers(app_storage::AppStorage& s) : UserPhoneNumbersBloc(s, nullptr) {}
  // Makes emit() callable from the tests, so that a state can arrive on its own, with no request
  // behind it.
  void push(UserPhoneNumbersState s) { emit(std::move(s)); }
};

entities::PhoneNumber phone(const char* number, const char* name, std::optional<QString> ownership = std::nullopt) {
  entities::PhoneNumber p;
  p.number = QString::fromUtf8(number);
  p.name = QString::fromUtf8(name);
  p.ownershipType = std::move(ownership);
  return p;
}

// The user gets a default phone number only when a name is given. That number repeats the outbound
// id, or is empty without one.
auth::User userWith(std::optional<QString> defaultName, std::optional<QString> outbound) {
  auth::User u;
  if (defaultName) {
    auth::PhoneNumber d;
    d.name = defaultName;
    d.number = outbound.value_or(QString());
    u.defaultPhoneNumber = d;
  }
  // Moved last, because the block above still reads `outbound`.
  u.defaultOutboundCallerId = std::move(outbound);
  return u;
}

struct ContentCase {
  const char* name;
  UserPhoneNumbersState state;
  std::optional<auth::User> user;
  CallerIdContent shown;
};

class CallerIdContentRule : public ::testing::TestWithParam<ContentCase> {};

// The choice of text is a plain function of the state and the user, so it is tested here without a
// widget.
TEST_P(CallerIdContentRule, PicksTheDefault) {
  EXPECT_EQ(dial::callerIdContent(GetParam().state, GetParam().user), GetParam().shown);
}

const auto main_ = phone("+12125550100", "Main line");
// The empty name is what triggers the fallback to the number in both lines.
const auto unnamed = phone("+12125550111", "");

// The stored user counts only while the state has no default. In loadedWithoutDefault the list
// holds main_, yet the line shows "Desk" from the user and does not pick the first number of the
// list.
INSTANTIATE_TEST_SUITE_P(
    Table, CallerIdContentRule,
    ::testing::Values(
        // Before the numbers are loaded: the stored user's default number's name
        // (else its outbound id) over the outbound id.
        ContentCase{"initialUser", {}, userWith(QStringLiteral("Desk"), QStringLiteral("+12125550199")),
                    {"Desk", "+12125550199"}},
        ContentCase{"initialNoName", {}, userWith(std::nullopt, QStringLiteral("+12125550199")),
                    {"+12125550199", "+12125550199"}},
        ContentCase{"initialNoUser", {}, std::nullopt, {"", ""}},
        ContentCase{"loaded", UserPhoneNumbersState::loaded({main_}, main_), std::nullopt, {"Main line", "+12125550100"}},
        ContentCase{"loading", UserPhoneNumbersState::loading({main_}, main_), std::nullopt, {"Main line", "+12125550100"}},
        ContentCase{"updated", UserPhoneNumbersState::updated({main_}, main_), std::nullopt, {"Main line", "+12125550100"}},
        // A default without a name shows its number in both lines.
        ContentCase{"unnamedDefault", UserPhoneNumbersState::loaded({unnamed}, unnamed), std::nullopt,
                    {"+12125550111", "+12125550111"}},
        ContentCase{"loadedWithoutDefault", UserPhoneNumbersState::loaded({main_}, std::nullopt),
                    userWith(QStringLiteral("Desk"), QStringLiteral("+12125550199")), {"Desk", "+12125550199"}},
        ContentCase{"error", UserPhoneNumbersState::error(QStringLiteral("No phone numbers found")),
                    userWith(QStringLiteral("Desk"), QStringLiteral("+12125550199")), {"Desk", "+12125550199"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Words are split at the underscore and only their first letters stay capital: PRE_PROVISIONED
// becomes PreProvisioned. A missing ownership type gives an empty string.
TEST(OwnershipChip, IsPascalCase) {
  EXPECT_EQ(dial::pascalCase(QStringLiteral("PRIVATE")), QStringLiteral("Private"));
  EXPECT_EQ(dial::pascalCase(QStringLiteral("PRE_PROVISIONED")), QStringLiteral("PreProvisioned"));
  EXPECT_EQ(dial::pascalCase(QStringLiteral("SHARED")), QStringLiteral("Shared"));
  EXPECT_EQ(dial::pascalCase(std::nullopt), QString());
}

struct FlagCase {
  const char* locale;
  const char* number;
  // No value means that the number must give no flag region.
  std::optional<const char*> region;
};

class FlagRule : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagRule, ComesFromTheNumbersCountry) {
  // Declared before the scoped provider that refers to it, so that it is destroyed after it.
  utils::FixedUserLocale locale(QString::fromUtf8(GetParam().locale));
  utils::ScopedUserLocaleProvider use(locale);
  const auto region = dial::flagRegion(QString::fromUtf8(GetParam().number));
  if (GetParam().region) {
    ASSERT_TRUE(region.has_value());
    EXPECT_EQ(*region, QString::fromUtf8(*GetParam().region));
    // A region alone is not enough: there must also be a picture to draw for it.
    EXPECT_FALSE(dial::roundFlag(QString::fromUtf8(GetParam().number), 42).isNull());
  } else {
    EXPECT_FALSE(region.has_value());
  }
}

// A number with a country code ignores the locale, so +44 gives gb under en-US. One without a code
// is read in the locale's region: 2125550100 is us under en-US, and 030123456 is de under de-DE.
INSTANTIATE_TEST_SUITE_P(Table, FlagRule,
                         ::testing::Values(FlagCase{"en-US", "+442079460018", "gb"},
                                           FlagCase{"en-US", "2125550100", "us"},
                                           FlagCase{"de-DE", "030123456", "de"},
                                           // A locale without a region gives no flag.
                                           FlagCase{"en", "2125550100", std::nullopt},
                                           // An unknown country code gives none either.
                                           FlagCase{"en-US", "+999123", std::nullopt}));

class CallerIdSheetTest : public kqtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The port only counts the request and delivers no numbers. The list changes only when a test
    // pushes a state.
    ports.fetchNumbers = [this] { ++fetches; };
    ports.updateDefault = [this](const entities::PhoneNumber& n) { picked << n.number; };
    ports.track = [this](const QString& e) { tracked << e; };
  }
  dial::CallerIdLine* makeLine() {
    return place(new dial::CallerIdLine(numbers, userWith(QStringLiteral("Desk"), QStringLiteral("+12125550199")), ports),
                 0, 0, 400);
  }
  // Null when no sheet is open or its content is of another type, so callers check the result
  // before using it.
  dial::PhoneNumberSelector* selector(dial::CallerIdLine* line) {
    return line->sheet() ? qobject_cast<dial::PhoneNumberSelector*>(line->sheet()->content()) : nullptr;
  }
  utils::FixedUserLocale us{QStringLiteral("en-US")};
  // The order of these members matters: useUs refers to `us`, and `numbers` is built on `storage`,
  // so each must follow the one it needs.
  utils::ScopedUserLocaleProvider useUs{us};
  app_storage::AppStorage storage;
  ScriptedNumbers numbers{storage};
  dial::CallerIdPorts ports;
  int fetches = 0;
  QStringList picked, tracked;
};

TEST_F(CallerIdSheetTest, ATapRefreshesOpensAndFollowsTheStates) {
  auto* line = makeLine();
  EXPECT_EQ(line->accessibleName(), QStringLiteral("Caller ID button"));
  QTest::mouseClick(line, Qt::LeftButton);
  settle();
  EXPECT_EQ(fetches, 1);
  auto* sheet = selector(line);
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->isSpinning());
  // The tap asked for the numbers, but no state has arrived yet, so the sheet opens with its empty
  // text and no spinner.
  EXPECT_NE(sheet->findChild<QLabel*>(QStringLiteral("empty")), nullptr);

  // While a refresh runs the numbers known so far are listed under a spinner.
  numbers.push(UserPhoneNumbersState::loading({phone("+12125550100", "Main", QStringLiteral("PRIVATE")),
                                                phone("+442079460018", "London", QStringLiteral("PRE_PROVISIONED"))},
                                               phone("+12125550100", "Main", QStringLiteral("PRIVATE"))));
  settle();
  EXPECT_TRUE(sheet->isSpinning());
  EXPECT_EQ(sheet->rowCount(), 2);
  numbers.push(UserPhoneNumbersState::loaded({phone("+12125550100", "Main", QStringLiteral("PRIVATE")),
                                               phone("+442079460018", "London", QStringLiteral("PRE_PROVISIONED"))},
                                              phone("+12125550100", "Main", QStringLiteral("PRIVATE"))));
  settle();
  EXPECT_FALSE(sheet->isSpinning());
  const auto rows = sheet->findChildren<QWidget*>(QStringLiteral("numberRow"));
  // Stops the test before the rows are indexed. They come in the order of the pushed list, so
  // rows[0] is the default number, the one with the check mark, and rows[1] is London.
  ASSERT_EQ(rows.size(), 2);
  EXPECT_NE(rows[0]->findChild<QLabel*>(QStringLiteral("check")), nullptr);
  EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("check")), nullptr);
  EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("chip"))->text(), QStringLiteral("PreProvisioned"));
  // The row shows the number spaced for reading, while the port further down receives it in its
  // stored form, +442079460018.
  EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("subtitle"))->text(), QStringLiteral("+44 207 946 0018"));
  EXPECT_FALSE(rows[1]->findChild<QLabel*>(QStringLiteral("flag"))->pixmap().isNull());

  // Picking a row reports it, asks for the change and closes the sheet.
  QTest::mouseClick(rows[1], Qt::LeftButton);
  settle();
  EXPECT_EQ(picked, QStringList{"+442079460018"});
  EXPECT_EQ(tracked, QStringList{"Set Outbound Identity"});
  // Closing may already have removed the sheet from the line or only have finished it, so either
  // outcome is accepted.
  EXPECT_TRUE(!line->sheet() || line->sheet()->isFinished());
}

TEST_F(CallerIdSheetTest, OnlyAFailedChangeOfTheDefaultShowsTheFailureOverlay) {
  auto* line = makeLine();
  // Both errors are the same kind of state and differ only in their message, so it is the text
  // that decides whether the overlay appears.
  numbers.push(UserPhoneNumbersState::error(QStringLiteral("No phone numbers found")));
  settle();
  EXPECT_EQ(SuccessOverlay::current(), nullptr);
  numbers.push(UserPhoneNumbersState::error(QStringLiteral("Failed to update default phone number")));
  settle();
  ASSERT_NE(SuccessOverlay::current(), nullptr);
  // Gives the failure overlay time to go before the `updated` state, which is expected to bring up
  // an overlay of its own.
  advance(3500);
  numbers.push(UserPhoneNumbersState::updated({phone("+12125550100", "Main")}, phone("+12125550100", "Main")));
  settle();
  ASSERT_NE(SuccessOverlay::current(), nullptr);
  EXPECT_EQ(line->content(), (CallerIdContent{"Main", "+12125550100"}));
  // The current overlay is reached through a static function, so it is given time to go before the
  // next test starts.
  advance(3500);
}

TEST_F(CallerIdSheetTest, NamesFromTheNetworkShowAsPlainText) {
  // Pushed before the line exists, so the line has to read the current state when it is built and
  // not only follow later changes.
  numbers.push(UserPhoneNumbersState::loaded({phone("+12125550100", "<b>x</b>")}, phone("+12125550100", "<b>x</b>")));
  auto* line = makeLine();
  auto* name = line->findChild<QLabel*>(QStringLiteral("callerIdName"));
  EXPECT_EQ(name->text(), QStringLiteral("<b>x</b>"));
  // The check that matters here: text() returns the raw string in any format, while a QLabel left
  // on its default AutoText would draw this name as bold markup.
  EXPECT_EQ(name->textFormat(), Qt::PlainText);
}

}  // namespace
