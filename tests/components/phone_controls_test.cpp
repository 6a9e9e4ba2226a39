// The phone controls shared by the contact screens and the settings: the flag view by
// two- and three-letter codes, the phone-number field (fallback country, the country
// menu of 247 countries, the clear button only while focused, a disabled field) and
// the contact form's country drop-down preset from the contact or the user's locale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include "components/app_phone_number_field.h"
#include "components/kq_flag_view.h"
#include "components/non_crm_country_dropdown.h"
#include "ui_fixture.h"
#include "utils/user_locale_provider.h"

namespace {

using kqtest::UiTest;

// Codes of two and three letters both come back as the two-letter lower-case form, so "GB" and
// "gbr" both give "gb". A code that names no country gives nullopt: "en" is a language, "G" is too
// short, and an empty code counts the same.
TEST(KqFlagViewTest, CodesOfTwoAndThreeLettersInAnyCaseNameOneFlag) {
  struct Case {
    const char* code;
    std::optional<QString> flag;
  } cases[] = {{"GB", QStringLiteral("gb")}, {"gbr", QStringLiteral("gb")}, {"Fra", QStringLiteral("fr")},
               {"us", QStringLiteral("us")}, {"en", std::nullopt},          {"XXX", std::nullopt},
               {"", std::nullopt},           {"G", std::nullopt}};
  // The code is streamed into the message because a failing row could not be told from the others
  // otherwise; EXPECT lets the remaining rows run.
  for (const Case& c : cases) EXPECT_EQ(KqFlagView::flagCode(QString::fromLatin1(c.code)), c.flag) << c.code;
}

TEST(KqFlagViewTest, DrawsAtItsSizeAndNothingForAnUnknownCode) {
  KqFlagView standard(QStringLiteral("GB"));
  EXPECT_EQ(standard.size(), QSize(19, 15)) << "18.72 × 14.4, rounded up";
  KqFlagView big(QStringLiteral("FRA"), QSizeF(64, 48));
  EXPECT_EQ(big.size(), QSize(64, 48));
  const QImage drawn = big.grab().toImage();
  // At half height, x = 5 lies in the left third of the 64 px flag and x = 58 in the right third,
  // so a blank or one-coloured widget fails here.
  EXPECT_NE(QColor(drawn.pixel(5, 24)).rgb(), QColor(drawn.pixel(58, 24)).rgb()) << "blue and red ends of the flag";
  KqFlagView none(QStringLiteral("ZZ"));
  EXPECT_FALSE(none.hasFlag());
  QImage empty(none.size(), QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it is cleared before the view is rendered onto it.
  empty.fill(Qt::transparent);
  // DrawChildren alone leaves out DrawWindowBackground, so the widget's own background is not
  // painted and alpha stays 0 unless the view draws something itself.
  none.render(&empty, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(qAlpha(empty.pixel(5, 5)), 0);
}

// The field's two callbacks append to lists, so a test can check how often the caller was told as
// well as what it was told.
class PhoneFieldTest : public UiTest {
 protected:
  // Both callbacks are overwritten here, so a test sets the other options only. At x = 16 a width
  // of 368 leaves 16 px on the right of the 400 px window.
  AppPhoneNumberField* make(AppPhoneNumberField::Options o) {
    o.onChanged = [this](const QString& t) { changes << t; };
    o.onCountrySelected = [this](const CountryCodeModel& c) { picked << c.code; };
    return place(new AppPhoneNumberField(std::move(o)), 16, 100, 368);
  }
  QStringList changes;
  QStringList picked;
};

TEST_F(PhoneFieldTest, WithoutACountryShowsTheFallbackAndPickingOneEmptiesTheNumber) {
  AppPhoneNumberField::Options o;
  o.text = QStringLiteral("415 555 0123");
  o.menuWidth = 300;
  auto* f = make(o);
  EXPECT_EQ(f->country().code, "US");
  EXPECT_EQ(f->country().dialCode, "+1");
  EXPECT_EQ(f->flagView()->country(), "US");
  EXPECT_FALSE(f->isMenuOpen());
  // Kept as the reference picture: the arrow must differ from it while the menu is open and match
  // it again after closing.
  const QImage closed = f->arrow()->pixmap().toImage();

  f->openCountryMenu();
  ASSERT_NE(f->countryMenu(), nullptr);
  EXPECT_TRUE(f->isMenuOpen());
  EXPECT_EQ(f->countryMenu()->count(), 247);
  EXPECT_EQ(f->countryMenu()->width(), 300) << "the width the caller gives";
  EXPECT_LE(f->countryMenu()->height(), 300);
  EXPECT_EQ(f->countryMenu()->visualItemRect(f->countryMenu()->item(0)).height(), 32);
  // Global coordinates make the two positions comparable whatever parent the menu has; its top
  // sits 55 px below the top of the field.
  EXPECT_EQ(f->countryMenu()->mapToGlobal(QPoint(0, 0)).y() - f->mapToGlobal(QPoint(0, 0)).y(), 55);
  EXPECT_NE(f->arrow()->pixmap().toImage(), closed) << "the arrow points up while open";

  // The row is found through countries(), which works because the menu lists the countries in the
  // same order.
  int albania = -1;
  for (int i = 0; i < f->countries().size(); ++i)
    if (f->countries()[i].name == "Albania") albania = i;
  ASSERT_GE(albania, 0);
  QListWidget* menu = f->countryMenu();
  // Item views take mouse events on their viewport, and visualItemRect is in viewport coordinates.
  // Nothing scrolls here, so the row must already be in view: at 32 px each, a menu of at most 300
  // px shows about nine.
  QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->visualItemRect(menu->item(albania)).center());
  settle();
  EXPECT_EQ(f->countryMenu(), nullptr);
  EXPECT_FALSE(f->isMenuOpen());
  EXPECT_EQ(f->arrow()->pixmap().toImage(), closed);
  EXPECT_EQ(picked, QStringList{"AL"});
  EXPECT_EQ(f->text(), "");
  EXPECT_EQ(changes, QStringList{""}) << "the caller hears the emptied number";
  EXPECT_EQ(f->flagView()->country(), "AL");
}

TEST_F(PhoneFieldTest, DismissingTheMenuKeepsNumberAndCountry) {
  AppPhoneNumberField::Options o;
  o.country = CountryCodeModel{QStringLiteral("France"), QStringLiteral("+33"), QStringLiteral("FR")};
  o.text = QStringLiteral("06 12 34 56 78");
  auto* f = make(o);
  f->openCountryMenu();
  ASSERT_NE(f->countryMenu(), nullptr);
  EXPECT_EQ(f->countryMenu()->width(), f->width()) << "no menu width: as wide as the field";
  // Closed without a click on a row, which must count as no choice: neither callback may fire.
  f->countryMenu()->close();
  settle();
  EXPECT_FALSE(f->isMenuOpen());
  EXPECT_EQ(f->text(), "06 12 34 56 78");
  EXPECT_EQ(f->country().code, "FR");
  EXPECT_TRUE(picked.isEmpty());
  EXPECT_TRUE(changes.isEmpty());
}

TEST_F(PhoneFieldTest, ClearButtonOnlyWhileFocusedAndItEmptiesAndReports) {
  AppPhoneNumberField::Options o;
  auto* f = make(o);
  // A second widget that accepts focus, so that the phone field can lose it without the clear
  // button being involved.
  auto* other = place(new QLineEdit, 16, 300, 200);
  EXPECT_FALSE(f->clearButton()->isVisible());
  f->field()->setFocus();
  settle();
  EXPECT_TRUE(f->clearButton()->isVisible()) << "focused, even while empty";
  // Typing reports after each key, so only the last report is compared with the whole text.
  QTest::keyClicks(f->field(), "4155");
  EXPECT_EQ(changes.last(), "4155");
  other->setFocus();
  settle();
  EXPECT_FALSE(f->clearButton()->isVisible());
  // The number typed before is still in the field, so the click below has something to empty.
  f->field()->setFocus();
  settle();
  QTest::mouseClick(f->clearButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(f->text(), "");
  EXPECT_EQ(changes.last(), "");
  EXPECT_FALSE(f->field()->hasFocus()) << "the clear button takes the focus away";
  EXPECT_FALSE(f->clearButton()->isVisible());
}

TEST_F(PhoneFieldTest, CallersMaskShapesTheText) {
  AppPhoneNumberField::Options o;
  // Each # takes one typed digit and the other characters are filled in, so the ten digits
  // 4155550123 become (415) 555-0123, and the caller hears the shaped text.
  o.inputFormatters = {QStringLiteral("(###) ###-####")};
  auto* f = make(o);
  f->field()->setFocus();
  QTest::keyClicks(f->field(), "4155550123");
  EXPECT_EQ(f->text(), "(415) 555-0123");
  EXPECT_EQ(changes.last(), "(415) 555-0123");
}

TEST_F(PhoneFieldTest, ADisabledFieldIsGreyAndTakesNoInputNorMenu) {
  AppPhoneNumberField::Options o;
  o.isEnabled = false;
  o.text = QStringLiteral("123");
  auto* f = make(o);
  EXPECT_FALSE(f->field()->isEnabled());
  QTest::keyClicks(f->field(), "45");
  // Accepted keys would have made this "12345".
  EXPECT_EQ(f->text(), "123");
  f->openCountryMenu();
  EXPECT_EQ(f->countryMenu(), nullptr);
  // Taken from the window and not from the field alone, so a ground painted by a parent counts
  // too. The sampled point, 4 px below the top edge, keeps clear of the text line.
  const QImage img = shown(f);
  EXPECT_EQ(QColor(img.pixel(img.width() / 2, 4)).rgb(), QColor::fromRgba(AppColors::light).rgb()) << "grey ground";
  EXPECT_TRUE(f->styleSheet().contains(QColor::fromRgba(AppColors::grey).name())) << "grey text";
}

// The contact form as the drop-down sees it.
class FakeForm : public non_crm_contact::CountryFieldForm {
 public:
  // Empty means a form for a new contact; a contact without a code is still an edited one, and the
  // drop-down treats the two differently.
  std::optional<entities::Contact> edited;
  std::optional<QString> userCountry;
  // Keeps each code written to the form, so a test can tell "nothing written" from "the same code
  // written".
  QStringList written;
  std::optional<entities::Contact> editedContact() const override { return edited; }
  void setCountryCode(const QString& code) override { written << code; }
  std::optional<QString> userCountryCode() const override { return userCountry; }
};

class CountryDropdownTest : public UiTest {
 protected:
  // Assigning the new scope without the reset would build it before the old one is destroyed, and
  // the old one's restore would then undo the new locale. The drop-down gets a pointer to form,
  // which outlives it because TearDown deletes the window and its children before the members go.
  non_crm_contact::CountryDropdown* make(const QString& locale) {
    scopedLocale.reset();  // the old scope restores what came before it: first
    localeProvider = std::make_unique<utils::FixedUserLocale>(locale);
    scopedLocale = std::make_unique<utils::ScopedUserLocaleProvider>(*localeProvider);
    return place(new non_crm_contact::CountryDropdown(&form, [this](const QString& c) { chosen << c; }), 16, 100, 368);
  }
  static entities::Contact contactIn(std::optional<QString> code) {
    entities::Contact c;
    c.id = QStringLiteral("c1");
    c.countryCode = code;
    return c;
  }
  FakeForm form;
  QStringList chosen;
  // Declared before scopedLocale, so it is destroyed after the scope that was built on it.
  std::unique_ptr<utils::FixedUserLocale> localeProvider;
  std::unique_ptr<utils::ScopedUserLocaleProvider> scopedLocale;
};

TEST_F(CountryDropdownTest, PresetFromTheLocaleOrTheEditedContact) {
  // For a new contact the region of the locale comes first, then the user's country, then US, and
  // the result is written to the form. An edited contact shows its own code or "System Default"
  // and writes nothing, whatever the locale.
  struct Case {
    const char* name;
    const char* locale;
    std::optional<entities::Contact> edited;
    std::optional<QString> userCountry;
    QString shown;
    QStringList written;
  } cases[] = {
      {"new contact, en-GB", "en-GB", std::nullopt, std::nullopt, "United Kingdom", {"GB"}},
      {"new contact, en_GB", "en_GB", std::nullopt, std::nullopt, "United Kingdom", {"GB"}},
      {"edited FR, any locale", "en-GB", contactIn(QStringLiteral("FR")), std::nullopt, "France", {}},
      {"edited without code", "en-GB", contactIn(std::nullopt), std::nullopt, "System Default", {}},
      {"edited with unknown code", "en-GB", contactIn(QStringLiteral("ZZ")), std::nullopt, "System Default", {}},
      {"new contact, no region: the user's country", "en", std::nullopt, QStringLiteral("fr"), "France", {"FR"}},
      {"new contact, no region nor user country", "en", std::nullopt, std::nullopt, "United States", {"US"}},
  };
  for (const Case& c : cases) {
    // The form is filled before make(), because the checks right after it expect the preset to be
    // applied already.
    form.edited = c.edited;
    form.userCountry = c.userCountry;
    form.written.clear();
    auto* d = make(QString::fromLatin1(c.locale));
    EXPECT_EQ(d->selectedCountryName(), c.shown) << c.name;
    EXPECT_EQ(form.written, c.written) << c.name;
    // "System Default" is only the name reported for no choice; the label stays empty then.
    const bool none = c.shown == "System Default";
    EXPECT_EQ(d->valueLabel()->text(), none ? QString() : c.shown) << c.name << ": no country shows as chosen";
    // Each row places its drop-down at the same spot, so the old one goes before the next is made.
    delete d;
  }
}

TEST_F(CountryDropdownTest, ListsEveryCountryButSystemDefaultAndReportsTheChosenCode) {
  auto* d = make(QStringLiteral("en-US"));
  for (const auto& [code, name] : d->countryNameMap()) EXPECT_NE(code, "System Default");
  d->open();
  ASSERT_NE(d->menu(), nullptr);
  EXPECT_EQ(d->menu()->count(), int(d->countryNameMap().size()));
  QListWidget* menu = d->menu();
  // The map is keyed by code while the rows show names, so the row is looked up by its text.
  int france = -1;
  for (int i = 0; i < menu->count(); ++i)
    if (menu->item(i)->text() == "France") france = i;
  ASSERT_GE(france, 0);
  // France lies well down the list; without scrolling, the centre of its row could be outside the
  // viewport and the click would hit nothing.
  menu->scrollToItem(menu->item(france));
  QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->visualItemRect(menu->item(france)).center());
  settle();
  EXPECT_EQ(chosen, QStringList{"FR"});
  EXPECT_EQ(d->selectedCountryName(), "France");
  EXPECT_EQ(d->countryCode(), "FR");
  EXPECT_EQ(d->flag()->country(), "FR");
}

}  // namespace
