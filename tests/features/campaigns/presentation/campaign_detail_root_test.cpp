// The campaign detail screen offscreen over a scripted repository: the Live list with
// a running timer on the one shared tick, Past, an empty tab, the pills, and the
// dialog of a refused monitor request; screenshots in build/screenshots/campaigns.

#include "../../../components/ui_fixture.h"
#include "components/dialog_layer.h"
#include "features/campaigns/presentation/pages/campaign_detail_root.h"
#include "features/campaigns/presentation/widgets/campaign_call_tiles.h"
#include "features/campaigns/presentation/widgets/campaign_info_overlay.h"

#include <QLabel>
#include "managers/subscription/subscription_manager.h"

#include <QDir>
#include <QListView>

using namespace campaigns;

namespace {

// A repository that answers from the lists below and records the stop and monitor requests it
// gets. Its coroutines never wait for anything, so a few turns of the event loop are enough to see
// their effect.
class ScriptedCalls : public CampaignRepository {
 public:
  std::vector<CampaignCall> live, past;
  // Accepts monitor requests unless a test replaces it with a refusal.
  MWBAnswer mwb{true, std::nullopt};
  QCoro::Task<std::vector<entities::Campaign>> getCampaigns(CampaignQuery, qint64, qint64) override {
    co_return std::vector<entities::Campaign>{};
  }
  QCoro::Task<std::vector<CampaignCall>> getCampaignCallList(QString, qint64, qint64 offset, std::optional<QString>,
                                                             std::optional<bool> pastCalls) override {
    // There is only one page: a request for a further one gets nothing, so scrolling cannot repeat
    // the same calls.
    if (offset > 0) co_return std::vector<CampaignCall>{};
    // A copy: the answer is moved into the state, the script keeps its calls.
    std::vector<CampaignCall> page = pastCalls ? past : live;
    co_return page;
  }
  QCoro::Task<> startCampaign(QString) override { co_return; }
  QCoro::Task<> stopCampaign(QString id) override {
    stopped.push_back(id);
    co_return;
  }
  QCoro::Task<MWBAnswer> initiateMWB(QString callId, QString callerIdName, QString callerId, QString mode) override {
    // Recorded in the order mode, caller id, agent name, call id, which differs from the parameter
    // order. Expectations must follow this one.
    mwbAsked.push_back({mode, callerId, callerIdName, callId});
    co_return mwb;
  }
  std::vector<QString> stopped;
  std::vector<QStringList> mwbAsked;
};

// A call by an agent with a name, dialled now. Event time, phone type and campaign number stay
// unset, so a test that needs a timer or the menu sets them itself.
CampaignCall call(const char* id, const char* contact, const char* outcome, qint64 duration = 0) {
  CampaignCall c;
  c.callId = QString::fromLatin1(id);
  c.contactId = QStringLiteral("ct-") + c.callId;
  c.contactName = QString::fromLatin1(contact);
  c.contactPrimaryNumber = QStringLiteral("+44 20 7946 0018");
  c.userId = QStringLiteral("agent-1");
  c.userName = QStringLiteral("Ann Agent");
  c.dialledAt = core::DateTime::nowUtc().toIso8601String();
  c.outcome = QString::fromLatin1(outcome);
  c.duration = duration;
  return c;
}

class CampaignDetailRootTest : public kqtest::UiTest {
 protected:
  // Builds a new screen over the current script each time. A test that opens a second one deletes
  // the first and clears root, as this only overwrites the pointer.
  void open(CampaignDetailRoot::Viewer viewer = {}, std::optional<bool> active = true) {
    entities::Campaign c;
    c.campaignId = QStringLiteral("cmp-000");
    c.campaignName = QStringLiteral("Summer Outreach");
    c.active = active;
    CampaignDetailBloc::Sources sources;
    sources.repository = repo;
    sources.liveFeed = &feed;
    // backWith stays empty until the screen goes back, so a test can tell "returned false" from
    // "has not returned".
    root = new CampaignDetailRoot(c, viewer, sources, [this](bool stopped) { backWith = stopped; });
    root->setParent(window.get());
    root->setGeometry(0, 0, 400, 700);
    root->show();
    settle();
  }
  void TearDown() override {
    // Open dialogs are children of the window, not of the screen, so they are removed on their own
    // before it.
    for (auto* l : window->findChildren<DialogLayer*>()) delete l;
    // Tests that delete the screen themselves set root to null, which makes this a no-op for them.
    delete root;
    CampaignInfoOverlay::hideCampaignInfoOverlay();
    kqtest::UiTest::TearDown();
  }
  void shot(const char* name) {
    settle();
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/campaigns");
    QDir().mkpath(dir);
    // A picture that cannot be written fails the test.
    EXPECT_TRUE(window->grab().save(dir + u'/' + QString::fromLatin1(name) + QStringLiteral(".png")));
  }

  // Shared with the screen's bloc through the sources, so the test can change the script and read
  // the records while the screen is using it.
  std::shared_ptr<ScriptedCalls> repo = std::make_shared<ScriptedCalls>();
  managers::SubscriptionManager feed{managers::SubscriptionManager::Ports{}};
  CampaignDetailRoot* root = nullptr;
  std::optional<bool> backWith;
};

// Checks the status label for a running, a missing and a future event time, and that the shared
// tick runs only while a listed call needs it.
TEST_F(CampaignDetailRootTest, LiveTicksOnOneSharedTimerPastAndAnEmptyTab) {
  CampaignCall running = call("l1", "Bob Stone", "In Progress");
  // 65 seconds ago reads as 1m 05s, and as 1m 06s once the test clock has moved on by 1000 ms.
  running.eventDateTime = core::DateTime::nowUtc().subtract(std::chrono::seconds(65));
  CampaignCall noTime = call("l2", "Cara Lane", "In Progress");
  CampaignCall future = call("l3", "Dan Moss", "In Progress");
  // An event time 30 seconds ahead would give a negative duration; the label holds it at 0m 00s.
  future.eventDateTime = core::DateTime::nowUtc().add(std::chrono::seconds(30));
  repo->live = {running, noTime, future};
  repo->past = {call("p1", "Eve North", "Call Answered", 65), call("p2", "Finn West", "No Answer"),
                call("p3", "Gus East", "agent unavailable")};
  open();
  EXPECT_EQ(root->listArea(), "list");
  EXPECT_EQ(callStatusLabel(running, core::DateTime::nowUtc()), "In Progress 1m 05s");
  EXPECT_EQ(callStatusLabel(noTime, core::DateTime::nowUtc()), "In Progress") << "no answer time: no timer";
  EXPECT_EQ(callStatusLabel(future, core::DateTime::nowUtc()), "In Progress 0m 00s") << "never negative";
  EXPECT_TRUE(root->tiles()->ticking());
  shot("detail_live");
  advance(1000);
  EXPECT_EQ(callStatusLabel(running, core::DateTime::nowUtc()), "In Progress 1m 06s");

  root->selectTab(1);
  settle();
  EXPECT_EQ(root->listArea(), "list");
  // Only "Call Answered" counts: the unanswered call and the one with an unavailable agent are
  // listed but not completed.
  EXPECT_EQ(root->detail().completedCalls(), 1);
  EXPECT_FALSE(root->tiles()->ticking()) << "no running timer shown: the tick stops";
  shot("detail_past");

  // Changing the script does not touch the screen. Selecting the tab again loads it anew, and that
  // load finds the empty list.
  repo->live.clear();
  root->selectTab(0);
  settle();
  EXPECT_EQ(root->listArea(), "empty");
  shot("detail_empty");
}

TEST_F(CampaignDetailRootTest, ARefusedMonitorRequestShowsItsMessage) {
  repo->live = {call("l1", "Bob Stone", "In Progress")};
  repo->mwb = {false, QStringLiteral("The call has already ended")};
  open();
  root->detail().add(MWBCampaignEvent{"", "Monitor", "+4420", "Ann Agent", "l1"});
  settle();
  // The refusal replaces the loaded list, so the area shows neither calls nor the empty text; the
  // message appears in a dialog instead.
  EXPECT_EQ(root->listArea(), "nothing");
  ASSERT_TRUE(window->findChild<DialogLayer*>());
  shot("detail_mwb_refused");
}

// The info panel: the numbers of the moment it opens, Stop only for a manager of an
// active campaign, one panel at a time, and a Stop that asks, stops, and makes the
// screen return true.
TEST_F(CampaignDetailRootTest, InfoPanelNumbersStopAndItsLife) {
  repo->live = {call("l1", "Bob Stone", "In Progress")};
  repo->past = {call("p1", "Eve North", "Call Answered", 65), call("p2", "Finn West", "No Answer")};
  struct Case {
    const char* name;
    bool isAgent;
    std::optional<bool> active;
    bool canStop;
  };
  // Stop needs both a manager and a campaign known to be active. An unset active flag counts as
  // not active.
  const std::vector<Case> cases = {{"manager, active", false, true, true},
                                   {"agent, active", true, true, false},
                                   {"manager, inactive", false, false, false},
                                   {"manager, unset", false, std::nullopt, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open({.isAgent = c.isAgent}, c.active);
    root->selectTab(1);  // Past: the answered calls are counted
    settle();
    CampaignInfoPanel* panel = root->showInfo();
    settle();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->canStop(), c.canStop);
    // Without the right to stop, the control is not created at all, rather than being shown
    // disabled.
    EXPECT_EQ(panel->stopControl() != nullptr, c.canStop);
    // One answered call of the two listed. Its 65 seconds are the total, written as 01m:05s below.
    EXPECT_EQ(panel->completedText(), "Completed Calls: 1/2");
    EXPECT_EQ(panel->totalTimeText(), "Total Call Time: 01m:05s");
    if (c.canStop) shot("detail_info_with_stop");
    if (c.isAgent) shot("detail_info_without_stop");
    // Deleted while the panel is open, to show that the panel does not outlive its screen.
    // Clearing root keeps TearDown from deleting it twice.
    delete root;
    root = nullptr;
    settle();
    EXPECT_FALSE(CampaignInfoOverlay::shown()) << "the panel goes with its screen";
  }

  open();
  root->showInfo();
  settle();
  // The guarded pointer turns null when the panel is deleted, which is how the replacement is
  // noticed below.
  QPointer<CampaignInfoPanel> first = CampaignInfoOverlay::shown();
  EXPECT_EQ(first->completedText(), "Completed Calls: 0/1") << "Live: one call, none counted yet";
  root->selectTab(1);
  settle();
  root->showInfo();
  settle();
  EXPECT_FALSE(first) << "a second opening replaces the first";
  ASSERT_EQ(window->findChildren<CampaignInfoPanel*>().size(), 1);
  CampaignInfoPanel* panel = CampaignInfoOverlay::shown();
  EXPECT_EQ(panel->completedText(), "Completed Calls: 1/2");
  const QRect g = panel->geometry();
  EXPECT_LE(g.width(), 350);
  // QRect::bottom() is the last row inside the rectangle, one less than the edge, hence the + 1.
  // The screen is 700 high, so the edge lies at 620.
  EXPECT_EQ(g.bottom() + 1, 700 - 80) << "80 above the bottom edge";
  // Half of the 400 wide screen is 200; one pixel is allowed for rounding.
  EXPECT_LE(std::abs(g.center().x() - 200), 1) << "centred";

  // The click only opens the question; the repository hears of a stop when the question is
  // answered with true.
  QTest::mouseClick(panel->stopControl(), Qt::LeftButton);
  settle();
  ASSERT_TRUE(panel->confirmation());
  bool asked = false;
  for (auto* l : panel->confirmation()->findChildren<QLabel*>())
    asked |= l->text() == QStringLiteral("Are you sure you want to stop \"Summer Outreach\" campaign?");
  EXPECT_TRUE(asked);
  // Finishes the dialog as its Cancel button would, with false.
  panel->confirmation()->finish(QVariant(false));
  settle();
  EXPECT_TRUE(repo->stopped.empty()) << "Cancel stops nothing";
  EXPECT_TRUE(CampaignInfoOverlay::shown());
  // Opens the same question again without a click, this time to be answered with yes.
  panel->confirmStop();
  panel->confirmation()->finish(QVariant(true));
  settle();
  EXPECT_EQ(repo->stopped, std::vector<QString>{"cmp-000"});
  EXPECT_FALSE(CampaignInfoOverlay::shown()) << "a confirmed stop removes the panel";
  root->back();
  // True because a stop went through on this screen; the next test covers false.
  EXPECT_EQ(backWith, true) << "the list reloads on return";
}

TEST_F(CampaignDetailRootTest, LeavingWithoutAStopReturnsFalseAndALateStopReachesNothing) {
  repo->live = {call("l1", "Bob Stone", "In Progress")};
  open();
  root->back();
  EXPECT_EQ(backWith, false);
  // Going back only calls the callback. The screen object lives until the test deletes it, so the
  // panel can still be opened.
  CampaignInfoPanel* panel = root->showInfo();
  settle();
  ASSERT_TRUE(panel && panel->stopControl());
  panel->confirmStop();
  // Guarded, as the question may be deleted along with the screen.
  QPointer<DialogLayer> ask = panel->confirmation();
  delete root;  // the screen goes while the panel asks
  root = nullptr;
  settle();
  // If the question is still there, a late yes must find nobody to carry it out, so the record of
  // stops stays empty.
  if (ask) ask->finish(QVariant(true));
  settle();
  EXPECT_TRUE(repo->stopped.empty());
}

// The monitor, whisper and barge menu of the wider tile: offered only with the
// company's setting on a call in progress that is not on a desk phone, and what each
// entry sends.
TEST_F(CampaignDetailRootTest, MonitorWhisperBargeMenu) {
  CampaignCall web = call("l1", "Bob Stone", "in progress");
  web.campaignDDI = QStringLiteral("+442071234567");
  web.phoneType = QStringLiteral("web");
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds, so the pictures show a timer that has passed
  // the hour.
  web.eventDateTime = core::DateTime::nowUtc().subtract(std::chrono::seconds(3725));
  CampaignCall desk = call("l2", "Cara Lane", "In Progress");
  desk.phoneType = QStringLiteral("YeaLink");
  CampaignCall noName = call("l3", "Dan Moss", "In Progress");
  // With no user name and no campaign number set, the event has to fill both places with empty
  // texts.
  noName.userName.reset();
  CampaignCall done = call("p1", "Eve North", "Call Answered", 65);
  struct Case {
    const char* name;
    CampaignCall call;
    bool setting;
    bool enabled;
  };
  // Each later case breaks one condition of the first: the company setting, the phone type, or the
  // outcome.
  const std::vector<Case> cases = {{"in progress", web, true, true},
                                   {"without the company setting", web, false, false},
                                   {"desk phone", desk, true, false},
                                   {"answered", done, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mwbMenuEnabled(c.call, c.setting), c.enabled);
  }
  struct Sent {
    MWBOptions option;
    const char* mode;
  };
  for (const Sent& s : {Sent{MWBOptions::monitor, "Monitor"}, Sent{MWBOptions::whisper, "Whisper"}, Sent{MWBOptions::barge, "Barge"}}) {
    const MWBCampaignEvent e = mwbEventFor(web, s.option);
    // The order is an empty first field, the mode, the caller id taken from campaignDDI, the
    // agent's name and the call id.
    EXPECT_EQ(e, (MWBCampaignEvent{"", QString::fromLatin1(s.mode), "+442071234567", "Ann Agent", "l1"}));
  }
  EXPECT_EQ(mwbEventFor(noName, MWBOptions::monitor), (MWBCampaignEvent{"", "Monitor", "", "", "l3"}))
      << "no agent name, no caller id: empty texts";

  repo->live = {web, desk, noName};
  open({.isMWBSettings = true});
  // The click has to land on the list's viewport at a place worked out from the row, with menuRect
  // giving the menu's spot inside that row.
  const QRect tile0 = root->list()->visualRect(root->list()->model()->index(0, 0));
  const QRect tile1 = root->list()->visualRect(root->list()->model()->index(1, 0));
  // The desk-phone row comes first: with no dialog open yet, finding none afterwards proves the
  // click had no effect.
  QTest::mouseClick(root->list()->viewport(), Qt::LeftButton, {}, root->tiles()->menuRect(tile1).center());
  settle();
  EXPECT_FALSE(window->findChild<DialogLayer*>()) << "a desk-phone call offers no menu";
  QTest::mouseClick(root->list()->viewport(), Qt::LeftButton, {}, root->tiles()->menuRect(tile0).center());
  settle();
  DialogLayer* menu = window->findChild<DialogLayer*>();
  ASSERT_TRUE(menu);
  QStringList entries;
  for (auto* l : menu->findChildren<QLabel*>()) entries << l->text();
  EXPECT_EQ(entries, (QStringList{"Monitor", "Whisper", "Barge"}));
  shot("detail_mwb_menu");
  // The entries carry their text as object name, so one can be found without relying on its
  // position.
  QWidget* whisper = menu->findChild<QWidget*>(QStringLiteral("Whisper"));
  ASSERT_TRUE(whisper);
  QTest::mouseClick(whisper, Qt::LeftButton);
  settle();
  // Exactly one request: the menu sends the chosen entry once.
  ASSERT_EQ(repo->mwbAsked.size(), 1u);
  EXPECT_EQ(repo->mwbAsked[0], (QStringList{"Whisper", "+442071234567", "Ann Agent", "l1"}));

  // An agent's tiles never offer the menu.
  delete root;
  root = nullptr;
  // The company setting stays on and the first call is still one that qualifies, so being an agent
  // is the only reason left for the missing menu.
  open({.isAgent = true, .isMWBSettings = true});
  const QRect agentTile = root->list()->visualRect(root->list()->model()->index(0, 0));
  QTest::mouseClick(root->list()->viewport(), Qt::LeftButton, {}, root->tiles()->menuRect(agentTile).center());
  settle();
  EXPECT_FALSE(window->findChild<DialogLayer*>());
  shot("detail_live_agent");
}

}  // namespace
