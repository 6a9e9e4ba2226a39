// The campaign detail screen offscreen over a scripted repository: the Live list with
// a running timer on the one shared tick, Past, an empty tab, the pills, and the
// dialog of a refused monitor request; screenshots in build/screenshots/campaigns.

#include "../../../components/ui_fixture.h"
#include "components/dialog_layer.h"
#include "features/campaigns/presentation/pages/campaign_detail_root.h"
#include "features/campaigns/presentation/widgets/campaign_call_tiles.h"
#include "managers/subscription/subscription_manager.h"

#include <QDir>
#include <QListView>

using namespace campaigns;

namespace {

class ScriptedCalls : public CampaignRepository {
 public:
  std::vector<CampaignCall> live, past;
  MWBAnswer mwb{true, std::nullopt};
  QCoro::Task<std::vector<entities::Campaign>> getCampaigns(CampaignQuery, qint64, qint64) override {
    co_return std::vector<entities::Campaign>{};
  }
  QCoro::Task<std::vector<CampaignCall>> getCampaignCallList(QString, qint64, qint64 offset, std::optional<QString>,
                                                             std::optional<bool> pastCalls) override {
    if (offset > 0) co_return std::vector<CampaignCall>{};
    co_return pastCalls ? past : live;
  }
  QCoro::Task<> startCampaign(QString) override { co_return; }
  QCoro::Task<> stopCampaign(QString) override { co_return; }
  QCoro::Task<MWBAnswer> initiateMWB(QString, QString, QString, QString) override { co_return mwb; }
};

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
  void open() {
    entities::Campaign c;
    c.campaignId = QStringLiteral("cmp-000");
    c.campaignName = QStringLiteral("Summer Outreach");
    c.active = true;
    CampaignDetailBloc::Sources sources;
    sources.repository = repo;
    sources.liveFeed = &feed;
    root = new CampaignDetailRoot(c, false, sources, [this](bool stopped) { backWith = stopped; });
    root->setParent(window.get());
    root->setGeometry(0, 0, 400, 700);
    root->show();
    settle();
  }
  void TearDown() override {
    delete root;
    kqtest::UiTest::TearDown();
  }
  void shot(const char* name) {
    settle();
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/campaigns");
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(dir + u'/' + QString::fromLatin1(name) + QStringLiteral(".png")));
  }

  std::shared_ptr<ScriptedCalls> repo = std::make_shared<ScriptedCalls>();
  managers::SubscriptionManager feed{managers::SubscriptionManager::Ports{}};
  CampaignDetailRoot* root = nullptr;
  std::optional<bool> backWith;
};

TEST_F(CampaignDetailRootTest, LiveTicksOnOneSharedTimerPastAndAnEmptyTab) {
  CampaignCall running = call("l1", "Bob Stone", "In Progress");
  running.eventDateTime = core::DateTime::nowUtc().subtract(std::chrono::seconds(65));
  CampaignCall noTime = call("l2", "Cara Lane", "In Progress");
  CampaignCall future = call("l3", "Dan Moss", "In Progress");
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
  EXPECT_EQ(root->detail().completedCalls(), 1);
  EXPECT_FALSE(root->tiles()->ticking()) << "no running timer shown: the tick stops";
  shot("detail_past");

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
  EXPECT_EQ(root->listArea(), "nothing");
  ASSERT_TRUE(window->findChild<DialogLayer*>());
  shot("detail_mwb_refused");
}

}  // namespace
