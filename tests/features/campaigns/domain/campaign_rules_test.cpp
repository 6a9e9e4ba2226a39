// The rules the campaign screens draw by: initials, timer texts, call statuses, the
// controls each role sees by date, the filter sheet's choices and what Apply sends,
// and the calendar's period.

#include "features/campaigns/domain/campaign_rules.h"

#include <gtest/gtest.h>

using namespace campaigns;

namespace {

// Calls the campaign rules directly with fixed inputs and compares their plain results. Most tests
// walk a table in which a row stands alone, so a new case is a new row. The current time is handed
// to the start rule as an argument, which keeps the date cases independent of the real clock. The
// status choices and the calendar clicks are sequences instead: a step works on what the step
// before left, so their order matters.
TEST(CampaignRules, Initials) {
  struct Row {
    QString name;
    bool trim;
    QString expected;
  };
  // It takes two UTF-16 units, so code that counted units would return one emoji where two are
  // expected, or cut one in half.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // outside the BMP: a surrogate pair
  // A single word gives its first two characters, several words give the first character of the
  // first two: "spring" becomes SP, "mary jane watson" MJ. Trimming touches the ends only, so the
  // inner blanks of "ann   lee" still make an empty second word and leave just A.
  const std::vector<Row> rows = {
      {"", true, ""},
      {"   ", true, ""},
      {"  ann lee ", true, "AL"},
      {"ann   lee", true, "A"},
      {"a", true, "A"},
      {"spring", true, "SP"},
      {"mary jane watson", false, "MJ"},
      {"ann  lee", false, "A"},  // the empty word between two blanks gives nothing
      {" ann", false, "A"},
      {emoji + emoji + "x", true, emoji + emoji},
      {emoji + " bob", true, emoji + "B"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(initials(r.name, r.trim), r.expected) << r.name.toStdString();
  }
}

TEST(CampaignRules, CallDurations) {
  // 3725 is 1 hour, 2 minutes and 5 seconds: hours and seconds are padded to two digits, minutes
  // are not. The hours appear only when there are some, negative input counts as zero, and whole
  // days drop out, so 86461 shows as 61 seconds.
  const std::pair<qint64, const char*> rows[] = {
      {65, "1m 05s"}, {3725, "01h 2m 05s"}, {0, "0m 00s"}, {-30, "0m 00s"}, {86400 + 61, "1m 01s"}, {36000, "10h 0m 00s"}};
  for (const auto& [s, text] : rows) EXPECT_EQ(callDurationFormat(s), QString::fromLatin1(text)) << s;
}

TEST(CampaignRules, OutcomesAndDeskPhones) {
  // Letter case is ignored, and a text that matches no known outcome, the empty one included,
  // counts as failed.
  const std::pair<const char*, CampaignCallStatus> rows[] = {
      {"no answer", CampaignCallStatus::failed},   {"TIME OUT", CampaignCallStatus::failed},
      {"Agent Unavailable", CampaignCallStatus::failed}, {"In Progress", CampaignCallStatus::ongoing},
      {"upcoming", CampaignCallStatus::upcoming},  {"Call ANSWERED", CampaignCallStatus::done},
      {"", CampaignCallStatus::failed},            {"voicemail", CampaignCallStatus::failed}};
  for (const auto& [o, s] : rows) EXPECT_EQ(outcomeToStatus(QString::fromLatin1(o)), s) << o;
  EXPECT_TRUE(isDeskPhoneCall(QStringLiteral("YeaLink")));
  EXPECT_TRUE(isDeskPhoneCall(QStringLiteral("polycom")));
  EXPECT_FALSE(isDeskPhoneCall(QStringLiteral("web")));
  EXPECT_FALSE(isDeskPhoneCall(std::nullopt));
}

TEST(CampaignRules, ControlsPerRoleAndDate) {
  // Noon on 2 March lies between the base campaign's start and end, so a row changes only what it
  // is about.
  const core::DateTime now = core::DateTime::utc(2026, 3, 2, 12);
  entities::Campaign inside;
  inside.campaignName = "C";
  inside.active = false;
  inside.startDate = "2026-03-01T00:00:00.000Z";
  inside.endDate = "2026-03-05T00:00:00.000Z";
  // Works on a copy, so one row's change cannot leak into the next or into the base.
  auto with = [&](auto change) {
    entities::Campaign c = inside;
    change(c);
    return c;
  };
  struct Row {
    const char* name;
    entities::Campaign c;
    const char* role;
    bool start, stop;
  };
  // Both ends are exclusive: a campaign that starts or ends exactly at noon shows no start button.
  // An unreadable start or a missing end hides it too, while an unset active flag counts as
  // inactive. Being a draft blocks starting but not stopping.
  const std::vector<Row> rows = {
      {"inactive inside its dates, admin", inside, "ADMIN", true, false},
      {"the same, supervisor", inside, "SUPERVISOR", true, false},
      {"the same, agent", inside, "AGENT", false, false},
      {"draft inside its dates", with([](auto& c) { c.isDraft = true; }), "ADMIN", false, false},
      {"active draft", with([](auto& c) { c.isDraft = true, c.active = true; }), "SUPERVISOR", false, true},
      {"active, agent", with([](auto& c) { c.active = true; }), "AGENT", false, false},
      {"ended", with([](auto& c) { c.endDate = "2026-03-02T11:59:59.000Z"; }), "ADMIN", false, false},
      {"ends now exactly", with([](auto& c) { c.endDate = "2026-03-02T12:00:00.000Z"; }), "ADMIN", false, false},
      {"starts now exactly", with([](auto& c) { c.startDate = "2026-03-02T12:00:00.000Z"; }), "ADMIN", false, false},
      {"unreadable start", with([](auto& c) { c.startDate = "soon"; }), "ADMIN", false, false},
      {"no end", with([](auto& c) { c.endDate.reset(); }), "ADMIN", false, false},
      {"active unset", with([](auto& c) { c.active.reset(); }), "ADMIN", true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(isStartCampaignButtonVisible(r.c, QString::fromLatin1(r.role), now), r.start);
    // Stopping takes no time argument, as it depends on the campaign and the role alone.
    EXPECT_EQ(isStopCampaignButtonVisible(r.c, QString::fromLatin1(r.role)), r.stop);
  }
  inside.agentCount = 3;
  inside.contactCount = 250;
  EXPECT_EQ(campaignCounts(inside, true, false), "250 Contacts");
  EXPECT_EQ(campaignCounts(inside, false, true), "3 Agents | 250 Contacts");
  EXPECT_EQ(campaignCounts(inside, false, false), "");
}

TEST(CampaignRules, StatusChoicesAndWhatApplySends) {
  QStringList s;
  // Each result goes into the next call, the way successive taps would. The third one completes
  // the set, and "All" joins it.
  for (const char* o : {"Draft", "Active", "Inactive"}) s = chooseStatus(s, QString::fromLatin1(o));
  EXPECT_EQ(s, statusOptions()) << "a third choice makes all four";
  EXPECT_EQ(chooseStatus({"Active"}, "All"), statusOptions());
  // Taking one status away takes "All" away with it, so four entries become two; taking "All" away
  // clears the rest.
  s = deleteStatus(statusOptions(), "Draft");
  EXPECT_EQ(s, (QStringList{"Active", "Inactive"}));
  EXPECT_TRUE(deleteStatus(statusOptions(), "All").isEmpty());

  struct Row {
    QStringList selection;
    std::optional<bool> isAll, isActive, isDraft;
  };
  // isActive is sent only when exactly one of Active and Inactive is chosen. Draft sends isDraft
  // true, Active with Inactive sends it false, and either of them alone leaves it unset. "All"
  // sends isAll and neither of the others.
  const std::vector<Row> rows = {
      {{"All", "Draft", "Active", "Inactive"}, true, std::nullopt, std::nullopt},
      {{"Active", "Inactive"}, false, std::nullopt, false},
      {{"Inactive"}, false, false, std::nullopt},
      {{"Draft", "Inactive"}, false, false, true},
      {{"Active"}, false, true, std::nullopt},
      {{"Draft"}, false, std::nullopt, true},
      {{"Draft", "Active"}, false, true, true},
      {{}, false, std::nullopt, std::nullopt},
  };
  const core::DateTime from = core::DateTime::local(2026, 3, 1);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.selection.join(u',').toStdString());
    const CampaignFilters f = filtersToApply(r.selection, QStringLiteral("sp"), from, std::nullopt);
    EXPECT_EQ(f.isAll, r.isAll);
    EXPECT_EQ(f.isActive, r.isActive);
    EXPECT_EQ(f.isDraft, r.isDraft);
    EXPECT_EQ(f.search, QStringLiteral("sp"));
    EXPECT_EQ(f.startDate, from);
    EXPECT_EQ(f.endDate, std::nullopt) << "a start day alone sends only the start";
  }
  CampaignFilters paged;  // a page appended after "All" carries no isAll
  paged.isActive = false;
  paged.isDraft = true;
  // The reverse direction: the choices are rebuilt from the flags. Once isAll is set it wins over
  // the narrower flags, which are still set here.
  EXPECT_EQ(statusesOf(paged), (QStringList{"Draft", "Inactive"}));
  paged.isAll = true;
  EXPECT_EQ(statusesOf(paged), statusOptions());
}

TEST(CampaignRules, RangeClicksAndLocalEnds) {
  RangeSelection r;
  r.click(QDate(2026, 3, 10));
  EXPECT_EQ(r.rangeStart(), core::DateTime::local(2026, 3, 10));
  EXPECT_EQ(r.rangeEnd(), std::nullopt);
  r.click(QDate(2026, 3, 8));  // earlier: starts again
  EXPECT_EQ(r.firstDay(), QDate(2026, 3, 8));
  EXPECT_EQ(r.lastDay(), std::nullopt);
  r.click(QDate(2026, 3, 8));  // the same day ends a one-day period
  EXPECT_EQ(r.rangeStart(), core::DateTime::local(2026, 3, 8));
  // The end is the last second of the chosen day, so a one-day period covers 00:00:00 to 23:59:59
  // local time.
  EXPECT_EQ(r.rangeEnd(), core::DateTime::local(2026, 3, 8, 23, 59, 59));
  r.click(QDate(2026, 3, 20));  // a complete period: a new one begins
  EXPECT_EQ(r.firstDay(), QDate(2026, 3, 20));
  r.click(QDate(2026, 3, 22));
  // Both sides go through the same conversion from local time, so the check holds in whatever time
  // zone the test runs.
  EXPECT_EQ(r.rangeEnd()->toUtc().toIso8601String(), core::DateTime::local(2026, 3, 22, 23, 59, 59).toUtc().toIso8601String());
}

}  // namespace
