// The row menu's contact type: looked up for a row with a contact, at once empty for
// one without.

#include "history_fakes.h"

#include "features/calls/call_activity/presentation/blocs/call_type/call_type_bloc.h"
#include "features/calls/call_activity/presentation/blocs/popup_menu/popup_menu_bloc.h"
#include "features/calls/call_activity/presentation/blocs/queue_call_filter/queue_call_filter_bloc.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace call_activity;
using namespace call_activity::testing;

namespace {

// Drives the small state holders behind the history tab directly, with a fake repository on a
// shared world that counts the lookups. The menu holder is listened to, so its states land in a
// vector in the order they are published, while the pill holders are read through state() right
// after an event. Both ways of opening the menu publish loading and then loaded; they differ in
// the type carried and in whether the repository is asked.
TEST(PopupMenu, ARowWithAContactLoadsItsTypeAndOneWithoutAsksNothing) {
  auto world = std::make_shared<CallWorld>();
  world->contactType = QStringLiteral("CRM");
  PopupMenuBloc menu(std::make_shared<FakeCallRepository>(world));
  std::vector<PopupMenuState> seen;
  QObject ctx;
  menu.listen(&ctx, [&seen](const PopupMenuState& s) { seen.push_back(s); });

  menu.add(OnPopUpMenuOpenEvent{});
  // No event loop turn comes before this check, so the path without a contact has to publish both
  // states synchronously.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, PopupMenuState::Kind::loading);
  EXPECT_EQ(seen[1], (PopupMenuState{PopupMenuState::Kind::loaded, QString()}));
  EXPECT_EQ(world->contactTypeRequests, 0);

  seen.clear();
  menu.add(OnContactTypeEvent{QStringLiteral("k1")});
  QCoreApplication::processEvents();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, PopupMenuState::Kind::loading);
  EXPECT_EQ(seen[1], (PopupMenuState{PopupMenuState::Kind::loaded, QStringLiteral("CRM")}));
  EXPECT_EQ(world->contactTypeRequests, 1);
}

TEST(HistoryPills, QueueFilterAndCallTypeFollowTheirButtons) {
  QueueCallFilterBloc queue;
  EXPECT_TRUE(queue.state().isAllSelected());
  queue.add(OnAbandonQueueCallFilterEvent{});
  EXPECT_TRUE(queue.state().isAbandonedSelected());
  EXPECT_FALSE(queue.state().isAllSelected());
  queue.add(OnAllQueueCallFilterEvent{});
  EXPECT_EQ(queue.state().kind, QueueCallFilterState::Kind::all);

  CallTypeBloc type;
  EXPECT_TRUE(type.state().isCallsSelected);
  type.add(OnQueueCallSelectedEvent{});
  // Whole states are compared, so choosing one pill must also clear the other.
  EXPECT_EQ(type.state(), (CallTypeState{false, true}));
  type.add(OnCallSelectedEvent{});
  EXPECT_EQ(type.state(), (CallTypeState{true, false}));
}

}  // namespace
