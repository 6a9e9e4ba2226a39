/*
 * Drives the form inputs with simulated keys, clicks, pastes and clipboard contents, then checks
 * text, callbacks, geometry and painted pixels. Text inputs are tied to a TextController that the
 * test keeps, so typing, the crosses and setText() can be checked from both ends. Callbacks append
 * to local lists or counters, which shows how often they ran as well as with what. Menus and paste
 * bubbles close through the event loop or the clock, so events are run or time is advanced before
 * checking that they have gone.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>

#include "components/app_dropdown.h"
#include "components/app_input.h"
#include "components/app_switch.h"
#include "components/dialog_layer.h"
#include "components/icon_tap.h"
#include "components/paste_dropdown.h"
#include "components/search_box.h"
#include "components/text_area.h"
#include "components/text_controller.h"
#include "ui_fixture.h"

namespace {

using kqtest::countNear;
using kqtest::grabImage;

class InputsTest : public kqtest::UiTest {
 protected:
  // The base SetUp() runs first because the lines after it use the window. Activation matters
  // because a Qt widget reports hasFocus() only inside the active window, and several tests depend
  // on focus to show or hide a cross.
  void SetUp() override {
    UiTest::SetUp();
    QApplication::setActiveWindow(window.get());
    window->activateWindow();
  }
};

TEST_F(InputsTest, CounterFollowsTheLimitAndRefusesTheNextCharacter) {
  // The text starts one below the limit of 50, so a single test sees both the last accepted
  // character and the first refused one.
  TextController controller(QString(49, QLatin1Char('a')));
  QStringList changes;
  auto* input = place(AppInput::general(true, {.controller = &controller, .hint = "Name", .maxLength = 50,
                                               .onChanged = [&](const QString& t) { changes << t; }}),
                      10, 10, 380, -1);
  ASSERT_TRUE(input->counterShown());
  EXPECT_EQ(input->counter()->text(), "49/50");
  // The counter is grey below the limit and has no red in it; at 50/50 the same check finds red.
  // Pixels near a colour are counted because the edges of drawn text blend with the background.
  EXPECT_GT(countNear(grabImage(input->counter()), 0xFF9C9C9C, 30), 0);
  EXPECT_EQ(countNear(grabImage(input->counter()), 0xFFE72349, 30), 0);

  // The cast holds because this input has a single line; with maxLines = 3 the field is a
  // QPlainTextEdit.
  auto* field = static_cast<QLineEdit*>(input->field());
  field->setFocus();
  // Moves the cursor to the end without selecting, so the typed letters are appended and do not
  // replace the 49 already there.
  field->end(false);
  QTest::keyClicks(field, "bc");  // the 50th fits, the 51st does not
  EXPECT_EQ(controller.text(), QString(49, QLatin1Char('a')) + "b");
  EXPECT_EQ(field->text(), controller.text());
  EXPECT_EQ(input->counter()->text(), "50/50");
  EXPECT_GT(countNear(grabImage(input->counter()), 0xFFE72349, 30), 0);
  // The callback reports the text after the limit has been applied, so the refused "c" does not
  // show up in the last change.
  EXPECT_EQ(changes.last(), controller.text());

  // The screen changes the text: the counter follows.
  controller.setText("hello");
  EXPECT_EQ(field->text(), "hello");
  EXPECT_EQ(input->counter()->text(), "5/50");
}

TEST_F(InputsTest, APasteThatDoesNotFitIsCutBetweenCharacters) {
  TextController controller;
  auto* input = place(AppInput::general(true, {.controller = &controller, .maxLength = 3}), 10, 10, 380, -1);
  auto* field = static_cast<QLineEdit*>(input->field());
  field->setFocus();
  // Two letters and two flags: the limit falls after the first flag, whole.
  QApplication::clipboard()->setText(QString::fromUtf8("ab🇬🇧🇫🇷"));
  field->paste();
  // The limit counts whole visible characters, not QChars. A flag is two code points and four
  // UTF-16 units, so the kept text is 2 + 4 = 6 QChars long, yet the counter reads 3/3. Cutting by
  // QString length would split the flag.
  EXPECT_EQ(controller.text(), QString::fromUtf8("ab🇬🇧"));
  EXPECT_EQ(input->counter()->text(), "3/3");
}

TEST_F(InputsTest, DisabledOrUnlimitedInputHasNoCounter) {
  // A limit alone is not enough for a counter: here it is set but the input is disabled, and the
  // next input is enabled but has no limit.
  auto* disabled = place(AppInput::general(false, {.hint = "Name", .maxLength = 50}), 10, 10, 380, -1);
  EXPECT_FALSE(disabled->counterShown());
  EXPECT_FALSE(disabled->field()->isEnabled());
  auto* unlimited = place(AppInput::general(true, {.hint = "Name"}), 10, 100, 380, -1);
  EXPECT_FALSE(unlimited->counterShown());
  // The disabled field is filled light grey, the enabled one shows the window.
  const QImage off = shown(disabled->field());
  const QImage on = shown(unlimited->field());
  // The sample is taken 20 pixels in from the right edge and 8 down, so it reads the fill and not
  // the outline, which is compared separately at x = 0.
  EXPECT_EQ(off.pixel(off.width() - 20, 8), 0xFFF8F9FCu);
  EXPECT_EQ(on.pixel(on.width() - 20, 8), 0xFFFFFFFFu);
  EXPECT_EQ(off.pixel(0, off.height() / 2), on.pixel(0, on.height() / 2));  // the same idle outline
  // Several lines make a taller plain-text field.
  auto* multi = place(AppInput::general(true, {.maxLines = 3}), 10, 200, 380, -1);
  EXPECT_NE(qobject_cast<QPlainTextEdit*>(multi->field()), nullptr);
}

TEST_F(InputsTest, SearchCrossSendsOneEmptyChangeAndFilterTurnsGreen) {
  TextController controller;
  QStringList changes;
  int filterTaps = 0;
  auto* box = place(new SearchBox({.hint = "Search by number or contact", .controller = &controller,
                                   .onChanged = [&](const QString& t) { changes << t; },
                                   .onFilterTap = [&] { ++filterTaps; }, .isFilterActive = true}),
                    0, 10, 400, 50);
  ASSERT_NE(box->filterButton(), nullptr);
  EXPECT_EQ(box->filterButton()->tint(), std::optional<Argb>(0xFF009667));
  EXPECT_GT(countNear(grabImage(box->filterButton()), 0xFF009667, 30), 20);
  EXPECT_EQ(box->filterButton()->accessibleName(), "Filter");
  QTest::mouseClick(box->filterButton(), Qt::LeftButton);
  EXPECT_EQ(filterTaps, 1);

  // The cross follows focus, not content: it is hidden before focus arrives and visible afterwards
  // while the field is still empty.
  EXPECT_FALSE(box->clearButton()->isVisible());
  box->field()->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(box->clearButton()->isVisible());
  QTest::keyClicks(box->field(), "ab");
  QTest::keyClick(box->field(), Qt::Key_Return);
  // Typing reports "a" and then "ab"; the third entry comes from Return, which sends the current
  // text again although nothing changed.
  EXPECT_EQ(changes, QStringList({"a", "ab", "ab"}));
  // Emptied so that the next comparison sees just what the cross sends, and a doubled notification
  // would fail it.
  changes.clear();
  QTest::mouseClick(box->clearButton(), Qt::LeftButton);
  EXPECT_EQ(changes, QStringList({""}));
  EXPECT_EQ(controller.text(), "");
  // The cross also drops the focus, and that is why it disappears itself on the next check.
  EXPECT_FALSE(box->field()->hasFocus());
  EXPECT_FALSE(box->clearButton()->isVisible());

  // The button depends on onFilterTap being given. An active filter without a callback shows no
  // button, while a callback without an active filter gives a dark one.
  auto* plain = place(new SearchBox({.hint = "Search", .isFilterActive = true}), 0, 100, 400, 50);
  EXPECT_EQ(plain->filterButton(), nullptr);
  auto* inactive = place(new SearchBox({.hint = "Search", .onFilterTap = [] {}}), 0, 200, 400, 50);
  EXPECT_EQ(inactive->filterButton()->tint(), std::optional<Argb>(0xFF0B0B0B));
  EXPECT_EQ(countNear(grabImage(inactive->filterButton()), 0xFF009667, 30), 0);
}

TEST_F(InputsTest, TextAreaCrossCallsOnClearOnly) {
  TextController controller;
  int changes = 0, clears = 0;
  // The check inside this callback runs at the moment of the call. If the callback never ran it
  // could not fail, so the clears == 1 check below is needed as well.
  auto* area = place(new TextArea(&controller, [&](const QString&) { ++changes; }, [&] {
    ++clears;
    // onClear runs before the text goes.
    EXPECT_EQ(controller.text(), "note");
  }), 10, 10, 380, -1);
  area->field()->setFocus();
  QApplication::processEvents();
  QTest::keyClicks(area->field(), "note");
  EXPECT_EQ(changes, 4);
  ASSERT_TRUE(area->clearButton()->isVisible());
  QTest::mouseClick(area->clearButton(), Qt::LeftButton);
  EXPECT_EQ(clears, 1);
  // Still the 4 changes from typing "note": emptying the area through its cross does not go
  // through the change callback, unlike the search box, whose cross reports a change.
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(controller.text(), "");
  EXPECT_FALSE(area->field()->hasFocus());
  // Enter inserts a line break.
  area->field()->setFocus();
  QTest::keyClicks(area->field(), "a");
  QTest::keyClick(area->field(), Qt::Key_Return);
  EXPECT_EQ(controller.text(), "a\n");
}

// The numbers run from 1 while the rows run from 0, so a test can tell a row index from an item's
// own number.
QList<DropdownItemModel> threeItems() {
  return {{"Sales", 1}, {"Support", 2}, {"Billing", 3}};
}

TEST_F(InputsTest, DropdownShowsHintValueAndCheckMark) {
  auto* hinted = place(new AppDropdown({.hint = "Select a category", .items = threeItems()}), 10, 10, 380, 49);
  EXPECT_EQ(hinted->shownText(), "Select a category");
  EXPECT_EQ(hinted->textColor(), 0xFF818181u);
  EXPECT_GT(countNear(grabImage(hinted), 0xFF818181, 20), 10);

  std::vector<int> picked;
  auto* chosen = place(new AppDropdown({.value = "Support", .hint = "Select", .items = threeItems(),
                                        .onChanged = [&](int i) { picked.push_back(i); },
                                        .semanticsLabel = "Category select", .menuSemanticsLabel = "Categories list",
                                        .itemSemanticsLabel = "Categories list item"}),
                       10, 100, 380, 49);
  EXPECT_EQ(chosen->textColor(), 0xFF0B0B0Bu);
  EXPECT_EQ(chosen->accessibleName(), "Category select");
  EXPECT_FALSE(chosen->isOpen());
  QTest::mouseClick(chosen, Qt::LeftButton);
  ASSERT_TRUE(chosen->isOpen());
  DialogLayer* menu = chosen->menu();
  ASSERT_NE(menu, nullptr);
  // 50 below the control's top-left corner, the window's width less 48.
  EXPECT_EQ(menu->content()->geometry().topLeft(), QPoint(10, 150));
  // The window is 400 wide, so 400 - 48 = 352; the control's own width of 380 plays no part.
  EXPECT_EQ(menu->content()->width(), 352);
  EXPECT_EQ(menu->content()->accessibleName(), "Categories list");
  // Rows are named by their zero-based index, so "item1" is "Support", the selected value. The
  // accessible name ends in the same index.
  auto* item1 = menu->findChild<QWidget*>("item1");
  ASSERT_NE(item1, nullptr);
  EXPECT_EQ(item1->accessibleName(), "Categories list item 1");
  EXPECT_NE(item1->findChild<QLabel*>("check"), nullptr);
  EXPECT_EQ(menu->findChild<QWidget*>("item0")->findChild<QLabel*>("check"), nullptr);
  EXPECT_EQ(item1->height(), 32);
  // QRect::bottom() is the last row of pixels inside the rectangle, hence the extra 1. A row
  // covering y 0 to 31 followed by one at y 42 gives 42 - 31 - 1 = 10.
  EXPECT_EQ(menu->findChild<QWidget*>("item2")->y() - item1->geometry().bottom() - 1, 10);

  QTest::mouseClick(menu->findChild<QWidget*>("item2"), Qt::LeftButton);
  QApplication::processEvents();
  // The callback gets the row index: "Billing" is row 2 and reports 2, not the 3 stored with it.
  EXPECT_EQ(picked, std::vector<int>({2}));
  EXPECT_FALSE(chosen->isOpen());

  // A dismiss (a tap outside the menu) sends nothing.
  QTest::mouseClick(chosen, Qt::LeftButton);
  ASSERT_TRUE(chosen->isOpen());
  // The click goes to the layer itself at x = 5, left of the menu content, which starts at x = 10.
  QTest::mouseClick(chosen->menu(), Qt::LeftButton, {}, QPoint(5, 690));
  QApplication::processEvents();
  EXPECT_FALSE(chosen->isOpen());
  EXPECT_EQ(picked, std::vector<int>({2}));
}

TEST_F(InputsTest, DropdownEdgeCases) {
  // Disabled: no arrow, does not open, grey text even with a value.
  auto* disabled = place(new AppDropdown({.value = "Sales", .items = threeItems(), .isEnabled = false}), 10, 10, 380, 49);
  EXPECT_FALSE(disabled->hasArrow());
  const QImage img = grabImage(disabled);
  // This strip covers the right-hand 50 pixels, where the arrow is drawn. The enabled dropdown
  // below is checked in the same strip and does have dark pixels there, which proves that the zero
  // here means a missing arrow and not a wrong place.
  EXPECT_EQ(countNear(img.copy(330, 0, 50, 49), 0xFF0B0B0B, 60), 0);
  EXPECT_EQ(img.pixel(200, 25), 0xFFF8F9FCu);
  QTest::mouseClick(disabled, Qt::LeftButton);
  EXPECT_FALSE(disabled->isOpen());
  EXPECT_EQ(disabled->textColor(), 0xFF818181u);
  auto* enabled = place(new AppDropdown({.value = "Sales", .items = threeItems()}), 10, 100, 380, 49);
  EXPECT_GT(countNear(grabImage(enabled).copy(330, 0, 50, 49), 0xFF0B0B0B, 60), 0);

  // A value that matches no label checks nothing; no items give an empty menu.
  auto* unmatched = place(new AppDropdown({.value = "Other", .items = threeItems()}), 10, 200, 380, 49);
  QTest::mouseClick(unmatched, Qt::LeftButton);
  ASSERT_NE(unmatched->menu(), nullptr);
  EXPECT_TRUE(unmatched->menu()->findChildren<QLabel*>("check").isEmpty());
  unmatched->menu()->finish(std::nullopt);
  auto* empty = place(new AppDropdown({.hint = "Select"}), 10, 300, 380, 49);
  QTest::mouseClick(empty, Qt::LeftButton);
  ASSERT_NE(empty->menu(), nullptr);
  EXPECT_EQ(empty->menu()->findChild<QWidget*>("item0"), nullptr);

  // A menu closing after its control has gone changes nothing.
  int calls = 0;
  auto* doomed = place(new AppDropdown({.items = threeItems(), .onChanged = [&](int) { ++calls; }}), 10, 400, 380, 49);
  QTest::mouseClick(doomed, Qt::LeftButton);
  // The menu has to be fetched before the control is deleted. QPointer becomes null if the layer
  // is destroyed, so the assertion after the delete shows that the menu outlives its control.
  QPointer<DialogLayer> menu = doomed->menu();
  delete doomed;
  ASSERT_TRUE(menu);
  // Finishes with a real choice, not a dismiss, so the zero calls come from the control being gone
  // and not from an empty answer.
  menu->finish(QVariant(1));
  QApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

TEST_F(InputsTest, PasteBubblePastesDialableTextAndGoesAfterThreeSeconds) {
  auto* field = place(new QLineEdit, 50, 300, 300, 40);
  field->setFocus();
  // The bubble hands over cleaned text and leaves the insertion to the caller. Putting it back on
  // the clipboard lets the field use its ordinary paste.
  auto pasteAction = [field](const QString& cleaned) {
    QApplication::clipboard()->setText(cleaned);
    field->paste();
  };
  QApplication::clipboard()->setText("+44 (20) 7946-0000");
  QPointer<PasteDropdown> bubble = PasteDropdown::show(field, &PasteDropdown::dialableOnly, pasteAction);
  ASSERT_TRUE(bubble);
  EXPECT_TRUE(bubble->isVisible());
  // Centred on the field less 45, 4 below its top (the frame adds the shadow's room).
  EXPECT_EQ(bubble->geometry().left() + 12, 50 + 150 - 45);
  EXPECT_EQ(bubble->geometry().top() + 12, 304);
  EXPECT_GT(countNear(grabImage(bubble), 0xFFECEEF5, 4), 100);
  QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(12 + 45, 12 + 26));
  settle();
  // The cleaning drops spaces, brackets and the hyphen but keeps the leading plus.
  EXPECT_EQ(field->text(), "+442079460000");
  EXPECT_FALSE(bubble);

  QPointer<PasteDropdown> second = PasteDropdown::show(field, &PasteDropdown::dialableOnly, pasteAction);
  ASSERT_TRUE(second);
  // 2900 + 100 makes exactly 3000 ms. The pointer turning null shows that the bubble was
  // destroyed, not just hidden.
  advance(2900);
  EXPECT_TRUE(second);
  advance(100);
  EXPECT_FALSE(second);
}

TEST_F(InputsTest, PasteWithNothingToPasteOnlyCloses) {
  auto* field = place(new QLineEdit, 50, 300, 300, 40);
  int pastes = 0;
  // Two ways of having nothing to paste: image data without text, and an empty text, for which the
  // null entry stands. The clipboard takes ownership of the QMimeData it is given, so the test
  // does not delete it.
  for (QMimeData* data : {new QMimeData, static_cast<QMimeData*>(nullptr)}) {
    if (data) {
      data->setData("image/png", QByteArray("\x89PNG"));
      QApplication::clipboard()->setMimeData(data);
    } else {
      QApplication::clipboard()->setText(QString());
    }
    QPointer<PasteDropdown> bubble = PasteDropdown::show(field, &PasteDropdown::dialableOnly, [&](const QString&) { ++pastes; });
    ASSERT_TRUE(bubble);
    bubble->paste();
    settle();
    EXPECT_FALSE(bubble);
  }
  // Checked after both rounds: the bubble closes each time without calling the paste action.
  EXPECT_EQ(pastes, 0);
  // A field that is not laid out gets no bubble.
  QLineEdit hidden;
  EXPECT_EQ(PasteDropdown::show(&hidden, &PasteDropdown::dialableOnly, [](const QString&) {}), nullptr);
}

TEST_F(InputsTest, SwitchAsksForTheOppositeAndDisabledIgnoresTaps) {
  // One row for each combination of value and enabled state, with the track colour expected for
  // it.
  struct Case {
    bool value;
    bool enabled;
    Argb track;
  };
  const std::vector<Case> cases = {
      {true, true, 0xFF6E4AFC}, {true, false, 0xFF9980FD}, {false, true, 0xFFCACACA}, {false, false, 0xFFDFE0E5}};
  int y = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.enabled));
    // Declared inside the loop so that each switch starts with an empty list and taps from an
    // earlier case cannot leak in.
    std::vector<bool> asked;
    auto* s = place(new AppSwitch(c.value, c.enabled, [&](bool v) { asked.push_back(v); }), 10, y);
    y += 40;
    EXPECT_EQ(s->size(), QSize(60, 32));
    const QImage img = grabImage(s);
    // The point (30, 2) is in the middle of the top edge, clear of the knob at either end. The
    // knob is sampled 16 pixels from an end, half the height of 32: x = 44 when on, x = 16 when
    // off.
    EXPECT_EQ(img.pixel(30, 2), c.track);
    // The white knob sits at the end that shows the value.
    EXPECT_EQ(img.pixel(c.value ? 44 : 16, 16), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(c.value ? 16 : 44, 16), c.track);
    QTest::mouseClick(s, Qt::LeftButton);
    if (c.enabled)
      EXPECT_EQ(asked, std::vector<bool>({!c.value}));
    else
      EXPECT_TRUE(asked.empty());
    EXPECT_EQ(s->value(), c.value);  // the screen decides
  }
  std::vector<bool> asked;
  auto* item = place(new ToggleItem("Notes and Categories", false, [&](bool v) { asked.push_back(v); }), 0, 300, 400, -1);
  QTest::mouseClick(item->toggle(), Qt::LeftButton);
  // The item starts off, so a tap on its toggle asks for true, following the same rule as the bare
  // switch.
  EXPECT_EQ(asked, std::vector<bool>({true}));
}

}  // namespace
