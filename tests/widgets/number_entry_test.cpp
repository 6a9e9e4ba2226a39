// The keypads' number entry: the mask as digits are typed, the keys of the
// computer's keyboard, the erase key, the clipboard and the paste bubble, the
// on-screen keys with the long press on "0", and the local tones while keys are
// held (heard here as the requests the call-kit plug-in receives).

#include "components/input_phone_number_controller.h"
#include "components/number_input.h"
#include "components/paste_dropdown.h"
#include "kestrelio_kit/kestrelio_kit.h"
#include "scripted_call_kit.h"
#include "ui_fixture.h"
#include "utils/user_locale_provider.h"
#include "widgets/dial_pad_components.h"
#include "widgets/keypad_widget.h"

#include <gmock/gmock.h>

#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>

using ::testing::ElementsAre;

namespace {

std::string s(const QString& q) { return q.toStdString(); }

// A key going down and up, as the window system delivers it.
void press(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
  // The event carries the key code and the typed text separately, as Qt does. The repeat flag
  // marks the extra presses that a held key produces.
  QKeyEvent e(QEvent::KeyPress, key, mods, text, repeat);
  // sendEvent() delivers directly and at once, whether or not the widget has the focus. Tests
  // about losing the focus have to move it themselves.
  QApplication::sendEvent(w, &e);
}
void release(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyRelease, key, mods, text, false);
  QApplication::sendEvent(w, &e);
}
void click(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  press(w, key, text, mods);
  release(w, key, text, mods);
}

class NumberEntryTest : public kqtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Installed before the test body creates a controller, because the masks depend on the user's
    // region.
    locale_ = std::make_unique<utils::ScopedUserLocaleProvider>(us_);
  }
  void TearDown() override {
    // Drops the provider while the locale it was built from is still alive.
    locale_.reset();
    UiTest::TearDown();
  }
  // Turns the recorded plug-in calls into short words that keep their order: startDTMFTone with
  // digit 5 becomes "start 5". Other methods appear under their own name, so an unexpected request
  // makes a comparison fail instead of going unnoticed.
  QStringList tones() const {
    QStringList out;
    for (const auto& c : kit_.calls()) {
      if (c.method == QLatin1String("startDTMFTone"))
        out << QStringLiteral("start ") + QString::fromStdString(c.arguments.value("digit", std::string()));
      else if (c.method == QLatin1String("stopDTMFTone"))
        out << QStringLiteral("stop");
      else
        out << c.method;
    }
    return out;
  }

  utils::FixedUserLocale us_{QStringLiteral("en-US")};
  std::unique_ptr<utils::ScopedUserLocaleProvider> locale_;
  kqtest::ScriptedCallKit kit_;
  // Built from kit_ and declared after it, so it is set up later and torn down earlier than the
  // object it points the channels to.
  kit::ScopedChannels channels_{kit_};
};

// ---- The mask as the digits are typed one by one (the user's locale is en-US,
// whose first mask is "+# (###) ###-####").

struct TypingCase {
  const char* keys;
  std::vector<const char*> shown;  // after each key
};

class MaskWhileTyping : public NumberEntryTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(MaskWhileTyping, ShowsEachStep) {
  InputPhoneNumberController c;
  const TypingCase& tc = GetParam();
  const QString keys = QString::fromUtf8(tc.keys);
  // The loop below indexes the expected texts by key, so the two lengths must agree before it
  // starts.
  ASSERT_EQ(size_t(keys.size()), tc.shown.size());
  for (int i = 0; i < keys.size(); ++i) {
    // The new key is added to the text as it is shown, mask included, so setText() has to see
    // through its own earlier mask: "(555) 123-4" plus "5" must become "(555) 123-45".
    c.setText(c.text() + keys[i]);
    EXPECT_EQ(s(c.text()), tc.shown[size_t(i)]) << "after key " << i + 1;
  }
}

// A national number stays bare for six digits and takes the mask at the seventh. With "+1" the
// mask begins at the first digit after the country code. One digit too many drops the mask
// altogether, since no part of it would fit.
INSTANTIATE_TEST_SUITE_P(
    Examples, MaskWhileTyping,
    ::testing::Values(
        TypingCase{"5551234567",
                   {"5", "55", "555", "5551", "55512", "555123", "(555) 123-4", "(555) 123-45", "(555) 123-456",
                    "(555) 123-4567"}},
        TypingCase{"+15551234567",
                   {"+", "+1", "+1 (5", "+1 (55", "+1 (555", "+1 (555) 1", "+1 (555) 12", "+1 (555) 123",
                    "+1 (555) 123-4", "+1 (555) 123-45", "+1 (555) 123-456", "+1 (555) 123-4567"}},
        // A number longer than its mask is shown as typed.
        TypingCase{"+155512345678", {"+", "+1", "+1 (5", "+1 (55", "+1 (555", "+1 (555) 1", "+1 (555) 12",
                                     "+1 (555) 123", "+1 (555) 123-4", "+1 (555) 123-45", "+1 (555) 123-456",
                                     "+1 (555) 123-4567", "+1 (555) 123-45678"}},
        // A country without a known code leaves the number alone.
        TypingCase{"+999", {"+", "+9", "+99", "+999"}}));

TEST_F(NumberEntryTest, AMaskedTextCarriesACaretAndAnUnmaskedOneNone) {
  InputPhoneNumberController c;
  c.setText(QStringLiteral("555123"));
  EXPECT_FALSE(c.selection().isValid());
  c.setText(QStringLiteral("5551234"));
  // The caret goes to the end of the masked text: "(555) 123-4" has 11 characters. Both number
  // getters return the digits without the mask.
  EXPECT_EQ(c.selection(), TextSelection::collapsed(11));
  EXPECT_EQ(s(c.number()), "5551234");
  EXPECT_EQ(s(c.numericNumber()), "5551234");
}

TEST_F(NumberEntryTest, ANumberWithoutTheUsersCountryIsShownAsTyped) {
  // A locale without a region cannot give a national mask: the text stays as typed.
  utils::FixedUserLocale bare(QStringLiteral("en"));
  // Stands in for the fixture's en-US locale until the end of this test. It is declared after the
  // locale it uses and therefore released first.
  utils::ScopedUserLocaleProvider use(bare);
  InputPhoneNumberController c;
  c.setText(QStringLiteral("5551234"));
  EXPECT_EQ(s(c.text()), "5551234");
}

// ---- Keys of the computer's keyboard on the number field.

struct KeyStep {
  int key;
  // What the key types, which can differ from what is printed on it: Shift with 3 arrives as "#".
  // The modifiers tell the number pad's keys from the main ones.
  const char* text;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
};
struct KeysCase {
  const char* name;
  const char* start;
  std::vector<KeyStep> keys;
  const char* shown;
  std::vector<const char*> kit;  // what the plug-in was asked
  int submits = 0;
};

class KeyboardKeys : public NumberEntryTest, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(KeyboardKeys, ChangeTheFieldAndSoundTheKey) {
  const KeysCase& kc = GetParam();
  InputPhoneNumberController c;
  // The start text goes through the mask, so a start of "5551234" is already "(555) 123-4" when
  // the first key arrives.
  c.setText(QString::fromUtf8(kc.start));
  int submits = 0;
  QString submitted;
  auto* field = place(numberInput(&c, QStringLiteral("Enter a number"),
                                  [&](const QString& t) {
                                    ++submits;
                                    submitted = t;
                                  }),
                      0, 100, 400);
  field->setFocus();
  // Each step is a full press and release. The release accounts for a "stop" in every row, even
  // where the press changed nothing.
  for (const KeyStep& k : kc.keys) click(field, k.key, QString::fromUtf8(k.text), k.mods);
  settle();
  EXPECT_EQ(s(c.text()), kc.shown);
  std::vector<std::string> expected(kc.kit.begin(), kc.kit.end());
  std::vector<std::string> got;
  for (const QString& t : tones()) got.push_back(s(t));
  EXPECT_EQ(got, expected);
  if (kc.submits) { EXPECT_EQ(s(submitted), kc.shown); }
}

// A dialable key adds its character and starts a tone; other keys only cause the stop on release.
// Backspace on "(555) 123-4" removes the 4 together with the dash before it, and Ctrl+Z empties
// the field.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyboardKeys,
    ::testing::Values(
        KeysCase{"digits", "", {{Qt::Key_1, "1"}, {Qt::Key_2, "2"}}, "12", {"start 1", "stop", "start 2", "stop"}},
        KeysCase{"shift3", "", {{Qt::Key_NumberSign, "#", Qt::ShiftModifier}}, "#", {"start #", "stop"}},
        KeysCase{"star", "1", {{Qt::Key_Asterisk, "*", Qt::ShiftModifier}}, "1*", {"start *", "stop"}},
        KeysCase{"keypadPlus", "", {{Qt::Key_Plus, "+", Qt::KeypadModifier}}, "+", {"start +", "stop"}},
        KeysCase{"keypadDigit", "", {{Qt::Key_7, "7", Qt::KeypadModifier}}, "7", {"start 7", "stop"}},
        // Letters, "-" and space change nothing; their release still stops the tone.
        KeysCase{"ignored", "12", {{Qt::Key_A, "a"}, {Qt::Key_Minus, "-"}, {Qt::Key_Space, " "}}, "12",
                 {"stop", "stop", "stop"}},
        // Right-to-left and control marks are not dialable either.
        KeysCase{"marks", "1", {{Qt::Key_unknown, "\u200F"}, {Qt::Key_unknown, "\u202E"}}, "1", {"stop", "stop"}},
        KeysCase{"enter", "5551234", {{Qt::Key_Return, "\r"}}, "(555) 123-4", {"stop"}, 1},
        KeysCase{"keypadEnter", "5551234", {{Qt::Key_Enter, "\r", Qt::KeypadModifier}}, "(555) 123-4", {"stop"}, 0},
        KeysCase{"backspace", "5551234", {{Qt::Key_Backspace, "\b"}}, "(555) 123", {"stop"}},
        KeysCase{"ctrlZ", "5551234", {{Qt::Key_Z, "\x1a", Qt::ControlModifier}}, "", {"stop"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NumberEntryTest, CtrlZCollapsesTheSelectionAtTheStart) {
  // The braces matter: with round brackets, QString() here would make the line declare a function
  // instead of a controller.
  InputPhoneNumberController c(QString{});
  c.setText(QStringLiteral("+15551234567"));
  auto* field = place(numberInput(&c), 0, 100, 400);
  click(field, Qt::Key_Z, QStringLiteral("\x1a"), Qt::ControlModifier);
  // After Ctrl+Z there is a caret at 0, not the absent selection that a short unmasked text has.
  // The comparison covers text and selection together.
  EXPECT_EQ(c.value(), (TextValue{QString(), TextSelection::collapsed(0)}));
}

TEST_F(NumberEntryTest, AnAutoRepeatedKeyIsNotAppendedAgain) {
  InputPhoneNumberController c;
  auto* field = place(numberInput(&c), 0, 100, 400);
  press(field, Qt::Key_5, QStringLiteral("5"));
  // The last argument marks these presses as auto-repeat. They must neither add a digit nor start
  // the tone anew, so three presses and one release give one "5", one start and one stop.
  press(field, Qt::Key_5, QStringLiteral("5"), Qt::NoModifier, true);
  press(field, Qt::Key_5, QStringLiteral("5"), Qt::NoModifier, true);
  release(field, Qt::Key_5, QStringLiteral("5"));
  settle();
  EXPECT_EQ(s(c.text()), "5");
  EXPECT_THAT(tones(), ElementsAre("start 5", "stop"));
}

TEST_F(NumberEntryTest, AKeyHeldWhenTheFieldLosesTheFocusStopsItsTone) {
  InputPhoneNumberController c;
  auto* field = place(numberInput(&c), 0, 100, 400);
  auto* other = place(new QLineEdit, 0, 300, 200);
  field->setFocus();
  settle();
  press(field, Qt::Key_5, QStringLiteral("5"));
  settle();
  other->setFocus();  // the key-up goes to the other control
  settle();
  // No release was sent to the field, so the stop can only come from the loss of focus. Without it
  // the tone would go on sounding.
  EXPECT_THAT(tones(), ElementsAre("start 5", "stop"));
  // Empties the record so that the check after hide() sees nothing but what hiding itself asks
  // for.
  kit_.clearCalls();
  field->hide();  // hiding with no key held asks for nothing
  settle();
  EXPECT_TRUE(tones().isEmpty());
}

// ---- The erase key.

struct EraseCase {
  const char* name;
  const char* start;
  int caret;  // -1: the text as the mask left it
  const char* shown;
  // -1 is the base of an absent selection, so rows with -1 expect that no caret appears.
  int caretAfter;
};

class EraseKeyRule : public NumberEntryTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EraseKeyRule, RemovesOneCharacter) {
  const EraseCase& ec = GetParam();
  InputPhoneNumberController c;
  // setValue() stores text and selection as given. setText() would run the mask and place a caret,
  // and the case without one could not be reached.
  if (ec.caret == -2) {
    c.setValue({QString::fromUtf8(ec.start), {}});  // unmasked, no caret
  } else {
    c.setText(QString::fromUtf8(ec.start));
    // Set after the text, because masking in setText() puts the caret at the end.
    if (ec.caret >= 0) c.setSelection(TextSelection::collapsed(ec.caret));
  }
  c.onClearKeyPress();
  EXPECT_EQ(s(c.text()), ec.shown);
  EXPECT_EQ(c.selection().base, ec.caretAfter);
}

// In "caretInside" the caret at 3 in "(555) 123-4" removes the second 5, the remaining digits
// 551234 are grouped anew, and the caret ends at 2. In "caretAtEnd" the 4 goes and takes the dash
// with it, which leaves 9 characters and the caret at 9. Six digits reached by erasing keep a
// mask, while six typed digits are shown bare.
INSTANTIATE_TEST_SUITE_P(
    Table, EraseKeyRule,
    ::testing::Values(
        // Without a caret the mask characters go with the last digit.
        EraseCase{"unmaskedLong", "(555) 123-45", -2, "(555) 123-4", 11},
        EraseCase{"short", "1234", -1, "123", -1},
        EraseCase{"keepsStarAndHash", "*12#", -1, "*12", -1},
        // With a caret the character before it goes and the caret moves back.
        EraseCase{"caretAtEnd", "5551234", -1, "(555) 123", 9},
        // The rest is masked again: (55) 123-4 becomes (551) 234.
        EraseCase{"caretInside", "5551234", 3, "(551) 234", 2},
        // A caret at 0 counts as the end.
        EraseCase{"caretAtZero", "5551234", 0, "(555) 123", 9},
        EraseCase{"empty", "", -1, "", -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NumberEntryTest, EraseKeyTapErasesAndALongPressEmptiesTheField) {
  InputPhoneNumberController c;
  c.setText(QStringLiteral("5551234"));
  DialPadComponents pad;
  int taps = 0, longs = 0;
  // The long-press handler comes first and the tap handler second. Swapped, a short tap would
  // empty the field.
  auto* erase = place(pad.clearButton(QSize(72, 70), [&] { ++longs; c.setText({}); }, [&] { ++taps; c.onClearKeyPress(); }),
                      0, 400);
  EXPECT_EQ(erase->accessibleName(), QStringLiteral("Erase button"));
  QTest::mousePress(erase, Qt::LeftButton);
  advance(100);
  QTest::mouseRelease(erase, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(s(c.text()), "(555) 123");
  QTest::mousePress(erase, Qt::LeftButton);
  advance(600);
  QTest::mouseRelease(erase, Qt::LeftButton);
  EXPECT_EQ(longs, 1);
  // The release that ends a long press must not count as a tap as well, so the count stays at 1
  // from the first press.
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(s(c.text()), "");
}

// ---- The on-screen keys and the long press on "0".

struct LongPressCase {
  const char* name;
  const char* start;
  std::vector<std::pair<const char*, int>> presses;  // key and how long it is held
  const char* shown;
};

class OnScreenKeys : public NumberEntryTest, public ::testing::WithParamInterface<LongPressCase> {};

TEST_P(OnScreenKeys, FillTheField) {
  const LongPressCase& lc = GetParam();
  InputPhoneNumberController c;
  c.setText(QString::fromUtf8(lc.start));
  DialPadComponents pad;
  // The keys write through the controller, so this covers the timing of the press and the
  // controller's handling of "+" together.
  auto* keypad = place(pad.keypadGen(QSize(72, 70), [&](const QString& key, bool) { c.onKeypadKey(key); }), 0, 100);
  for (const auto& [key, ms] : lc.presses) {
    QWidget* k = keypad->key(QString::fromUtf8(key));
    QTest::mousePress(k, Qt::LeftButton);
    // Time passes while the button is down, and this alone decides between a tap and a long press.
    advance(ms);
    QTest::mouseRelease(k, Qt::LeftButton);
    settle();
  }
  EXPECT_EQ(s(c.text()), lc.shown);
}

// A long press on "0" gives the zero first and then the plus. The plus replaces a text that is
// just "0" or "000", but is appended to others: "000" held once more becomes "0000+", and "12"
// becomes "120+". The limit is 500 ms inclusive, so 499 is still a tap, and "5" has no long-press
// meaning.
INSTANTIATE_TEST_SUITE_P(
    Table, OnScreenKeys,
    ::testing::Values(LongPressCase{"zerosThenLong", "", {{"0", 100}, {"0", 100}, {"0", 600}}, "+"},
                      LongPressCase{"fourZeros", "000", {{"0", 600}}, "0000+"},
                      LongPressCase{"afterDigits", "12", {{"0", 600}}, "120+"},
                      LongPressCase{"exactly500", "", {{"0", 500}}, "+"},
                      LongPressCase{"short", "", {{"0", 499}}, "0"},
                      LongPressCase{"longOther", "", {{"5", 900}}, "5"},
                      LongPressCase{"starHash", "", {{"*", 50}, {"#", 50}}, "*#"}),
    [](const auto& info) { return std::string(info.param.name); });

// Drives the controller directly, without keys or timing, so a failure here points to the text
// rule and not to the long press.
TEST_F(NumberEntryTest, ALongZeroOverThreeZerosGivesOnlyPlus) {
  InputPhoneNumberController c;
  c.setText(QStringLiteral("00"));
  c.onKeypadKey(QStringLiteral("0"));
  EXPECT_EQ(s(c.text()), "000");
  c.onKeypadKey(QStringLiteral("+"));
  EXPECT_EQ(s(c.text()), "+");
}

// ---- Clipboard (in-process clipboard here; the X clipboard has its own test).

struct PasteCase {
  const char* name;
  const char* start;
  // Both at -1 means no selection, and equal values mean a caret. Otherwise the text from the base
  // up to, but not including, the extent is selected.
  int selBase, selExtent;  // -1: none
  const char* clipboard;
  const char* shown;
  int caret;
};

class PasteRule : public NumberEntryTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteRule, KeepsOnlyDialableCharacters) {
  const PasteCase& pc = GetParam();
  InputPhoneNumberController c;
  // setValue() keeps the start text and selection exactly as the row gives them, so positions
  // refer to the plain digits and not to a masked text.
  c.setValue({QString::fromUtf8(pc.start), {pc.selBase, pc.selExtent}});
  auto* field = place(numberInput(&c), 0, 100, 400);
  QApplication::clipboard()->setText(QString::fromUtf8(pc.clipboard));
  click(field, Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
  EXPECT_EQ(s(c.text()), pc.shown);
  EXPECT_EQ(c.selection().base, pc.caret);
}

// The caret ends behind the inserted characters: replacing "23" at 1 with "99" gives 1 + 2 = 3.
// Where the result is masked it stands at the end, 17 for the full US number. Letters, direction
// marks, tabs and line breaks are dropped, and a clipboard with nothing dialable leaves both text
// and caret as they were.
INSTANTIATE_TEST_SUITE_P(
    Table, PasteRule,
    ::testing::Values(PasteCase{"tel", "", -1, -1, "tel: +1 (555) 123-4567", "+1 (555) 123-4567", 17},
                      PasteCase{"letters", "12", -1, -1, "abc", "12", -1},
                      PasteCase{"marks", "", -1, -1, "\u200F+44\u202E 20\t7946\n0018", "+44 207 946 0018", 16},
                      PasteCase{"replacesSelection", "123456", 1, 3, "99", "199456", 3},
                      PasteCase{"atCaret", "1234", 2, 2, "*#", "12*#34", 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NumberEntryTest, CopyAndCutTakeTheSelection) {
  InputPhoneNumberController c;
  // Covers positions 1 to 3, the characters "234", because the end position 4 is exclusive.
  c.setValue({QStringLiteral("123456"), {1, 4}});
  auto* field = place(numberInput(&c), 0, 100, 400);
  click(field, Qt::Key_C, QStringLiteral("\x03"), Qt::ControlModifier);
  EXPECT_EQ(s(QApplication::clipboard()->text()), "234");
  EXPECT_EQ(s(c.text()), "123456");
  // Cleared so that the next check proves the cut wrote the text, and does not find what the copy
  // left behind.
  QApplication::clipboard()->clear();
  click(field, Qt::Key_X, QStringLiteral("\x18"), Qt::ControlModifier);
  EXPECT_EQ(s(QApplication::clipboard()->text()), "234");
  // Cutting joins the two ends and leaves a caret where the selection began.
  EXPECT_EQ(c.value(), (TextValue{QStringLiteral("156"), TextSelection::collapsed(1)}));
  // Without a selection neither touches the clipboard.
  QApplication::clipboard()->setText(QStringLiteral("keep"));
  // An empty selection value means neither a range nor a caret, so the cut has nothing to take.
  c.setValue({QStringLiteral("123"), {}});
  click(field, Qt::Key_X, QStringLiteral("\x18"), Qt::ControlModifier);
  EXPECT_EQ(s(QApplication::clipboard()->text()), "keep");
  EXPECT_EQ(s(c.text()), "123");
}

TEST_F(NumberEntryTest, TwoRightClicksWithinASecondOpenOneBubbleThatLeavesTheClipboardAlone) {
  InputPhoneNumberController c;
  auto* field = place(numberInput(&c), 0, 100, 400);
  // The clicks go to the inner line edit, which is the control that a real pointer would hit.
  QLineEdit* inner = field->inputField();
  advance(1000);  // the field was made a second ago
  QTest::mousePress(inner, Qt::RightButton);
  PasteDropdown* first = field->pasteBubble();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(field->isShowingContext());
  // The second right click only clears the flag.
  QTest::mousePress(inner, Qt::RightButton);
  EXPECT_FALSE(field->isShowingContext());
  EXPECT_EQ(field->pasteBubble(), first);
  // Within the same second no new bubble opens.
  advance(400);
  QTest::mousePress(inner, Qt::RightButton);
  EXPECT_FALSE(field->isShowingContext());
  EXPECT_EQ(field->pasteBubble(), first);

  QApplication::clipboard()->setText(QStringLiteral("call +1 555 123 4567 now"));
  // The bubble filters as it pastes: the words are dropped and the number is masked. The clipboard
  // itself must keep the full sentence, because the user may want to paste it elsewhere.
  first->paste();
  settle();
  EXPECT_EQ(s(c.text()), "+1 (555) 123-4567");
  EXPECT_EQ(s(QApplication::clipboard()->text()), "call +1 555 123 4567 now");
}

TEST_F(NumberEntryTest, ABubbleThatClosesByItselfLeavesTheFlagForTheNextRightClick) {
  InputPhoneNumberController c;
  auto* field = place(numberInput(&c), 0, 100, 400);
  advance(1000);
  QTest::mousePress(field->inputField(), Qt::RightButton);
  ASSERT_TRUE(field->pasteBubble());
  advance(3100);  // the bubble has gone
  EXPECT_FALSE(field->pasteBubble());
  EXPECT_TRUE(field->isShowingContext());
  // The flag outlives the bubble that closed by itself, so this click just clears it and the one
  // after it opens a new bubble.
  QTest::mousePress(field->inputField(), Qt::RightButton);
  EXPECT_FALSE(field->pasteBubble());
  QTest::mousePress(field->inputField(), Qt::RightButton);
  EXPECT_TRUE(field->pasteBubble());
}

// ---- The keypad's own keyboard handling and touch tones.

class KeypadTest : public NumberEntryTest {
 protected:
  void SetUp() override {
    NumberEntryTest::SetUp();
    // The sender is shared by the whole process and the lambda holds this fixture, so TearDown()
    // clears it before the fixture is destroyed. The call argument is ignored.
    KeypadWidget::touchToneSender() = [this](const std::shared_ptr<sip::Call>&, const QString& tone) { sent << tone; };
  }
  void TearDown() override {
    KeypadWidget::touchToneSender() = {};
    NumberEntryTest::TearDown();
  }
  // Tones addressed to the call. Kept apart from reported, which collects the keys handed to the
  // keypad's owner, because an unbound keypad fills just the second list.
  QStringList sent;
  QStringList reported;
  KeypadWidget* makeKeypad(bool bound) {
    // A non-null pointer that refers to no object, enough for the keypad to count as bound. It
    // must not be dereferenced, and the empty deleter keeps the shared pointer from freeing it.
    auto call = bound ? std::shared_ptr<sip::Call>(reinterpret_cast<sip::Call*>(0x1), [](sip::Call*) {}) : nullptr;
    auto* k = place(new KeypadWidget([this](const QString& key, bool) { reported << key; }, QSize(70, 70), call), 0, 100);
    // The keypad needs the focus first, or the tests that take it away would have nothing to lose.
    k->setFocus();
    settle();
    return k;
  }
};

TEST_F(KeypadTest, AKeyOfABoundKeypadSoundsWhileHeldAndIsSentOnce) {
  auto* pad = makeKeypad(true);
  QTest::mousePress(pad->key(QStringLiteral("5")), Qt::LeftButton);
  // A step of 0 runs what is already due without moving the time, so the press does not age
  // towards a long press.
  advance(0);
  EXPECT_TRUE(pad->key(QStringLiteral("5"))->isPressed());
  EXPECT_THAT(tones(), ElementsAre("start 5"));
  QTest::mouseRelease(pad->key(QStringLiteral("5")), Qt::LeftButton);
  advance(0);
  EXPECT_FALSE(pad->key(QStringLiteral("5"))->isPressed());
  EXPECT_THAT(tones(), ElementsAre("start 5", "stop"));
  // The call gets the digit once for a press and release, while the local tone has a start and a
  // stop of its own.
  EXPECT_THAT(sent, ElementsAre("5"));
  EXPECT_THAT(reported, ElementsAre("5"));
}

TEST_F(KeypadTest, AnUnboundKeypadSendsNoTouchTone) {
  auto* pad = makeKeypad(false);
  QTest::mouseClick(pad->key(QStringLiteral("5")), Qt::LeftButton);
  settle();
  // Without a call nothing is sent, yet the owner still receives the key and can fill its number
  // field.
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_THAT(reported, ElementsAre("5"));
}

struct PadKeysCase {
  const char* name;
  std::vector<std::pair<bool, KeyStep>> events;  // true: down, false: up
  std::vector<const char*> reported;
  std::vector<const char*> kit;
};

class KeypadKeyboard : public KeypadTest, public ::testing::WithParamInterface<PadKeysCase> {};

TEST_P(KeypadKeyboard, MapsKeysWhileNoneIsHeld) {
  auto* pad = makeKeypad(true);
  // Presses and releases are separate events here, unlike in the number field's table, so a row
  // can overlap two keys.
  for (const auto& [down, k] : GetParam().events) {
    if (down)
      press(pad, k.key, QString::fromUtf8(k.text), k.mods);
    else
      release(pad, k.key, QString::fromUtf8(k.text), k.mods);
  }
  advance(0);
  std::vector<std::string> rep, kit;
  for (const QString& r : reported) rep.push_back(s(r));
  for (const QString& t : tones()) kit.push_back(s(t));
  EXPECT_EQ(rep, std::vector<std::string>(GetParam().reported.begin(), GetParam().reported.end()));
  EXPECT_EQ(kit, std::vector<std::string>(GetParam().kit.begin(), GetParam().kit.end()));
  // The keypad is bound, so each key it reports must also reach the call, and a key it ignores
  // must not.
  EXPECT_EQ(sent.size(), qsizetype(rep.size()));
}

// While one key is down, further presses are ignored. In "twoAtOnce" the 2 arrives under a held 1,
// so only 1 is reported, and the two releases yield a single stop. A letter or Shift reports
// nothing, but it occupies the keypad or at least causes a stop when a key comes up.
INSTANTIATE_TEST_SUITE_P(
    Table, KeypadKeyboard,
    ::testing::Values(
        PadKeysCase{"digit", {{true, {Qt::Key_7, "7"}}, {false, {Qt::Key_7, "7"}}}, {"7"}, {"start 7", "stop"}},
        PadKeysCase{"keypadDigit",
                    {{true, {Qt::Key_3, "3", Qt::KeypadModifier}}, {false, {Qt::Key_3, "3", Qt::KeypadModifier}}},
                    {"3"},
                    {"start 3", "stop"}},
        PadKeysCase{"keypadMultiply",
                    {{true, {Qt::Key_Asterisk, "*", Qt::KeypadModifier}}, {false, {Qt::Key_Asterisk, "*", Qt::KeypadModifier}}},
                    {"*"},
                    {"start *", "stop"}},
        PadKeysCase{"keypadAdd",
                    {{true, {Qt::Key_Plus, "+", Qt::KeypadModifier}}, {false, {Qt::Key_Plus, "+", Qt::KeypadModifier}}},
                    {"+"},
                    {"start +", "stop"}},
        PadKeysCase{"numberSign", {{true, {Qt::Key_NumberSign, "#"}}, {false, {Qt::Key_NumberSign, "#"}}}, {"#"}, {"start #", "stop"}},
        // Shift goes down first and is held: the "3" under it waits for a key-up.
        PadKeysCase{"shiftThen3",
                    {{true, {Qt::Key_Shift, ""}}, {true, {Qt::Key_3, "#", Qt::ShiftModifier}},
                     {false, {Qt::Key_3, "#", Qt::ShiftModifier}}},
                    {},
                    {"stop"}},
        PadKeysCase{"letter", {{true, {Qt::Key_A, "a"}}, {false, {Qt::Key_A, "a"}}}, {}, {"stop"}},
        PadKeysCase{"twoAtOnce",
                    {{true, {Qt::Key_1, "1"}}, {true, {Qt::Key_2, "2"}}, {false, {Qt::Key_2, "2"}}, {false, {Qt::Key_1, "1"}}},
                    {"1"},
                    {"start 1", "stop"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeypadTest, AKeyHeldWhenTheKeypadLosesTheFocusStopsItsToneAndFreesTheKeypad) {
  auto* pad = makeKeypad(false);
  auto* other = place(new QLineEdit, 0, 500, 200);
  press(pad, Qt::Key_5, QStringLiteral("5"));
  advance(0);
  ASSERT_TRUE(pad->isKeyHeld());
  other->setFocus();
  settle();
  // The loss of focus must also clear the held state. Otherwise the 6 below would be ignored as a
  // second key pressed under the 5.
  EXPECT_FALSE(pad->isKeyHeld());
  EXPECT_THAT(tones(), ElementsAre("start 5", "stop"));
  // Back on the keypad the next key works at once.
  pad->setFocus();
  settle();
  press(pad, Qt::Key_6, QStringLiteral("6"));
  release(pad, Qt::Key_6, QStringLiteral("6"));
  advance(0);
  EXPECT_THAT(reported, ElementsAre("5", "6"));
}

TEST_F(KeypadTest, AKeyHeldWhenTheKeypadHidesStopsItsTone) {
  auto* pad = makeKeypad(false);
  press(pad, Qt::Key_5, QStringLiteral("5"));
  advance(0);
  // Removes the recorded start, so the single "stop" expected below is the one that hiding causes.
  kit_.clearCalls();
  pad->hide();
  settle();
  EXPECT_THAT(tones(), ElementsAre("stop"));
  EXPECT_FALSE(pad->isKeyHeld());
}

TEST_F(KeypadTest, APressThatSlidesOffTheKeyIsCancelledWithoutAPlus) {
  auto* pad = makeKeypad(false);
  QWidget* zero = pad->key(QStringLiteral("0"));
  QTest::mousePress(zero, Qt::LeftButton);
  // Longer than the 500 ms limit, so the press already qualifies as a long one when the pointer
  // leaves the key. That no "+" is reported shows that the hold alone is not enough.
  advance(700);
  // Built by hand so that the left button counts as still down during the move: a move event names
  // no button of its own and lists the held ones separately.
  QMouseEvent move(QEvent::MouseMove, QPointF(-30, -30), zero->mapToGlobal(QPointF(-30, -30)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(zero, &move);
  QTest::mouseRelease(zero, Qt::LeftButton, {}, QPoint(-30, -30));
  advance(0);
  EXPECT_THAT(reported, ElementsAre("0"));
  // Cancelling affects the plus and not the sound: the tone must end even though the release falls
  // outside the key.
  EXPECT_THAT(tones(), ElementsAre("start 0", "stop"));
}

// ---- Clean-up when a keypad closes.

struct CleanupCase {
  const char* name;
  bool activeCall;
  std::vector<const char*> kit;
};

class KeypadCleanup : public NumberEntryTest, public ::testing::WithParamInterface<CleanupCase> {};

TEST_P(KeypadCleanup, KeepsThePlayerOnlyForALiveCall) {
  const bool active = GetParam().activeCall;
  // The hook is shared by the whole process, so its value is kept and put back once the pad is
  // gone.
  auto saved = DTMFMixin::hasActiveCalls();
  DTMFMixin::hasActiveCalls() = [active] { return active; };
  {
    // The inner block ends the pad's life before the calls are read, so requests from both
    // cleanup() and its destruction are in the record.
    DialPadComponents pad;
    pad.cleanup();
  }
  settle();
  DTMFMixin::hasActiveCalls() = saved;
  std::vector<std::string> got;
  for (const QString& t : tones()) got.push_back(s(t));
  EXPECT_EQ(got, std::vector<std::string>(GetParam().kit.begin(), GetParam().kit.end()));
}

// The tone is stopped in both rows. cleanupDTMF is asked for only when no call is active, since a
// live call still needs the tone player.
INSTANTIATE_TEST_SUITE_P(Table, KeypadCleanup,
                         ::testing::Values(CleanupCase{"withCall", true, {"stop", "stop"}},
                                           CleanupCase{"withoutCall", false, {"stop", "stop", "cleanupDTMF"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NumberEntryTest, AFailingPlugInNeverReachesTheKeypad) {
  // Two different failures: one method answers with an error, the other has no implementation at
  // all. Neither may disturb typing or closing.
  kit_.fail(QStringLiteral("cleanupDTMF"), QStringLiteral("E"), QStringLiteral("gone"));
  kit_.missing(QStringLiteral("startDTMFTone"));
  auto saved = DTMFMixin::hasActiveCalls();
  // With no active call the clean-up goes as far as requesting cleanupDTMF, the method set to fail
  // above.
  DTMFMixin::hasActiveCalls() = [] { return false; };
  {
    InputPhoneNumberController c;
    DialPadComponents pad;
    auto* keypad = place(pad.keypadGen(QSize(72, 70), [&](const QString& key, bool) { c.onKeypadKey(key); }), 0, 100);
    QTest::mouseClick(keypad->key(QStringLiteral("1")), Qt::LeftButton);
    settle();
    EXPECT_EQ(s(c.text()), "1");
    // The keypad's callback refers to c, and the window would keep the keypad beyond this block.
    // It is deleted while the controller and the pad are still alive.
    delete keypad;
    settle();
  }
  DTMFMixin::hasActiveCalls() = saved;
  // The request was recorded although it failed, which shows that the failing path really ran.
  EXPECT_TRUE(tones().contains(QStringLiteral("cleanupDTMF")));
}

}  // namespace
