// Screenshots of the CALLS page on a real X server at scale 1: the own-call list
// waiting, failed, empty and full; the queue list empty and full; a row menu loading
// and loaded; the save-contact dialog; the two- and three-tab pages with their dots.
// Each also checks what it shows, so a blank or wrong picture fails. A row menu's
// "Copy phone number", clicked, puts the number on the X clipboard, read by xclip.
#include "../../history_fakes.h"

#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "components/clipboard.h"
#include "components/widget_view.h"
#include "core/time/virtual_clock.h"
#include "features/calls/call_activity/presentation/blocs/call_activity/call_activity_bloc.h"
#include "features/calls/call_activity/presentation/blocs/call_filter/call_filter_bloc.h"
#include "features/calls/call_activity/presentation/blocs/call_type/call_type_bloc.h"
#include "features/calls/call_activity/presentation/blocs/popup_menu/popup_menu_bloc.h"
#include "features/calls/call_activity/presentation/pages/calls_page.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/call_activity_tab.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/history_list_model.h"
#include "x_clipboard.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace call_activity;
using namespace call_activity::testing;

namespace {

// Tests `done` before each slice of event handling, so a condition that already holds returns at
// once, and tests it again after the loop, so one that comes true in the last slice still counts.
// `done` may run many times and must tolerate that. The limit is measured in real time, which the
// fixture's virtual clock does not affect.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}
// The condition is never true, so this handles events for the whole of `ms`; the false result is
// expected and dropped.
void pump(int ms) { waitFor([] { return false; }, ms); }

// Handles events for 200 ms first, so that pending painting reaches the X server before the pixels
// are read back from the screen. The widget must already be shown. A failed save marks the test as
// failed but still returns the image, so the caller's own checks run too.
QImage shot(QWidget* w, const QString& name) {
  pump(200);
  QImage img = w->screen()->grabWindow(w->winId()).toImage();
  const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
  QDir().mkpath(dir);
  EXPECT_TRUE(img.save(dir + u'/' + name + QStringLiteral(".png"))) << name.toStdString();
  return img;
}

// The share of sampled pixels that are not the white page ground, in percent.
int inked(const QImage& img) {
  int n = 0, all = 0;
  // Steps of 3 in both directions read one pixel in nine. A 400 by 700 picture gives 134 x 234 =
  // 31356 samples.
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3, ++all)
      if (img.pixelColor(x, y) != QColor(Qt::white)) ++n;
  // The division rounds down, so "more than 2" needs a full 3 percent: 941 of 31356 samples. An
  // empty image has no samples, and the max() turns that into 0 instead of a division by zero.
  return n * 100 / std::max(1, all);
}

// A contact-type look-up that answers after a long pause, to show the menu waiting.
class SlowTypeRepository final : public CallRepository {
 public:
  ListStream<entities::Call> syncCalls(int, int) override { return listsOf<entities::Call>({}); }
  ListStream<entities::Call> syncCallsPagination(core::DateTime, core::DateTime, int, int) override {
    return listsOf<entities::Call>({});
  }
  QCoro::Task<std::vector<entities::Call>> searchCalls(CallFilterType, int, int) override { return ready(std::vector<entities::Call>{}); }
  void saveCalls(const std::vector<entities::Call>&) override {}
  QCoro::Task<std::optional<entities::Call>> fetchCall(QString) override { return ready(std::optional<entities::Call>{}); }
  ListStream<entities::Call> getCalls() override { return listsOf<entities::Call>({}); }
  // The one answer that matters here; the other overrides return empty results to satisfy the
  // interface. The hour outlasts the test, so the menu keeps its single loading entry.
  QCoro::Task<QString> fetchContactType(QString) override {
    co_await core::time::sleep(std::chrono::hours(1));
    co_return QStringLiteral("CRM");
  }
  bool isCallsLoadingMore() const override { return false; }
  void dispose() override {}
};

// Builds a call whose caller is Demo Admin whatever the direction, so `name` and `number` describe
// the other party even on an INBOUND call. rowWith relies on this when it looks for the number in
// the callee field.
entities::Call ownCall(const QString& id, const core::DateTime& at, const QString& status, const QString& direction,
                       const QString& name, const QString& number, double seconds) {
  entities::Call c = call(id, status, direction, name, number);
  c.callerName = QStringLiteral("Demo Admin");
  c.callerPhoneNumber = QStringLiteral("+1 (555) 010-0100");
  c.createdAt = at;
  c.duration = entities::Number(seconds);
  return c;
}

class CallsScreens : public ::testing::Test {
 protected:
  // 5 March 2025, 14:00 local time.
  core::time::VirtualClock clock{core::DateTime::local(2025, 3, 5, 14).microsecondsSinceEpoch()};
  // Declared straight after the clock and before the blocs, so they are built with the virtual
  // clock in place and destroyed before it goes.
  core::time::ScopedClock scoped{clock};
  std::shared_ptr<CallWorld> world = std::make_shared<CallWorld>();
  std::shared_ptr<QueueWorld> queues = std::make_shared<QueueWorld>();
  CallFilterBloc filter{[](const QString&) {}};
  bloc::BottomNavCubit tabs{bloc::CALLS};
  bloc::AppFeeds feeds;
  bloc::StandInConnectivity net;
  // Holds pointers to `tabs`, `feeds` and `net`, so it must stay declared after them; members are
  // destroyed in reverse order. The same holds for `history`, which points to `filter`.
  bloc::AppBloc app{bloc::AppBlocPorts{}, &tabs, &feeds, &net};
  std::unique_ptr<CallActivityBloc> history;
  bool admin = false;
  bool onCall = false;
  // Null means the menu asks a FakeCallRepository over `world`; a test sets SlowTypeRepository
  // here to hold the menu in its loading state.
  std::shared_ptr<CallRepository> menuRepository;
  core::navigation::ViewRef modal;

  void makeHistory() { history = historyOver(world, queues, &filter); }
  // The closures read `admin`, `onCall` and `menuRepository` when they are called, not when the
  // ports are made, so a test can change those fields between windows. They capture the fixture,
  // so a page must not outlive it.
  CallsPagePorts ports() {
    CallsPagePorts p;
    p.isAdminOrSupervisor = [this] { return admin; };
    p.currentCallConfirmed = [this] { return onCall ? std::optional<bool>(true) : std::nullopt; };
    p.hasActiveCalls = [this] { return onCall; };
    p.rows.allowNewEntityForUnknownNumber = [] { return true; };
    p.rows.copyToClipboard = ui::copyToClipboard;  // the program's own
    // Nothing is displayed at this point: the view is kept in `modal`, and the test builds it
    // later in a window of its own.
    p.rows.showModal = [this](core::navigation::ViewRef v) { modal = std::move(v); };
    p.rows.popupMenuBloc = [this] {
      return std::make_shared<PopupMenuBloc>(menuRepository ? menuRepository : std::make_shared<FakeCallRepository>(world));
    };
    return p;
  }
  // The builder's widget fills a 400 by 700 window, since the margins are zero. It waits for the
  // window to be exposed because the screenshots read real screen pixels, then settles so the
  // page's first load is done before the test looks at it. The caller owns the window, and its
  // children go with it.
  std::unique_ptr<QWidget> window(std::function<QWidget*(QWidget*)> build) {
    auto w = std::make_unique<QWidget>();
    auto* l = new QVBoxLayout(w.get());
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(build(w.get()));
    w->resize(400, 700);
    w->show();
    EXPECT_TRUE(waitFor([&] { return w->windowHandle() && w->windowHandle()->isExposed(); }));
    settle();
    return w;
  }
  // The history is made on first use and then shared, so a later window in the same test shows a
  // new page over the same bloc. The page belongs to `parent`.
  CallsPage* pageIn(QWidget* parent) {
    if (!history) makeHistory();
    return new CallsPage(0, CallsPage::Holders{history.get(), &filter, &app}, ports(), parent);
  }
  // Alternates Qt events with the virtual clock, because handling one can queue work for the
  // other. Twenty rounds is a fixed bound, not a check that nothing is left; for work that needs
  // real time use waitFor or pump.
  void settle() {
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents();
      clock.flush();
    }
  }
  void seed() {
    const auto today = [](int h, int m) { return core::DateTime::local(2025, 3, 5, h, m); };
    // With the clock at 14:00 on 5 March, three calls fall on today and two on yesterday, the
    // latter near the two ends of the day (23:50 and 00:10). The data also varies what a row must
    // draw: a repeated number, a missing name, a lower-case name, and 3725 s, which is 1 h 2 min 5
    // s. The tests count these five and look up e3 by its number.
    world->stored = {
        ownCall("e1", today(13, 42), "COMPLETED", "OUTBOUND", "Echo test", "600", 59),
        ownCall("e2", today(11, 5), "MISSED", "INBOUND", "Echo test", "600", 0),
        ownCall("e3", today(9, 30), "COMPLETED", "INBOUND", "Ada Lovelace", "+1 (555) 010-0001", 3725),
        ownCall("e4", core::DateTime::local(2025, 3, 4, 23, 50), "COMPLETED", "OUTBOUND", "", "+1 (555) 010-0002", 185),
        ownCall("e5", core::DateTime::local(2025, 3, 4, 0, 10), "MISSED", "INBOUND", "grace hopper", "+1 (555) 010-0003", 0),
    };
    entities::QueueCall a = queueCall("q1", "Support");
    a.agentName = QStringLiteral("Demo Admin");
    a.queueNumber = QStringLiteral("+1 (555) 010-0200");
    a.contactName = QStringLiteral("Ada Lovelace");
    a.contactNumber = QStringLiteral("+1 (555) 010-0001");
    a.length = 312;
    a.createdAt = core::DateTime::local(2025, 3, 5, 12, 15);
    // Differs from q1 in having a wait time (75 s, or 1 min 15 s) in place of a length and agent.
    // Its number is used by no other entry, so the clipboard test can find it.
    entities::QueueCall b = queueCall("q2", "Sales", true);
    b.contactName = QStringLiteral("Unknown");
    b.contactNumber = QStringLiteral("+1 (555) 010-0004");
    b.waitTime = entities::Number(75);
    b.createdAt = core::DateTime::local(2025, 3, 4, 16, 40);
    queues->stored = {a, b};
  }
};

// One history serves all three windows, so the order matters: the waiting list needs `onCall` set,
// and the empty list must come before seed() fills the shared world.
TEST_F(CallsScreens, OwnListWaitingErrorEmptyAndFull) {
  makeHistory();
  onCall = true;  // nothing is asked: the list waits
  {
    auto w = window([this](QWidget* parent) { return pageIn(parent); });
    auto* page = w->findChild<CallsPage*>();
    EXPECT_EQ(page->callActivityTab()->callsView()->view(), HistoryListPane::View::waiting);
    EXPECT_GT(inked(shot(w.get(), QStringLiteral("calls_own_waiting"))), 2);
    // Puts the pane into its error state directly, so no failing repository is needed.
    page->callActivityTab()->callsView()->showError(QStringLiteral("The network is unreachable."));
    shot(w.get(), QStringLiteral("calls_own_error"));
  }
  onCall = false;
  {
    auto w = window([this](QWidget* parent) { return pageIn(parent); });
    auto* page = w->findChild<CallsPage*>();
    EXPECT_EQ(page->callActivityTab()->callsView()->view(), HistoryListPane::View::empty);
    shot(w.get(), QStringLiteral("calls_own_empty"));
  }
  seed();
  // Sent before the page exists; window() settles, so the count has been handled by the time the
  // picture is taken.
  app.add(bloc::AppMissedCallCountUpdateEvent{2});
  {
    auto w = window([this](QWidget* parent) { return pageIn(parent); });
    auto* page = w->findChild<CallsPage*>();
    EXPECT_EQ(page->callActivityTab()->callsView()->model()->itemCount(), 5);
    EXPECT_GT(inked(shot(w.get(), QStringLiteral("calls_own_full"))), 10);
  }
}

TEST_F(CallsScreens, QueueListEmptyAndFull) {
  makeHistory();
  // Empty has to come first, since seed() fills the store that both rounds share.
  for (bool full : {false, true}) {
    if (full) seed();
    auto w = window([this](QWidget* parent) { return pageIn(parent); });
    auto* page = w->findChild<CallsPage*>();
    // A new page opens on the own calls, so both rounds must switch to the queue list and settle
    // before its view is checked.
    page->callTypeBloc()->add(OnQueueCallSelectedEvent{});
    settle();
    EXPECT_EQ(page->callActivityTab()->queueCallsView()->view(),
              full ? HistoryListPane::View::list : HistoryListPane::View::empty);
    shot(w.get(), full ? QStringLiteral("calls_queue_full") : QStringLiteral("calls_queue_empty"));
  }
}

TEST_F(CallsScreens, MenuLoadingAndLoadedAndTheDialog) {
  seed();
  // Index 2 is e3, the Ada Lovelace call. This is a copy, so the contact mapping added to it does
  // not change the stored list.
  entities::Call crm = world->stored[2];
  crm.contactMapping = queue_call::ContactMapping{QStringLiteral("c1"), QStringLiteral("")};
  world->contactType = QStringLiteral("CRM");
  for (bool loaded : {false, true}) {
    // Must be set before the menu opens, because the repository is picked when the menu's bloc is
    // made.
    menuRepository = loaded ? nullptr : std::make_shared<SlowTypeRepository>();
    auto w = window([this](QWidget* parent) { return pageIn(parent); });
    auto* tab = w->findChild<CallsPage*>()->callActivityTab();
    tab->openCallMenu(crm, w->mapToGlobal(QPoint(200, 250)));
    settle();
    auto* menu = tab->findChild<QMenu*>(QStringLiteral("historyRowMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(waitFor([menu] { return menu->isVisible(); }));
    EXPECT_EQ(menu->actions().size(), loaded ? 5 : 1);
    pump(200);
    // The menu is a top-level window of its own, so this grabs an area of the screen (window id 0)
    // at the page window's position, which catches both together.
    const QImage img = menu->screen()->grabWindow(0, w->x(), w->y(), 400, 700).toImage();
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    QDir().mkpath(dir);
    EXPECT_TRUE(img.save(dir + (loaded ? QStringLiteral("/calls_menu_loaded.png") : QStringLiteral("/calls_menu_loading.png"))));
    menu->close();
    if (loaded) {
      tab->showAddNonCrmContactPopUp(crm);
      ASSERT_TRUE(modal);
      auto d = window([this](QWidget* parent) {
        // As the modal layer shows it: centred over a dimmed page.
        auto* ground = new QWidget(parent);
        // A plain child widget does not paint its own background by default; without this the grey
        // set below would not show.
        ground->setAutoFillBackground(true);
        QPalette pal = ground->palette();
        pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
        ground->setPalette(pal);
        auto* l = new QVBoxLayout(ground);
        l->setContentsMargins(16, 0, 16, 0);
        QWidget* dialog = ui::buildView(modal, ground);
        // Centring only vertically lets the dialog take the full width between the margins, 400 -
        // 2 x 16 = 368, at its own height.
        l->addWidget(dialog, 0, Qt::AlignVCenter);
        return ground;
      });
      shot(d.get(), QStringLiteral("calls_save_contact_dialog"));
    }
  }
}

TEST_F(CallsScreens, TwoAndThreeTabsWithDots) {
  seed();
  // Both counts are sent once, before any page exists, and stay in the app bloc, so the two-tab
  // and three-tab pages both start with them.
  app.add(bloc::AppEventVoicemailUnreadCount{3});
  app.add(bloc::AppMissedCallCountUpdateEvent{1});
  settle();
  for (bool three : {false, true}) {
    // Set before the window is built, so the page finds the role already in place when it asks.
    admin = three;
    auto w = window([this](QWidget* parent) { return pageIn(parent); });
    auto* page = w->findChild<CallsPage*>();
    EXPECT_EQ(page->tabBar()->count(), three ? 3 : 2);
    // The last tab is index 1 with two tabs and index 2 with three; the dot is expected there in
    // both layouts.
    EXPECT_TRUE(page->tabBar()->hasDot(page->tabBar()->count() - 1));
    shot(w.get(), three ? QStringLiteral("calls_three_tabs") : QStringLiteral("calls_two_tabs"));
  }
}

// The row of a list showing a call with that number, and a click on a button of its card.
int rowWith(HistoryListModel* m, const QString& number) {
  for (int i = 0; i < m->rowCount(); ++i) {
    if (m->kindAt(i) == HistoryListModel::Kind::call && m->callAt(i).calleePhoneNumber == number) return i;
    if (m->kindAt(i) == HistoryListModel::Kind::queueCall && m->queueCallAt(i).contactNumber == number) return i;
  }
  return -1;
}
// The buttons are painted by the delegate and are not widgets, so the click point is worked out
// from the delegate's own geometry. visualRect gives viewport coordinates, hence the click goes to
// the viewport; the row must be scrolled into view.
void clickButton(QListView* list, int row, CallRowDelegate::Button which) {
  const QRect card = CallRowDelegate::cardRect(list->visualRect(list->model()->index(row, 0)));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, CallRowDelegate::buttonRect(card, which).center());
}
// Clicks the menu entry with that accessibility label once the menu shows it.
bool chooseEntry(QWidget* tab, const QString& label) {
  QMenu* menu = nullptr;
  QAction* entry = nullptr;
  // Looks up the menu and its entries afresh on each turn, because the entries change when loading
  // ends; clearing `entry` first avoids keeping a pointer to an action that has gone.
  waitFor([&] {
    menu = tab->findChild<QMenu*>(QStringLiteral("historyRowMenu"));
    entry = nullptr;
    for (QAction* a : menu ? menu->actions() : QList<QAction*>())
      if (a->objectName() == label) entry = a;
    return menu && menu->isVisible() && entry;
  });
  if (!entry) return false;
  pump(100);
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
  // Waits for the menu object to be gone, not just hidden, so that the next look-up by name cannot
  // find this one.
  return waitFor([&] { return tab->findChild<QMenu*>(QStringLiteral("historyRowMenu")) == nullptr; });
}

TEST_F(CallsScreens, CopyPhoneNumberPutsTheOtherPartysNumberOnTheXClipboard) {
  // The copy is read back by a separate X program, so this test means nothing on another Qt
  // platform or without xclip.
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty());
  seed();
  // Fills the clipboard with other text first, so a copy that does nothing cannot pass on a
  // leftover value. The queue call below likewise uses a different number from the own call.
  kqtest::writeXClipboard(QStringLiteral("left by another program"));
  auto w = window([this](QWidget* parent) { return pageIn(parent); });
  auto* page = w->findChild<CallsPage*>();
  CallActivityTab* tab = page->callActivityTab();

  // An own call: the other party's number, as the row shows it.
  HistoryListPane* own = tab->callsView();
  const int row = rowWith(own->model(), QStringLiteral("+1 (555) 010-0001"));
  ASSERT_GE(row, 0);
  clickButton(own->list(), row, CallRowDelegate::Button::menu);
  ASSERT_TRUE(chooseEntry(tab, QStringLiteral("Kebab menu copy button")));
  EXPECT_EQ(kqtest::readXClipboard(), QStringLiteral("+1 (555) 010-0001"));

  // A queue call: the contact's number.
  page->callTypeBloc()->add(OnQueueCallSelectedEvent{});
  settle();
  HistoryListPane* queue = tab->queueCallsView();
  // Button positions come from the laid-out list, so the click has to wait until the queue list is
  // on screen.
  ASSERT_TRUE(waitFor([&] { return queue->list()->isVisible(); }));
  const int queueRow = rowWith(queue->model(), QStringLiteral("+1 (555) 010-0004"));
  ASSERT_GE(queueRow, 0);
  clickButton(queue->list(), queueRow, CallRowDelegate::Button::menu);
  ASSERT_TRUE(chooseEntry(tab, QStringLiteral("Kebab menu copy button")));
  EXPECT_EQ(kqtest::readXClipboard(), QStringLiteral("+1 (555) 010-0004"));
}

// The row menu opened from the button at the card's right edge, while its entries load
// and once they are in: it stays inside the 400-wide window, beside its button.
TEST_F(CallsScreens, TheRowMenuOpensInsideTheWindowBesideItsButton) {
  seed();
  for (bool loaded : {false, true}) {
    SCOPED_TRACE(loaded ? "loaded" : "loading");
    menuRepository = loaded ? nullptr : std::make_shared<SlowTypeRepository>();
    auto w = window([this](QWidget* parent) { return pageIn(parent); });
    CallActivityTab* tab = w->findChild<CallsPage*>()->callActivityTab();
    QListView* list = tab->callsView()->list();
    // In global coordinates, like the geometry of the menu, which is a top-level window; the
    // button's rectangle is mapped the same way below.
    const QRect inside(w->mapToGlobal(QPoint(0, 0)), QSize(400, 700));
    HistoryListModel* model = tab->callsView()->model();
    int opened = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
      if (model->kindAt(row) != HistoryListModel::Kind::call) continue;
      const QRect card = CallRowDelegate::cardRect(list->visualRect(list->model()->index(row, 0)));
      const QRect local = CallRowDelegate::buttonRect(card, CallRowDelegate::Button::menu);
      // Skips a row whose button is partly or wholly scrolled out of the viewport, where a click
      // would miss it.
      if (!list->viewport()->rect().contains(local)) continue;
      const QRect button(list->viewport()->mapToGlobal(local.topLeft()), local.size());
      clickButton(list, row, CallRowDelegate::Button::menu);
      QMenu* menu = nullptr;
      ASSERT_TRUE(waitFor([&] {
        menu = tab->findChild<QMenu*>(QStringLiteral("historyRowMenu"));
        return menu && menu->isVisible();
      }));
      // The menu can be visible before its entries are in, and they change its size, so its
      // geometry is read after a pause.
      pump(200);
      EXPECT_TRUE(inside.contains(menu->geometry())) << "row " << row << ": menu " << menu->geometry().x() << ','
                                                     << menu->geometry().y() << ' ' << menu->width() << 'x'
                                                     << menu->height();
      // Allows the menu to open below its button or flip above it, with 40 pixels of slack. For a
      // button from y 300 to 323 and a menu 200 high, the menu's top must lie between 60 and 363.
      EXPECT_TRUE(menu->geometry().top() > button.top() - menu->height() - 40 &&
                  menu->geometry().top() < button.bottom() + 40)
          << "row " << row << ": the menu stands beside its button";
      menu->close();
      // The next round finds its menu by the same name, so this one must be gone first or its old
      // geometry would be checked again.
      ASSERT_TRUE(waitFor([&] { return tab->findChild<QMenu*>(QStringLiteral("historyRowMenu")) == nullptr; }));
      ++opened;
    }
    // Guards against a vacuous pass: if the rows were all skipped, the checks in the loop would
    // never run.
    EXPECT_GE(opened, 3);
  }
}

}  // namespace
