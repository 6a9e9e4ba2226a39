// The CAMPAIGNS page offscreen, built over a list state holder whose repository the
// test scripts: its list area per state, rows per role and date, the debounced
// search, the confirmations of Start and Stop, and the screenshots of its states
// (written to build/screenshots/campaigns for the developer to look at).

#include "../../../components/ui_fixture.h"
#include "components/dialog_layer.h"
#include "components/search_box.h"
#include "features/campaigns/presentation/pages/campaigns_page.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>

using namespace campaigns;

namespace {

// A repository whose campaign pages the test sets; a held page answers only when
// the test moves the virtual clock an hour on.
class ScriptedRepository : public CampaignRepository {
 public:
  // What the back end holds. Tests set it before opening the page, or change it before the next
  // request.
  std::vector<entities::Campaign> campaigns;
  bool hold = false;
  std::vector<CampaignQuery> asked;
  std::vector<QString> started, stopped;

  QCoro::Task<std::vector<entities::Campaign>> getCampaigns(CampaignQuery q, qint64, qint64 offset) override {
    // Logged before the wait, so a held request counts as asked while its answer is still open.
    asked.push_back(q);
    if (hold) co_await core::time::sleep(std::chrono::hours(1));
    std::vector<entities::Campaign> page;
    // Serves at most 100 campaigns from the offset on and ignores the limit passed in. With five
    // campaigns, offset 0 gives all five and offset 5 an empty page.
    for (size_t i = static_cast<size_t>(offset); i < campaigns.size() && page.size() < 100; ++i) page.push_back(campaigns[i]);
    co_return page;
  }
  QCoro::Task<std::vector<CampaignCall>> getCampaignCallList(QString, qint64, qint64, std::optional<QString>,
                                                             std::optional<bool>) override {
    co_return std::vector<CampaignCall>{};
  }
  // Only notes the id, as stopCampaign does. The campaigns stay as they are, so a list loaded
  // after a stop still shows that campaign as active.
  QCoro::Task<> startCampaign(QString id) override {
    started.push_back(id);
    co_return;
  }
  QCoro::Task<> stopCampaign(QString id) override {
    stopped.push_back(id);
    co_return;
  }
  QCoro::Task<MWBAnswer> initiateMWB(QString, QString, QString, QString) override { co_return MWBAnswer{true, std::nullopt}; }
};

// The dates are counted in days from now, so the samples do not age: -3 and 10 is a campaign that
// began three days ago and ends in ten, while an end of -1 is one that finished yesterday.
entities::Campaign campaign(const char* id, const char* name, std::optional<bool> active, std::optional<bool> draft,
                            int startDays, int endDays) {
  const core::DateTime now = core::DateTime::nowUtc();
  entities::Campaign c;
  c.campaignId = QString::fromLatin1(id);
  c.campaignName = QString::fromUtf8(name);
  c.active = active;
  c.isDraft = draft;
  c.startDate = now.add(std::chrono::hours(24 * startDays)).toIso8601String();
  c.endDate = now.add(std::chrono::hours(24 * endDays)).toIso8601String();
  c.agentCount = 4;
  c.contactCount = 1250;
  return c;
}

// One campaign for each kind of row: running, inactive within its dates, draft, already ended, and
// one that is both active and a draft. The tests refer to them by position, so their order is part
// of the expectations.
std::vector<entities::Campaign> sample() {
  return {campaign("c1", "Summer Outreach", true, false, -3, 10),
          campaign("c2", "Spring Renewals", false, false, -2, 5),
          campaign("c3", "Winter Survey Draft", false, true, -2, 5),
          campaign("c4", "Autumn Leads with a rather long name that does not fit", false, false, -30, -1),
          campaign("c5", "webinar", true, true, -1, 2)};
}

class CampaignsPageTest : public kqtest::UiTest {
 protected:
  // The page gets a callback in place of navigation: it notes the campaign's id and keeps the
  // function that reports back from the detail. A page from an earlier call has to be deleted
  // first, since this replaces the bloc it refers to.
  void open(CampaignViewer viewer) {
    bloc = std::make_unique<CampaignBloc>(repo);
    page = new CampaignsPage(*bloc, viewer, [this](const entities::Campaign& c, std::function<void(bool)> done) {
      opened << *c.campaignId;
      returnToList = std::move(done);
    });
    page->setParent(window.get());
    page->setGeometry(0, 0, 400, 700);
    page->show();
    settle();
  }
  // The page refers to the bloc and so goes first. Tests that delete the page themselves set the
  // pointer to null, which makes this delete do nothing.
  void TearDown() override {
    delete page;
    bloc.reset();
    kqtest::UiTest::TearDown();
  }
  void shot(const char* name) {
    settle();
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/campaigns");
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(dir + u'/' + QString::fromLatin1(name) + QStringLiteral(".png")));
  }
  // True once the list is loaded with default filters, the state expected after a start or stop
  // was confirmed.
  bool waitForReload() {
    settle();
    return bloc->state().is(CampaignState::Kind::CampaignLoaded) && bloc->state().filters == CampaignFilters{};
  }
  // The point is in the coordinates of the list's viewport, because visualRect answers in those;
  // clicks made with it have to go to the viewport.
  QPoint controlOf(int row) {
    const QRect r = page->list()->visualRect(page->list()->model()->index(row, 0));
    return page->rows()->controlRect(r).center();
  }

  std::shared_ptr<ScriptedRepository> repo = std::make_shared<ScriptedRepository>();
  std::unique_ptr<CampaignBloc> bloc;
  CampaignsPage* page = nullptr;
  QStringList opened;
  // Empty until a row is opened, and replaced each time another one is.
  std::function<void(bool)> returnToList;
};

TEST_F(CampaignsPageTest, ListAreaByStateWithScreenshots) {
  // Set before the page opens, because opening it already asks for the first campaigns.
  repo->hold = true;
  repo->campaigns = sample();
  open({.isSupervisor = true});
  EXPECT_EQ(page->listArea(), "spinner");
  shot("list_loading");
  // One hour in milliseconds, exactly the time a held answer sleeps.
  advance(3600 * 1000);
  EXPECT_EQ(page->listArea(), "list");
  EXPECT_EQ(page->list()->model()->rowCount(), 5);
  shot("list_supervisor");

  // With the hold off, the search is answered within settle; with no campaigns left, the answer is
  // an empty list.
  repo->hold = false;
  repo->campaigns.clear();
  bloc->add(SearchEvent{QStringLiteral("nothing")});
  settle();
  EXPECT_EQ(page->listArea(), "empty");
  shot("list_no_results");
}

TEST_F(CampaignsPageTest, ControlsAndCountsPerRole) {
  repo->campaigns = sample();
  using C = CampaignListItem::Control;
  struct Row {
    const char* name;
    CampaignViewer viewer;
    std::vector<C> controls;
  };
  // The controls follow the sample's order. Supervisor and admin get stop for the active c1 and
  // start for the inactive c2, but none for the draft c3 or for c4, which ended yesterday. c5 is a
  // draft too, yet being active it gets stop. An agent gets no control on any row.
  const std::vector<Row> rows = {
      {"supervisor", {.isSupervisor = true}, {C::stop, C::start, C::none, C::none, C::stop}},
      {"admin", {.isAdmin = true}, {C::stop, C::start, C::none, C::none, C::stop}},
      {"agent", {.isAgent = true}, {C::none, C::none, C::none, C::none, C::none}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    open(r.viewer);
    ASSERT_EQ(page->list()->model()->rowCount(), 5);
    for (size_t i = 0; i < r.controls.size(); ++i) EXPECT_EQ(page->rows()->controlOf(repo->campaigns[i]), r.controls[i]) << i;
    if (r.viewer.isAgent) shot("list_agent");
    // The next open replaces the bloc, so the page that refers to it must go now; the null keeps
    // TearDown from deleting it twice.
    delete page;
    page = nullptr;
  }
}

TEST_F(CampaignsPageTest, SearchIsDebouncedAndBlankSearchReloadsWithoutFilters) {
  repo->campaigns = sample();
  open({.isAdmin = true});
  // Opening the page has already sent requests, so the checks count from here and not from zero.
  const size_t before = repo->asked.size();
  QTest::keyClicks(page->searchBox()->field(), QStringLiteral("sum"));
  // 399 ms and then 1 ms test both sides of the 400 ms limit. The three typed letters end in one
  // request, not three.
  advance(399);
  EXPECT_EQ(repo->asked.size(), before) << "nothing before a 400 ms pause";
  advance(1);
  ASSERT_EQ(repo->asked.size(), before + 1);
  EXPECT_EQ(repo->asked.back().search, QStringLiteral("sum"));
  page->searchBox()->field()->setText(QStringLiteral("   "));
  advance(400);
  ASSERT_EQ(repo->asked.size(), before + 2);
  EXPECT_EQ(repo->asked.back(), CampaignQuery{}) << "blanks reload without search or filters";
}

TEST_F(CampaignsPageTest, StartAndStopAskFirstAndRowsOpenTheDetail) {
  repo->campaigns = sample();
  open({.isAdmin = true});
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, controlOf(0));
  settle();
  shot("list_stop_confirmation");
  ASSERT_TRUE(repo->stopped.empty()) << "nothing before the answer";
  DialogLayer* layer = window->findChild<DialogLayer*>();
  ASSERT_TRUE(layer);
  EXPECT_TRUE(layer->findChildren<QLabel*>().size() > 0);
  // The dialog may hold several labels, so it is enough that one of them has the question with the
  // campaign's name in it.
  bool textSeen = false;
  for (auto* l : layer->findChildren<QLabel*>())
    textSeen |= l->text() == QStringLiteral("Are you sure you want to stop Summer Outreach campaign?");
  EXPECT_TRUE(textSeen);
  // Answers the dialog with true, as its confirming choice would; only then does the stop reach
  // the repository.
  layer->finish(QVariant(true));
  settle();
  EXPECT_EQ(repo->stopped, std::vector<QString>{"c1"});
  ASSERT_TRUE(waitForReload());
  const QRect row2 = page->list()->visualRect(page->list()->model()->index(2, 0));
  // A point near the row's top left corner, away from a control. c3 is a draft and has no control,
  // so the click can only open the detail.
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, row2.topLeft() + QPoint(30, 20));
  EXPECT_EQ(opened, QStringList{"c3"});
}

TEST_F(CampaignsPageTest, ReturningFromADetailWithAConfirmedStopReloadsTheList) {
  repo->campaigns = sample();
  open({.isAdmin = true});
  // Without a search in force, a reload with default filters would look the same as one that kept
  // them.
  bloc->add(SearchEvent{QStringLiteral("Summer")});
  settle();
  // Coming back without a stop asks for nothing; coming back with one sends exactly one request.
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped);
    page->openRow(0);
    ASSERT_TRUE(returnToList);
    const size_t before = repo->asked.size();
    returnToList(stopped);
    settle();
    EXPECT_EQ(repo->asked.size(), before + (stopped ? 1 : 0));
    if (stopped) {
      EXPECT_EQ(repo->asked.back(), CampaignQuery{}) << "a fresh list without search or filters";
    }
  }
  // A detail that returns after the page has gone reaches nothing.
  page->openRow(0);
  // A copy of the callback outlives the page. The bloc and the repository are still there, so a
  // request sent by mistake would show in the count.
  auto late = returnToList;
  delete page;
  page = nullptr;
  const size_t before = repo->asked.size();
  late(true);
  settle();
  EXPECT_EQ(repo->asked.size(), before);
}

}  // namespace
