// A history row's call button against real peers: the CALLS page over a history that
// holds a call from a formatted number, our call manager registered on Kamailio (with
// rtpengine), the real call state machine, and a SIPp far end. The click on the row's
// painted call button makes SIPp receive an INVITE for the cleaned number, and a
// second click 3 s later (past the state machine's own guard, inside the row's 5 s)
// sends nothing more.

#include "../../history_fakes.h"

#include "bloc/call/call_bloc.h"
#include "features/calls/call_activity/presentation/blocs/call_filter/call_filter_bloc.h"
#include "features/calls/call_activity/presentation/pages/calls_page.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/call_activity_tab.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/history_list_model.h"
#include "dial_on_kamailio.h"

#include <QElapsedTimer>
#include <QListView>
#include <QRegularExpression>
#include <QTest>

namespace {

using kqtest::waitUntil;
using namespace call_activity;
using namespace call_activity::testing;

class HistoryCallBackSipp : public kqtest::DialOnKamailio {
 protected:
  void TearDown() override {
    calls.reset();
    history.reset();
    DialOnKamailio::TearDown();
  }
  // The CALLS page over the history, its rows' calls handed to the call state machine.
  void openCalls() {
    history = historyOver(world, queues, &filter);
    CallsPagePorts ports;
    ports.rows.makeCall = [this](const Json& participant) { callBloc->add(bloc::OnMakeCallEvent(participant)); };
    ports.rows.navigateToKeypad = [this] { ++toKeypad; };
    ports.isAdminOrSupervisor = [] { return false; };
    ports.currentCallConfirmed = [] { return std::optional<bool>(); };
    ports.hasActiveCalls = [] { return false; };
    calls = std::make_unique<CallsPage>(0, CallsPage::Holders{history.get(), &filter, nullptr}, ports);
    calls->resize(400, 650);
    calls->show();
    kqtest::pump(20);
  }
  // Clicks the call button painted on the row of the call `id`.
  bool clickCallButton(const QString& id) {
    HistoryListPane* pane = calls->callActivityTab()->callsView();
    HistoryListModel* m = pane->model();
    for (int row = 0; row < m->rowCount(); ++row) {
      if (m->kindAt(row) != HistoryListModel::Kind::call || m->callAt(row).callId != id) continue;
      QListView* list = pane->list();
      const QRect card = CallRowDelegate::cardRect(list->visualRect(m->index(row, 0)));
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                        CallRowDelegate::buttonRect(card, CallRowDelegate::Button::call).center());
      return true;
    }
    return false;
  }
  int invites() const {
    return sippMessages(peer.sippPort())
        .count(QRegularExpression(QStringLiteral("^INVITE sips?:"), QRegularExpression::MultilineOption));
  }
  void wait(int ms) {
    QElapsedTimer t;
    t.start();
    waitUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
  }

  std::shared_ptr<CallWorld> world = std::make_shared<CallWorld>();
  std::shared_ptr<QueueWorld> queues = std::make_shared<QueueWorld>();
  CallFilterBloc filter{[](const QString&) {}};
  std::unique_ptr<CallActivityBloc> history;
  std::unique_ptr<CallsPage> calls;
  int toKeypad = 0;
};

TEST_F(HistoryCallBackSipp, ARowsCallButtonInvitesTheCleanedNumberOnceWithinFiveSeconds) {
  makePage();  // the KEYPAD tab follows the call
  entities::Call missed = call(QStringLiteral("m1"), QStringLiteral("MISSED"), QStringLiteral("INBOUND"),
                               QStringLiteral("Ada Lovelace"), QStringLiteral("+1 (212) 555-0147"));
  missed.createdAt = core::DateTime::now();
  world->stored = {missed};
  openCalls();
  ASSERT_TRUE(waitUntil([&] { return calls->callActivityTab()->callsView()->model()->itemCount() == 1; }, 5000));
  startSipp(QStringLiteral("uas_echo.xml"), false, true);

  ASSERT_TRUE(clickCallButton(QStringLiteral("m1")));
  EXPECT_EQ(toKeypad, 1);
  ASSERT_TRUE(waitUntil([&] { return page->currentView() == dial::DialViewKind::callConnected; }, 20000)) << logs();
  const auto active = cm->activeCall();
  ASSERT_TRUE(active);
  ASSERT_TRUE(waitUntil([&] { return active->isConfirmed; }, 10000)) << logs();
  ASSERT_TRUE(waitUntil([&] { return invites() >= 1; }, 5000)) << logs();
  const QString log = sippMessages(peer.sippPort());
  EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("^INVITE sips?:\\+12125550147@"),
                                              QRegularExpression::MultilineOption)))
      << log.left(2000).toStdString();

  // Again 3 s later: the row ignores it, so neither a new call nor an added one starts.
  wait(3000);
  ASSERT_TRUE(clickCallButton(QStringLiteral("m1")));
  wait(2000);
  EXPECT_EQ(toKeypad, 1);
  EXPECT_EQ(cm->calls().size(), 1u);
  EXPECT_EQ(invites(), 1) << sippMessages(peer.sippPort()).left(4000).toStdString();

  core::spawn(active->hangup(), "hangup");
  EXPECT_TRUE(farEndDone());
  EXPECT_EQ(invites(), 1);
  EXPECT_TRUE(waitUntil([&] { return page->currentView() == dial::DialViewKind::dialPad; }, 10000));
}

}  // namespace
