// The live feed's state holder on the virtual clock: reloads and pages, pushed call
// and desk-phone events per filter, the queue agent's name, access rules, the user's
// own desk-phone call, the ticker and the sweep, and monitor/whisper/barge answers.

#include "live_feed_fakes.h"

#include "core/time/virtual_clock.h"
#include "features/calls/live_feed/presentation/blocs/live_feed/live_feed_bloc.h"
#include "utils/user_locale_provider.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace {

using namespace live_feed;
using namespace live_feed::testing;
using Kind = LiveFeedStateKind;

// Stands for a call as the repository returns it in a page. The default user is somebody other
// than the signed-in "u-me", so a test that needs an own call has to pass the id. createdAt
// follows the fixture's virtual clock, since the fixture puts that clock in place before a test
// body runs.
entities::LiveFeed entry(const QString& callId, const QString& status, const QString& userId = QStringLiteral("u-other")) {
  entities::LiveFeed f;
  f.id = callId;
  f.callId = callId;
  f.status = status;
  f.typeName = QStringLiteral("ExternalCall");
  f.userId = userId;
  f.createdAt = core::DateTime::now();
  return f;
}

// Stands for a pushed event. The user id goes into both userId and the nested user, so a test that
// hands the call to somebody else has to change both. createdAt stays unset here; the sweep tests,
// which depend on age, fill it in themselves.
graphql::ExternalCallSubscription callEvent(const QString& callId, graphql::CallStatus status,
                                             const QString& userId = QStringLiteral("u-other")) {
  graphql::ExternalCallSubscription e;
  e.typeName = QStringLiteral("ExternalCall");
  e.id = callId;
  e.callId = callId;
  e.status = status;
  e.userId = userId;
  e.direction = graphql::CallDirection::INBOUND;
  // The nested user is optional and has to be given a value before its id can be written.
  e.user = graphql::ExternalCallSubscriptionUserFragment{};
  e.user->id = userId;
  return e;
}

// Wires a holder to plain members through its ports. The port lambdas read those members when they
// are called, so a test can change a role, a user id or the login after construction and the next
// event sees it. The tests assert straight after add() or a push, which holds as long as the fakes
// answer without leaving the call.
class LiveFeedBlocTest : public ::testing::Test {
 protected:
  // Runs after the default member initialisers further down, so makeBloc() already finds the
  // clock, the world and the filter built.
  LiveFeedBlocTest() { makeBloc(); }

  // Replaces the holder with a fresh one, which table tests use to start a case with an empty
  // list. Only seen_ is cleared: the filter, the world, the roles and the other recordings carry
  // over from one case to the next, so a test that loops has to reset those itself.
  void makeBloc() {
    // The old holder goes first, so that two of them are not attached to the same filter and
    // fixture members at once.
    bloc_.reset();
    LiveFeedPorts p;
    // Captures the shared pointer by value, so the fake repository works on the same World as the
    // test. Tests change what world_ points to; pointing world_ at a new World would not reach a
    // holder already built.
    p.useCase = [w = world_] { return std::make_shared<LiveFeedFetchUseCase>(std::make_shared<FakeRepository>(w)); };
    // Copies: QCoro's co_return moves from an lvalue it is given.
    p.tokenUserId = [this]() -> QCoro::Task<std::optional<QString>> {
      const std::optional<QString> id = tokenUserId_;
      co_return id;
    };
    p.storedUserId = [this] { return storedUserId_; };
    p.isLoggedIn = [this] { return loggedIn_; };
    p.viewer = [this] { return ViewerRoles{admin_, supervisor_, agent_, storedUserId_}; };
    p.setCurrentCallCampaign = [this](std::optional<QString> id, std::optional<QString> name) {
      campaigns_.emplace_back(id, name);
    };
    p.c2cContactId = [this] { return c2c_; };
    // Clears the id as well as counting, so a click-to-call contact that was used is gone for the
    // next reader.
    p.resetC2CContactId = [this] {
      ++c2cResets_;
      c2c_.reset();
    };
    p.contactById = [this](QString id) -> QCoro::Task<std::optional<entities::Contact>> {
      // The prefix records which of the two lookups was asked, as both write to one list and
      // answer with the same contact_.
      contactLookups_.push_back(QStringLiteral("id:") + id);
      const std::optional<entities::Contact> c = contact_;
      co_return c;
    };
    p.contactByPhoneNumber = [this](QString n) -> QCoro::Task<std::optional<entities::Contact>> {
      contactLookups_.push_back(QStringLiteral("number:") + n);
      const std::optional<entities::Contact> c = contact_;
      co_return c;
    };
    p.crmOpenDeeplinkWhenCallingInSoftphone = [] { return true; };
    p.crmContactsRestricted = [] { return false; };
    p.notesInCrm = [] { return true; };
    p.isNoteLocationSoftPhone = [] { return true; };
    // A contact without a link is recorded as an empty string, which keeps it apart from nothing
    // having been opened.
    p.openCrmDeeplink = [this](entities::Contact c, bool notes) { opened_.emplace_back(c.deeplinkUrl.value_or(""), notes); };
    p.showDeskPhoneNotes = [this](const entities::LiveFeed& f, std::optional<QString> entity) {
      notes_.emplace_back(f.callId, entity);
    };
    // The tap callback is kept rather than run, so a test can play the user's tap at the moment it
    // chooses.
    p.showDeskPhoneCallOverlay = [this](const entities::LiveFeed& f, std::function<void()> onTap) {
      banner_.push_back(QStringLiteral("show ") + f.callId);
      bannerTap_ = std::move(onTap);
    };
    p.hideDeskPhoneCallOverlay = [this] { banner_.push_back(QStringLiteral("hide")); };
    // Showing, hiding and navigating share one list on purpose: their order relative to each other
    // can then be asserted, not just that they happened.
    p.navigateToCalls = [this] { banner_.push_back(QStringLiteral("calls")); };
    bloc_ = std::make_unique<LiveFeedBloc>(filter_, std::move(p));
    // Emptied before listening starts, so seen_ holds states of the new holder alone.
    seen_.clear();
    bloc_->listen(&ctx_, [this](const LiveFeedState& s) { seen_.push_back(s); });
  }

  // Reduces the recorded history to its kinds, which lets a test compare a whole sequence of
  // states at once.
  std::vector<Kind> kinds() const {
    std::vector<Kind> out;
    for (const auto& s : seen_) out.push_back(s.kind);
    return out;
  }
  // Reads the current state, not the history: in list order, so tests can also check where an
  // entry was put.
  std::vector<QString> callIds() const {
    std::vector<QString> out;
    for (const auto& f : bloc_->state().list()) out.push_back(f.callId);
    return out;
  }
  void settle() { QCoreApplication::processEvents(); }

  utils::FixedUserLocale locale_{QStringLiteral("en-GB")};
  utils::ScopedUserLocaleProvider scopedLocale_{locale_};
  core::time::VirtualClock clock_;
  // Declared after clock_, which it refers to, and therefore undone before the clock is destroyed.
  core::time::ScopedClock scopedClock_{clock_};
  std::shared_ptr<World> world_ = std::make_shared<World>();
  LiveFeedFilterBloc filter_;
  // Token user and stored user are separate sources. My calls needs the first, pushed calls need
  // the second, and a test can take away one while the other stays.
  std::optional<QString> tokenUserId_ = QStringLiteral("u-me");
  std::optional<QString> storedUserId_ = QStringLiteral("u-me");
  bool loggedIn_ = true;
  // Admin is the default because an admin may follow other people's calls when no access rule is
  // given; otherwise the "u-other" events of the helpers would be refused.
  bool admin_ = true, supervisor_ = false, agent_ = false;
  std::optional<QString> c2c_;
  int c2cResets_ = 0;
  std::optional<entities::Contact> contact_;
  std::vector<QString> contactLookups_;
  std::vector<std::pair<std::optional<QString>, std::optional<QString>>> campaigns_;
  std::vector<std::pair<QString, bool>> opened_;
  std::vector<std::pair<QString, std::optional<QString>>> notes_;
  std::vector<QString> banner_;
  std::function<void()> bannerTap_;
  QObject ctx_;
  std::vector<LiveFeedState> seen_;
  // Has to stay the last member: members are destroyed in reverse order, so the holder goes while
  // the filter, the clock and everything its ports capture are still alive.
  std::unique_ptr<LiveFeedBloc> bloc_;
};

TEST_F(LiveFeedBlocTest, FetchListsThePageAndAnEmptyPageResets) {
  // Pages are keyed by page number; what is stored under 1 answers a reload.
  world_->pages[1] = LiveFeedList{entry("c1", "PENDING"), entry("c2", "IN_PROGRESS")};
  bloc_->add(FetchLiveFeed{});
  EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::LiveFeedLoadingState, Kind::LiveFeedLoadedState}));
  EXPECT_EQ(callIds(), (std::vector<QString>{"c1", "c2"}));
  EXPECT_TRUE(seen_[0].list().empty());
  EXPECT_EQ(bloc_->nextPage(), 2);

  // An empty page is a valid answer and differs from std::nullopt, which stands for a failed
  // request in the next test. Here it ends in the reset state instead of the loaded one.
  world_->pages[1] = LiveFeedList{};
  seen_.clear();
  bloc_->add(AllFilterLiveFeed{});
  EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::LiveFeedLoadingState, Kind::LiveFeedResetState}));
}

TEST_F(LiveFeedBlocTest, AFailedRequestKeepsWhatWasListed) {
  world_->pages[1] = LiveFeedList{entry("c1", "PENDING"), entry("c2", "IN_PROGRESS")};
  bloc_->add(FetchLiveFeed{});
  // The fake's sign for a failed request. The holder still ends in the loaded state, with the two
  // entries from the reload before.
  world_->pages[1] = std::nullopt;
  seen_.clear();
  bloc_->add(FetchLiveFeed{});
  EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::LiveFeedLoadingState, Kind::LiveFeedLoadedState}));
  EXPECT_EQ(callIds(), (std::vector<QString>{"c1", "c2"}));

  // Narrowed to the view that asked.
  seen_.clear();
  // The request fails again, so the kept entries are filtered instead: c1 is PENDING and drops
  // out, c2 is IN_PROGRESS and stays.
  bloc_->add(OnGoingFilterLiveFeed{});
  EXPECT_EQ(callIds(), (std::vector<QString>{"c2"}));

  // My calls cannot reuse another view's entries.
  seen_.clear();
  bloc_->add(MyCallsFilterLiveFeed{});
  EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::LiveFeedLoadingState, Kind::LiveFeedResetState}));
}

TEST_F(LiveFeedBlocTest, FilterReloadsKeepTheirStatus) {
  // Two statuses for two owners, so that each view picks a different part. m2 belongs to the user
  // but is still waiting, which is why My calls lists m1 alone.
  world_->pages[1] = LiveFeedList{entry("p1", "PENDING"), entry("g1", "IN_PROGRESS"), entry("m1", "IN_PROGRESS", "u-me"),
                                  entry("m2", "PENDING", "u-me")};
  struct Case {
    std::function<void()> send;
    std::vector<QString> listed;
  };
  const Case cases[] = {
      {[&] { bloc_->add(WaitingFilterLiveFeed{}); }, {"p1", "m2"}},
      {[&] { bloc_->add(OnGoingFilterLiveFeed{}); }, {"g1", "m1"}},
      {[&] { bloc_->add(MyCallsFilterLiveFeed{}); }, {"m1"}},
      {[&] { bloc_->add(OnSearchLiveFeedEvent{QStringLiteral("ada")}); }, {"p1", "g1", "m1", "m2"}},
  };
  // One holder runs through all the cases. The search lists four entries right after My calls
  // listed one, which shows that a reload starts from the page and not from the list narrowed
  // before it.
  for (const auto& c : cases) {
    c.send();
    EXPECT_EQ(callIds(), c.listed);
  }
  EXPECT_EQ(world_->pageRequests.back().second, QStringLiteral("ada"));

  // A waiting view with no waiting call still reads as loaded (empty), not reset.
  world_->pages[1] = LiveFeedList{entry("g1", "IN_PROGRESS")};
  seen_.clear();
  bloc_->add(WaitingFilterLiveFeed{});
  EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::LiveFeedLoadingState, Kind::LiveFeedLoadedState}));
  EXPECT_TRUE(bloc_->state().list().empty());
}

TEST_F(LiveFeedBlocTest, MyCallsWithoutATokenUserFails) {
  // The id is needed before a page can be asked for: loading is told, then the run ends with no
  // request made.
  tokenUserId_.reset();
  bloc_->add(MyCallsFilterLiveFeed{});
  EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::LiveFeedLoadingState}));
  EXPECT_TRUE(world_->pageRequests.empty());
}

TEST_F(LiveFeedBlocTest, LoadMoreAsksTheNextPageWithTheLastSearch) {
  world_->pages[1] = LiveFeedList{entry("c1", "IN_PROGRESS")};
  bloc_->add(OnSearchLiveFeedEvent{QStringLiteral("bob")});
  // This reload goes out without a search text, yet the earlier "bob" is still remembered, and the
  // load-more below sends it.
  bloc_->add(OnGoingFilterLiveFeed{});
  filter_.add(OnGoingLiveFeedFilterEvent{});
  EXPECT_EQ(world_->pageRequests.back(), (std::pair<qint64, std::optional<QString>>{1, std::nullopt}));

  bloc_->add(LoadMoreEvent{});  // page 2 answers empty: the page number stays
  EXPECT_EQ(world_->pageRequests.back(), (std::pair<qint64, std::optional<QString>>{2, QStringLiteral("bob")}));
  EXPECT_EQ(bloc_->nextPage(), 2);

  // The empty answer left the page number at 2, so the same page is asked again. It now holds a
  // waiting call and an ongoing one; the Ongoing view appends c3 to c1 and leaves c2 out, and only
  // then does the number move to 3.
  world_->pages[2] = LiveFeedList{entry("c2", "PENDING"), entry("c3", "IN_PROGRESS")};
  bloc_->add(LoadMoreEvent{});
  EXPECT_EQ(world_->pageRequests.back().first, 2);
  EXPECT_EQ(callIds(), (std::vector<QString>{"c1", "c3"}));
  EXPECT_EQ(bloc_->nextPage(), 3);
  // Compares with a list of the same length filled with 100, which checks the limit of every
  // request made without fixing how many there were.
  EXPECT_EQ(world_->limits, std::vector<qint64>(world_->limits.size(), 100));
}

// Which pushed calls a view takes in.
TEST_F(LiveFeedBlocTest, PushedStatusPerFilter) {
  // kind is the state after one push to an empty holder; it stays at the initial state where the
  // push is not taken in.
  struct Case {
    std::function<void()> select;
    graphql::CallStatus status;
    bool added;
    Kind kind;
  };
  // Waiting calls enter the All and Waiting views only, calls in progress enter all four. A call
  // first seen in progress ends in the loaded state, whereas a listed one that gets answered ends
  // in the in-progress state, as the next test shows. The last three rows select nothing and so
  // run under the My calls filter left by the row before them.
  const Case cases[] = {
      {[&] { filter_.add(OnAllLiveFeedFilterEvent{}); }, graphql::CallStatus::PENDING, true, Kind::LiveFeedWaitingState},
      {[&] { filter_.add(OnWaitingLiveFeedFilterEvent{}); }, graphql::CallStatus::PENDING, true, Kind::LiveFeedWaitingState},
      {[&] { filter_.add(OnGoingLiveFeedFilterEvent{}); }, graphql::CallStatus::PENDING, false, Kind::LiveFeedInitialState},
      {[&] { filter_.add(OnMyCallsLiveFeedFilterEvent{}); }, graphql::CallStatus::PENDING, false, Kind::LiveFeedInitialState},
      {[&] { filter_.add(OnAllLiveFeedFilterEvent{}); }, graphql::CallStatus::IN_PROGRESS, true, Kind::LiveFeedLoadedState},
      {[&] { filter_.add(OnWaitingLiveFeedFilterEvent{}); }, graphql::CallStatus::IN_PROGRESS, true, Kind::LiveFeedLoadedState},
      {[&] { filter_.add(OnGoingLiveFeedFilterEvent{}); }, graphql::CallStatus::IN_PROGRESS, true, Kind::LiveFeedLoadedState},
      {[&] { filter_.add(OnMyCallsLiveFeedFilterEvent{}); }, graphql::CallStatus::IN_PROGRESS, true, Kind::LiveFeedLoadedState},
      {[&] {}, graphql::CallStatus::COMPLETED, false, Kind::LiveFeedInitialState},
      {[&] {}, graphql::CallStatus::MISSED, false, Kind::LiveFeedInitialState},
      {[&] {}, graphql::CallStatus::Unknown, false, Kind::LiveFeedInitialState},
  };
  int i = 0;
  for (const auto& c : cases) {
    makeBloc();
    c.select();
    bloc_->onCallEvent(callEvent(QStringLiteral("n%1").arg(i), c.status));
    EXPECT_EQ(bloc_->state().list().size(), c.added ? 1u : 0u) << i;
    EXPECT_EQ(bloc_->state().kind, c.kind) << i;
    ++i;
  }
}

TEST_F(LiveFeedBlocTest, ListedCallsChangeEndAndIgnoreRepeats) {
  bloc_->onCallEvent(callEvent("c1", graphql::CallStatus::PENDING));
  bloc_->onCallEvent(callEvent("c2", graphql::CallStatus::PENDING));
  // New calls go to the front, so the latest push comes first.
  EXPECT_EQ(callIds(), (std::vector<QString>{"c2", "c1"}));

  seen_.clear();
  bloc_->onCallEvent(callEvent("c1", graphql::CallStatus::PENDING));  // same status again
  EXPECT_TRUE(seen_.empty());

  auto answered = callEvent("c1", graphql::CallStatus::IN_PROGRESS);
  answered.answeredAt = core::DateTime::now();
  bloc_->onCallEvent(answered);
  EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::LiveFeedInProgressState}));
  // c1 is still at index 1: an answered call is changed in place and does not move to the front.
  EXPECT_EQ(bloc_->state().list()[1].status, QStringLiteral("IN_PROGRESS"));
  EXPECT_TRUE(bloc_->state().list()[1].answeredAt);

  seen_.clear();
  bloc_->onCallEvent(callEvent("c1", graphql::CallStatus::COMPLETED));
  EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::LiveFeedRemovedState}));
  EXPECT_EQ(callIds(), (std::vector<QString>{"c2"}));

  // No call id: nothing to key it by.
  auto anonymous = callEvent("", graphql::CallStatus::PENDING);
  // The helper has filled in the id, so it is reset here to make it absent rather than empty.
  anonymous.callId.reset();
  bloc_->onCallEvent(anonymous);
  EXPECT_EQ(callIds(), (std::vector<QString>{"c2"}));
}

TEST_F(LiveFeedBlocTest, StatesCarrySnapshots) {
  bloc_->onCallEvent(callEvent("c1", graphql::CallStatus::PENDING));
  // Copied by value before the second push. If states shared the holder's working list, this copy
  // would grow to two entries as well.
  const LiveFeedState shown = bloc_->state();
  bloc_->onCallEvent(callEvent("c2", graphql::CallStatus::PENDING));
  EXPECT_EQ(shown.list().size(), 1u);  // the earlier state's list did not move under it
  EXPECT_EQ(bloc_->state().list().size(), 2u);
  // A second state of the same kind with a longer list is a change.
  EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::LiveFeedWaitingState, Kind::LiveFeedWaitingState}));
}

TEST_F(LiveFeedBlocTest, NothingIsTakenInWhileNoUserIsStored) {
  // Done after the holder was built, so this also shows that the stored user is asked for per
  // event and not remembered from construction.
  storedUserId_.reset();
  bloc_->onCallEvent(callEvent("c1", graphql::CallStatus::PENDING));
  EXPECT_TRUE(seen_.empty());
}

TEST_F(LiveFeedBlocTest, AccessRules) {
  struct Case {
    const char* what;
    bool admin, supervisor, agent;
    std::optional<QString> accessType;
    std::optional<QString> teamSupervisor;
    // Two levels of absence: the outer optional means no list at all, which refuses access, while
    // the inner one lets a list contain null entries, which are passed over when looking for the
    // viewer.
    std::optional<std::vector<std::optional<QString>>> selected;
    std::optional<QString> callUser;
    bool allowed;
  };
  const std::optional<QString> me = QStringLiteral("u-me");
  const std::optional<QString> other = QStringLiteral("u-other");
  // Without an access type the role decides: an admin sees all, a supervisor the own team, an
  // agent the own calls. SELF and SELECTED_USERS override the role, so even an admin is refused
  // another's call. The mixed spellings in the rows show that case does not matter.
  const Case cases[] = {
      {"admin, default", true, false, false, std::nullopt, std::nullopt, std::nullopt, other, true},
      {"admin, unknown type", true, false, false, QStringLiteral("weird"), std::nullopt, std::nullopt, other, true},
      {"supervisor of the team", false, true, false, QStringLiteral("DEFAULT"), me, std::nullopt, other, true},
      {"supervisor of another team", false, true, false, QStringLiteral("DEFAULT"), other, std::nullopt, other, false},
      {"agent, own call", false, false, true, std::nullopt, std::nullopt, std::nullopt, me, true},
      {"agent, another's call", false, false, true, std::nullopt, std::nullopt, std::nullopt, other, false},
      {"self, admin, another's", true, false, false, QStringLiteral("self"), std::nullopt, std::nullopt, other, false},
      {"self, no call user", false, false, true, QStringLiteral("SELF"), std::nullopt, std::nullopt, std::nullopt, false},
      {"self, agent's own", false, false, true, QStringLiteral("SELF"), std::nullopt, std::nullopt, me, true},
      {"selected, in list", false, true, false, QStringLiteral("selected_users"), std::nullopt,
       std::vector<std::optional<QString>>{std::nullopt, me}, other, true},
      {"selected, not in list", true, false, false, QStringLiteral("SELECTED_USERS"), std::nullopt,
       std::vector<std::optional<QString>>{other}, other, false},
      {"selected, no list", true, false, false, QStringLiteral("SELECTED_USERS"), std::nullopt, std::nullopt, other, false},
  };
  for (const auto& c : cases) {
    // hasAccess() takes the viewer as an argument, so the table needs neither the holder nor the
    // fixture's roles.
    const ViewerRoles viewer{c.admin, c.supervisor, c.agent, me};
    EXPECT_EQ(hasAccess(CallAccessData{c.accessType, c.teamSupervisor, c.selected, c.callUser}, viewer), c.allowed)
        << c.what;
  }
  // A pushed event without its own rule takes its user's settings.
  auto e = callEvent("c1", graphql::CallStatus::PENDING);
  // The settings are nested optionals and have to be created from the outside in.
  e.user->userSettings = graphql::UserSettings{};
  e.user->userSettings->callAndSmsLogsAccess = graphql::CallAndSmsLogsAccess{};
  e.user->userSettings->callAndSmsLogsAccess->accessType = graphql::CallAndSmsLogsAccessType::SELF;
  EXPECT_EQ(accessDataOf(e).accessType, QStringLiteral("SELF"));
  // The fixture's viewer is an admin and the call belongs to "u-other", so the refusal can only
  // come from the SELF rule taken from the user's settings.
  EXPECT_FALSE(bloc_->checkIfUserHasAccessToLiveFeed(e));
}

TEST_F(LiveFeedBlocTest, AnInProgressEntryNoLongerAllowedIsRemoved) {
  admin_ = false;
  agent_ = true;
  // As an agent without a special rule the viewer sees own calls only, so the call has to start
  // out as the user's own to be listed at all.
  bloc_->onCallEvent(callEvent("c1", graphql::CallStatus::PENDING, "u-me"));
  ASSERT_EQ(callIds(), (std::vector<QString>{"c1"}));
  auto e = callEvent("c1", graphql::CallStatus::IN_PROGRESS, "u-me");
  e.userId = QStringLiteral("u-else");  // handed to someone this agent may not follow
  e.user->id = QStringLiteral("u-else");
  bloc_->onCallEvent(e);
  // Access is checked again on an update, and a refusal takes the listed entry away instead of
  // leaving it with its old status.
  EXPECT_EQ(bloc_->state().kind, Kind::LiveFeedRemovedState);
  EXPECT_TRUE(callIds().empty());
}

TEST_F(LiveFeedBlocTest, AnInternalCallKeepsItsOwnUserUnlessTheLastEventWasTheSameCall) {
  // Pushed between the two c1 events, so that the event before the answer belongs to a different
  // call.
  auto other = callEvent("x9", graphql::CallStatus::PENDING, "u-x9");
  bloc_->onCallEvent(callEvent("c1", graphql::CallStatus::PENDING, "u-a"));
  bloc_->onCallEvent(other);
  auto answered = callEvent("c1", graphql::CallStatus::IN_PROGRESS, "u-a");
  answered.callType = QStringLiteral("internal");
  bloc_->onCallEvent(answered);
  EXPECT_EQ(bloc_->state().list()[1].userId, QStringLiteral("u-a"));

  // The same call's previous event lends its user.
  bloc_->onCallEvent(callEvent("c2", graphql::CallStatus::PENDING, "u-b"));
  // No other call comes between this time: the answer names "u-c", but the entry keeps "u-b" from
  // the waiting event just before it.
  auto answered2 = callEvent("c2", graphql::CallStatus::IN_PROGRESS, "u-c");
  answered2.callType = QStringLiteral("internal");
  bloc_->onCallEvent(answered2);
  EXPECT_EQ(bloc_->state().list()[0].userId, QStringLiteral("u-b"));
}

TEST_F(LiveFeedBlocTest, CampaignFieldsFollowOnlyTheUsersOwnEvents) {
  auto theirs = callEvent("c1", graphql::CallStatus::IN_PROGRESS, "u-other");
  theirs.campaignId = QStringLiteral("camp-x");
  bloc_->onCallEvent(theirs);
  // An in-progress event of somebody else leaves the current campaign alone, even though it
  // carries a campaign id.
  EXPECT_TRUE(campaigns_.empty());
  auto mine = callEvent("c2", graphql::CallStatus::IN_PROGRESS, "u-me");
  mine.campaignId = QStringLiteral("camp-1");
  mine.campaignName = QStringLiteral("Spring");
  bloc_->onCallEvent(mine);
  auto cleared = callEvent("c2", graphql::CallStatus::COMPLETED, "u-me");
  // An empty campaign id on an own event is passed on as no campaign: both id and name reach the
  // port as nullopt.
  cleared.campaignId = QString();
  bloc_->onCallEvent(cleared);
  ASSERT_EQ(campaigns_.size(), 2u);
  EXPECT_EQ(campaigns_[0], (std::pair<std::optional<QString>, std::optional<QString>>{"camp-1", "Spring"}));
  EXPECT_EQ(campaigns_[1], (std::pair<std::optional<QString>, std::optional<QString>>{std::nullopt, std::nullopt}));
}

// Builds a user for the fake lookup. The lookup goes by the key in world_->users, so the id set
// here need not match it. The role is fixed to AGENT, which the queue test expects to find on the
// entry.
graphql::User user(const QString& first, const QString& last, const QString& ext, std::vector<QString> numbers) {
  graphql::User u;
  u.id = first;
  u.firstName = first;
  u.lastName = last;
  u.extension = ext;
  u.role = graphql::UserRole::AGENT;
  for (const auto& n : numbers) {
    graphql::PhoneNumber p;
    p.number = n;
    u.phoneNumbers.push_back(p);
  }
  return u;
}

TEST_F(LiveFeedBlocTest, AQueueCallShowsQueueMemberUntilTheAgentIsKnown) {
  struct Case {
    graphql::User found;
    QString name, number;
  };
  // The number shown is the extension if there is one, else a phone number, else "Unavailable". A
  // missing last name leaves no trailing space: "Ada" and "" give "Ada".
  const Case cases[] = {
      {user("Ada", "Lovelace", "201", {}), "Ada Lovelace", "201"},
      {user("Ada", "", "", {"+442079460000"}), "Ada", "+442079460000"},
      {user("", "Lovelace", "", {}), "", "Unavailable"},
  };
  for (const auto& c : cases) {
    makeBloc();
    // makeBloc() keeps the world, so the agent of the previous case has to be removed by hand.
    world_->users.clear();
    world_->users[QStringLiteral("agent-1")] = c.found;
    auto e = callEvent("q1", graphql::CallStatus::IN_PROGRESS, "agent-1");
    e.interactionId = QStringLiteral("int-1");
    bloc_->onCallEvent(e);
    ASSERT_EQ(bloc_->state().list().size(), 1u);
    EXPECT_EQ(bloc_->state().list()[0].callerName, c.name);
    EXPECT_EQ(bloc_->state().list()[0].callerPhoneNumber, c.number);
    EXPECT_EQ(bloc_->state().list()[0].userRole, QStringLiteral("AGENT"));
    // The placeholder showed first.
    const auto it = std::find_if(seen_.begin(), seen_.end(), [](const LiveFeedState& s) {
      return !s.list().empty() && s.list()[0].callerName == QStringLiteral("Queue Member");
    });
    EXPECT_NE(it, seen_.end());
  }
}

TEST_F(LiveFeedBlocTest, AnAgentNameForACallGoneMeanwhileChangesNothing) {
  world_->users[QStringLiteral("agent-1")] = user("Ada", "Lovelace", "201", {});
  bloc_->onCallEvent(callEvent("c1", graphql::CallStatus::PENDING));
  entities::LiveFeed gone = entry("gone", "IN_PROGRESS");
  seen_.clear();
  // Sent directly, as if the lookup had been started for a call that has since left the list. c1
  // is the only entry, and its name staying unset shows that the answer is not put on whatever
  // entry happens to be there.
  bloc_->add(FetchQueueCallUserEvent{QStringLiteral("agent-1"), gone, 0});
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(callIds(), (std::vector<QString>{"c1"}));
  EXPECT_EQ(bloc_->state().list()[0].callerName, std::nullopt);
}

TEST_F(LiveFeedBlocTest, TickerRunsOnlyWithEntriesAndASignedInUser) {
  clock_.advance(std::chrono::seconds(3));
  EXPECT_TRUE(seen_.empty());
  bloc_->onCallEvent(callEvent("c1", graphql::CallStatus::PENDING));
  seen_.clear();
  clock_.advance(std::chrono::seconds(3));
  // One state per second of virtual time, each carrying the current time for the running
  // durations.
  EXPECT_EQ(kinds(), (std::vector<Kind>(3, Kind::LiveFeedTimerUpdateState)));
  EXPECT_EQ(seen_.back().dateTime->microsecondsSinceEpoch(), clock_.nowMicros());
  // The entry is still listed, so the silence that follows is due to the login alone.
  loggedIn_ = false;
  seen_.clear();
  clock_.advance(std::chrono::seconds(3));
  EXPECT_TRUE(seen_.empty());
  bloc_->close();
  // Signed in again after close(), so that only the closing can explain why no tick arrives.
  loggedIn_ = true;
  clock_.advance(std::chrono::seconds(3));
  EXPECT_TRUE(seen_.empty());
}

TEST_F(LiveFeedBlocTest, AStaleClickToCallEntryIsSweptBetween30And60Seconds) {
  auto c2c = callEvent("c2c", graphql::CallStatus::PENDING);
  c2c.deviceType = QStringLiteral("softphone");
  c2c.createdAt = core::DateTime::now();
  clock_.advance(std::chrono::seconds(10));  // the sweep starts with the first push
  bloc_->onCallEvent(c2c);
  auto plain = callEvent("plain", graphql::CallStatus::PENDING);
  // Same age as the click-to-call entry but without a device type, so age alone does not get a
  // call swept.
  plain.createdAt = c2c.createdAt;
  bloc_->onCallEvent(plain);
  clock_.advance(std::chrono::seconds(29));  // the sweep is not due yet
  EXPECT_EQ(callIds().size(), 2u);
  // The call was created at 0 s and the sweep started with the push at 10 s, so its first run
  // comes at 40 s.
  clock_.advance(std::chrono::seconds(1));  // first sweep: 40 s old
  EXPECT_EQ(callIds(), (std::vector<QString>{"plain"}));
  // Searched for in the history rather than taken from the end, because the ticker adds its own
  // states every second.
  EXPECT_TRUE(std::any_of(seen_.begin(), seen_.end(), [](const auto& s) { return s.kind == Kind::LiveFeedRemovedState; }));
}

TEST_F(LiveFeedBlocTest, AYoungClickToCallEntryWaitsForTheNextSweep) {
  bloc_->onCallEvent(callEvent("x", graphql::CallStatus::PENDING));  // starts the sweep at 0 s
  clock_.advance(std::chrono::seconds(20));
  auto c2c = callEvent("c2c", graphql::CallStatus::PENDING);
  c2c.deviceType = QStringLiteral("SOFTPHONE");
  c2c.createdAt = core::DateTime::now();
  bloc_->onCallEvent(c2c);
  clock_.advance(std::chrono::seconds(10));  // sweep at 30 s: 10 s old
  EXPECT_EQ(callIds().size(), 2u);
  // Created at 20 s, the entry is 10 s old at the first sweep and passes the 30 s limit between
  // sweeps, at 50 s. It therefore stays until the run at 60 s, which is why removal can take
  // anything from 30 to 60 seconds.
  clock_.advance(std::chrono::seconds(30));  // sweep at 60 s: 40 s old
  EXPECT_EQ(callIds(), (std::vector<QString>{"x"}));
}

TEST_F(LiveFeedBlocTest, MonitorWhisperBargeAnswers) {
  struct Case {
    const char* what;
    std::optional<graphql::GenericStringValueResult> answer;
    std::vector<Kind> kinds;
    bool success;
    QString message;
  };
  graphql::GenericStringValueResult ok;
  ok.success = true;
  graphql::GenericStringValueResult refused;
  refused.success = false;
  refused.errors = std::vector<graphql::ResultError>{graphql::ResultError{}};
  refused.errors->front().message = QStringLiteral("The call has already ended");
  graphql::GenericStringValueResult silent;
  silent.success = false;
  // The error list is present but empty, which differs from the refusal above: with no message to
  // show, the result state is left out and only the return to the initial state is told.
  silent.errors = std::vector<graphql::ResultError>{};
  const Case cases[] = {
      {"success", ok, {Kind::MWBResultState, Kind::MWBInitialState}, true, QString()},
      {"refused", refused, {Kind::MWBResultState, Kind::MWBInitialState}, false, "The call has already ended"},
      {"refused without errors", silent, {Kind::MWBInitialState}, false, QString()},
      {"no answer", std::nullopt, {Kind::MWBInitialState}, false, QString()},
  };
  for (const auto& c : cases) {
    makeBloc();
    bloc_->onCallEvent(callEvent("c1", graphql::CallStatus::IN_PROGRESS));
    world_->mwbAnswer = c.answer;
    // Cleared after the push, so the history compared below starts with the request.
    seen_.clear();
    bloc_->add(MWBLiveFeedEvent{bloc_->state().list()[0], QStringLiteral("Whisper")});
    EXPECT_EQ(kinds(), c.kinds) << c.what;
    // success and message belong to the result state, so they are compared only in the cases that
    // have one.
    if (c.kinds.size() == 2) {
      EXPECT_EQ(seen_[0].isSuccess, c.success) << c.what;
      EXPECT_EQ(seen_[0].message, c.message) << c.what;
    }
    // The states around a request carry the list along; a view that redraws from them would
    // otherwise go blank.
    EXPECT_EQ(seen_.back().list().size(), 1u) << c.what;
  }
  // The mode arrives here as the caller wrote it; the upper-case form is made further down, on the
  // way to the server.
  EXPECT_EQ(world_->mwbRequests.back(), (std::pair<QString, QString>{"c1", "Whisper"}));

  // The holder of the last case is used again, still listing c1. A thrown error ends without any
  // state, unlike a missing answer, which still returns to the initial one.
  world_->mwbThrows = true;
  seen_.clear();
  bloc_->add(MWBLiveFeedEvent{bloc_->state().list()[0], QStringLiteral("Monitor")});
  EXPECT_TRUE(seen_.empty());
}

// Stands for a desk-phone event of the signed-in user. Status and direction are strings here, not
// the enums of callEvent(). The remote number is what the contact is looked up by when no
// click-to-call contact is set.
graphql::CreateDeskPhoneCallResult deskEvent(const QString& callId, const QString& status) {
  graphql::CreateDeskPhoneCallResult e;
  e.callId = callId;
  e.id = callId;
  e.status = status;
  e.userId = QStringLiteral("u-me");
  e.direction = QStringLiteral("OUTBOUND");
  e.deviceType = QStringLiteral("deskphone");
  e.remoteCallerIdNumber = QStringLiteral("+442079460000");
  e.user = graphql::ExternalCallSubscriptionUserFragment{};
  e.user->id = QStringLiteral("u-me");
  return e;
}

TEST_F(LiveFeedBlocTest, TheAgentsOwnDeskPhoneCallOpensTheRecordShowsTheBannerAndEndsInNotes) {
  // The banner is shown to an agent; the next test runs the same kind of call as an admin and gets
  // none.
  admin_ = false;
  agent_ = true;
  entities::Contact crm;
  crm.entity = QStringLiteral("Lead");
  crm.deeplinkUrl = QStringLiteral("https://crm.example/lead/7");
  contact_ = crm;
  // A waiting desk-phone call is listed like any other but does not count as ongoing; the record
  // and the banner wait for it to be answered.
  bloc_->onDeskPhoneCallEvent(deskEvent("d1", "PENDING"));
  EXPECT_EQ(callIds(), (std::vector<QString>{"d1"}));
  EXPECT_FALSE(bloc_->isDeskPhoneCallOngoing());

  bloc_->onDeskPhoneCallEvent(deskEvent("d1", "IN_PROGRESS"));
  EXPECT_TRUE(bloc_->isDeskPhoneCallOngoing());
  EXPECT_TRUE(bloc_->isAdjustTopPadding());
  EXPECT_EQ(opened_, (std::vector<std::pair<QString, bool>>{{"https://crm.example/lead/7", true}}));
  EXPECT_EQ(banner_, (std::vector<QString>{"show d1"}));
  // Stops the test here if no callback was handed over, as calling an empty std::function throws.
  ASSERT_TRUE(bannerTap_);
  bannerTap_();
  EXPECT_EQ(notes_.back(), (std::pair<QString, std::optional<QString>>{"d1", QStringLiteral("Lead")}));
  EXPECT_EQ(contactLookups_.back(), QStringLiteral("number:+442079460000"));

  // Drops the notes opened by the tap, so that what follows can only come from the end of the
  // call.
  notes_.clear();
  bloc_->onDeskPhoneCallEvent(deskEvent("d1", "COMPLETED"));
  EXPECT_TRUE(callIds().empty());
  EXPECT_EQ(notes_, (std::vector<std::pair<QString, std::optional<QString>>>{{"d1", QStringLiteral("Lead")}}));
  // The whole run in order: on ending, the calls page is opened first and the banner hidden after
  // it.
  EXPECT_EQ(banner_, (std::vector<QString>{"show d1", "calls", "hide"}));
  EXPECT_FALSE(bloc_->isDeskPhoneCallOngoing());

  bloc_->add(UserLiveFeedReset{});
  // The entry is kept after the call has ended and goes away only with this reset.
  EXPECT_FALSE(bloc_->deskPhoneLiveFeed());
  EXPECT_EQ(c2cResets_, 1);
}

TEST_F(LiveFeedBlocTest, AnAdminsOwnDeskPhoneCallShowsNoBannerAndPrefersTheClickToCallContact) {
  c2c_ = QStringLiteral("k-42");
  bloc_->onDeskPhoneCallEvent(deskEvent("d1", "IN_PROGRESS"));
  // Being ongoing does not depend on the role, but the banner does, and the top padding that makes
  // room for it.
  EXPECT_TRUE(bloc_->isDeskPhoneCallOngoing());
  EXPECT_FALSE(bloc_->isAdjustTopPadding());
  EXPECT_TRUE(banner_.empty());
  // The exact list shows that the id is looked up once and that finding nobody does not lead to a
  // second lookup by number.
  EXPECT_EQ(contactLookups_, (std::vector<QString>{"id:k-42"}));
  // The click-to-call contact is used up by this call, so it cannot be taken for the contact of a
  // later one.
  EXPECT_EQ(c2cResets_, 1);
  EXPECT_TRUE(opened_.empty());  // no contact found: nothing opens
}

TEST_F(LiveFeedBlocTest, ADeskPhoneEventTheUserMayNotSeeIsDropped) {
  admin_ = false;
  agent_ = true;
  auto e = deskEvent("d1", "PENDING");
  // The helper names the signed-in user, whose calls an agent may see, so both ids are changed to
  // somebody else's.
  e.userId = QStringLiteral("u-other");
  e.user->id = QStringLiteral("u-other");
  bloc_->onDeskPhoneCallEvent(e);
  // The event is dropped before it changes anything: not even a state with an unchanged list is
  // told.
  EXPECT_TRUE(seen_.empty());
}

}  // namespace
