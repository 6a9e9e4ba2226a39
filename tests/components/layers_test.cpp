#include <gtest/gtest.h>

#include <QLabel>

#include "components/app_pages.h"
#include "components/dialog_layer.h"
#include "components/tween.h"
#include "core/coro/lifetime.h"
#include "ui_fixture.h"

namespace {

class LayersTest : public kqtest::UiTest {};

TEST_F(LayersTest, TweenRunsOnTheSeamAndEndsExactlyOnTime) {
  Tween t(100, QEasingCurve::Linear);
  int finished = 0;
  QObject::connect(&t, &Tween::finished, [&] { ++finished; });
  t.forward();
  advance(48);
  EXPECT_NEAR(t.value(), 0.48, 0.01);
  advance(51);
  EXPECT_TRUE(t.isRunning());
  advance(1);
  EXPECT_FALSE(t.isRunning());
  EXPECT_DOUBLE_EQ(t.value(), 1.0);
  EXPECT_EQ(finished, 1);
  // Backward from the end takes the whole time again; from half-way, half of it.
  t.backward();
  advance(50);
  EXPECT_NEAR(t.value(), 0.5, 0.03);  // the last frame came at 48 ms
  t.forward();
  advance(50);
  EXPECT_DOUBLE_EQ(t.value(), 1.0);
  EXPECT_EQ(finished, 2);
  // Nothing moves while the clock stands still.
  Tween still(100);
  still.forward();
  settle();
  EXPECT_DOUBLE_EQ(still.value(), 0.0);
}

TEST_F(LayersTest, AnAwaitedDialogAnswersNoneWhenItsWindowCloses) {
  std::optional<std::optional<bool>> answer;
  core::spawn([](QWidget* ctx, std::optional<std::optional<bool>>* out) -> QCoro::Task<> {
    const QString message = QStringLiteral("Leave?");
    auto dialog = showWarningDialog(ctx, message);
    *out = co_await std::move(dialog);
  }(window.get(), &answer));
  ASSERT_NE(host->topLayer(), nullptr);
  window.reset();
  for (int i = 0; i < 3 && !answer; ++i) settle();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, std::nullopt);
}

TEST_F(LayersTest, LayersStackAndFollowTheWindowSize) {
  DialogLayer* first = AppPages::alert({}, window.get(), "first");
  DialogLayer* second = AppPages::loader(window.get(), "busy");
  EXPECT_EQ(host->layers(), QList<DialogLayer*>({first, second}));
  EXPECT_EQ(host->topLayer(), second);
  window->resize(500, 800);
  settle();
  EXPECT_EQ(first->geometry(), QRect(0, 0, 500, 800));
  EXPECT_EQ(first->content()->width(), 500 - 32);
  // Escape dismisses a dismissible dialog, not the loader.
  QTest::keyClick(second, Qt::Key_Escape);
  settle();
  EXPECT_EQ(host->topLayer(), second);
  second->finish(std::nullopt);
  settle();
  QTest::keyClick(first, Qt::Key_Escape);
  settle();
  EXPECT_EQ(host->topLayer(), nullptr);
}

}  // namespace
