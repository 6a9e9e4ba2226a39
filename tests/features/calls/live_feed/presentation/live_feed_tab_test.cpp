// The LIVE FEED tab over the live feed's state holder and a scripted repository on the
// virtual clock: what it shows per state and filter, the time texts ticking in place,
// the debounced search, the pills, and the monitor/whisper/barge buttons with the
// dialog and the answers.

#include "../live_feed_fakes.h"

#include "core/time/virtual_clock.h"
#include "features/calls/live_feed/presentation/blocs/live_feed/live_feed_bloc.h"
#include "features/calls/live_feed/presentation/pages/live_feed_tab.h"
#include "features/calls/live_feed/presentation/widgets/live_feed_list_model.h"
#include "utils/user_locale_provider.h"
#include "components/search_box.h"
#include "widgets/labels.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace live_feed;
using namespace live_feed::testing;
using namespace std::chrono_literals;

namespace {

// Drives the real tab, filter and state holder together, with only the repository and the clock
// replaced. Calls enter as pushed events made by the helper below, or as pages from the shared
// World; presses, clicks and typing go in through the tab. What comes out is read from the list
// model, from the requests the World recorded and from the fixture's logs of tracking, dialogs and
// toasts. Time passes only when a test advances the clock, so the search pause and the ticking
// texts can be checked exactly.
graphql::ExternalCallSubscription pushed(const QString& callId, graphql::CallStatus status, const QString& userId,
                                         std::optional<QString> role = std::nullopt) {
  graphql::ExternalCallSubscription e;
  e.typeName = QStringLiteral("ExternalCall");
  e.id = callId;
  e.callId = callId;
  e.status = status;
  e.userId = userId;
  e.direction = graphql::CallDirection::INBOUND;
  e.localCallerIdName = QStringLiteral("Agent ") + callId;
  e.remoteCallerIdName = QStringLiteral("Caller ") + callId;
  e.user = graphql::ExternalCallSubscriptionUserFragment{};
  e.user->id = userId;
  (void)role;
  return e;
}

// The tab takes raw pointers to the state holder and the filter, so it is declared after both and
// destroyed before them. The clock and locale guards come earlier still, since the constructor
// already runs code that may use them.
class LiveFeedTabTest : public ::testing::Test {
 protected:
  LiveFeedTabTest() {
    LiveFeedPorts p;
    // Each use case gets a new repository over the same World, so answers a test sets after
    // construction still take effect and all requests land in one record.
    p.useCase = [w = world_] { return std::make_shared<LiveFeedFetchUseCase>(std::make_shared<FakeRepository>(w)); };
    p.tokenUserId = []() -> QCoro::Task<std::optional<QString>> {
      const std::optional<QString> id = QStringLiteral("u-me");
      co_return id;
    };
    p.storedUserId = [] { return std::optional<QString>(QStringLiteral("u-me")); };
    p.isLoggedIn = [] { return true; };
    // Reads viewer_ at the time of the call, as the tab's port below does, so a test can change
    // roles after the fixture is built.
    p.viewer = [this] { return ViewerRoles{viewer_.isAdmin, viewer_.isSupervisor, false, viewer_.userId}; };
    bloc_ = std::make_unique<LiveFeedBloc>(filter_, std::move(p));

    LiveFeedTabPorts t;
    // Folds the page source into the logged text, so "Search Call" from this tab is recorded as
    // "Search Call liveFeedTab".
    t.track = [this](const QString& e, const Json& props) {
      tracked_.push_back(e + (props.contains("pageSource") ? QStringLiteral(" ") + core::qstr(props["pageSource"]) : QString()));
    };
    t.showModal = [this](core::navigation::ViewRef v) { modals_.push_back(v); };
    t.dismissModal = [this] { ++dismissals_; };
    t.toast = [this](const QString& m) { toasts_.push_back(m); };
    t.viewer = [this] { return viewer_; };
    t.isNoteLocationSoftPhone = [] { return true; };
    t.crmNotesAndCategoriesInSoftPhone = [] { return true; };
    t.showDeskPhoneNotes = [this](const entities::LiveFeed& f, std::optional<QString>) { notes_.push_back(f.callId); };
    tab_ = std::make_unique<LiveFeedTab>(bloc_.get(), &filter_, std::move(t));
    tab_->resize(400, 700);
    tab_->show();
  }

  int rows() const { return tab_->model()->rowCount(); }
  QString timeText(int row) const {
    return tab_->model()->data(tab_->model()->index(row), LiveFeedListModel::TimeTextRole).toString();
  }

  utils::FixedUserLocale locale_{QStringLiteral("en-GB")};
  utils::ScopedUserLocaleProvider scopedLocale_{locale_};
  core::time::VirtualClock clock_;
  core::time::ScopedClock scopedClock_{clock_};
  std::shared_ptr<World> world_ = std::make_shared<World>();
  // An admin with the setting on: by default the monitor/whisper/barge buttons work on everyone's
  // external calls except the user's own.
  MwbViewer viewer_{true, false, QStringLiteral("u-me"), true};
  LiveFeedFilterBloc filter_;
  std::unique_ptr<LiveFeedBloc> bloc_;
  std::unique_ptr<LiveFeedTab> tab_;
  std::vector<QString> tracked_;
  std::vector<core::navigation::ViewRef> modals_;
  int dismissals_ = 0;
  std::vector<QString> toasts_;
  std::vector<QString> notes_;
};

TEST_F(LiveFeedTabTest, EmptyTextFollowsTheSelectedPill) {
  struct Case {
    std::function<void()> select;
    const char* text;
  };
  // The rows run in order on one filter, each starting from the pill the last one left. The first
  // selects nothing and so checks the initial state; the last checks the way back to All.
  const Case cases[] = {
      {[] {}, "No Live Calls to show yet"},
      {[&] { filter_.add(OnWaitingLiveFeedFilterEvent{}); }, "No Waiting Calls to show."},
      {[&] { filter_.add(OnGoingLiveFeedFilterEvent{}); }, "No Ongoing Calls to show."},
      {[&] { filter_.add(OnMyCallsLiveFeedFilterEvent{}); }, "No Live Calls to show yet"},
      {[&] { filter_.add(OnAllLiveFeedFilterEvent{}); }, "No Live Calls to show yet"},
  };
  for (const auto& c : cases) {
    c.select();
    EXPECT_EQ(tab_->view(), LiveFeedTab::View::empty) << c.text;
    EXPECT_EQ(tab_->emptyText(), QString::fromUtf8(c.text));
  }
}

TEST_F(LiveFeedTabTest, PillsSendTheFilterAndTheReload) {
  world_->pages[1] = LiveFeedList{};
  const auto pills = tab_->pills();
  ASSERT_EQ(pills.size(), 4);
  QStringList labels;
  for (auto* p : pills) labels << p->objectName();
  EXPECT_EQ(labels, (QStringList{"All", "Waiting", "Ongoing", "My calls"}));
  auto* waiting = static_cast<FilterPill*>(tab_->pills()[1])->pill();
  // A real mouse event at the centre of the inner pill, so the click has to travel through the
  // widgets instead of calling the filter directly.
  QTest::mouseClick(waiting, Qt::LeftButton, Qt::NoModifier, waiting->rect().center());
  QApplication::processEvents();
  EXPECT_EQ(filter_.state().kind, LiveFeedFilterKind::Waiting);
  // Exactly one request: changing the filter and asking for the reload must not each fetch a page.
  EXPECT_EQ(world_->pageRequests.size(), 1u);
  EXPECT_EQ(bloc_->state().kind, LiveFeedStateKind::LiveFeedResetState);
  EXPECT_EQ(tab_->emptyText(), QStringLiteral("No Waiting Calls to show."));
}

// Each edit restarts the 400 ms pause. "ad " is typed at 200 ms, so nothing may be sent at 599 ms,
// and the single request leaves at 600 ms.
TEST_F(LiveFeedTabTest, TypingSendsOneSearchAfterThePauseAndClearingSendsTheEmptyText) {
  tab_->searchBox()->field()->setText(QStringLiteral("a"));
  clock_.advance(200ms);
  tab_->searchBox()->field()->setText(QStringLiteral("ad "));
  clock_.advance(399ms);
  EXPECT_TRUE(world_->pageRequests.empty());
  clock_.advance(1ms);
  ASSERT_EQ(world_->pageRequests.size(), 1u);
  // The trailing space is trimmed before sending, and the earlier "a" never reaches the
  // repository.
  EXPECT_EQ(world_->pageRequests[0].second, QStringLiteral("ad"));
  EXPECT_EQ(tracked_, (std::vector<QString>{"Search Call liveFeedTab"}));
  tab_->searchBox()->field()->clear();
  clock_.advance(400ms);
  ASSERT_EQ(world_->pageRequests.size(), 2u);
  // The search must be present but empty: an unset optional would not equal QString().
  EXPECT_EQ(world_->pageRequests[1].second, QString());
}

// Three calls cover the three sources of the time text: createdAt while waiting, answeredAt while
// talking, and neither. Newer events go on top, so w1, pushed first, ends up in row 2.
TEST_F(LiveFeedTabTest, TimeTextsTickInPlace) {
  auto waiting = pushed("w1", graphql::CallStatus::PENDING, "u-a");
  waiting.createdAt = core::DateTime::now();
  bloc_->onCallEvent(waiting);
  auto talking = pushed("t1", graphql::CallStatus::IN_PROGRESS, "u-b");
  talking.answeredAt = core::DateTime::now();
  bloc_->onCallEvent(talking);
  auto noAnswer = pushed("t2", graphql::CallStatus::IN_PROGRESS, "u-c");
  bloc_->onCallEvent(noAnswer);
  ASSERT_EQ(rows(), 3);
  EXPECT_EQ(tab_->view(), LiveFeedTab::View::list);
  // Taken once the list is filled, so that only resets caused by ticking would show up in the
  // later comparison.
  const int resets = tab_->model()->resets();
  QSignalSpy changed(tab_->model(), &QAbstractItemModel::dataChanged);
  clock_.advance(65s);
  EXPECT_EQ(tab_->model()->resets(), resets);  // no model reset per tick
  // At least one change signal per second over the 65 seconds; the bound is loose because one tick
  // may signal more than once.
  EXPECT_GE(changed.count(), 65);
  EXPECT_EQ(timeText(2), QStringLiteral("Waiting for 1m 05s"));
  EXPECT_EQ(timeText(1), QStringLiteral("Talking for 1m 05s"));
  EXPECT_EQ(timeText(0), QStringLiteral("Talking for 0m 00s"));  // measured from now without answeredAt
}

// Newest first again: "own" is row 0 and c1 is row 1.
TEST_F(LiveFeedTabTest, MwbButtonsSendOnlyWhenActiveAndShowTheDialog) {
  bloc_->onCallEvent(pushed("c1", graphql::CallStatus::IN_PROGRESS, "u-agent"));
  bloc_->onCallEvent(pushed("own", graphql::CallStatus::IN_PROGRESS, "u-me"));
  ASSERT_EQ(rows(), 2);
  graphql::GenericStringValueResult ok;
  ok.success = true;
  // Set before the press because the fake answers without suspending, so the request, the answer
  // and the dismissal are all expected by the time press() returns.
  world_->mwbAnswer = ok;

  tab_->press(0, LiveFeedCardDelegate::Button::whisper);  // the user's own call: greyed
  // The click is tracked even though the button is greyed; only the dialog and the request are
  // held back.
  EXPECT_EQ(tracked_, (std::vector<QString>{"Click OnWhisper"}));
  EXPECT_TRUE(modals_.empty());
  EXPECT_TRUE(world_->mwbRequests.empty());

  tab_->press(1, LiveFeedCardDelegate::Button::monitor);
  ASSERT_EQ(modals_.size(), 1u);
  const auto* dialog = dynamic_cast<const MwbDialogView*>(modals_[0].get());
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->mwbType, QStringLiteral("Monitor"));
  EXPECT_EQ(dialog->text, QStringLiteral("You will receive an incoming call on Softphone to help you listen to the call."));
  EXPECT_EQ(world_->mwbRequests, (std::vector<std::pair<QString, QString>>{{"c1", "Monitor"}}));
  EXPECT_EQ(dismissals_, 1);  // success closes the dialog
  EXPECT_TRUE(toasts_.empty());
}

// An answer with success false differs from success in two ways: the first error's message goes to
// a toast, and the dialog is not dismissed.
TEST_F(LiveFeedTabTest, ARefusalShowsTheServersMessageAndKeepsTheDialog) {
  bloc_->onCallEvent(pushed("c1", graphql::CallStatus::IN_PROGRESS, "u-agent"));
  graphql::GenericStringValueResult refused;
  refused.success = false;
  refused.errors = std::vector<graphql::ResultError>{graphql::ResultError{}};
  refused.errors->front().message = QStringLiteral("The call has already ended");
  world_->mwbAnswer = refused;
  tab_->press(0, LiveFeedCardDelegate::Button::barge);
  EXPECT_EQ(modals_.size(), 1u);
  EXPECT_EQ(dismissals_, 0);
  EXPECT_EQ(toasts_, (std::vector<QString>{"The call has already ended"}));
}

TEST_F(LiveFeedTabTest, ASupervisorsButtonsOnAnUnknownRoleDoNothing) {
  // Replacing the viewer here is enough, since the state holder and the tab both ask for it
  // through their ports.
  viewer_ = MwbViewer{false, true, QStringLiteral("u-me"), true};
  auto e = pushed("c1", graphql::CallStatus::IN_PROGRESS, "u-agent");  // pushed events carry no role
  // Ties the call to this supervisor; the row asserted below must exist for there to be a button
  // to press.
  e.teamSupervisor = QStringLiteral("u-me");
  bloc_->onCallEvent(e);
  ASSERT_EQ(rows(), 1);
  tab_->press(0, LiveFeedCardDelegate::Button::monitor);
  // The press did reach the handler, so the empty lists that follow come from the rule and not
  // from a missed button.
  EXPECT_EQ(tracked_, (std::vector<QString>{"Click OnMonitor"}));
  EXPECT_TRUE(modals_.empty());
  EXPECT_TRUE(world_->mwbRequests.empty());
}

TEST_F(LiveFeedTabTest, LongNamesAndMarkupAreShownAsPlainElidedText) {
  auto e = pushed("c1", graphql::CallStatus::PENDING, "u-a");
  // Far wider than the 400-pixel tab, so the name cannot fit on its line and would stretch the row
  // if it were allowed to wrap.
  e.remoteCallerIdName = QString(300, u'x');
  e.localCallerIdName = QStringLiteral("<b>bold</b>");
  bloc_->onCallEvent(e);
  ASSERT_EQ(rows(), 1);
  // Painting must not fail on them; the card keeps its fixed 112 high (the row adds the gap below it).
  tab_->list()->viewport()->repaint();
  EXPECT_EQ(tab_->list()->visualRect(tab_->model()->index(0)).height(), 112 + AppLiveFeedStyle::cardGap);
}

}  // namespace
