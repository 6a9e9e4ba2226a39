// The overlays above the screens: the connection banner, the success bar and the alert dialog.
#include "../components/ui_fixture.h"

#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "components/app_alert_dialog.h"
#include "components/badge_overlay_container.h"
#include "components/floating_card_layer.h"
#include "components/icon_tap.h"
#include "components/snack_bars.h"
#include "components/success_overlay.h"
#include "components/tween.h"

#include <QLabel>

using namespace bloc;

namespace {

// Checks the overlays that float above the app's pages by changing state and then stepping time to
// the moments where something should change. The banner tests send connection events to an
// AppBloc, and the BadgeOverlayContainer built on it shows, restyles or hides its banner in
// response. The same container also hosts a replaceable call layer, whose resting card decides how
// much room the pages get. The success bar is reached through static calls that keep one current
// bar, while the alert dialog is built directly from an options record.
class BannerTest : public kqtest::UiTest {
 protected:
  BottomNavCubit tabs;
  AppFeeds feeds;
  StandInConnectivity net;
  std::unique_ptr<AppBloc> app;
  BadgeOverlayContainer* box = nullptr;

  void SetUp() override {
    UiTest::SetUp();
    app = std::make_unique<AppBloc>(AppBlocPorts{}, &tabs, &feeds, &net);
    box = new BadgeOverlayContainer(new QWidget, app.get(), window.get());
    box->setGeometry(window->rect());
    box->show();
    settle();
  }
  void TearDown() override {
    // The container was built with a pointer to the AppBloc and is a child of the fixture's
    // window, so it goes before both of them.
    delete box;
    app.reset();
    UiTest::TearDown();
  }
  void offline() { app->add(AppOfflineModeEvent{}); }
  void online() { app->add(AppOnlineModeEvent{}); }
  // Turns false as soon as hiding begins, so tests allow another 300 ms before checking that the
  // banner has slid out.
  bool up() const { return box->bannerVisible(); }
};

TEST_F(BannerTest, OfflineStaysUntilOnlineThenHidesThreeSecondsLater) {
  // The banner widget is created on the first offline event; after hiding it is kept, so banner()
  // stays non-null from then on.
  EXPECT_EQ(box->banner(), nullptr);
  offline();
  advance(300);
  ASSERT_NE(box->banner(), nullptr);
  EXPECT_TRUE(up());
  EXPECT_TRUE(box->banner()->isOffline());
  EXPECT_TRUE(box->banner()->hasCloseButton());
  EXPECT_EQ(box->banner()->y(), 0);
  advance(20000);
  EXPECT_TRUE(up()) << "offline stays until closed or online";
  online();
  settle();
  EXPECT_TRUE(up());
  EXPECT_FALSE(box->banner()->isOffline());
  EXPECT_FALSE(box->banner()->hasCloseButton());
  // One millisecond short of the 3 s limit, so this step and the next pin the hide to exactly 3000
  // ms after going online.
  advance(2999);
  EXPECT_TRUE(up());
  advance(1);
  EXPECT_FALSE(up());
  advance(300);
  EXPECT_EQ(box->banner()->y(), -200);
  EXPECT_FALSE(box->banner()->isVisible());
}

// The repeat comes at 6 s, so the checks fall at 10 s and 16 s; neither may take down a banner
// that is still offline.
TEST_F(BannerTest, OfflineTwiceWithinTenSecondsKeepsTheBanner) {
  offline();
  advance(6000);
  offline();
  advance(4000);  // the first offline's 10 s check
  EXPECT_TRUE(up());
  advance(6000);  // the second's
  EXPECT_TRUE(up());
  EXPECT_TRUE(box->banner()->isOffline());
}

TEST_F(BannerTest, OnlineWithoutABannerShowsNothingAndOfflineAgainStaysUp) {
  online();
  advance(3500);
  EXPECT_FALSE(up());
  EXPECT_EQ(box->banner(), nullptr);
  // Online, then offline again before the 3 s are over: the offline banner stays.
  offline();
  online();
  advance(1000);
  offline();
  // This ends 3.5 s after the online event, past the hide it scheduled for 3 s, which must not
  // close the newer offline banner.
  advance(2500);
  EXPECT_TRUE(up());
  EXPECT_TRUE(box->banner()->isOffline());
}

TEST_F(BannerTest, TheCloseActionHidesTheOfflineBanner) {
  offline();
  advance(300);
  auto* close = box->banner()->findChild<IconTap*>(QStringLiteral("close"));
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  settle();
  EXPECT_FALSE(up());
  advance(300);
  EXPECT_EQ(box->banner()->y(), -200);
}

// The banner travels from y -200 to 0, so halfway through the 300 ms it should be near -100; the
// wide bounds leave room for the easing curve.
TEST_F(BannerTest, BannerSlidesOverThreeHundredMilliseconds) {
  offline();
  settle();
  EXPECT_LT(box->banner()->y(), -150);
  advance(150);
  EXPECT_GT(box->banner()->y(), -150);
  EXPECT_LT(box->banner()->y(), -50);
  advance(150);
  EXPECT_EQ(box->banner()->y(), 0);
}

TEST_F(BannerTest, TheCallBadgeLayerGetsItsSpace) {
  // The factory is static and shared by all containers, so it is set before this one is built and
  // cleared afterwards to keep it out of later tests.
  BadgeOverlayContainer::setCallBadgeOverlay([](QWidget* parent, AppBloc*) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("badges"));
    return w;
  });
  // Being on the stack with the window as parent is fine here: it is destroyed at the end of the
  // test, before the window, and its destructor takes it off the parent's child list.
  BadgeOverlayContainer withBadges(new QWidget, app.get(), window.get());
  withBadges.setGeometry(window->rect());
  withBadges.show();
  settle();
  BadgeOverlayContainer::setCallBadgeOverlay({});
  ASSERT_NE(withBadges.callBadgeLayer(), nullptr);
  EXPECT_EQ(withBadges.callBadgeLayer()->geometry(), QRect(0, 8, 400, 612));
}

// A card layer whose card rests where the test puts it.
class RestingCard : public FloatingCardLayer {
 public:
  using FloatingCardLayer::FloatingCardLayer;
  QRect restingCard() const override { return card; }
  // The card is stored before the signal goes out, because a listener reads the new place back
  // through restingCard().
  void rest(QRect r) {
    card = r;
    Q_EMIT restingCardChanged();
  }
  // A default QRect is empty, which stands for no card resting.
  QRect card;
};

TEST_F(BannerTest, ThePagesLeaveRoomForTheRestingCallCard) {
  RestingCard* layer = nullptr;
  BadgeOverlayContainer::setCallBadgeOverlay([&layer](QWidget* parent, AppBloc*) {
    layer = new RestingCard(parent);
    return layer;
  });
  auto* pages = new QWidget;
  BadgeOverlayContainer withCard(pages, app.get(), window.get());
  withCard.setGeometry(window->rect());
  withCard.show();
  settle();
  // The lambda holds a reference to the local layer pointer, so it must not outlive this test.
  BadgeOverlayContainer::setCallBadgeOverlay({});
  ASSERT_TRUE(layer);
  // The window is 400 by 700; the card layer stands from 8 to 620; a card is 90 high, 8 in.
  // A card resting at the top stands 8 below the window's top edge, and the pages start 8
  // below it: no empty band above the card.
  struct Case {
    const char* name;
    QRect card;  // in the layer
    QRect pages;
  };
  // At the top, a card at y 50 in the layer ends at 8 + 50 + 90 = 148 in the window; 8 more gives
  // pages from 156, 544 high. At the bottom, a card at 432 starts at 440 in the window, so the
  // pages end 8 above it, at 432.
  const Case cases[] = {
      {"no card", QRect(), QRect(0, 0, 400, 700)},
      {"resting at the top", QRect(8, 0, 376, 90), QRect(0, 106, 400, 594)},
      {"resting at the top after a drag", QRect(8, 50, 376, 90), QRect(0, 156, 400, 544)},
      {"resting at the bottom", QRect(8, 432, 376, 90), QRect(0, 0, 400, 432)},
      {"gone again", QRect(), QRect(0, 0, 400, 700)},
  };
  // The cases share one layer and run in order, so the last one also shows that the room taken for
  // the bottom card is given back.
  for (const Case& c : cases) {
    layer->rest(c.card);
    settle();
    EXPECT_EQ(pages->geometry(), c.pages) << c.name;
    if (!c.card.isEmpty()) {
      // No part of the pages lies under the card.
      const QRect shown(layer->mapTo(&withCard, c.card.topLeft()), c.card.size());
      EXPECT_FALSE(pages->geometry().intersects(shown)) << c.name;
    }
  }
}

class SuccessTest : public kqtest::UiTest {};

TEST_F(SuccessTest, ShowsForThreeSecondsAndASecondReplacesTheFirst) {
  SuccessOverlay::showSuccess(window.get());
  settle();
  // A QPointer turns null when its object is destroyed, which lets the test tell a deleted bar
  // from one that is merely hidden.
  QPointer<AnimatedOverlayContent> first = SuccessOverlay::current();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->bar()->text(), QStringLiteral("Default number updated successfully"));
  EXPECT_EQ(first->bar()->fill(), 0xFF009667u);
  EXPECT_EQ(first->y(), -70);
  advance(300);
  EXPECT_EQ(first->y(), 0);
  EXPECT_EQ(first->width(), 400);
  advance(700);  // 1 s in: the second replaces it at once
  SuccessOverlay::showFailure(window.get());
  settle();
  QPointer<AnimatedOverlayContent> second = SuccessOverlay::current();
  // Replacing deletes the first bar outright, without a slide out.
  EXPECT_FALSE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->bar()->text(), QStringLiteral("Default number failed to update, try again later"));
  EXPECT_EQ(second->bar()->fill(), 0xFFC9052Bu);
  // The second bar was shown at 1 s, so this is 3.3 s on the first one's count but only 2.3 s on
  // its own.
  advance(2300);  // past the first one's 3 s: the second stays
  EXPECT_TRUE(second);
  EXPECT_EQ(second->y(), 0);
  // At exactly 3 s the bar still exists because its 300 ms slide out is just starting; it is
  // deleted when that ends.
  advance(700);  // its own 3 s: it slides out, then goes
  EXPECT_TRUE(second);
  advance(300);
  EXPECT_FALSE(second);
  EXPECT_EQ(SuccessOverlay::current(), nullptr);
}

class AlertTest : public kqtest::UiTest {};

TEST_F(AlertTest, TitleCrossMessageAndActions) {
  int closes = 0;
  AppAlertDialog::Options o;
  o.title = QStringLiteral("Call +15550100");
  o.message = QStringLiteral("Place a call to this number?");
  o.actions = {new QLabel(QStringLiteral("a")), new QLabel(QStringLiteral("b"))};
  o.onClose = [&] { ++closes; };
  auto* d = place(new AppAlertDialog(o), 16, 60, 368);
  EXPECT_EQ(d->title(), o.title);
  EXPECT_EQ(d->message(), o.message);
  EXPECT_EQ(d->closeButton()->accessibleName(), QStringLiteral("Modal cross close button"));
  EXPECT_EQ(d->closeButton()->sizeHint(), QSize(28, 28));
  // The cross reports through onClose, and one click must call it exactly once.
  QTest::mouseClick(d->closeButton(), Qt::LeftButton);
  EXPECT_EQ(closes, 1);
  // Without a title the first row holds only the cross.
  AppAlertDialog::Options plain;
  plain.message = QStringLiteral("m");
  AppAlertDialog untitled(plain);
  // The title label is not created at all when there is no title, rather than being left empty.
  EXPECT_EQ(untitled.findChild<QLabel*>(QStringLiteral("title")), nullptr);
  // A given style is used for title and message.
  AppAlertDialog::Options styled = plain;
  styled.title = QStringLiteral("t");
  // One style has to reach both labels, so the test looks for its 13 pixel size on each.
  styled.textStyle = InterReg(AppColors::black, 13);
  AppAlertDialog s(styled);
  EXPECT_EQ(s.findChild<QLabel*>(QStringLiteral("title"))->font().pixelSize(), 13);
  EXPECT_EQ(s.findChild<QLabel*>(QStringLiteral("message"))->font().pixelSize(), 13);
}

}  // namespace
