/*
 * Builds buttons through AppButton's static builders and two free helper functions, then checks
 * what a user would see and what a click does. Widgets that must be painted or clicked go through
 * the fixture's place(), and their colours are read from a grabbed image as well as from the
 * button's own accessors. Tests that need only look(), a size hint or a name build the button
 * without placing it and delete it themselves. Presses are counted in local variables that the
 * actions capture by reference.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>

#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "ui_fixture.h"

namespace {

using kqtest::grabImage;

class AppButtonTest : public kqtest::UiTest {};

struct LookCase {
  const char* name;
  // Takes the action as a parameter so that one row can build both variants: a callable gives the
  // enabled button, nullptr the disabled one.
  std::function<AppButton*(ButtonAction)> make;
  // Colours are 0xAARRGGBB, the layout QImage::pixel() returns, so the two compare directly.
  Argb fill;
  Argb text;
  Argb disabledFill;
  Argb disabledText;
};

TEST_F(AppButtonTest, FillsTextAndDisabledColoursPerBuilder) {
  const std::vector<LookCase> cases = {
      {"primary", [](ButtonAction a) { return AppButton::primary(a, "Save"); }, 0xFF6E4AFC, 0xFFF8F9FC, 0xFFE2DBFE,
       0xFF6E4AFC},
      {"primary custom disabled",
       [](ButtonAction a) { return AppButton::primary(a, "Save", {.disabledBackColor = 0xFF123456}); }, 0xFF6E4AFC,
       0xFFF8F9FC, 0xFF123456, 0xFF6E4AFC},
      {"secondary", [](ButtonAction a) { return AppButton::secondary(a, "Cancel"); }, 0xFFF2F1F8, 0xFF0B0B0B,
       0xFFF2F1F8, 0xFF818181},
      {"secondaryDark", [](ButtonAction a) { return AppButton::secondaryDark(a, "No"); }, 0xFF333232, 0xFFF8F9FC,
       0xFF818181, 0xFFF8F9FC},
      {"primaryRed", [](ButtonAction a) { return AppButton::primaryRed(a, "Yes"); }, 0xFFE72349, 0xFFF8F9FC,
       0xFFF9C8D1, 0xFFF8F9FC},
      {"primaryOrange", [](ButtonAction a) { return AppButton::primaryOrange(a); }, 0xFFFBB350, 0xFFF8F9FC,
       0xFFE8CCBE, 0xFFF8F9FC},
      {"primaryPurple", [](ButtonAction a) { return AppButton::primaryPurple(a); }, 0xFF6E4AFC, 0xFFF8F9FC,
       0xFFF2F1F8, 0xFF818181},
      {"iconButton", [](ButtonAction a) { return AppButton::iconButton("assets/images/ic_close.svg", a, "Record"); },
       0xFFF2F1F8, 0xFF0B0B0B, 0xFF818181, 0xFF0B0B0B},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int presses = 0;
    auto* enabled = place(c.make([&] { ++presses; }), 10, 10, 200, 50);
    auto* disabled = place(c.make(nullptr), 10, 100, 200, 50);
    QImage on = grabImage(enabled);
    QImage off = grabImage(disabled);
    // The fill, sampled inside the rounded corner, and text drawn in its colour.
    EXPECT_EQ(on.pixel(100, 4), c.fill);
    EXPECT_EQ(off.pixel(100, 4), c.disabledFill);
    EXPECT_EQ(enabled->currentTextColor(), c.text);
    EXPECT_EQ(disabled->currentTextColor(), c.disabledText);
    // Glyph edges are antialiased and blend into the fill, so this counts pixels close to the text
    // colour instead of looking for exact matches.
    EXPECT_GT(kqtest::countNear(on, c.text, 60), 10);
    QTest::mouseClick(enabled, Qt::LeftButton);
    QTest::mouseClick(disabled, Qt::LeftButton);
    // The disabled button has no action that could count, so its click exercises a press with a
    // null action; the one press comes from the enabled button.
    EXPECT_EQ(presses, 1);
    // The enabled button's action refers to this iteration's presses, so the button goes before
    // that variable does.
    delete enabled;
    delete disabled;
  }
}

TEST_F(AppButtonTest, SecondaryIsEnabledGreysOnlyTheTextAndStillPresses) {
  int presses = 0;
  // The action is present here and only the flag is false. That differs from passing nullptr: the
  // text turns grey, but the press still reaches the action.
  auto* b = place(AppButton::secondary([&] { ++presses; }, "Cancel", {.isEnabled = false}), 10, 10, 200, 50);
  EXPECT_EQ(grabImage(b).pixel(100, 4), 0xFFF2F1F8u);
  EXPECT_EQ(b->currentTextColor(), 0xFF818181u);
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(presses, 1);
}

TEST_F(AppButtonTest, TertiaryIsTextOnly) {
  auto* b = place(AppButton::tertiary([] {}), 10, 10, 100, 40);
  const QImage img = grabImage(b);
  // No label was passed, so this is the builder's default.
  EXPECT_EQ(b->label(), "Save");
  EXPECT_EQ(b->currentTextColor(), 0xFF502CDEu);
  EXPECT_EQ(img.pixel(2, 2), 0xFFFFFFFFu);  // the window shows through
  EXPECT_GT(kqtest::countNear(img, 0xFF502CDE, 60), 10);
}

TEST_F(AppButtonTest, LargePaddingFollowsTheVisibleLengthOfTheLabel) {
  struct Case {
    QString label;
    // Expected left and right padding: 20 up to ten visible characters, 0 from eleven on.
    // "0123456789" has ten and gets 20, "12345678901" has eleven and gets 0. Ten flags are 40
    // UTF-16 code units, so counting with QString::size() would wrongly give 0.
    int padding;
  };
  const std::vector<Case> cases = {
      {"Yes", 20}, {"0123456789", 20}, {"Delete item", 0}, {"12345678901", 0},
      // Ten characters on screen, though the flags take several code units each.
      {QString::fromUtf8("🇬🇧🇬🇧🇬🇧🇬🇧🇬🇧🇬🇧🇬🇧🇬🇧🇬🇧🇬🇧"), 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label.toStdString());
    EXPECT_EQ(AppButton::largePadding(c.label), c.padding);
    auto* dark = AppButton::secondaryDark([] {}, c.label);
    auto* red = AppButton::primaryRed([] {}, c.label);
    EXPECT_EQ(dark->look().padding.left(), c.padding);
    EXPECT_EQ(dark->look().padding.right(), c.padding);
    EXPECT_EQ(red->look().padding.left(), c.padding);
    // The vertical padding stays 13 whatever the label's length.
    EXPECT_EQ(dark->look().padding.top(), 13);
    delete dark;
    delete red;
  }
  // The padding shows: a short label's button is 40 wider than its text.
  auto* yes = AppButton::secondaryDark([] {}, "Yes");
  auto* label = yes->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  // 20 on the left plus 20 on the right, since "Yes" is a short label.
  EXPECT_EQ(yes->sizeHint().width(), label->sizeHint().width() + 40);
  delete yes;
}

TEST_F(AppButtonTest, LoadingPrimaryShowsTheLoaderAndStillPresses) {
  int presses = 0;
  auto* b = place(AppButton::primary([&] { ++presses; }, "Send", {.isLoading = true}), 10, 10, 200, 50);
  EXPECT_TRUE(b->isLoading());
  auto* label = b->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->isVisible());
  auto* loader = b->findChild<AppButtonLoader*>();
  ASSERT_NE(loader, nullptr);
  // isVisible() is true only when the ancestors are shown too, so this also proves that the label
  // above is hidden by itself and not merely because its window is.
  EXPECT_TRUE(loader->isVisible());
  EXPECT_DOUBLE_EQ(loader->loaderSize(), 15);
  EXPECT_EQ(loader->color(), 0xFFF5F6F7u);
  // Loading does not block presses, so a caller that must not run its action twice has to guard
  // against that itself.
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(presses, 1);
}

TEST_F(AppButtonTest, SmallSizeAndSemantics) {
  auto* b = AppButton::primary([] {}, "Go", {.semanticsLabel = "Go button", .size = ButtonSize::small});
  EXPECT_DOUBLE_EQ(b->look().radius, 6);
  EXPECT_DOUBLE_EQ(b->look().fontSize, 16);
  EXPECT_EQ(b->accessibleName(), "Go button");
  EXPECT_EQ(buttonSizeName(ButtonSize::small), "ButtonSize.small");
  delete b;
}

TEST_F(AppButtonTest, RoundedAndFilterButtons) {
  int taps = 0;
  auto* r = place(roundedButton("assets/images/ic_close.svg", 0xFF009667, [&] { ++taps; }, "Hang up"), 10, 10);
  EXPECT_EQ(r->size(), QSize(48, 48));
  EXPECT_EQ(r->accessibleName(), "Hang up");
  EXPECT_EQ(grabImage(r).pixel(24, 2), 0xFF009667u);
  QTest::mouseClick(r, Qt::LeftButton);
  EXPECT_EQ(taps, 1);

  int applied = 0, cancelled = 0;
  auto* off = place(filterButtons(false, [&] { ++applied; }, [&] { ++cancelled; }), 0, 100, 400, 60);
  auto* apply = off->findChild<AppButton*>("Apply");
  auto* cancel = off->findChild<AppButton*>("Cancel");
  ASSERT_TRUE(apply && cancel);
  EXPECT_EQ(apply->currentFill(), 0xFFE2DBFEu);
  EXPECT_EQ(apply->currentTextColor(), 0xFF6E4AFCu);
  EXPECT_EQ(cancel->currentFill(), 0xFFF2F1F8u);
  // QRect::right() is left + width - 1, hence the extra -1: with Apply covering 0 to 99 and Cancel
  // starting at 120, the gap is 120 - 99 - 1 = 20.
  EXPECT_EQ(cancel->geometry().left() - apply->geometry().right() - 1, 20);
  QTest::mouseClick(apply, Qt::LeftButton);
  QTest::mouseClick(cancel, Qt::LeftButton);
  // Apply was given an action, yet with the filter off the click must not reach it, while Cancel
  // keeps working.
  EXPECT_EQ(applied, 0);
  EXPECT_EQ(cancelled, 1);
  auto* on = place(filterButtons(true, [&] { ++applied; }, [] {}), 0, 200, 400, 60);
  auto* applyOn = on->findChild<AppButton*>("Apply");
  EXPECT_EQ(applyOn->currentFill(), 0xFF6E4AFCu);
  QTest::mouseClick(applyOn, Qt::LeftButton);
  EXPECT_EQ(applied, 1);
}

}  // namespace
