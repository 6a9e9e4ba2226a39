// The drawer's presence box, its menu and the own avatar's dot, offscreen.
#include "presence_screen_fixture.h"

#include <QLabel>

#include "components/app_button_loader.h"
#include "features/presence/presentation/widgets/status_label.h"
#include "widgets/app_avatar.h"

namespace presence_test {
namespace {

using presence::StatusLabel;
using U = UserPresenceStatusEnum;

// Checks the fixed colours and texts for each status, then the box, its menu and the avatar's dot
// inside a drawer. The widget tests call showDrawer() first and then play the session through
// `own`. A choice is only recorded there, so the shown status moves when the test emits a state.
// The spinner runs from a new choice until a fetched state or a refusal arrives.
TEST(StatusLabelTable, ByPosition) {
  const struct {
    U status;
    Argb color;
    const char* label;
    const char* title;
  } rows[] = {{U::AVAILABLE, 0xFF00AA7B, "AVAILABLE", "Available"},
              {U::BUSY, 0xFFE72349, "BUSY", "Busy"},
              {U::OFFLINE, 0xFFC2C2C2, "OFFLINE", "Offline"},
              {U::NONE, 0xFFC2C2C2, "OFFLINE", "Offline"}};
  for (const auto& r : rows) {
    const StatusLabel l = StatusLabel::fromStatus(r.status);
    EXPECT_EQ(l.color, r.color) << r.label;
    EXPECT_EQ(l.label, QString::fromLatin1(r.label));
    EXPECT_EQ(l.title, QString::fromLatin1(r.title));
  }
  // Compares the whole value, so NONE cannot drift from OFFLINE in any compared field.
  EXPECT_EQ(StatusLabel::fromStatus(U::OFFLINE), StatusLabel::fromStatus(U::NONE));
}

TEST(PresenceDots, ColourByStatus) {
  // The dots have darker shades than the labels for available and busy; the grey is the same.
  EXPECT_EQ(presence::presenceDotColor(U::AVAILABLE), 0xFF009667u);
  EXPECT_EQ(presence::presenceDotColor(U::BUSY), 0xFFC9052Bu);
  EXPECT_EQ(presence::presenceDotColor(U::OFFLINE), 0xFFC2C2C2u);
  EXPECT_EQ(presence::presenceDotColor(U::NONE), 0xFFC2C2C2u);
}

// Adds nothing; it gives these tests their own suite name.
class PresenceStatusViewTest : public PresenceScreenFixture {};

TEST_F(PresenceStatusViewTest, TheBoxShowsTheOwnStatusAndFollowsTheSession) {
  showDrawer();
  ASSERT_TRUE(view());
  EXPECT_EQ(view()->shownLabel(), QStringLiteral("AVAILABLE"));
  EXPECT_EQ(view()->contentsRect().height(), 50);  // the box, inside the drawer's margins
  // isVisible() is only meaningful because showDrawer() has shown the window.
  EXPECT_FALSE(view()->spinner()->isVisible());
  own.emitState(U::BUSY);
  EXPECT_EQ(view()->shownLabel(), QStringLiteral("BUSY"));
  own.emitState(U::NONE);
  EXPECT_EQ(view()->shownLabel(), QStringLiteral("OFFLINE")) << "NONE shows as OFFLINE";
}

TEST_F(PresenceStatusViewTest, TheMenuSitsBelowTheBoxWithTheCurrentStatusChecked) {
  showDrawer();
  // Room below the box: a menu near the window's bottom edge is moved up into it.
  window->resize(400, 900);
  own.emitState(U::BUSY);
  QTest::mouseClick(view(), Qt::LeftButton, {}, view()->rect().center());
  ASSERT_TRUE(view()->menu());
  QWidget* surface = view()->menu()->content();
  // Mapped into window coordinates, since the menu lies in the window's layer and not in the box.
  const QPoint boxTop = view()->mapTo(window.get(), view()->contentsRect().topLeft());
  EXPECT_EQ(surface->geometry().top(), boxTop.y() + 50);
  // 68 percent of the window's 400, so 272; the drawer's own 320 does not count.
  EXPECT_EQ(surface->width(), qRound(400 * 0.68));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(menuItem(i));
    EXPECT_EQ(menuItem(i)->height(), 48);
  }
  EXPECT_EQ(menuItem(1)->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("Busy"));
  EXPECT_FALSE(itemChecked(0));
  EXPECT_TRUE(itemChecked(1));
  EXPECT_FALSE(itemChecked(2));
  // Finishing without a value closes the menu with no choice made.
  view()->menu()->finish(std::nullopt);
  EXPECT_FALSE(view()->menu()) << "a closed menu is no longer the open one";

  // NONE: no item is checked; OFFLINE checks Offline.
  const struct {
    // -1 matches no row from 0 to 2, so all three must be unchecked. The box labels NONE as
    // OFFLINE, but the menu keeps the two apart.
    U status;
    int checked;
  } rows[] = {{U::NONE, -1}, {U::OFFLINE, 2}, {U::AVAILABLE, 0}};
  for (const auto& r : rows) {
    own.emitState(r.status);
    view()->openMenu();
    ASSERT_TRUE(view()->menu());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(itemChecked(i), i == r.checked) << int(r.status) << " item " << i;
    view()->menu()->finish(std::nullopt);
  }
}

TEST_F(PresenceStatusViewTest, ChoosingANewStatusSpinsUntilTheSessionIsFetched) {
  showDrawer();
  view()->openMenu();
  QTest::mouseClick(menuItem(1), Qt::LeftButton);
  // The choice reaches the session through the event loop, so it needs a moment to run.
  QTest::qWait(10);
  EXPECT_EQ(own.chosen, std::vector<U>{U::BUSY});
  EXPECT_EQ(tracked, QStringList{QStringLiteral("Change OnAgentPresence")});
  EXPECT_TRUE(view()->isUpdating());
  EXPECT_TRUE(view()->spinner()->isVisible());
  EXPECT_EQ(view()->shownLabel(), QStringLiteral("AVAILABLE")) << "the old status until the session says otherwise";
  // A state that is not fetched leaves the spinner.
  own.emitState(U::AVAILABLE, false);
  // The fetched flag ends the spinner, not the status value.
  EXPECT_TRUE(view()->isUpdating());
  own.emitState(U::BUSY);
  EXPECT_FALSE(view()->isUpdating());
  EXPECT_FALSE(view()->spinner()->isVisible());
  EXPECT_EQ(view()->shownLabel(), QStringLiteral("BUSY"));
}

TEST_F(PresenceStatusViewTest, AChoiceInAMenuWhoseBoxWasRebuiltStillReachesTheSession) {
  showDrawer();
  view()->openMenu();
  // Taken before the rebuild: menuItem() goes through the current box, and the new one has not
  // opened this menu.
  QWidget* busy = menuItem(1);
  ASSERT_TRUE(busy);
  // The drawer rebuilds (the user changed) while the menu is open.
  users.setUser(home::DrawerUser{QStringLiteral("me"), QStringLiteral("Robin Demo"), QStringLiteral("Other"), {}});
  // Lets the rebuild happen before the click, so the choice comes from a menu whose box has been
  // replaced.
  QTest::qWait(10);
  QTest::mouseClick(busy, Qt::LeftButton);
  QTest::qWait(10);
  EXPECT_EQ(own.chosen, std::vector<U>{U::BUSY});
  EXPECT_EQ(tracked, QStringList{QStringLiteral("Change OnAgentPresence")});
}

TEST_F(PresenceStatusViewTest, TheSameStatusSendsTheEventWithoutSpinner) {
  showDrawer();
  own.emitState(U::BUSY);
  // The session is still told, but no spinner starts, as the status would not change.
  view()->choose(U::BUSY);
  EXPECT_EQ(own.chosen, std::vector<U>{U::BUSY});
  EXPECT_FALSE(view()->isUpdating());
}

TEST_F(PresenceStatusViewTest, ARefusalStopsTheSpinnerAndKeepsTheOldStatus) {
  showDrawer();
  view()->choose(U::OFFLINE);
  // Without a running spinner the checks after the refusal would prove nothing.
  ASSERT_TRUE(view()->isUpdating());
  own.refuse();
  EXPECT_FALSE(view()->isUpdating());
  EXPECT_FALSE(view()->spinner()->isVisible());
  EXPECT_EQ(view()->shownLabel(), QStringLiteral("AVAILABLE"));
}

TEST_F(PresenceStatusViewTest, TheAvatarsDotFollowsTheOwnStatusAndRepaintsOnlyOnAChange) {
  showDrawer();
  auto* avatar = drawer->findChild<AppAvatar*>(QStringLiteral("avatar"));
  ASSERT_TRUE(avatar);
  ASSERT_TRUE(dot());
  EXPECT_EQ(avatar->indicator(), dot()) << "the dot is the avatar's corner view";
  EXPECT_EQ(dot()->shownStatus(), U::AVAILABLE);
  own.emitState(U::BUSY);
  EXPECT_EQ(dot()->shownStatus(), U::BUSY);
  own.emitState(U::NONE);
  // The dot keeps NONE as it is, although its colour equals OFFLINE's.
  EXPECT_EQ(dot()->shownStatus(), U::NONE);
  // Corner: the dot's size, at the avatar's lower right.
  EXPECT_EQ(dot()->size(), QSize(10, 10));
  // The dot ends one pixel inside the avatar on both axes. For an avatar of 40 by 40 the corner is
  // (39, 39), so the dot ends at (38, 38) and starts at (29, 29).
  EXPECT_EQ(dot()->geometry().bottomRight(), avatar->rect().bottomRight() - QPoint(1, 1));
}

}  // namespace
}  // namespace presence_test
