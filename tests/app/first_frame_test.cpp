// The start-up waits for the window's first frame before it opens the database files:
// it goes on once the page has been painted, and a page that is never painted holds it
// back only for the limit.
#include "app/first_frame.h"

#include "core/coro/lifetime.h"
#include "core/time/virtual_clock.h"
#include "resources/app_style.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

namespace {

using namespace std::chrono_literals;

class CountingPage : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

struct Waiting {
  bool resumed = false;
  int paintsAtResume = -1;
};

void startWaiting(CountingPage& page, Waiting& w) {
  core::spawn([](QPointer<CountingPage> p, Waiting& out) -> QCoro::Task<> {
    co_await app::untilFirstFrame(p.data(), 500ms);
    out.resumed = true;
    out.paintsAtResume = p ? p->paints : -1;
  }(QPointer<CountingPage>(&page), w));
}

TEST(FirstFrame, GoesOnOnceThePageIsPaintedNotBefore) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  CountingPage page;
  page.resize(400, 700);
  Waiting w;
  startWaiting(page, w);
  QCoreApplication::processEvents();
  EXPECT_FALSE(w.resumed) << "nothing was shown yet";
  page.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.resumed; }, 5000)) << "the paint did not end the wait";
  EXPECT_GE(w.paintsAtResume, 1);
  // The limit, reached later, does not resume it a second time (that would crash).
  clock.advance(1s);
  QCoreApplication::processEvents();
}

TEST(FirstFrame, APageNeverPaintedHoldsTheStartOnlyForTheLimit) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  CountingPage page;  // never shown
  Waiting w;
  startWaiting(page, w);
  clock.advance(499ms);
  QTest::qWait(20);
  EXPECT_FALSE(w.resumed);
  clock.advance(1ms);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.resumed; }, 2000));
  EXPECT_EQ(w.paintsAtResume, 0);
}

TEST(FirstFrame, APageGoneBeforeItsFrameStillLetsTheStartGoOn) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  Waiting w;
  {
    CountingPage page;
    startWaiting(page, w);
  }
  clock.advance(500ms);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.resumed; }, 2000));
}

TEST(FirstFrame, ThePageHasTheSplashColour) {
  QWidget window;
  QWidget* page = app::makeFirstFramePage(&window);
  page->resize(40, 40);
  const QImage shot = page->grab().toImage();
  EXPECT_EQ(shot.pixelColor(20, 20).name(), QStringLiteral("#6e4afc"));
}

}  // namespace
