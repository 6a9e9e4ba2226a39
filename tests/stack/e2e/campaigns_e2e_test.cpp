// The CAMPAIGNS tab of ./run.sh's demo seed end to end, on a real X server: the demo
// administrator signed in through the provider's form opens CAMPAIGNS, searches,
// filters, stops and starts a campaign, opens the running campaign, watches a call that
// the back end pushes over its real-time link tick on Live, stops the campaign from
// its info panel, and comes back to a list that shows it stopped.

#include "app/root_view.h"
#include "components/dialog_layer.h"
#include "components/search_box.h"
#include "features/campaigns/presentation/pages/campaign_detail_root.h"
#include "features/campaigns/presentation/pages/campaigns_page.h"
#include "features/campaigns/presentation/widgets/campaign_call_tiles.h"
#include "features/campaigns/presentation/widgets/campaign_filter_sheet.h"
#include "features/campaigns/presentation/widgets/campaign_info_overlay.h"
#include "platform/window/qt_app_window.h"
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

namespace {

using kqtest::screenshot;
using kqtest::waitUntil;

using CampaignsEndToEnd = kqtest::StackClientTest;

int rowOf(campaigns::CampaignsPage* page, const QString& name) {
  auto* model = qobject_cast<campaigns::CampaignListModel*>(page->list()->model());
  for (int r = 0; model && r < model->rowCount(); ++r)
    if (model->at(r).campaignName == name) return r;
  return -1;
}

QStringList names(campaigns::CampaignsPage* page) {
  QStringList out;
  auto* model = qobject_cast<campaigns::CampaignListModel*>(page->list()->model());
  for (int r = 0; model && r < model->rowCount(); ++r) out << model->at(r).campaignName;
  return out;
}

// Answers the warning dialog on top with its OK button.
bool confirm(QWidget& window) {
  DialogLayer* layer = nullptr;
  if (!waitUntil([&] { return (layer = window.findChild<DialogLayer*>()) != nullptr; }, 5000)) return false;
  layer->finish(QVariant(true));
  return true;
}

TEST_F(CampaignsEndToEnd, TheDemoAdministratorSearchesFiltersStopsStartsAndWatchesAPushedCallTick) {
  const QString control = stack->state();
  ASSERT_GT(kqtest::graphqlControlPort(control), 0) << "the simulator's control port";
  {
    QWidget window;
    window.resize(400, 700);
    platform::window::QtAppWindow appWindow(&window);
    app::RootView* root = kqtest::startProgram(window, appWindow);
    auto location = [&] { return root->router()->location(); };
    ASSERT_TRUE(signIn(root));

    // CAMPAIGNS: the dozen campaigns of the demo seed.
    root->router()->go(QStringLiteral("/campaigns"));
    campaigns::CampaignsPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = window.findChild<campaigns::CampaignsPage*>()) != nullptr; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return page->list()->model()->rowCount() == 12; }, 20000))
        << page->listArea().toStdString() << "\n" << said();
    QTest::qWait(600);  // the page slides in
    screenshot(&window, QStringLiteral("campaigns-list"));

    // A search, then a blank one back to all.
    page->searchBox()->field()->setText(QStringLiteral("harbor"));
    ASSERT_TRUE(waitUntil([&] { return names(page) == QStringList{"Harbor Outreach"}; }, 10000)) << names(page).join(", ").toStdString();
    page->searchBox()->field()->setText(QString());
    ASSERT_TRUE(waitUntil([&] { return page->list()->model()->rowCount() == 12; }, 10000));

    // The filter sheet: drafts only, then Reset.
    QTest::mouseClick(page->filterIcon(), Qt::LeftButton);
    campaigns::CampaignFilterSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<campaigns::CampaignFilterSheet*>()) != nullptr; }, 5000));
    sheet->chooseStatus(QStringLiteral("Draft"));
    waitUntil([] { return false; }, 300);
    sheet->apply();
    ASSERT_TRUE(waitUntil([&] {
      return names(page) == QStringList{"Late Invoice Calls", "New Route Announcements", "Lead Qualification"};
    }, 10000)) << names(page).join(", ").toStdString();
    EXPECT_TRUE(page->filtersInForce());
    QTest::mouseClick(page->filterIcon(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<campaigns::CampaignFilterSheet*>()) != nullptr; }, 5000));
    EXPECT_EQ(sheet->selectedStatuses(), QStringList{"Draft"});
    sheet->reset();
    ASSERT_TRUE(waitUntil([&] { return page->list()->model()->rowCount() == 12; }, 10000));
    sheet->cancel();
    waitUntil([] { return false; }, 300);

    // Stop, then start "Harbor Outreach" (inside its dates), each confirmed.
    const auto active = [&](const char* name) {
      auto* model = qobject_cast<campaigns::CampaignListModel*>(page->list()->model());
      const int r = rowOf(page, QString::fromLatin1(name));
      return r >= 0 ? model->at(r).active.value_or(false) : false;
    };
    ASSERT_TRUE(active("Harbor Outreach"));
    page->confirmStop(rowOf(page, QStringLiteral("Harbor Outreach")));
    ASSERT_TRUE(confirm(window));
    ASSERT_TRUE(waitUntil([&] { return page->list()->model()->rowCount() == 12 && !active("Harbor Outreach"); }, 10000))
        << said();
    page->confirmStart(rowOf(page, QStringLiteral("Harbor Outreach")));
    ASSERT_TRUE(confirm(window));
    ASSERT_TRUE(waitUntil([&] { return page->list()->model()->rowCount() == 12 && active("Harbor Outreach"); }, 10000))
        << said();

    // The running campaign: its two calls in progress on Live.
    page->openRow(rowOf(page, QStringLiteral("Spring Renewals")));
    campaigns::CampaignDetailRoot* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (detail = window.findChild<campaigns::CampaignDetailRoot*>()) != nullptr; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return detail->list()->model()->rowCount() == 2; }, 20000)) << said();
    EXPECT_TRUE(detail->tiles()->ticking());

    // One call pushed by the back end, and one of another campaign that is ignored.
    const QString answered = core::DateTime::nowUtc().subtract(std::chrono::seconds(5)).toIso8601String();
    Json pushed = {{"customerId", "demo-customer"}, {"callId", "pushed-demo-call"}, {"campaignId", "demo-campaign-01"},
                   {"campaignCallOutcome", "In Progress"}, {"contactId", "contact-30"}, {"calleeName", "Tara Nguyen"},
                   {"remoteCallerIdNumber", "+12125550149"}, {"callerName", "Jordan Lee"},
                   {"localCallerIdName", "Jordan Lee"}, {"remoteCallerIdName", "Tara Nguyen"},
                   {"localCallerIdNumber", "+12125550100"}, {"phoneType", "web"}, {"duration", 0},
                   {"answeredAt", answered.toStdString()}, {"createdAt", answered.toStdString()}};
    Json foreign = pushed;
    foreign["callId"] = "pushed-foreign-call";
    foreign["campaignId"] = "demo-campaign-02";
    ASSERT_TRUE(kqtest::publishOnSimulator(control, "callCreated", foreign));
    ASSERT_TRUE(kqtest::publishOnSimulator(control, "callCreated", pushed));
    // The real-time link may still be starting: push until the call shows.
    ASSERT_TRUE(waitUntil([&] {
      if (detail->list()->model()->rowCount() == 3) return true;
      kqtest::publishOnSimulator(control, "callCreated", pushed);
      return waitUntil([&] { return detail->list()->model()->rowCount() == 3; }, 1000);
    }, 30000)) << said();
    const campaigns::CampaignCall shown = detail->detail().state().callList.back();
    EXPECT_EQ(shown.callId, "pushed-demo-call");
    EXPECT_TRUE(campaigns::hasRunningTimer(shown));
    waitUntil([] { return false; }, 1500);  // a tick or two on screen
    EXPECT_NE(campaigns::callStatusLabel(shown, core::DateTime::now()), "In Progress");
    screenshot(&window, QStringLiteral("campaigns-live-pushed-call"));
    for (const auto& c : detail->detail().state().callList) EXPECT_NE(c.callId, "pushed-foreign-call");

    // The contacts still queued, and the past calls.
    detail->selectTab(2);
    ASSERT_TRUE(waitUntil([&] { return detail->list()->model()->rowCount() == 8; }, 10000)) << said();
    screenshot(&window, QStringLiteral("campaigns-upcoming"));
    detail->selectTab(1);
    ASSERT_TRUE(waitUntil([&] { return detail->list()->model()->rowCount() == 12; }, 10000)) << said();
    EXPECT_EQ(detail->detail().completedCalls(), 6) << "the answered calls of the seed";
    screenshot(&window, QStringLiteral("campaigns-past"));

    // Stopped from the info panel; back in the list, which reloads and shows it stopped.
    campaigns::CampaignInfoPanel* panel = detail->showInfo();
    ASSERT_TRUE(panel && panel->stopControl());
    panel->confirmStop();
    ASSERT_TRUE(confirm(window));
    waitUntil([] { return false; }, 1000);
    detail->back();
    ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/campaigns"); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return page->list()->model()->rowCount() == 12 && !active("Spring Renewals"); }, 10000))
        << said();
    // The detail slides away and the list is what the user sees.
    QPointer<campaigns::CampaignDetailRoot> gone(detail);
    EXPECT_TRUE(waitUntil([&] { return !gone || !gone->isVisible(); }, 5000));
    EXPECT_TRUE(page->isVisible());
    QTest::qWait(600);
    screenshot(&window, QStringLiteral("campaigns-after-stop"));
  }
}

}  // namespace
