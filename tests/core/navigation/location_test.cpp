/*
 * Checks that a route text splits into a normalized path and a query, that the path yields its
 * chain of ancestors, and that a pop goes to the overlay closer before it reaches the page stack.
 * The pop tests call free functions that keep their closer and router between calls, so what one
 * test sets can reach the next.
 */
#include "core/navigation/location.h"
#include "core/navigation/navigator.h"
#include "fake_navigator.h"

#include <gtest/gtest.h>

using core::navigation::Location;

TEST(Location, ReadsPathsAndQueries) {
  struct Case {
    const char* text;
    const char* path;
    const char* key;
    int fallback;
    int expected;
  };
  // An empty text becomes "/", a missing leading slash is added and a trailing one dropped. A key
  // that is absent or holds no number gives the fallback: 7 for "x" in the empty text.
  const Case cases[] = {
      {"/calls?selectedTab=2", "/calls", "selectedTab", 0, 2},
      {"/calls", "/calls", "selectedTab", 0, 0},
      {"/calls?selectedTab=abc", "/calls", "selectedTab", 0, 0},
      {"/calls?selectedTab=", "/calls", "selectedTab", 0, 0},
      {"/calls/?selectedTab=1", "/calls", "selectedTab", 0, 1},
      {"", "/", "x", 7, 7},
      {"calls", "/calls", "x", 3, 3},
  };
  for (const Case& c : cases) {
    const Location l = Location::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(l.path, QString::fromUtf8(c.path)) << c.text;
    EXPECT_EQ(l.queryInt(QString::fromUtf8(c.key), c.fallback), c.expected) << c.text;
  }
}

TEST(Location, InitialLocationIsSplashForTheRoot) {
  EXPECT_EQ(Location::initial(QString()).path, QStringLiteral("/splash"));
  EXPECT_EQ(Location::initial(QStringLiteral("/")).path, QStringLiteral("/splash"));
  EXPECT_EQ(Location::initial(QStringLiteral("/login")).path, QStringLiteral("/login"));
}

TEST(Location, ChainListsEveryAncestor) {
  // The order matters: shortest ancestor first, the full path last.
  const auto chain = Location::parse(QStringLiteral("/settings/emergency-information/search-address")).chain();
  EXPECT_EQ(chain, (QStringList{QStringLiteral("/settings"), QStringLiteral("/settings/emergency-information"),
                                QStringLiteral("/settings/emergency-information/search-address")}));
}

TEST(Location, QueryRoundTripsThroughText) {
  const Location l = Location::parse(QStringLiteral("/calls?selectedTab=2&q=a%20b"));
  EXPECT_EQ(l.queryValue(QStringLiteral("q")), QStringLiteral("a b"));
  EXPECT_EQ(Location::parse(l.toString()), l);
}

TEST(NavigatorPop, ClosesASharedDialogBeforeAnyPage) {
  FakeNavigator nav;
  nav.stack = {QStringLiteral("/settings"), QStringLiteral("/settings/call-settings")};
  int open = 1;
  // True means something was closed and the pop ends there. The first pop takes open from 1 to 0,
  // the second gets false and removes a page.
  core::navigation::setOverlayCloser([&] { return open > 0 ? (--open, true) : false; });
  core::navigation::pop();
  EXPECT_EQ(nav.stack.size(), 2);  // only the dialog closed
  core::navigation::pop();
  EXPECT_EQ(nav.stack.size(), 1);
  core::navigation::pop();  // the first page stays
  EXPECT_EQ(nav.stack, QStringList{QStringLiteral("/settings")});
  EXPECT_EQ(core::navigation::currentRoute(), QStringLiteral("/settings"));
  // The closer holds a reference to the local open, so it must be gone before the test returns.
  core::navigation::setOverlayCloser({});
}

TEST(NavigatorPop, NothingWithoutARouter) {
  core::navigation::setRouter(nullptr);
  core::navigation::pop();
  EXPECT_EQ(core::navigation::currentRoute(), QString());
}
