// The campaign filter sheet offscreen over a list state holder whose repository
// records what it is asked: the choices a sheet opens with, the range calendar's
// clicks, the status drop-down and chips, Reset, Apply and what reaches the back end,
// the filter icon, and screenshots of the sheet (build/screenshots/campaigns).

#include "../../../components/ui_fixture.h"
#include "components/app_button.h"
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "features/campaigns/presentation/widgets/campaign_filter_sheet.h"
#include "features/campaigns/presentation/widgets/range_calendar.h"

#include <QDir>

using namespace campaigns;

namespace {

// Logs each list request before answering and gives the same single campaign whatever the query
// says, so a test judges the sheet by what was asked and not by what came back. Nothing here
// suspends, so a load finishes without moving the clock.
class RecordingRepository : public CampaignRepository {
 public:
  std::vector<CampaignQuery> asked;
  QCoro::Task<std::vector<entities::Campaign>> getCampaigns(CampaignQuery q, qint64, qint64) override {
    asked.push_back(q);
    entities::Campaign c;
    c.campaignId = QStringLiteral("c1");
    c.campaignName = QStringLiteral("Summer Outreach");
    co_return std::vector<entities::Campaign>{c};
  }
  QCoro::Task<std::vector<CampaignCall>> getCampaignCallList(QString, qint64, qint64, std::optional<QString>,
                                                             std::optional<bool>) override {
    co_return std::vector<CampaignCall>{};
  }
  QCoro::Task<> startCampaign(QString) override { co_return; }
  QCoro::Task<> stopCampaign(QString) override { co_return; }
  QCoro::Task<MWBAnswer> initiateMWB(QString, QString, QString, QString) override { co_return MWBAnswer{true, std::nullopt}; }
};

using Flag = std::optional<bool>;
using Day = std::optional<core::DateTime>;
// Arguments follow the member order of CampaignFilters, because the return is an aggregate
// initialisation: filters(no, true, no) is "active" alone and filters(no, false, no) is "inactive"
// alone. A null flag means no choice, which is not the same as false.
CampaignFilters filters(Flag all, Flag active, Flag draft, std::optional<QString> search = std::nullopt, Day start = {},
                        Day end = {}) {
  return CampaignFilters{all, active, draft, search, start, end};
}
// The query has no "all" flag, so "all" is written query(no, no). The dates stay null here; the
// period is checked by its own lines in the Apply test.
CampaignQuery query(Flag active, Flag draft, std::optional<QString> search = std::nullopt) {
  return CampaignQuery{active, draft, search, std::nullopt, std::nullopt};
}
// Keeps the tables below narrow; nullopt converts to the flags, the search and the days alike.
constexpr std::nullopt_t no = std::nullopt;

class CampaignFilterSheetTest : public kqtest::UiTest {
 protected:
  // The clock is set before any sheet is built, since the calendar opens on the month of today:
  // noon on 2 March 2026 gives the March 2026 that the calendar test expects.
  void SetUp() override {
    kqtest::UiTest::SetUp();
    // The virtual clock starts at a fixed local day.
    clock.setNowMicros(core::DateTime::local(2026, 3, 2, 12).microsecondsSinceEpoch());
    bloc = std::make_unique<CampaignBloc>(repo);
  }
  // The order matters: a sheet is opened with a reference to the bloc, so the layers go first,
  // then the bloc, and the base fixture is torn down last.
  void TearDown() override {
    for (auto* l : window->findChildren<DialogLayer*>()) delete l;
    bloc.reset();
    kqtest::UiTest::TearDown();
  }
  // The assertion ends only this helper when it fails, not the calling test. Without an argument
  // it loads empty filters, which also drops whatever a former case left in the bloc.
  void load(CampaignFilters f = CampaignFilters{}) {
    bloc->add(LoadCampaigns{f});
    settle();
    ASSERT_TRUE(bloc->state().is(CampaignState::Kind::CampaignLoaded));
  }
  // Returns null when no layer was opened, so callers assert on the result before using it. The
  // layer is kept in the fixture for tests that close it or check that it has closed.
  CampaignFilterSheet* open() {
    layer = openCampaignFilterBottomSheet(window.get(), *bloc);
    advance(1000);  // the slide ends
    return layer ? layer->findChild<CampaignFilterSheet*>() : nullptr;
  }
  // The folder is found from the test program's own place, so the working directory does not
  // matter. mkpath also succeeds when the folder exists. No picture is compared with an earlier
  // one; the test fails only when saving does.
  void shot(const char* name) {
    settle();
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/campaigns");
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(dir + u'/' + QString::fromLatin1(name) + QStringLiteral(".png")));
  }
  // Asks the calendar where the day is drawn and sends a real mouse click there, so the mapping
  // from a point to a day is tested together with the handling of the click.
  void click(CampaignFilterSheet* s, QDate day) {
    QTest::mouseClick(s->calendar(), Qt::LeftButton, {}, s->calendar()->dayRect(day).center());
    settle();
  }

  // Shared with the bloc, so the test can read and clear the log while the bloc goes on using the
  // same object.
  std::shared_ptr<RecordingRepository> repo = std::make_shared<RecordingRepository>();
  std::unique_ptr<CampaignBloc> bloc;
  // A QPointer turns null when its object is deleted, which is how the tests see that Apply or
  // Cancel closed the sheet.
  QPointer<DialogLayer> layer;
};

// The sheet takes its first choices from the bloc's state, so each case loads its filters, opens a
// new sheet and reads back the chips and the period.
TEST_F(CampaignFilterSheetTest, OpensWithTheFiltersInForce) {
  struct Case {
    const char* name;
    CampaignFilters filters;
    QStringList chips;
    bool period;
  };
  // The end is the last second of 5 March, as the sheet itself would store it, yet the period text
  // names days only.
  const auto start = core::DateTime::local(2026, 3, 1), end = core::DateTime::local(2026, 3, 5, 23, 59, 59);
  // Chips come in the order All, Draft, Active, Inactive, whatever flag set them. The "all" flag
  // marks all four, active = false shows as "Inactive", and a start without an end gives no period
  // text.
  const std::vector<Case> cases = {
      {"nothing", filters(no, no, no), {}, false},
      {"all", filters(true, no, no), {"All", "Draft", "Active", "Inactive"}, false},
      {"draft and active", filters(no, true, true), {"Draft", "Active"}, false},
      {"inactive", filters(no, false, no), {"Inactive"}, false},
      {"a period", filters(no, no, no, no, start, end), {}, true},
      {"a start only", filters(no, no, no, no, start), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.filters);
    CampaignFilterSheet* s = open();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->selectedStatuses(), c.chips);
    EXPECT_EQ(s->periodText(), c.period ? QStringLiteral("Mar 01, 2026 - Mar 05, 2026") : QString());
    // Closes the layer with no result, so the next case finds its own new sheet and not this one.
    layer->finish(std::nullopt);
    settle();
  }
}

TEST_F(CampaignFilterSheetTest, CalendarClicksMarkAPeriodOfLocalDays) {
  load();
  CampaignFilterSheet* s = open();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->calendar()->focusedMonth(), QDate(2026, 3, 1)) << "the month of today";
  shot("filter_sheet_empty");
  ASSERT_FALSE(s->applyButton()->isEnabled()) << "nothing chosen: Apply is off";

  click(s, QDate(2026, 3, 10));
  EXPECT_EQ(s->range().firstDay(), QDate(2026, 3, 10));
  EXPECT_FALSE(s->range().lastDay());
  EXPECT_FALSE(s->applyButton()->isEnabled()) << "a start day alone does not enable Apply";
  // 4 March lies before the start of 10 March, so it replaces the start instead of making a period
  // that runs backwards; the end is still open after it.
  click(s, QDate(2026, 3, 4));
  EXPECT_EQ(s->range().firstDay(), QDate(2026, 3, 4)) << "an earlier click starts again";
  // The second click on or after the start closes the period: 4 to 12 March. The instants checked
  // below run from midnight of the first day to 23:59:59 of the last.
  click(s, QDate(2026, 3, 12));
  EXPECT_EQ(s->range().lastDay(), QDate(2026, 3, 12));
  EXPECT_EQ(s->periodText(), "Mar 04, 2026 - Mar 12, 2026");
  EXPECT_TRUE(s->applyButton()->isEnabled());
  EXPECT_EQ(s->range().rangeStart(), core::DateTime::local(2026, 3, 4)) << "local midnight";
  EXPECT_EQ(s->range().rangeEnd(), core::DateTime::local(2026, 3, 12, 23, 59, 59));
  click(s, QDate(2026, 3, 20));
  EXPECT_EQ(s->range().firstDay(), QDate(2026, 3, 20)) << "a click after a whole period starts a new one";
  click(s, QDate(2026, 3, 20));
  EXPECT_EQ(s->periodText(), "Mar 20, 2026 - Mar 20, 2026") << "one day: the same date twice";

  // Paging the month keeps the period.
  s->calendar()->showMonth(QDate(2026, 4, 1));
  EXPECT_EQ(s->calendar()->focusedMonth(), QDate(2026, 4, 1));
  // A month before the first one is moved to the first one, January 2000; the month asked for,
  // May, is not kept.
  s->calendar()->showMonth(QDate(1999, 5, 1));
  EXPECT_EQ(s->calendar()->focusedMonth(), QDate(2000, 1, 1)) << "the calendar starts in 2000";
  s->clearPeriod();
  settle();
  EXPECT_TRUE(s->periodText().isEmpty());
}

// One sheet goes through all the steps, so each row starts from the selection the row before it
// left, and moving or removing a row changes what the later ones must expect.
TEST_F(CampaignFilterSheetTest, StatusChoicesAndChips) {
  load();
  CampaignFilterSheet* s = open();
  ASSERT_TRUE(s);
  struct Step {
    const char* action;  // "+" choose, "-" delete
    const char* option;
    QStringList after;
  };
  const std::vector<Step> steps = {
      {"+", "Draft", {"Draft"}},
      {"+", "Active", {"Draft", "Active"}},
      {"+", "Inactive", {"All", "Draft", "Active", "Inactive"}},  // a third status is all of them
      {"-", "Draft", {"Active", "Inactive"}},                       // "All" goes with any other
      {"+", "All", {"All", "Draft", "Active", "Inactive"}},
      {"-", "All", {}},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(std::string(st.action) + st.option);
    if (QLatin1String(st.action) == QLatin1String("+")) s->chooseStatus(QString::fromLatin1(st.option));
    else s->deleteStatus(QString::fromLatin1(st.option));
    settle();
    // The selection and the chips are read apart: the first is the sheet's data, the second what
    // its chip widgets show, and a missed rebuild would make only the second fail.
    EXPECT_EQ(s->selectedStatuses(), st.after);
    EXPECT_EQ(s->chipTexts(), st.after) << "one chip per chosen status";
  }
  // The drop-down offers what is not chosen yet, and choosing from it adds a chip.
  s->chooseStatus(QStringLiteral("Active"));
  settle();
  ASSERT_TRUE(s->statusDropdown());
  QStringList offered;
  for (const auto& item : s->statusDropdown()->options().items) offered << item.label;
  EXPECT_EQ(offered, (QStringList{"All", "Draft", "Inactive"}));
  EXPECT_EQ(s->statusDropdown()->options().hint, "Select a status");
  s->statusDropdown()->open();
  settle();
  ASSERT_TRUE(s->statusDropdown()->menu());
  // The answer is an index into the items offered, not into all the statuses: with "Active" taken
  // out they are 0 "All", 1 "Draft", 2 "Inactive".
  s->statusDropdown()->menu()->finish(QVariant(2));  // "Inactive"
  settle();
  EXPECT_EQ(s->selectedStatuses(), (QStringList{"Active", "Inactive"}));
  click(s, QDate(2026, 3, 2));
  click(s, QDate(2026, 3, 6));
  shot("filter_sheet_range_and_chips");
}

// Each case compares two results of one Apply: the query that reaches the repository and the
// filters the bloc keeps. They differ because the query cannot carry "all".
TEST_F(CampaignFilterSheetTest, ApplySendsTheMappedFiltersAndReload) {
  struct Case {
    const char* name;
    QStringList selection;
    CampaignQuery sent;
    CampaignFilters kept;
  };
  // Two of three statuses are sent by naming what is left out: "Active" with "Inactive" becomes
  // draft = false with active null. "Inactive" with "Draft" sends both flags, false and true. A
  // single status sets its own flag and leaves the other null. The kept "all" is true when
  // everything is chosen, otherwise false.
  const std::vector<Case> cases = {
      {"all", {"All", "Draft", "Active", "Inactive"}, query(no, no), filters(true, no, no)},
      {"active and inactive", {"Active", "Inactive"}, query(no, false), filters(false, no, false)},
      {"inactive and draft", {"Inactive", "Draft"}, query(false, true), filters(false, false, true)},
      {"active", {"Active"}, query(true, no), filters(false, true, no)},
      {"draft", {"Draft"}, query(no, true), filters(false, no, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load();
    // The search is set before the sheet opens, to show that Apply changes the status flags and
    // leaves the search as it was.
    bloc->add(SearchEvent{QStringLiteral("sum")});
    settle();
    CampaignFilterSheet* s = open();
    ASSERT_TRUE(s);
    // In the "all" case the first choice already marks the four statuses, so the other three are
    // chosen a second time and must change nothing.
    for (const QString& o : c.selection) s->chooseStatus(o);
    settle();
    // The load and the search above were logged too; clearing here leaves only the requests that
    // Apply causes.
    repo->asked.clear();
    QTest::mouseClick(s->applyButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(layer) << "Apply closes the sheet";
    ASSERT_EQ(repo->asked.size(), 1u) << "one load, from offset 0";
    // The table leaves the search out, so it is added to copies of both expected values.
    CampaignQuery sent = c.sent;
    sent.search = QStringLiteral("sum");
    EXPECT_EQ(repo->asked.back(), sent) << "the search is kept";
    CampaignFilters kept = c.kept;
    kept.search = QStringLiteral("sum");
    EXPECT_EQ(bloc->state().filters, kept);
  }

  // A period: local days, sent as UTC instants.
  load();
  CampaignFilterSheet* s = open();
  click(s, QDate(2026, 3, 4));
  click(s, QDate(2026, 3, 6));
  repo->asked.clear();
  s->apply();
  settle();
  ASSERT_EQ(repo->asked.size(), 1u);
  EXPECT_EQ(repo->asked.back().startDate, core::DateTime::local(2026, 3, 4));
  // The end is the last second of 6 March and not its midnight, so the last day lies inside the
  // period.
  EXPECT_EQ(repo->asked.back().endDate, core::DateTime::local(2026, 3, 6, 23, 59, 59));
}

TEST_F(CampaignFilterSheetTest, ResetClearsTheSheetAndReloadsWithoutFiltersWhileCancelChangesNothing) {
  load(filters(no, true, no, QStringLiteral("sum")));
  // The widget is on the stack but has a parent: its destructor runs at the end of the test and
  // takes it out of the window's children, so the window does not delete it again.
  CampaignFilterWidget icon(*bloc, window.get());
  EXPECT_TRUE(icon.filtersInForce());
  EXPECT_EQ(icon.tint(), AppColors::purple) << "the accent icon while a status is in force";
  CampaignFilterSheet* s = open();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->selectedStatuses(), QStringList{"Active"});
  repo->asked.clear();
  // The button is looked up by its object name, so that name has to stay "Reset" for the test to
  // find it; "Cancel" below is found the same way.
  QTest::mouseClick(s->findChild<AppButton*>(QStringLiteral("Reset")), Qt::LeftButton);
  settle();
  EXPECT_TRUE(layer) << "Reset keeps the sheet open";
  EXPECT_TRUE(s->selectedStatuses().isEmpty());
  ASSERT_EQ(repo->asked.size(), 1u);
  EXPECT_EQ(repo->asked.back(), CampaignQuery{}) << "no filters, no search";
  EXPECT_FALSE(icon.filtersInForce());
  EXPECT_EQ(icon.tint(), AppColors::black);

  // Gives Cancel an unapplied choice to throw away; with an empty sheet the check below would
  // prove little.
  s->chooseStatus(QStringLiteral("Draft"));
  settle();
  repo->asked.clear();
  QTest::mouseClick(s->findChild<AppButton*>(QStringLiteral("Cancel")), Qt::LeftButton);
  settle();
  EXPECT_FALSE(layer);
  EXPECT_TRUE(repo->asked.empty()) << "Cancel applies nothing";

  // A search alone leaves the icon plain; a tap opens the sheet.
  bloc->add(SearchEvent{QStringLiteral("x")});
  settle();
  EXPECT_FALSE(icon.filtersInForce());
  QTest::mouseClick(&icon, Qt::LeftButton);
  settle();
  // The icon opened this sheet, so the fixture's layer does not point to it; TearDown finds it
  // among the window's children.
  EXPECT_TRUE(window->findChild<CampaignFilterSheet*>());
}

}  // namespace
