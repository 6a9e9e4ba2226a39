// The in-call keypad panel: each on-screen key asks the kit for its tone twice
// (the keypad and the panel's callback) and stops it once, goes into the field,
// and is sent into the bound call; the long press on "0" adds "+" there too.

#include "components/call_keypad.h"
#include "components/number_input.h"
#include "kestrelio_kit/kestrelio_kit.h"
#include "scripted_call_kit.h"
#include "sip/call.h"
#include "ui_fixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

// Records what a keypad does in two places: kit_ logs the calls made to the kit, and sent collects
// each tone passed to a call as "id:tone".
class CallKeypadTest : public kqtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The sender is shared by all keypads and outlives this fixture, while the lambda holds a
    // pointer to the fixture.
    KeypadWidget::touchToneSender() = [this](const std::shared_ptr<sip::Call>& c, const QString& tone) {
      sent << (c ? c->id : QStringLiteral("?")) + ":" + tone;
    };
  }
  void TearDown() override {
    // Clearing the sender keeps a later test from calling into a destroyed fixture.
    KeypadWidget::touchToneSender() = {};
    UiTest::TearDown();
  }
  // Keeps the method names in call order and drops the arguments, so the tests can compare the
  // plain sequence.
  QStringList kitCalls() const {
    QStringList out;
    for (const auto& c : kit_.calls()) out << c.method;
    return out;
  }
  kqtest::ScriptedCallKit kit_;
  // Takes kit_, which is therefore declared first and destroyed last.
  kit::ScopedChannels channels_{kit_};
  std::shared_ptr<sip::Call> call = std::make_shared<sip::Call>(QStringLiteral("call-1"), nullptr, true);
  QStringList sent;
};

TEST_F(CallKeypadTest, AKeyStartsTheToneTwiceStopsItOnceAndGoesIntoTheCall) {
  auto* panel = place(new CallKeypad(call), 0, 0, 400, 600);
  advance(0);
  EXPECT_TRUE(panel->numberField()->hasFocus());
  EXPECT_EQ(panel->keypad()->key(QStringLiteral("5"))->size(), QSize(70, 70));
  // Press and release are sent separately, because the tone starts with one and stops with the
  // other.
  QTest::mousePress(panel->keypad()->key(QStringLiteral("5")), Qt::LeftButton);
  advance(100);
  QTest::mouseRelease(panel->keypad()->key(QStringLiteral("5")), Qt::LeftButton);
  advance(0);
  EXPECT_THAT(kitCalls(), ElementsAre("startDTMFTone", "startDTMFTone", "stopDTMFTone"));
  EXPECT_THAT(sent, ElementsAre("call-1:5"));
  EXPECT_EQ(panel->controller().text(), QStringLiteral("5"));
}

// ms is the time between press and release; field and sent are what must result from it.
struct HoldCase {
  const char* name;
  int ms;
  const char* field;
  QStringList sent;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second GoogleTest
// base class beside the fixture's own.
class CallKeypadHold : public CallKeypadTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(CallKeypadHold, ZeroHeldLongAddsPlus) {
  auto* panel = place(new CallKeypad(call), 0, 0, 400, 600);
  QWidget* zero = panel->keypad()->key(QStringLiteral("0"));
  QTest::mousePress(zero, Qt::LeftButton);
  advance(GetParam().ms);
  QTest::mouseRelease(zero, Qt::LeftButton);
  advance(0);
  EXPECT_EQ(panel->controller().text(), QString::fromUtf8(GetParam().field));
  EXPECT_EQ(sent, GetParam().sent);
}

// The long hold keeps the 0 and adds the plus after it, in the field and in the call alike. The
// lambda ends the test names in "long" and "short" instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Table, CallKeypadHold,
                         ::testing::Values(HoldCase{"long", 600, "0+", {"call-1:0", "call-1:+"}},
                                           HoldCase{"short", 300, "0", {"call-1:0"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CallKeypadTest, KeysTypedOnTheKeyboardGoToTheFieldNotIntoTheCall) {
  auto* panel = place(new CallKeypad(call), 0, 0, 400, 600);
  advance(0);
  // The key goes to whichever widget has the focus, as real typing would, and not to a keypad
  // button.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_7, Qt::NoModifier);
  advance(0);
  EXPECT_EQ(panel->controller().text(), QStringLiteral("7"));
  EXPECT_TRUE(sent.isEmpty());
}

}  // namespace
