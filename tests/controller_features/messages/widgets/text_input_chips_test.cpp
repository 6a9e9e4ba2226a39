// The recipient field: typed numbers become chips when the focus leaves, suggestions
// arrive for the typed text, one chip at most, and the chip's clear control.

#include "controller_features/messages/widgets/text_input_chips.h"
#include "utils/phone_number_formatter.h"
#include "utils/user_locale_provider.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace messages {
namespace {

using Chip = legacy_models::InputChipModel;

// Puts the field in a shown window beside a second line edit, because a typed number is committed
// by losing the focus. The callbacks record what the field asks for and reports.
class RecipientField : public ::testing::Test {
 protected:
  void SetUp() override {
    TextInputChips::Config cfg;
    cfg.maxChips = 1;
    cfg.findSuggestions = [this](QString q) -> QCoro::Task<std::vector<Chip>> {
      queries << q;
      // Texts shorter than three characters get no offer, so of "E", "Ec" and "Ech" just the last
      // one brings the list up.
      co_return q.size() >= 3 ? offered : std::vector<Chip>{};
    };
    cfg.onChanged = [this](const std::vector<Chip>& chips) { reports.push_back(chips); };
    host.resize(400, 500);
    field = new TextInputChips(cfg, &host);
    field->setGeometry(0, 0, 400, 40);
    other = new QLineEdit(&host);
    other->setGeometry(0, 300, 400, 30);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    Chip echo;
    echo.id = QStringLiteral("c1");
    echo.title = QStringLiteral("Echo test");
    echo.subtitle = QStringLiteral("*43");
    offered = {echo};
  }
  // Gives the focus to the other edit and lets the events run, which is what makes the field turn
  // its text into a chip.
  void leave() {
    other->setFocus();
    QTest::qWait(10);
  }
  // The British locale is what lets 07700900123, written without a country code, be read as a
  // number. It is declared before the pin that refers to it, so it outlives the pin.
  utils::FixedUserLocale gb{QStringLiteral("en-GB")};
  utils::ScopedUserLocaleProvider pin{gb};
  QWidget host;
  // Both widgets are children of host, which deletes them.
  TextInputChips* field = nullptr;
  QLineEdit* other = nullptr;
  std::vector<Chip> offered;
  QStringList queries;
  std::vector<std::vector<Chip>> reports;
};

TEST_F(RecipientField, TypedNumbersBecomeChipsWhenTheFocusLeaves) {
  field->field()->setFocus();
  QTest::keyClicks(field->field(), QStringLiteral("12345678"));
  leave();
  EXPECT_TRUE(field->chips().empty());  // eight digits make no chip
  EXPECT_EQ(field->field()->text(), QStringLiteral("12345678"));

  field->field()->setFocus();
  field->field()->setText(QStringLiteral("07700900123"));
  leave();
  ASSERT_EQ(field->chips().size(), 1u);
  // The expected values come from the formatter itself, so this checks that the field uses it for
  // both lines of the chip, not how a number is formatted.
  const QString dest = utils::PhoneNumberFormatter::processNumberForDestination(QStringLiteral("07700900123"));
  EXPECT_EQ(field->chips()[0].subtitle, dest);
  EXPECT_EQ(field->chips()[0].title, utils::PhoneNumberFormatter::formatPhoneNumber(dest));
  EXPECT_TRUE(field->field()->text().isEmpty());
  // One report for the chip just made, and so none for the eight digits that were refused.
  ASSERT_EQ(reports.size(), 1u);
}

TEST_F(RecipientField, SuggestionsFromTheTypedTextAndOneChipAtMost) {
  field->field()->setFocus();
  QTest::keyClicks(field->field(), QStringLiteral("Ech"));
  QTest::qWait(10);
  ASSERT_TRUE(field->suggestionList());
  EXPECT_TRUE(field->suggestionList()->isVisible());
  // The list keeps its height of 212 although its single row needs 70.
  EXPECT_EQ(field->suggestionList()->height(), 212);
  EXPECT_EQ(field->suggestionList()->count(), 1);
  EXPECT_EQ(field->suggestionList()->item(0)->sizeHint().height(), 70);
  field->selectSuggestion(0);
  ASSERT_EQ(field->chips().size(), 1u);
  EXPECT_EQ(field->chips()[0].title, QStringLiteral("Echo test"));
  EXPECT_FALSE(field->suggestionList()->isVisible());
  // Full: nothing more can be typed, no more suggestions.
  EXPECT_TRUE(field->field()->isReadOnly());
  QTest::keyClicks(field->field(), QStringLiteral("Echo"));
  EXPECT_TRUE(field->field()->text().isEmpty());
  // Backspace removes the chip and reports the empty list.
  QTest::keyClick(field->field(), Qt::Key_Backspace);
  EXPECT_TRUE(field->chips().empty());
  // Guards the next line, as back() on an empty vector is undefined.
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(reports.back().empty());
}

TEST_F(RecipientField, ClearingTheChipOnlyWhileEnabledThroughDeleteChip) {
  field->field()->setText(QStringLiteral("+14155550101"));
  // Commits directly, without moving the focus, so the test is about deleting alone.
  field->commitTypedNumber();
  ASSERT_EQ(field->chips().size(), 1u);
  // While input is disabled deleteChip leaves the chip where it is; the same call works once input
  // is enabled again.
  field->setEnabledInput(false);
  field->deleteChip(0);
  EXPECT_EQ(field->chips().size(), 1u);
  field->setEnabledInput(true);
  field->deleteChip(0);
  EXPECT_TRUE(field->chips().empty());
}

TEST_F(RecipientField, APasteOfAnyLengthIsTaken) {
  const QString big(5000, QLatin1Char('7'));
  field->field()->setFocus();
  // Inserted in one piece, as a paste is. A length limit on the edit would cut the text and fail
  // the size check.
  field->field()->insert(big);
  EXPECT_EQ(field->field()->text().size(), 5000);
  leave();
  EXPECT_TRUE(field->chips().empty());  // no number of that length
}

}  // namespace
}  // namespace messages
