// The phone number row and the titled block: the locale's flag, tap and long press,
// the "Copy" menu beside the number, and the block's rows and separator.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QTest>

#include "components/contact_list_builder.h"
#include "components/contact_phone_number_item.h"
#include "ui_fixture.h"
#include "widgets/labels.h"

namespace {

using namespace std::chrono_literals;

// Exercises the phone number row and the titled block as live widgets in the fixture's window. The
// row is driven with simulated mouse events and the fixture's clock, and its callbacks append to
// local lists that the checks read. The block is built with a row factory that counts its calls,
// which shows how many rows were asked for.
class ContactRowsTest : public kqtest::UiTest {};

struct LocaleCase {
  const char* locale;
  // Kept apart from flag because a region can be read from the locale and still have no flag, as
  // "zz" shows.
  const char* region;
  bool flag;
};

TEST_F(ContactRowsTest, TheLocalesCountryGivesTheFlag) {
  // Both separators and both letter cases give a lower-case region: "en_GB" and "en-gb" become
  // "gb". "fr" has no country part, so its region is empty and there is no flag.
  for (const LocaleCase& c : {LocaleCase{"en_GB", "gb", true}, LocaleCase{"en-gb", "gb", true}, LocaleCase{"fr", "", false},
                              LocaleCase{"", "", false}, LocaleCase{"en_ZZ", "zz", false}, LocaleCase{"pt-BR", "br", true}}) {
    EXPECT_EQ(ContactPhoneNumberItem::processLocale(QString::fromLatin1(c.locale)), QString::fromLatin1(c.region)) << c.locale;
    ContactPhoneNumberItem item({QStringLiteral("+442071234567"), QStringLiteral("work"), QString::fromLatin1(c.locale)});
    EXPECT_EQ(item.flag() != nullptr, c.flag) << c.locale;
  }
}

TEST_F(ContactRowsTest, TapCallsLongPressOffersCopy) {
  QStringList tapped, copied;
  ContactPhoneNumberItem::Options o{QStringLiteral("+15550101"), QStringLiteral("mobile"), QStringLiteral("en_US")};
  o.onTap = [&](const QString& n) { tapped << n; };
  o.copy = [&](const QString& n) { copied << n; };
  auto* item = new ContactPhoneNumberItem(o, window.get());
  item->setGeometry(0, 0, 400, 66);
  item->show();
  QTest::mouseClick(item, Qt::LeftButton);
  EXPECT_EQ(tapped, QStringList{QStringLiteral("+15550101")});
  QTest::mousePress(item, Qt::LeftButton);
  // Moves the fixture's clock while the button is still down, so the hold is reached without a
  // real wait.
  clock.advance(500ms);
  QMenu* menu = window->findChild<QMenu*>(QStringLiteral("copyMenu"));
  ASSERT_TRUE(menu) << "held for 500 ms";
  QTest::mouseRelease(item, Qt::LeftButton);
  // The count is still 1 from the earlier click: releasing after the menu has opened must not call
  // onTap again.
  EXPECT_EQ(tapped.size(), 1) << "a long press is not a tap";
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Copy"));
  // Beside the number's text: right of it, level with it, not over the label below.
  QLabel* number = item->numberLabel();
  // The end of the text is the label's left edge plus the text's width, in screen coordinates like
  // the menu's position. If it falls at x 150, the menu has to start between 150 and 190.
  const QPoint textEnd = number->mapToGlobal(QPoint(number->fontMetrics().horizontalAdvance(number->text()), 0));
  EXPECT_GE(menu->pos().x(), textEnd.x());
  EXPECT_LE(menu->pos().x() - textEnd.x(), 40);
  EXPECT_LE(std::abs(menu->pos().y() - textEnd.y()), 4);
  menu->actions().front()->trigger();
  EXPECT_EQ(copied, QStringList{QStringLiteral("+15550101")});
}

TEST_F(ContactRowsTest, TheBlockHoldsItsRowsAndASeparatorWhenAsked) {
  int asked = 0;
  ContactListBuilder numbers(QStringLiteral("NUMBERS"), 3, [&](QWidget* parent, int i) {
    ++asked;
    return new QLabel(QString::number(i), parent);
  }, true, window.get());
  // The factory has already run once for each of the three rows when the constructor returns.
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(numbers.itemCount(), 3);
  EXPECT_EQ(numbers.findChildren<Separator*>().size(), 1);
  EXPECT_EQ(numbers.findChild<QLabel*>(QStringLiteral("listTitle"))->text(), QStringLiteral("NUMBERS"));
  ContactListBuilder emails(QStringLiteral("EMAILS"), 0, [&](QWidget*, int) -> QWidget* { return nullptr; }, false,
                            window.get());
  // With a count of 0 and the separator flag false, the block must hold neither rows nor a
  // separator.
  EXPECT_EQ(emails.itemCount(), 0);
  EXPECT_TRUE(emails.findChildren<Separator*>().isEmpty());
}

}  // namespace
