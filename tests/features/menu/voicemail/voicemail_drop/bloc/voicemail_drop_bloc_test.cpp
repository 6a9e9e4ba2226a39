// The drop holder's timing and faults, which the test server cannot show on demand:
// answers that come late or out of order, failures of each request, and a load that
// answers at once when the sheet opens. Requests and answers against the server are in
// the integration tests.
#include "features/menu/voicemail/voicemail_drop/presentation/bloc/voicemail_drop_bloc.h"

#include "core/time/virtual_clock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace voicemail_drop;

namespace {

// The key doubles as file name, so drops built here differ exactly when their key or their shared
// flag differs. Sharing is made by naming one team, because a drop counts as shared by its team
// ids and has no flag of its own.
VoicemailDrop drop(const char* key, bool shared = false) {
  VoicemailDrop d;
  d.vdRefKey = QString::fromLatin1(key);
  d.fileName = QString::fromLatin1(key);
  if (shared) d.teamId = QStringList{QStringLiteral("t")};
  return d;
}

// Answers by the asked team ids (joined with ","), each after its own delay on the clock.
class ScriptedService : public services::VoicemailDropService {
 public:
  // Left at its defaults this is an empty list given at once. `{500, {drop("old")}}` answers after
  // 500 ms, `{0, {}, true}` fails at once.
  struct Answer {
    int delayMs = 0;
    QList<VoicemailDrop> drops;
    bool fail = false;
  };
  ScriptedService() : services::VoicemailDropService([] { return QStringLiteral("u1"); }) {}
  // Keyed by the joined ids: "t1,t2" is a load for both teams, "t1" a request for one. The answers
  // of a key are used up from the front.
  std::map<QString, std::vector<Answer>> lists;
  QList<contacts::Team> teams;
  bool teamsFail = false;
  // Three outcomes in one value: true is done, false is refused by the service, and no value makes
  // the request throw.
  std::optional<bool> played = true;  // none: fails
  std::optional<bool> deleted = true;
  // Written before any delay or failure, so it lists the requests made and not the ones that
  // succeeded.
  QStringList asked;
  int deletes = 0;

  QCoro::Task<QList<VoicemailDrop>> fetchVoicemailDropList(QStringList ids, std::optional<QStringList>) override {
    const QString key = ids.join(u',');
    asked << key;
    auto& queue = lists[key];
    // The answer is picked before the first suspension, which ties it to the order of the
    // requests, whatever order they finish in. A key without a script gets the default answer.
    const Answer a = queue.empty() ? Answer{} : queue.front();
    // The last answer stays and serves each further request: with two scripted, the third request
    // gets the second answer again.
    if (queue.size() > 1) queue.erase(queue.begin());
    // Without a delay nothing suspends and the task is finished when the call returns, which is
    // how a test gets a load that answers at once.
    if (a.delayMs > 0) co_await core::time::sleep(core::time::Millis(a.delayMs));
    if (a.fail) throw std::runtime_error("list failed");
    co_return a.drops;
  }
  QCoro::Task<QList<contacts::Team>> queryTeams() override {
    if (teamsFail) throw std::runtime_error("teams failed");
    // A copy: QCoro moves from a named lvalue given to co_return.
    co_return QList<contacts::Team>(teams);
  }
  QCoro::Task<bool> playVoicemailDrop(QString, QString) override {
    if (!played) throw std::runtime_error("play failed");
    co_return *played;
  }
  QCoro::Task<bool> deleteVoicemailDrop(QString, QString) override {
    // Counted ahead of the throw, so a failing delete still counts as sent.
    ++deletes;
    if (!deleted) throw std::runtime_error("delete failed");
    co_return *deleted;
  }
};

class VoicemailDropBlocTiming : public ::testing::Test {
 protected:
  // The ports capture the fixture and read `user` and `confirm` when they are called, so a test
  // may change either after the holder exists.
  void SetUp() override {
    user.id = QStringLiteral("u1");
    user.role = QStringLiteral("ADMIN");
    service = std::make_shared<ScriptedService>();
    service->teams = {contacts::Team{"t1", "One"}, contacts::Team{"t2", "Two"}};
    VoicemailDropPorts ports;
    ports.storedUser = [this] { return std::optional<auth::User>(user); };
    ports.toast = [this](const QString& t) { toasts << t; };
    ports.push = [this](const QString& r) { routes << r; return true; };
    ports.openDropSheet = [this](QObject*, const QString& callId) { sheets << callId; };
    ports.confirmDelete = [this](QString q) -> QCoro::Task<bool> {
      questions << q;
      co_return confirm;
    };
    ports.service = service;
    bloc = std::make_unique<VoicemailDropBloc>(ports);
    // Copies each state as it is signalled. A state shown for a moment and then replaced can still
    // be checked at the end of a test.
    QObject::connect(bloc.get(), &VoicemailDropBloc::stateChanged, [this] { states.push_back(bloc->state()); });
  }
  // Null in any other state. The pointer leads into the holder's current state, so ask again after
  // each event or run instead of keeping it.
  const VoicemailDropLoadedState* loaded() const { return std::get_if<VoicemailDropLoadedState>(&bloc->state()); }
  // Moves the virtual clock so that sleeps now due can finish, then lets queued Qt work run. No
  // real time is waited.
  void run(int ms) {
    clock.advance(core::time::Millis(ms));
    QCoreApplication::processEvents();
  }

  // Declared ahead of `useClock` and `bloc`: members are destroyed in reverse order, so the holder
  // goes while its clock still exists.
  core::time::VirtualClock clock;
  core::time::ScopedClock useClock{clock};
  auth::User user;
  std::shared_ptr<ScriptedService> service;
  std::unique_ptr<VoicemailDropBloc> bloc;
  std::vector<VoicemailDropState> states;
  QStringList toasts, routes, sheets, questions;
  bool confirm = true;
};

TEST_F(VoicemailDropBlocTiming, OnlyTheNewestLoadShowsWhateverOrderTheAnswersComeIn) {
  // The first request gets the 500 ms answer and the second the 100 ms one, so "new" arrives at
  // 100 ms and "old" at 500 ms, both within the 1000 ms run.
  service->lists["t1,t2"] = {{500, {drop("old")}}, {100, {drop("new")}}};
  bloc->add(LoadVoicemailDropEvent{false});
  bloc->add(LoadVoicemailDropEvent{false});
  run(1000);
  ASSERT_TRUE(loaded());
  EXPECT_EQ(loaded()->voicemailDrops, QList<VoicemailDrop>{drop("new")});
  // The last state alone would not reveal an old list that showed briefly, so all recorded states
  // are searched.
  for (const auto& s : states) {
    if (const auto* l = std::get_if<VoicemailDropLoadedState>(&s)) {
      EXPECT_EQ(l->voicemailDrops, QList<VoicemailDrop>{drop("new")}) << "the older answer never showed";
    }
  }
}

TEST_F(VoicemailDropBlocTiming, ALateTeamAnswerNeverReplacesTheNewerTeamsList) {
  // For this administrator a load with `true` asks for the first team alone, hence the key "t1",
  // and splits the answer into personal and shared drops.
  service->lists["t1"] = {{0, {drop("mine"), drop("one", true)}}};
  service->lists["t2"] = {{500, {drop("two", true)}}};
  bloc->add(LoadVoicemailDropEvent{true});
  run(10);
  ASSERT_TRUE(loaded());
  EXPECT_EQ(loaded()->sharedVoicemailDrops, QList<VoicemailDrop>{drop("one", true)});
  bloc->add(ChangedDropdownTeamEvent{DropdownItemModel{"Two", "t2"}});
  // Checked without running the clock: the spinner for the shared list must be set within `add`
  // itself.
  ASSERT_TRUE(loaded());
  EXPECT_TRUE(loaded()->isLoadingShared);
  // Replaces the script of "t1". Both changes are made at 10 ms, so this answer is due at 60 ms
  // and the one for "t2" at 510 ms, after the user has gone back to "One".
  service->lists["t1"] = {{50, {drop("mine"), drop("one again", true)}}};
  bloc->add(ChangedDropdownTeamEvent{DropdownItemModel{"One", "t1"}});
  run(1000);
  ASSERT_TRUE(loaded());
  EXPECT_FALSE(loaded()->isLoadingShared);
  EXPECT_EQ(loaded()->selectedTeam, (DropdownItemModel{"One", "t1"}));
  EXPECT_EQ(loaded()->sharedVoicemailDrops, QList<VoicemailDrop>{drop("one again", true)});
  EXPECT_EQ(loaded()->voicemailDrops, QList<VoicemailDrop>{drop("mine")}) << "the personal list is the load's";
}

TEST_F(VoicemailDropBlocTiming, AFailedLoadTellsAndShowsTheListsAsTheyWere) {
  // The first load takes "kept", the second the failure. The loading state has no lists to fall
  // back on, so the holder must bring back those of the state before it.
  service->lists["t1,t2"] = {{0, {drop("kept")}}, {0, {}, true}};
  bloc->add(LoadVoicemailDropEvent{false});
  run(10);
  bloc->add(LoadVoicemailDropEvent{false});
  run(10);
  ASSERT_TRUE(loaded()) << "never left on the spinner";
  EXPECT_EQ(loaded()->voicemailDrops, QList<VoicemailDrop>{drop("kept")});
  EXPECT_EQ(toasts, QStringList{"Something went wrong"});

  // Now the team query fails instead of the list request. The toasts were not cleared, so the
  // count goes from 1 to 2.
  service->teamsFail = true;
  bloc->add(LoadVoicemailDropEvent{true});
  run(10);
  ASSERT_TRUE(loaded());
  EXPECT_EQ(toasts.size(), 2);
}

TEST_F(VoicemailDropBlocTiming, AFailedTeamChangeEndsItsSpinnerAndTells) {
  service->lists["t1"] = {{0, {drop("one", true)}}};
  // Fails 20 ms after the request, when the spinner is already showing; the run of 100 ms covers
  // it.
  service->lists["t2"] = {{20, {}, true}};
  bloc->add(LoadVoicemailDropEvent{true});
  run(10);
  bloc->add(ChangedDropdownTeamEvent{DropdownItemModel{"Two", "t2"}});
  run(100);
  ASSERT_TRUE(loaded());
  EXPECT_FALSE(loaded()->isLoadingShared);
  EXPECT_EQ(toasts, QStringList{"Something went wrong"});
}

TEST_F(VoicemailDropBlocTiming, PlayTellsOfEveryFailureAndNothingOfSuccess) {
  struct Row {
    std::optional<bool> answer;
    int toasts;
  };
  // A refusal (false) and a thrown error (no value) must look the same to the user: one toast
  // each.
  for (const Row& r : {Row{true, 0}, Row{false, 1}, Row{std::nullopt, 1}}) {
    toasts.clear();
    service->played = r.answer;
    bloc->add(PlayVoicemailDropEvent{drop("k"), QStringLiteral("call-1")});
    run(10);
    EXPECT_EQ(toasts.size(), r.toasts);
    if (r.toasts) {
      EXPECT_EQ(toasts.first(), QStringLiteral("Something went wrong"));
    }
  }
}

TEST_F(VoicemailDropBlocTiming, DeleteAsksFirstAndReloadsEvenWhenRefused) {
  confirm = false;
  bloc->add(DeleteVoicemailDropEvent{QStringLiteral("Promo \"A\""), QStringLiteral("k")});
  run(10);
  // The name goes into the question as it is, with its own quotes inside the quotes of the
  // sentence.
  EXPECT_EQ(questions, QStringList{"Are you sure you want to delete \"Promo \"A\"\" voicemail drop?"});
  EXPECT_EQ(service->deletes, 0);
  EXPECT_TRUE(service->asked.isEmpty()) << "a cancelled delete reloads nothing";

  confirm = true;
  // Deleted, refused and failed in turn. The toasts and the asked ids are cleared each round, so
  // one entry "t1,t2" means exactly one reload in that round.
  for (const std::optional<bool>& answer : {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
    toasts.clear();
    service->asked.clear();
    service->deleted = answer;
    bloc->add(DeleteVoicemailDropEvent{QStringLiteral("x"), QStringLiteral("k")});
    run(10);
    EXPECT_EQ(service->asked, QStringList{"t1,t2"}) << "the list loads again";
    // `value_or(false)` treats a refusal and a failure alike, as the holder is expected to.
    EXPECT_EQ(toasts.size(), answer.value_or(false) ? 0 : 1);
  }
}

TEST_F(VoicemailDropBlocTiming, TheSheetOpensOnItsSpinnerAndALoadAnsweringAtOnceStillShows) {
  service->lists["t1"] = {{0, {drop("mine"), drop("one", true)}}};
  QObject screen;
  bloc->add(ShowVoicemailDropBottomSheetEvent{&screen, QStringLiteral("orvix-1")});
  // No clock has run yet, so the sheet is opened within `add`, ahead of the list's arrival on
  // screen.
  EXPECT_EQ(sheets, QStringList{"orvix-1"});
  ASSERT_FALSE(states.empty());
  // The list has no delay and may already have replaced the spinner, so the first recorded state
  // is checked and not the current one.
  EXPECT_TRUE(std::holds_alternative<VoicemailDropLoadingState>(states.front()));
  run(10);
  ASSERT_TRUE(loaded());
  EXPECT_EQ(loaded()->teamItems, (QList<DropdownItemModel>{{"One", "t1"}, {"Two", "t2"}}));
}

}  // namespace
