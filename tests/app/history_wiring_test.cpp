// The signed-in shell makes the call history's state holder with its frame, loads
// both lists at once and closes it when the frame goes.

#include "../components/ui_fixture.h"
#include "../features/calls/call_activity/history_fakes.h"
#include "app/app_router.h"
#include "app/history_wiring.h"
#include "core/navigation/navigator.h"

#include <QPointer>

using namespace call_activity;
using namespace call_activity::testing;

namespace {

// Runs a bare shell, two plain widgets inside an AppRouter, and follows one call history state
// holder from its creation, through a page change, to its end with the frame. The fakes record in
// the two shared worlds, which outlive that holder and so can still be read after it is gone.
class HistoryInShell : public kqtest::UiTest {};

TEST_F(HistoryInShell, TheShellLoadsTheHistoryAtOnceAndClosesItWithItself) {
  auto world = std::make_shared<CallWorld>();
  auto queues = std::make_shared<QueueWorld>();
  world->stored = {call("a")};
  // Installed before the first go, since the holder is made together with the frame. The lambdas
  // hold the worlds by shared_ptr.
  app::installHistory([world, queues] {
    CallActivityPorts p;
    p.callRepository = [world] { return std::make_shared<FakeCallRepository>(world); };
    p.queueCallRepository = [queues] { return std::make_shared<FakeQueueCallRepository>(queues); };
    // An empty connection: no call events arrive, so the one call expected below comes from the
    // stored list.
    p.callEvents = [](QObject*, std::function<void(const graphql::ExternalCallSubscription&)>) {
      return QMetaObject::Connection();
    };
    p.missedCallCount = [](int) {};
    return p;
  });
  app::AppRouter::setShellFrame([]() -> app::ShellFrame {
    auto* frame = new QWidget;
    auto* content = new QWidget(frame);
    return {frame, content};
  });
  auto* r = new app::AppRouter(window.get());
  core::navigation::setRouter(r);
  r->setGeometry(window->rect());
  r->go(QStringLiteral("/dialpad"));
  advance(400);

  // A QPointer turns null when its object is deleted, which the check after /login relies on.
  QPointer<CallActivityBloc> history = app::callActivityBloc();
  ASSERT_TRUE(history);
  EXPECT_EQ(history->parent(), r->shellFrame());
  EXPECT_EQ(world->windowPagesAsked, 1) << "LoadCallActivityEvent at once";
  EXPECT_FALSE(queues->pagesAsked.empty()) << "then LoadQueueCallActivityEvent";
  ASSERT_TRUE(history->latestCalls());
  EXPECT_EQ(history->latestCalls()->size(), 1u);

  // Moving between the shell's pages keeps the one state holder.
  r->go(QStringLiteral("/calls"));
  advance(400);
  EXPECT_EQ(app::callActivityBloc(), history.data());

  r->go(QStringLiteral("/login"));
  advance(400);
  EXPECT_FALSE(history) << "gone with the frame";
  EXPECT_EQ(world->disposed, 1) << "its sync source closed";
  EXPECT_EQ(app::callActivityBloc(), nullptr);

  delete r;
  // Both settings are static and would carry over into the next test.
  app::AppRouter::setShellFrame({});
  core::navigation::setRouter(nullptr);
}

}  // namespace
