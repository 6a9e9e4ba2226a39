#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>

#include "components/app_pages.h"
#include "components/dialog_layer.h"
#include "components/popup_placement.h"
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

// A 200 x 150 menu beside a 24 x 24 button of a 400 x 700 window whose top-left is at
// (1000, 50) on the screen.
TEST(PopupPlacement, AMenuOpensOnTheSideThatFitsInsideTheWindow) {
  const QRect window(1000, 50, 400, 700);
  const QSize menu(200, 150);
  struct Case {
    const char* name;
    QRect anchor;
    QRect expected;
  } cases[] = {
      {"room right and below: below, from the button's left", QRect(1100, 200, 24, 24), QRect(1100, 224, 200, 150)},
      {"button at the right edge: ends at its right edge", QRect(1360, 200, 24, 24), QRect(1184, 224, 200, 150)},
      {"button at the bottom: above it", QRect(1100, 700, 24, 24), QRect(1100, 550, 200, 150)},
      {"bottom right corner: above, ending at its right", QRect(1370, 720, 24, 24), QRect(1194, 570, 200, 150)},
      {"a point near the right edge: ends at the point", QRect(QPoint(1390, 300), QSize(0, 0)), QRect(1190, 300, 200, 150)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect got = ui::popupGeometry(window, c.anchor, menu);
    EXPECT_EQ(got, c.expected) << got.x() << ',' << got.y();
    EXPECT_TRUE(window.contains(got));
  }
  // Wider than the window: its left edge stays on the window's.
  EXPECT_EQ(ui::popupGeometry(window, QRect(1300, 100, 24, 24), QSize(500, 100)), QRect(1000, 124, 500, 100));
}

// Each opening puts a keeper on the menu that holds it inside the window; the keeper of
// an earlier opening goes, and nothing else of the menu goes with it.
TEST_F(LayersTest, AMenuOpenedInsideTheWindowKeepsEveryItemEachTimeItOpens) {
  QWidget window;
  window.resize(400, 700);
  window.show();
  QMenu menu(&window);
  menu.addAction(QStringLiteral("Call"));
  menu.addAction(QStringLiteral("Message"));
  menu.addAction(QStringLiteral("Delete"));
  for (int i = 0; i < 3; ++i) {
    ui::popupInsideWindow(&menu, &window, QPoint(390, 10));
    EXPECT_LE(menu.geometry().right(), window.mapToGlobal(QPoint(399, 0)).x()) << "opening " << i;
    menu.hide();
  }
  QStringList texts;
  for (const QAction* a : menu.actions()) texts << a->text();
  EXPECT_EQ(texts, QStringList({QStringLiteral("Call"), QStringLiteral("Message"), QStringLiteral("Delete")}));
}

}  // namespace
