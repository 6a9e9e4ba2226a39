// The home screen: panels, tabs, badges, life cycle, drawer and the modal layer.
#include "../components/ui_fixture.h"

#include "app/app_router.h"
#include "loggers/log_output.h"
#include "app/home_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "bloc/deeplink_handler.h"
#include "bloc/modal_overlay_bloc.h"
#include "bloc/nav_manager.h"
#include "bloc/service_client_flag.h"
#include "components/app_alert_dialog.h"
#include "components/app_bars.h"
#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/icon_tap.h"
#include "components/modal_overlay.h"
#include "components/widget_view.h"
#include "fake_navigator.h"
#include "features/home/presentation/pages/home_screen.h"
#include "features/home/presentation/widgets/home_tab_bar.h"
#include "features/home/presentation/widgets/kestrelio_drawer.h"
#include "features/home/presentation/widgets/logout_dialog.h"
#include "features/home/presentation/widgets/panel_registry.h"
#include "features/contacts/presentation/pages/import_contacts_page.h"
#include "features/contacts/presentation/pages/share_contacts_page.h"
#include "features/contacts/presentation/widgets/contact_filter_select_panel.h"
#include "features/contacts/presentation/widgets/team_filter_select_panel.h"
#include "loggers/log_output.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <typeindex>

using namespace bloc;
using K = AppStateKind;

namespace {

// Puts a real AppBloc, tab cubit and HomeScreen into the test window, with a fake navigator in
// place of the router. A test adds events to the bloc, moves time on with advance, and reads the
// result from the screen, from the recorded event types, or from the reported screen names. The
// ports are empty by default; a test that needs one filled builds a second bloc and screen.
class HomeTest : public kqtest::UiTest {
 protected:
  FakeNavigator router;
  // Starts on another tab than the keypad, so that a move to the keypad can be seen.
  BottomNavCubit tabs{CALLS};
  AppFeeds feeds;
  StandInConnectivity net;
  AppBlocPorts ports;
  std::unique_ptr<AppBloc> app;
  home::DrawerUserSource users;
  HomeScreen* home = nullptr;
  std::vector<std::type_index> events;
  QStringList screens;

  // The recorder is connected before the screen is made, so events the screen adds while it is
  // being built are recorded too. The bloc has to exist first, because the screen is given a
  // pointer to it.
  void SetUp() override {
    UiTest::SetUp();
    router.stack = {QStringLiteral("/dialpad")};
    app = std::make_unique<AppBloc>(ports, &tabs, &feeds, &net);
    nav::setHolders(app.get(), &tabs);
    QObject::connect(&app->stream(), &AppEventStream::event, [this](const AppEventEnvelope& e) { events.push_back(e.type); });
    app_bars::setScreenReporter([this](const QString& s) { screens << s; });
    home = new HomeScreen(app.get(), &tabs, &users, {}, window.get());
    home->setGeometry(window->rect());
    home->show();
    settle();
  }
  void TearDown() override {
    // The screen goes before the bloc it points to. After it the global hooks are emptied, as they
    // refer to this fixture's members and would outlast them.
    delete home;
    app_bars::setScreenReporter({});
    nav::setHolders(nullptr, nullptr);
    nav::setDrawerCloser({});
    app.reset();
    UiTest::TearDown();
  }
  // Compares the exact type, so an event derived from E would not count as E. The count runs from
  // SetUp or from the last events.clear().
  template <typename E>
  int count() const {
    return static_cast<int>(std::count(events.begin(), events.end(), std::type_index(typeid(E))));
  }
  // QTest hands the click straight to the widget, wherever it lies on the screen; settle then lets
  // the work it queued run before the test looks.
  void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
};

// The keypad tab is selected at once; the storage line, the contact sync and the SMS
// threads controller come once the screen's first frame is painted (not before: they held
// that frame back), or after half a second for a screen that is not painted.
TEST_F(HomeTest, StartSelectsTheKeypadThenPrintsTheStorageAndStartsSyncAndSmsOnceShown) {
  struct Case {
    const char* name;
    bool shown;
  };
  // The second round has no parent and is never shown, so only the time limit can start its work.
  for (const Case c : {Case{"shown and painted", true}, Case{"never painted", false}}) {
    SCOPED_TRACE(c.name);
    // Put back in each round: the screen made before has already chosen the keypad, and without
    // this the KEYPAD check would pass by itself.
    tabs.setIndex(CALLS);
    int syncs = 0, controllers = 0;
    home::HomeStartPorts p;
    // No source is given for queue calls, and the expected line shows 0 for them.
    p.storedContacts = [] { return 12; };
    p.storedCalls = [] { return 3; };
    p.storedTeammates = [] { return 7; };
    p.startContactSync = [&] { ++syncs; };
    p.registerSmsThreadsController = [&] { ++controllers; };
    QStringList said;
    // A console line, so a terminal shows it only with KQ_CONSOLE=all.
    loggers::ScopedConsoleSink sink([&](const QString& l) { said << l; });
    const QString line = QStringLiteral("[Home Screen] Realm storage lengths: Contacts: 12, Calls: 3, QueueCalls: 0, Teammates: 7");
    HomeScreen second(app.get(), &tabs, &users, p, c.shown ? window.get() : nullptr);
    EXPECT_EQ(tabs.index(), KEYPAD);
    // Looked at straight after the constructor, before the event loop turns: the tab has changed
    // by then, the rest has not started.
    EXPECT_FALSE(said.contains(line));
    EXPECT_EQ(syncs, 0);
    if (c.shown) {
      second.setGeometry(window->rect());
      second.show();
      second.raise();
      // The frame, then two turns of the event loop behind it.
      settle();
      settle();
    } else {
      // The limit is met exactly: nothing at 499 ms, everything at 499 + 1 = 500 ms.
      advance(499);
      EXPECT_EQ(syncs, 0);
      advance(1);
    }
    EXPECT_TRUE(said.contains(line)) << said.join(u'\n').toStdString();
    EXPECT_EQ(said.count(line), 1);
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(controllers, 1);
    // Once: neither a later frame nor the time limit starts them again.
    second.update();
    // 600 ms goes past the 500 ms limit, so in the painted round a limit still pending would show
    // up here as a second start.
    advance(600);
    EXPECT_EQ(said.count(line), 1);
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(controllers, 1);
  }
}

TEST_F(HomeTest, PanelHeightsFollowTheirFractionAt700) {
  struct Case {
    std::function<void()> open;
    double height;
  };
  // In a window 700 high these heights are a fraction of it plus 0.65: 0.8 gives 560.65, 0.6 gives
  // 420.65 and 0.85 gives 595.65.
  const std::vector<Case> cases = {
      {[&] { app->add(AppShowTransferCallEvent{}); }, 560.65},
      {[&] { app->add(OnAppShowSlidingDefaultContactSelectEvent{QStringLiteral("+15550100"), QStringLiteral("c1"), {}}); }, 420.65},
      {[&] { app->add(AppShowAiAssistSlidingBoxEvent{QStringLiteral("c1"), QStringLiteral("Ada")}); }, 595.65},
      {[&] { app->add(OnOpenBulkContactSharingEvent{}); }, 595.65},
  };
  for (const Case& c : cases) {
    c.open();
    advance(300);
    EXPECT_TRUE(home->panelOpen());
    EXPECT_NEAR(home->panelHeight(), c.height, 1e-9);
    // The widget has whole pixels and is rounded up, so 560.65 becomes 561 and no part of the
    // content is cut off.
    EXPECT_EQ(home->panel()->height(), static_cast<int>(std::ceil(c.height)));
  }
  // An on-screen keyboard: 0.95 of the window less the inset.
  home->setBottomInset(100);
  // The same event as the first case, but now 0.95 * 700 - 100 = 565 instead of 560.65. The height
  // is known at once, without waiting for the slide.
  app->add(AppShowTransferCallEvent{});
  EXPECT_NEAR(home->panelHeight(), 0.95 * 700 - 100, 1e-9);
}

TEST_F(HomeTest, PanelSlidesOnTheClockAndTwoPanelStatesInARowSwapTheContent) {
  app->add(AppShowTransferCallEvent{});
  EXPECT_TRUE(home->panelOpen());
  // Half of the 300 ms slide. The wide bounds ask only that the panel is on its way, not for a
  // certain curve.
  advance(150);
  EXPECT_GT(home->panelPosition(), 0.1);
  EXPECT_LT(home->panelPosition(), 0.9);
  advance(150);
  EXPECT_DOUBLE_EQ(home->panelPosition(), 1.0);
  const int bodyBottom = home->panel()->parentWidget()->height();
  // QRect::bottom() is the last row inside the rectangle, top + height - 1, hence the + 1 to
  // compare it with a height.
  EXPECT_EQ(home->panel()->geometry().bottom() + 1, bodyBottom);
  QWidget* first = home->panelContent();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->findChild<KAppBarClose*>());

  app->add(AppShowAudioSettingSlidingBoxEvent{});
  settle();
  EXPECT_TRUE(home->panelOpen());
  EXPECT_DOUBLE_EQ(home->panelPosition(), 1.0);  // swapped without closing
  EXPECT_NE(home->panelContent(), first);
  // One build for the transfer panel and one for the audio panel; a rebuild of the same content
  // would make it more.
  EXPECT_EQ(home->contentBuilds(), 2);
  const auto* title = home->panelContent()->findChild<QLabel*>(QStringLiteral("title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("AudioSettingsBottomSheet"));
}

TEST_F(HomeTest, BadgeDialogNeitherClosesNorRebuilds) {
  ServiceClient::setLoggedIn(true);
  tabs.setIndex(CALLS);
  app->add(AppShowTransferCallEvent{});
  advance(300);
  // Taken with the panel already open, so the comparison below covers the badge event alone.
  const int builds = home->builds();
  app->add(AppShowInboundBadgeEvent{std::make_shared<AppCall>(),
                                    models::Participant(QStringLiteral("+15550100"), QStringLiteral("Ada"), QStringLiteral("Lovelace"),
                                                        QStringLiteral("(555) 010-0"), QStringLiteral("p1"),
                                                        models::ParticipantTypeEnum::Contact),
                                    1});
  // Makes sure the badge state was really reached; had the event been ignored, the checks below
  // would pass without testing anything.
  ASSERT_TRUE(app->state().is(K::BadgeDialog));
  // Longer than the 400 ms after which a closing panel sends its dismiss event, so a count of 0
  // shows that no close was begun.
  advance(500);
  EXPECT_TRUE(home->panelOpen());
  EXPECT_EQ(home->builds(), builds);
  EXPECT_EQ(count<AppDismissSlidingBoxEvent>(), 0);
  ServiceClient::setLoggedIn(false);
}

TEST_F(HomeTest, OtherStatesCloseThePanelAndDismiss400msLater) {
  app->add(AppShowTransferCallEvent{});
  advance(300);
  // Two events with similar names take part: OnAppDismissSlidingBoxEvent asks for the close, and
  // AppDismissSlidingBoxEvent follows 400 ms later, when the panel has slid away, and brings the
  // state back to ReadyToDial.
  app->add(OnAppDismissSlidingBoxEvent{});
  EXPECT_FALSE(home->panelOpen());
  advance(399);
  EXPECT_EQ(count<AppDismissSlidingBoxEvent>(), 0);
  advance(1);
  EXPECT_EQ(count<AppDismissSlidingBoxEvent>(), 1);
  EXPECT_TRUE(app->state().is(K::ReadyToDial));
  EXPECT_FALSE(home->panel()->isVisible());
  // A panel opened again within the 400 ms is not dismissed by the old close.
  app->add(AppShowTransferCallEvent{});
  app->add(OnAppDismissSlidingBoxEvent{});
  advance(100);
  app->add(AppShowAudioSettingSlidingBoxEvent{});
  // 100 + 400 = 500 ms after the close, so its 400 ms mark has passed. Had the old timer still
  // fired, the audio panel would be gone by now.
  advance(400);
  EXPECT_TRUE(home->panelOpen());
  EXPECT_TRUE(app->state().is(K::ShowAudioSetting));
}

TEST_F(HomeTest, ATapOutsideThePanelClosesIt) {
  app->add(AppShowTransferCallEvent{});
  advance(300);
  auto* scrim = home->findChild<QWidget*>(QStringLiteral("panelScrim"));
  ASSERT_TRUE(scrim && scrim->isVisible());
  // Near the top of the scrim, above the panel, which stands on the bottom edge.
  QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(200, 20));
  // The panel counts as closed from the click on, while the slide and the dismiss event still lie
  // ahead.
  EXPECT_FALSE(home->panelOpen());
  advance(400);
  EXPECT_EQ(count<AppDismissSlidingBoxEvent>(), 1);
  // A press on the panel itself changes nothing.
  app->add(AppShowTransferCallEvent{});
  advance(300);
  QTest::mouseClick(home->panel(), Qt::LeftButton, {}, QPoint(200, 300));
  EXPECT_TRUE(home->panelOpen());
}

TEST_F(HomeTest, ATabTapClosesThePanelAndSwitchesTheTab) {
  app->add(AppShowTransferCallEvent{});
  advance(300);
  HomeTabBar* bar = home->tabBar();
  // The tabs are areas of the one bar widget, so the click goes to the bar at the middle of the
  // tab's rectangle.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(MESSAGES).center());
  EXPECT_FALSE(home->panelOpen());
  // One tap has to reach three places that must agree: the cubit, the bar's own selection and the
  // router.
  EXPECT_EQ(tabs.index(), MESSAGES);
  EXPECT_EQ(bar->selected(), MESSAGES);
  EXPECT_EQ(router.location(), QStringLiteral("/messages"));
}

TEST_F(HomeTest, BadgeDotsFollowTheirTable) {
  struct Case {
    int voicemail, missed, messages;
    bool calls, sms;
  };
  // Voicemail or missed calls light the calls tab, unread messages the messages tab. A row sends
  // all three counts, so nothing is left from the row before: in the third, missed goes back to 0
  // and voicemail alone must light the dot.
  for (const Case& c : std::vector<Case>{{0, 0, 0, false, false},
                                         {0, 1, 0, true, false},
                                         {2, 0, 0, true, false},
                                         {0, 0, 1, false, true},
                                         {3, 4, 5, true, true}}) {
    app->add(AppEventVoicemailUnreadCount{c.voicemail});
    app->add(AppMissedCallCountUpdateEvent{c.missed});
    app->add(AppEventMessageUnreadCount{c.messages});
    EXPECT_EQ(home->tabBar()->badge(CALLS), c.calls) << c.voicemail << "/" << c.missed;
    EXPECT_EQ(home->tabBar()->badge(MESSAGES), c.sms) << c.messages;
    for (int t : {CONTACTS, KEYPAD, CAMPAIGNS}) EXPECT_FALSE(home->tabBar()->badge(t));
  }
  // The dot is painted red (C9052B) on the selected and the plain icon alike.
  constexpr Argb badgeRed = 0xFFC9052B;
  app->add(AppMissedCallCountUpdateEvent{1});
  app->add(AppEventMessageUnreadCount{1});
  // With the calls tab selected, one picture holds both kinds of icon: the selected one on calls
  // and the plain one on messages.
  home->tabBar()->setSelected(CALLS);
  const QImage img = kqtest::grabImage(home->tabBar());
  for (int t : {CALLS, MESSAGES}) {
    const QRect r = home->tabBar()->tabRect(t);
    EXPECT_GT(kqtest::countColor(img.copy(r), badgeRed), 20) << t;
  }
  // The keypad tab as a control: without a badge it has none of this red, so the pixels counted
  // above are the dot's.
  EXPECT_EQ(kqtest::countColor(img.copy(home->tabBar()->tabRect(KEYPAD)), badgeRed), 0);
}

TEST_F(HomeTest, ResumeAfterPauseGoesToTheKeypadAndClosesPanelAndDrawer) {
  // Starts away from the keypad, with panel and drawer open, so that each effect of the resume has
  // something to change.
  tabs.setIndex(CALLS);
  router.stack = {QStringLiteral("/calls")};
  app->add(AppShowTransferCallEvent{});
  home->openDrawer();
  advance(300);
  // A resume without a pause changes nothing.
  home->appResumed();
  EXPECT_EQ(tabs.index(), CALLS);
  EXPECT_TRUE(home->panelOpen());
  home->appPaused();
  // A resume right after a pause is enough; no time has to pass between the two.
  home->appResumed();
  EXPECT_EQ(tabs.index(), KEYPAD);
  EXPECT_EQ(router.location(), QStringLiteral("/dialpad"));
  EXPECT_FALSE(home->panelOpen());
  EXPECT_FALSE(home->drawerOpen());
  // The pause is forgotten at the resume.
  tabs.setIndex(CALLS);
  // The second resume has no pause of its own, so the tab set just before must stay.
  home->appResumed();
  EXPECT_EQ(tabs.index(), CALLS);
}

TEST_F(HomeTest, CountsAndConnectivityKeepThePanelAndWhatWasTypedInIt) {
  // The content is registered for the state's kind in a static registry, which is why the test
  // clears it at its end. The call id goes into the placeholder, and the field's own text is left
  // to the user.
  home::PanelRegistry::registerContent(K::ShowAddNote, [](const AppState& s, QWidget* parent) -> QWidget* {
    auto* w = new QWidget(parent);
    auto* edit = new QLineEdit(w);
    edit->setObjectName(QStringLiteral("note"));
    edit->setPlaceholderText(s.platformCallId);
    return w;
  });
  app->add(AppShowNoteSlidingBoxEvent{QStringLiteral("twc-1"), QStringLiteral("p1"), QStringLiteral("+15550100"), QStringLiteral("Contact")});
  advance(300);
  auto* edit = home->panelContent()->findChild<QLineEdit*>(QStringLiteral("note"));
  ASSERT_NE(edit, nullptr);
  edit->setText(QStringLiteral("Call back on Monday"));
  // Counted after the note panel is up, so that any later increase comes from the four events
  // below.
  const int builds = home->contentBuilds();
  app->add(AppEventMessageUnreadCount{1});  // an incoming SMS
  app->add(AppOnlineModeEvent{});
  app->add(AppOfflineModeEvent{});
  app->add(AppMissedCallCountUpdateEvent{2});
  advance(500);
  EXPECT_TRUE(home->panelOpen());
  EXPECT_EQ(home->contentBuilds(), builds);
  // The very same widget, not a new one with the text copied over; a rebuild would lose what the
  // user is typing.
  EXPECT_EQ(home->panelContent()->findChild<QLineEdit*>(QStringLiteral("note")), edit);
  EXPECT_EQ(edit->text(), QStringLiteral("Call back on Monday"));
  EXPECT_TRUE(home->tabBar()->badge(MESSAGES));
  EXPECT_EQ(count<AppDismissSlidingBoxEvent>(), 0);
  // A note for another call is new content.
  app->add(AppShowNoteSlidingBoxEvent{QStringLiteral("twc-2"), QStringLiteral("p1"), QStringLiteral("+15550100"), QStringLiteral("Contact")});
  // The kind of state is the same and only the call id differs, twc-1 against twc-2. Comparing
  // kinds alone would leave the first call's note on the screen.
  EXPECT_EQ(home->contentBuilds(), builds + 1);
  home::PanelRegistry::clearContent(K::ShowAddNote);
}

TEST_F(HomeTest, ThePanelsOwnViewIsShownForTheFilterPanels) {
  ports.contactFilterPanel = [] {
    return ui::viewOf([](QWidget* parent) -> QWidget* {
      auto* l = new QLabel(QStringLiteral("filters"), parent);
      l->setObjectName(QStringLiteral("ownFilter"));
      return l;
    });
  };
  // The filled port reaches the panel through a new bloc, and the screen is bound to its bloc when
  // it is made, so both are built again. The recorder from SetUp stays with the first bloc, so
  // count() tells nothing in this test.
  app = std::make_unique<AppBloc>(ports, &tabs, &feeds, &net);
  delete home;
  home = new HomeScreen(app.get(), &tabs, &users, {}, window.get());
  app->add(OnOpenContactFilterEvent{});
  ASSERT_NE(home->panelContent(), nullptr);
  EXPECT_EQ(home->panelContent()->objectName(), QStringLiteral("ownFilter"));
}

// The program's own ports open the working panels, not a stand-in that logs "arrives
// with a later feature".
TEST_F(HomeTest, TheProgramsPortsOpenTheFilterImportAndSharePanels) {
  app::fillHomePorts(ports);
  app = std::make_unique<AppBloc>(ports, &tabs, &feeds, &net);
  // The holders were set to the first bloc in SetUp and have to follow the new one.
  nav::setHolders(app.get(), &tabs);
  delete home;
  home = new HomeScreen(app.get(), &tabs, &users, {}, window.get());
  home->setGeometry(window->rect());
  home->show();
  QStringList printed;
  // In place before the first panel opens, so that the check after the loop covers what all four
  // of them print.
  loggers::ScopedConsoleSink sink([&printed](const QString& line) { printed << line; });
  struct Case {
    const char* panel;
    std::function<void()> open;
    // Tells by dynamic_cast whether the content is the real page; on a failure the message names
    // the class that came instead.
    std::function<bool(QWidget*)> is;
  };
  const std::vector<Case> cases = {
      {"contact filter", [&] { app->add(OnOpenContactFilterEvent{}); },
       [](QWidget* w) { return dynamic_cast<contacts::ContactFilterSelectPanelWithProvider*>(w) != nullptr; }},
      {"team filter", [&] { app->add(OnOpenTeamFilterEvent{}); },
       [](QWidget* w) { return dynamic_cast<contacts::TeamFilterSelectPanelWithProvider*>(w) != nullptr; }},
      {"import", [&] { app->add(OnOpenImportContactEvent{}); },
       [](QWidget* w) { return dynamic_cast<contacts::ImportContactsPage*>(w) != nullptr; }},
      {"share", [&] { app->add(OnOpenBulkContactSharingEvent{}); },
       [](QWidget* w) { return dynamic_cast<contacts::ShareContacts*>(w) != nullptr; }},
  };
  for (const Case& c : cases) {
    c.open();
    advance(300);
    ASSERT_NE(home->panelContent(), nullptr) << c.panel;
    EXPECT_TRUE(c.is(home->panelContent())) << c.panel << ": " << home->panelContent()->metaObject()->className() << " "
                                            << home->panelContent()->objectName().toStdString();
    // Returns to the closed state, so that the next panel is opened afresh rather than swapped in.
    app->add(AppDismissSlidingBoxEvent{});
    advance(300);
  }
  for (const QString& line : printed) EXPECT_FALSE(line.contains(QStringLiteral("later feature"))) << line.toStdString();
}

// The modal layer ----------------------------------------------------------------

TEST_F(HomeTest, ModalFollowsAppStatesButStaysThroughConnectivityAndCounts) {
  struct Case {
    const char* name;
    std::function<void()> send;
    bool visible;
  };
  // One view for both show rows, so that the last check can compare it by identity.
  auto modal = ui::viewOf([](QWidget* parent) { return new QLabel(QStringLiteral("modal"), parent); });
  // The rows build on each other and must keep their order: "count" expects a visible modal
  // because "show" came before it, and "count while hidden" a hidden one because "dismiss" did.
  const std::vector<Case> cases = {
      {"show", [&] { app->add(AppShowModalEvent{modal}); }, true},
      {"count", [&] { app->add(AppEventMessageUnreadCount{4}); }, true},
      {"online", [&] { app->add(AppOnlineModeEvent{}); }, true},
      {"offline", [&] { app->add(AppOfflineModeEvent{}); }, true},
      {"badge", [&] { app->add(AppBadgeDismissDialogEvent{}); }, false},
      {"again", [&] { app->add(AppShowModalEvent{modal}); }, true},
      {"dismiss", [&] { app->add(AppDismissModalEvent{false}); }, false},
      {"count while hidden", [&] { app->add(AppEventMessageUnreadCount{5}); }, false},
  };
  for (const Case& c : cases) {
    c.send();
    settle();
    EXPECT_EQ(home->modalBloc()->state().isVisible, c.visible) << c.name;
    // The bloc's state and the layer are checked apart, as a state change that the layer missed
    // would otherwise go unseen.
    EXPECT_EQ(home->modalLayer()->isShown(), c.visible) << c.name;
  }
  // Hidden keeps the last modal.
  EXPECT_EQ(home->modalBloc()->state().modal, modal);
}

TEST_F(HomeTest, ATapOnTheDarkLayerDismissesTheModal) {
  app->add(AppShowModalEvent{ui::viewOf([](QWidget* parent) {
    auto* l = new QLabel(QStringLiteral("modal"), parent);
    l->setMinimumHeight(100);
    return l;
  })});
  settle();
  ModalOverlay* layer = home->modalLayer();
  ASSERT_TRUE(layer->isShown());
  // 60 below the top, 16 in from each side of the 400-wide window.
  EXPECT_EQ(layer->modal()->y(), 60);
  EXPECT_EQ(layer->modal()->x(), 16);
  // 400 - 2 * 16 = 368.
  EXPECT_EQ(layer->modal()->width(), 368);
  // A click on the modal's own area must not count as one beside it.
  QTest::mouseClick(layer->modal(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(layer->isShown());
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(200, 650));
  settle();
  // Exactly one from the two clicks: the one on the modal sent none.
  EXPECT_EQ(count<AppDismissModalEvent>(), 1);
  EXPECT_FALSE(layer->isShown());
  EXPECT_TRUE(app->state().is(K::ReadyToDial));
}

TEST_F(HomeTest, AModalThatMustBeAnsweredStaysOnATapBesideItCentredOverItsOwnBarrier) {
  app->add(AppShowModalEvent{ui::viewOf([](QWidget* parent) {
    auto* l = new QLabel(QStringLiteral("answer me"), parent);
    l->setFixedHeight(100);
    // The modal's widget says how it wants to be treated through dynamic properties, which have to
    // be set before the view function returns it. The modal in the test above sets none of them
    // and can be dismissed.
    l->setProperty("barrierDismissible", false);
    l->setProperty("barrierColor", QVariant::fromValue<quint32>(0xB3333232));
    l->setProperty("centred", true);
    return l;
  })});
  settle();
  ModalOverlay* layer = home->modalLayer();
  ASSERT_TRUE(layer->isShown());
  // QRect::center() rounds down: in a layer 700 high, a modal 100 high covers the rows 300 to 399,
  // whose centre is 349, that is 700 / 2 - 1.
  EXPECT_EQ(layer->modal()->geometry().center().y(), layer->height() / 2 - 1);
  // The same point that dismisses the modal in the test above.
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(200, 650));
  settle();
  EXPECT_EQ(count<AppDismissModalEvent>(), 0);
  EXPECT_TRUE(layer->isShown());
}

// The drawer --------------------------------------------------------------------

TEST_F(HomeTest, DrawerEntriesPushTheirPagesAndReportTheirScreens) {
  home->openDrawer();
  advance(300);
  KestrelioDrawer* d = home->drawer();
  struct Case {
    QString key, location, screen;
    bool arrow;
  };
  // The key finds the drawer entry, the location is the page it pushes, and the last value tells
  // whether the entry has an arrow.
  const std::vector<Case> cases = {
      {QStringLiteral("ProfileItemMenu"), QStringLiteral("/profile"), QStringLiteral("profile"), true},
      {QStringLiteral("SETTINGS"), QStringLiteral("/settings"), QStringLiteral("settings"), true},
      {QStringLiteral("CRM SETTINGS"), QStringLiteral("/crm-settings"), QStringLiteral("crmSettings"), true},
      {QStringLiteral("VOICEMAIL"), QStringLiteral("/voicemail"), QStringLiteral("voicemailSettings"), true},
      {QStringLiteral("HELP & SUPPORT"), QStringLiteral("/help-and-support"), QStringLiteral("help"), false},
  };
  for (const Case& c : cases) {
    DrawerMenuItem* item = d->item(c.key);
    ASSERT_NE(item, nullptr) << c.key.toStdString();
    EXPECT_EQ(item->hasArrow(), c.arrow) << c.key.toStdString();
    // Cleared for each entry, so that the list below must hold this entry's report and nothing
    // else.
    screens.clear();
    click(item);
    EXPECT_EQ(router.location(), c.location);
    EXPECT_EQ(screens, QStringList{c.screen});
    EXPECT_TRUE(home->drawerOpen()) << "pushing keeps the drawer open";
    // Back to the page under the drawer, so the next entry cannot pass on the location left by
    // this one.
    router.stack = {QStringLiteral("/dialpad")};
  }
  EXPECT_EQ(d->versionLine(), KestrelioDrawer::versionText());
  // The line above compares the drawer with its own versionText(), so this check is what holds the
  // wording in place.
  EXPECT_TRUE(d->versionLine().startsWith(QStringLiteral("Version ")));
}

TEST_F(HomeTest, ProfileBlockShowsNameAndCompanyOnlyWhenThereIsOne) {
  users.setUser(home::DrawerUser{QStringLiteral("u1"), QStringLiteral("Ada Lovelace"), QString(), QString()});
  KestrelioDrawer* d = home->drawer();
  ASSERT_NE(d->findChild<QLabel*>(QStringLiteral("fullName")), nullptr);
  EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("fullName"))->text(), QStringLiteral("Ada Lovelace"));
  // Without a company there is no label at all, rather than an empty one that would take up room.
  EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("companyName")), nullptr);
  // The user id stays the same and only the company is new, so the block must not take an equal id
  // for unchanged data.
  users.setUser(home::DrawerUser{QStringLiteral("u1"), QStringLiteral("Ada Lovelace"), QStringLiteral("Analytical Engines"), QString()});
  ASSERT_NE(d->findChild<QLabel*>(QStringLiteral("companyName")), nullptr);
  EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("companyName"))->text(), QStringLiteral("Analytical Engines"));
  EXPECT_NE(d->findChild<QWidget*>(QStringLiteral("avatar")), nullptr);
}

// Names come from the back end: markup in them is shown as the characters it is
// made of. A label taking "<b>x</b>" as rich text would be as wide as a bold "x".
TEST_F(HomeTest, ProfileNamesWithMarkupShowLiterally) {
  const QString company = QStringLiteral("<b>x</b>");
  const QString name = QStringLiteral("<i>Ada</i> &amp; Co");
  users.setUser(home::DrawerUser{QStringLiteral("u1"), name, company, QString()});
  KestrelioDrawer* d = home->drawer();
  for (const auto& [object, text] : {std::pair{"companyName", company}, std::pair{"fullName", name}}) {
    auto* label = d->findChild<QLabel*>(QLatin1String(object));
    ASSERT_NE(label, nullptr) << object;
    EXPECT_EQ(label->text(), text);
    // Wrapping would let the hint be narrower than the text; without it the label has to ask for
    // the full line.
    label->setWordWrap(false);
    // text() gives back the raw string even when a label renders it as rich text, so the width is
    // the real proof. "<b>x</b>" shown literally needs room for eight characters, rendered for
    // just one.
    EXPECT_GE(label->sizeHint().width(), QFontMetrics(label->font()).horizontalAdvance(text))
        << object << ": the markup was rendered, not shown";
  }
}

TEST_F(HomeTest, LogOutWaitsForTheUserThenConfirmsBeforeDismissing) {
  home->openDrawer();
  advance(300);
  KestrelioDrawer* d = home->drawer();
  EXPECT_TRUE(d->logoutSpinner()->isVisible());
  // While the user is not yet fetched, the entry ignores the tap: the drawer stays and no modal is
  // asked for.
  click(d->item(QStringLiteral("LOG OUT")));
  EXPECT_TRUE(home->drawerOpen());
  EXPECT_EQ(count<AppShowModalEvent>(), 0);

  users.setFetched(true);
  EXPECT_FALSE(d->logoutSpinner()->isVisible());
  click(d->item(QStringLiteral("LOG OUT")));
  // The drawer closes as the question appears, before the user has answered it.
  EXPECT_FALSE(home->drawerOpen());
  auto* dialog = home->modalLayer()->findChild<LogoutDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("question"))->text(), QStringLiteral("Are you sure you want to logout?"));

  // From here the counts concern the answer alone, without the events that brought up the dialog.
  events.clear();
  click(dialog->cancelButton());
  EXPECT_EQ(count<AppLogoutEvent>(), 0);
  EXPECT_EQ(count<AppDismissModalEvent>(), 1);
  EXPECT_FALSE(home->modalLayer()->isShown());

  // The entry gets the click directly, so the closed drawer need not be opened again. The dialog
  // is looked up anew after each opening, as the earlier pointer belongs to the dismissed one.
  click(d->item(QStringLiteral("LOG OUT")));
  dialog = home->modalLayer()->findChild<LogoutDialog*>();
  events.clear();
  click(dialog->closeButton());
  EXPECT_EQ(count<AppLogoutEvent>(), 0);
  EXPECT_EQ(count<AppDismissModalEvent>(), 1);

  click(d->item(QStringLiteral("LOG OUT")));
  settle();
  dialog = home->modalLayer()->findChild<LogoutDialog*>();
  ASSERT_NE(dialog, nullptr);
  events.clear();
  click(dialog->okButton());
  // An ASSERT, since the two lines below read by index. The order matters as well: first the
  // logout, then the dismissal, and nothing else.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], std::type_index(typeid(AppLogoutEvent)));
  EXPECT_EQ(events[1], std::type_index(typeid(AppDismissModalEvent)));
  EXPECT_EQ(router.location(), QStringLiteral("/logout"));
}

TEST_F(HomeTest, MenuIconOpensTheDrawerAndReportsSettings) {
  // The bar is given the window but not the home screen, and its icon must still open the drawer
  // there.
  KestrelioAppBar bar(KestrelioAppBar::Options{QStringLiteral("KEYPAD")}, window.get());
  click(bar.leading());
  EXPECT_TRUE(home->drawerOpen());
  // With a capital S, unlike the "settings" that the drawer's own entry reports.
  EXPECT_EQ(screens, QStringList{QStringLiteral("Settings")});
  advance(250);
  EXPECT_EQ(home->drawer()->x(), 0);
  // The scrim closes it.
  QTest::mouseClick(home->findChild<QWidget*>(QStringLiteral("drawerHost")), Qt::LeftButton, {}, QPoint(380, 300));
  EXPECT_FALSE(home->drawerOpen());
  advance(250);
  // Even the right edge is left of the window, so no strip of the drawer stays visible.
  EXPECT_LT(home->drawer()->geometry().right(), 0);
}

// App bars ----------------------------------------------------------------------

TEST_F(HomeTest, CloseBarIs60Or90HighAndItsCrossDismissesThePanel) {
  KAppBarClose plain(QStringLiteral("Notes"));
  KAppBarClose withSub(QStringLiteral("Notes"), QStringLiteral("Ada Lovelace"));
  EXPECT_EQ(plain.sizeHint().height(), 60);
  EXPECT_EQ(withSub.sizeHint().height(), 90);
  EXPECT_EQ(plain.findChild<QLabel*>(QStringLiteral("subtitle")), nullptr);
  app->add(AppShowTransferCallEvent{});
  advance(300);
  auto* cross = home->panelContent()->findChild<KAppBarClose*>()->closeButton();
  click(cross);
  // The cross sends the request to close; the AppDismissSlidingBoxEvent that ends the state comes
  // 400 ms later and is not waited for here.
  EXPECT_EQ(count<OnAppDismissSlidingBoxEvent>(), 1);
  EXPECT_FALSE(home->panelOpen());
}

TEST_F(HomeTest, BackArrowsRunTheirActionOrCloseThePage) {
  // Two entries, so that going back has a page to return to.
  router.stack = {QStringLiteral("/dialpad"), QStringLiteral("/calls/call-details")};
  KestrelioAppBar::Options o;
  o.backMode = true;
  KestrelioAppBar own(o, window.get());
  click(own.leading());
  EXPECT_EQ(router.location(), QStringLiteral("/dialpad"));
  int backs = 0;
  KAppBar::Options k;
  // With an action given, the arrow runs it, which the counter shows.
  k.backAction = [&] { ++backs; };
  k.topPadding = true;
  k.height = 70;
  KAppBar withAction(k, window.get());
  // The given height, lowered by 20 with the top padding.
  EXPECT_EQ(withAction.sizeHint().height(), 90);
  k.topPadding = false;
  // A bar made from the changed options gives the bare 70, so the extra 20 above came from the top
  // padding.
  EXPECT_EQ(KAppBar(k, window.get()).sizeHint().height(), 70);
  click(withAction.back());
  EXPECT_EQ(backs, 1);
  EXPECT_EQ(KAppbarSafeArea(true).preferredHeight(), 50);
  EXPECT_EQ(KAppbarSafeArea(false).preferredHeight(), 0);
}

// The dial-link confirmation ------------------------------------------------------

TEST_F(HomeTest, DialLinkAsksFirstAndOnlyCallDials) {
  int viaCall = 0, viaDesk = 0;
  DeepLinkPorts p;
  p.registered = [] { return true; };
  p.callBlocC2C = [&](const AppRouteDeepLinkDialEvent&) { ++viaCall; };
  p.deskPhoneC2C = [&](const AppRouteDeepLinkDialEvent&) { ++viaDesk; };
  // Registers the question for the whole process; it is taken out again at the end of the test.
  app::installDialConfirmation();  // what the program registers
  DeepLinkHandler handler(p);
  AppRouteDeepLinkDialEvent dial;
  dial.number = QStringLiteral("+1 (555) 010-0000");

  struct Case {
    const char* name;
    std::function<void(AppAlertDialog*)> act;
    int calls;
  };
  // "Call" has to stay last: the counters are not reset between rounds, and each round first
  // checks that both are still 0.
  const std::vector<Case> cases = {
      {"Cancel", [&](AppAlertDialog* d) { click(d->findChild<AppButton*>(QStringLiteral("cancel"))); }, 0},
      {"cross", [&](AppAlertDialog* d) { click(d->closeButton()); }, 0},
      {"dark layer", [&](AppAlertDialog*) { QTest::mouseClick(home->modalLayer(), Qt::LeftButton, {}, QPoint(200, 690)); }, 0},
      {"Call", [&](AppAlertDialog* d) { click(d->findChild<AppButton*>(QStringLiteral("call"))); }, 1},
  };
  for (const Case& c : cases) {
    handler.handle(dial);
    settle();
    auto* d = home->modalLayer()->findChild<AppAlertDialog*>(QStringLiteral("dialConfirmation"));
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->title(), QStringLiteral("+1 (555) 010-0000"));
    EXPECT_EQ(viaCall + viaDesk, 0) << "nothing is dialled before the answer";
    c.act(d);
    // Long enough for a dial that is sent with a delay to show up, in the refused rounds as well.
    advance(600);
    settle();
    EXPECT_FALSE(home->modalLayer()->isShown()) << c.name;
    EXPECT_EQ(viaCall, c.calls) << c.name;
    // The one answer goes to both ports, so a confirmed link counts one for each.
    EXPECT_EQ(viaDesk, c.calls) << c.name;
  }
  bloc::setDialConfirmation({});
}

}  // namespace

// The home screen inside the router: the frame stays across tabs and under pushed pages.
class HomeInRouter : public kqtest::UiTest {};

TEST_F(HomeInRouter, FrameStaysAcrossTabsAndTheDrawerStaysOpenUnderSettings) {
  BottomNavCubit tabs;
  AppFeeds feeds;
  StandInConnectivity net;
  AppBloc app(AppBlocPorts{}, &tabs, &feeds, &net);
  nav::setHolders(&app, &tabs);
  home::DrawerUserSource users;
  int frames = 0;
  // The frame and the area for its pages are handed over separately: the router puts pages into
  // the second and keeps the first around them. The counter shows how often a frame is made.
  app::AppRouter::setShellFrame([&]() -> app::ShellFrame {
    ++frames;
    auto* h = new HomeScreen(&app, &tabs, &users, {});
    return {h, h->contentArea()};
  });
  {
    auto* r = new app::AppRouter(window.get());
    core::navigation::setRouter(r);
    r->setGeometry(window->rect());
    // The qualified name calls QWidget's show, whatever the router itself declares under that
    // name.
    r->QWidget::show();
    r->go(QStringLiteral("/dialpad"));
    advance(400);
    auto* home = qobject_cast<HomeScreen*>(r->shellFrame());
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->isVisible());
    // The page stands inside the home screen's content area, not directly in the router.
    EXPECT_EQ(r->topPage()->parentWidget(), home->contentArea());
    home->tapTab(CALLS);
    advance(400);
    // The same object and still one build: a change of tab swaps the page, not the frame.
    EXPECT_EQ(r->shellFrame(), home);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(tabs.index(), CALLS);
    EXPECT_EQ(r->location(), QStringLiteral("/calls"));

    home->openDrawer();
    advance(300);
    QTest::mouseClick(home->drawer()->item(QStringLiteral("SETTINGS")), Qt::LeftButton);
    advance(400);
    EXPECT_EQ(r->location(), QStringLiteral("/settings"));
    // Hidden, not destroyed. The same pointer is used again after the pop, where the drawer must
    // still be open and at x = 0.
    EXPECT_FALSE(home->isVisible());
    r->pop();
    advance(400);
    EXPECT_TRUE(home->isVisible());
    EXPECT_TRUE(home->drawerOpen());
    EXPECT_EQ(home->drawer()->x(), 0);

    // A shell detail page stands inside the frame, under the tab bar's frame; a root page does not.
    r->push(QStringLiteral("/calls/call-details"));
    advance(400);
    EXPECT_EQ(r->topPage()->parentWidget(), home->contentArea());
    EXPECT_TRUE(home->tabBar()->isVisible());
    r->pop();
    advance(400);
    r->go(QStringLiteral("/calls/call-details"));
    advance(400);
    // Going straight to the detail page leaves /calls beneath it, so the stack has two entries
    // even though go was called with one location.
    EXPECT_EQ(r->stackLocations(), (QStringList{QStringLiteral("/calls"), QStringLiteral("/calls/call-details")}));
    EXPECT_EQ(r->shellFrame(), home);
    EXPECT_EQ(r->topPage()->parentWidget(), home->contentArea());

    // Leaving the shell drops the frame.
    r->go(QStringLiteral("/login"));
    advance(400);
    EXPECT_EQ(r->shellFrame(), nullptr);
    // Deleted while the bloc, the tabs and the users still live, as the home screens the router
    // frames point to them.
    delete r;
  }
  // The frame function captures this test's locals by reference, so it has to be dropped before
  // they go out of scope.
  app::AppRouter::setShellFrame({});
  nav::setHolders(nullptr, nullptr);
  core::navigation::setRouter(nullptr);
}
