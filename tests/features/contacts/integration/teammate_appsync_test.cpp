// The colleague list against the GraphQL test server computing usersList over 1,500
// users (tests/peers/appsync/teammates.js), through the real client, into a real
// teammates file: the data layer's windows, search, filters and synchronisation, the
// teams, and the list holder's sequences with answers held back to order them.
#include "features/contacts/data/teammate_data_sources.h"
#include "features/contacts/presentation/bloc/team_bloc.h"
#include "features/contacts/presentation/bloc/teammate_bloc.h"

#include <QCoro/QCoroTimer>
#include <QRegularExpression>

#include "../../../services/support/service_fixture.h"
#include "../../../utils/qstring_printer.h"
#include "app_storage/realm_storage/teammates/models/r_teammate.h"
#include "app_storage/storage_console.h"
#include "loggers/my_log_printer.h"
#include "platform/secure_storage/key_store.h"
#include "temp_home.h"

using namespace services::testing;

namespace contacts {
namespace {

using S = entities::TeammatePresenceStatus;
using K = TeammateState::Kind;

entities::Teammate mate(const QString& id, const QString& first, const QString& last, QStringList teams = {},
                        QStringList supervised = {}, const QString& role = QStringLiteral("AGENT")) {
  entities::Teammate t;
  t.id = id;
  t.firstName = first;
  t.lastName = last;
  t.email = id + QStringLiteral("@company.test");
  t.extension = QStringLiteral("9") + id.right(3);
  t.role = role;
  // Makes the phone list present but empty, which differs from an absent one.
  t.phoneNumbers.emplace();
  t.teamIds = teams;
  t.supervisedTeamIds = supervised;
  return t;
}

// A user as the server lists it: every field the schema requires, from the seed's.
Json serverUser(const char* id, const char* first, const char* last) {
  // Copies the first seeded user and replaces three fields, so users made here share the remaining
  // values, and a test may tell them apart by id and name only.
  Json u = seed("query", "usersList")["items"][0];
  u["id"] = id;
  u["firstName"] = first;
  u["lastName"] = last;
  return u;
}

Json usersStore(std::initializer_list<Json> users) {
  // Starts as an explicit array, because a default Json is null and would stay null for an empty
  // list of users.
  Json list = Json::array();
  for (const Json& u : users) list.push_back(u);
  return Json{{"users", list}};
}

// Stands in for the server's team query. The co_return makes the method a coroutine, so the
// exception is kept in the task and raised where it is awaited, not at the call. The flag is read
// on each fetch, which lets a test switch one holder between failure and success.
class ScriptedTeams : public TeamFetcher {
 public:
  QCoro::Task<std::vector<Team>> fetchTeams() override {
    if (fail) throw std::runtime_error("teams failed on purpose");
    co_return std::vector<Team>{{"t1", "One"}};
  }
  bool fail = false;
};

// Keeps the order of the list, so comparing its result checks the sorting as well as the
// selection.
QStringList idsOf(const std::vector<Teammate>& list) {
  QStringList out;
  for (const auto& t : list) out << t.id;
  return out;
}

// Gives each test a real teammates file in a temporary home and a server with 1,500 generated
// users, more than the 1,000 of one window. The data layer tests use sync, window and store; the
// holder tests call makeBloc first and then watch the collected states.
class TeammateAppSync : public ServiceAppSync {
 protected:
  void SetUp() override {
    ServiceAppSync::SetUp();
    storage = std::make_unique<app_storage::AppStorage>();
    // The key store must be in place before the databases are created; held in memory, it keeps
    // the test away from the system's own one.
    storage->setKeyStore(std::make_shared<secure_storage::MemoryKeyStore>());
    await(storage->createDatabases());
    server->setTeammates(Json{{"generate", 1500}});
    repository = makeTeammateRepository(*storage);
    local = std::make_unique<TeammateLocalDataSourceImpl>(*storage);
    // Drops the lines logged during the set-up, so a test that looks for a message finds its own.
    console.clear();
  }
  // The order matters: the holder is closed, its running work gets time to end, and it is
  // destroyed before the storage it points to with a raw pointer. The data layer tests have no
  // holder, hence the null check.
  void TearDown() override {
    if (bloc) bloc->close();
    // A condition that is never true turns waitFor into a pause of the given length during which
    // pending work goes on; the tests below use the same trick.
    waitFor([] { return false; }, 500);  // what the closed holders still had running ends
    bloc.reset();
    storage.reset();
    ServiceAppSync::TearDown();
  }
  // Runs one synchronisation to its end and returns what the use case answers, which is not the
  // same as the content of the file. No search means the whole list. The temporary use case lives
  // until await has returned.
  std::vector<Teammate> sync(std::optional<QString> search = std::nullopt) {
    return await(TeammateSyncUseCase(repository).execute(std::move(search)));
  }
  // Reads the local file alone, without a request, and copies the records into plain values. The
  // query's fields are, in order, limit, offset, roles, search and teams.
  std::vector<Teammate> window(TeammateQuery q) {
    std::vector<Teammate> out;
    for (const auto& r : local->query(q).list(q.offset, q.limit)) out.push_back(r.toTeammate());
    return out;
  }
  // Adds to the file rather than replacing it: two calls with 1,000 and 500 different colleagues
  // leave 1,500.
  void store(const std::vector<entities::Teammate>& list) { await(repository->saveTeammates(list)); }
  // Left out of SetUp so that the data layer tests run without a holder. The ports carry raw
  // pointers to the fixture's storage and presence source, so both must outlive the holder. The
  // listener is attached before any event, so states holds the emissions from the first one on.
  void makeBloc() {
    TeammateBlocPorts ports;
    ports.storage = storage.get();
    ports.presence = &presence;
    ports.teams = std::make_shared<TeamChain>(*storage);
    bloc = std::make_unique<TeammateBloc>(std::move(ports));
    bloc->listen(bloc.get(), [this](const TeammateState& s) { states.push_back(s); });
  }
  const TeammateState& last() const { return bloc->state(); }
  // Demands the exact number, so a list of 1,500 does not pass as one of 1,000.
  bool loadedWith(size_t n) const { return last().isLoaded() && last().teammates.size() == n; }

  // Declared first and therefore destroyed last: the printers ask it for the documents folder
  // through their callback.
  kqtest::TempHome home;
  loggers::MyLogPrinter::ScopedInstances printers{[this] { return home.documents(); }};
  app_storage::console::Capture console;
  std::unique_ptr<app_storage::AppStorage> storage;
  std::shared_ptr<TeammateRepository> repository;
  std::unique_ptr<TeammateLocalDataSourceImpl> local;
  InProcessPresenceSource presence;
  std::unique_ptr<TeammateBloc> bloc;
  // Grows from makeBloc on; a test clears it to count from a chosen point.
  std::vector<TeammateState> states;
};

// ---- data layer -----------------------------------------------------------------

TEST_F(TeammateAppSync, SyncStoresTheServersFirstPageAndStampsTheStatus) {
  // Taken before the sync and written by the same helper as the stored stamp, so the two texts can
  // be compared.
  const QString before = app_storage::syncTimeText(core::DateTime::now());
  const auto page = sync();
  // The server has 1,500 users, and one sync asks for a single page of 1,000; the rest is fetched
  // when the list is scrolled on.
  ASSERT_EQ(page.size(), 1000u);
  EXPECT_EQ(page.front().id, QStringLiteral("user-0000"));  // the server's order
  EXPECT_EQ(page[999].id, QStringLiteral("user-0999"));
  EXPECT_EQ(storage->getTeammates().count(), 1000);
  const Json asked = server->received("usersList");
  EXPECT_EQ(asked["limit"], 1000);
  EXPECT_EQ(asked["offset"], 0);
  EXPECT_EQ(asked["filter"], Json::object());
  const auto status = storage->getSyncStatus();
  EXPECT_EQ(status->isTeammateSyncedOnce(), true);
  const QString stamp = status->teammateLastSyncTimestamp().value_or(QString());
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}(\d{3})?$)")).match(stamp).hasMatch())
      << stamp.toStdString();
  // The first 23 characters are date, time and milliseconds (10 + 1 + 8 + 1 + 3), which cuts off
  // the optional three further digits. With fields of fixed width, text order is time order.
  EXPECT_GE(stamp.left(23), before);
  EXPECT_TRUE(console.contains(QStringLiteral("[TeammateLocalDataSource] Starting to save 1000 teammates")));
  EXPECT_TRUE(console.contains(
      QStringLiteral("[TeammateLocalDataSource] Successfully saved teammates. Count before: 0, Count after: 1000")));
  // Stored records carry what the server sent; presence stays with the presence map.
  const auto u3 = storage->getTeammates().where(object_db::Filter::equals(QStringLiteral("id"), QStringLiteral("user-0003")));
  ASSERT_EQ(u3.count(), 1);
  EXPECT_EQ(u3.first().toTeammate().phoneNumbers->size(), 1u);
  EXPECT_EQ(u3.first().toTeammate().imageUrl, QStringLiteral("https://media.test/pictures/user-0003.png"));
}

TEST_F(TeammateAppSync, WindowsOverFifteenHundredStored) {
  // Goes straight to the remote source, past the repository, so nothing is in the file until the
  // two calls of store below.
  const auto first = await(TeammateRemoteDataSourceImpl(std::make_shared<services::TeammateService>())
                               .getTeammates({1000, 0, std::nullopt, std::nullopt, std::nullopt}));
  const auto second = await(TeammateRemoteDataSourceImpl(std::make_shared<services::TeammateService>())
                                .getTeammates({1000, 1000, std::nullopt, std::nullopt, std::nullopt}));
  ASSERT_EQ(first.size() + second.size(), 1500u);
  store(first);
  store(second);
  struct Row {
    qint64 offset;
    size_t size;
  };
  // With 1,500 stored, offset 1000 leaves 500, offset 1499 leaves the last one, and offset 2000
  // lies past the end and must give an empty list, not a failure.
  for (const Row& r : {Row{0, 1000}, Row{1000, 500}, Row{1499, 1}, Row{2000, 0}}) {
    const auto w = window({1000, r.offset, std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(w.size(), r.size) << "offset " << r.offset;
  }
  // Ordered by first name, then last name, across the whole file.
  const auto all = window({2000, 0, std::nullopt, std::nullopt, std::nullopt});
  // Comparing neighbours is enough to prove the order of the whole list. The pair compares first
  // names and looks at the last names on a tie; equal neighbours are allowed, since generated
  // names may repeat.
  for (size_t i = 1; i < all.size(); ++i) {
    const auto key = [](const Teammate& t) { return std::pair(*t.firstName, *t.lastName); };
    ASSERT_LE(key(all[i - 1]), key(all[i])) << i;
  }
  EXPECT_EQ(*all.front().firstName, QStringLiteral("Ada"));
}

TEST_F(TeammateAppSync, LocalQueryFiltersAndBindsEveryText) {
  // The records come in traps: Perxcent and Underxscore would also be found if % or _ acted as
  // wildcards, the quote and the backslash would break a query text put together without binding,
  // and Ünal ÄNGE needs case folding beyond ASCII.
  store({mate("a-001", "Ann", "Member", {"t1"}), mate("b-002", "Ben", "Boss", {}, {"t2"}, "SUPERVISOR"),
         mate("c-003", "Cy", "Other", {"t3"}, {}, "ADMIN"), mate("d-004", "Di", "None"),
         mate("e-005", "Quote\"d", "Back\\slash"), mate("f-006", "Per%cent", "Under_score"),
         mate("g-007", "Perxcent", "Underxscore"), mate("h-008", "Ünal", "ÄNGE")});
  struct Row {
    const char* name;
    TeammateQuery q;
    QStringList ids;
  };
  const auto search = [](const char* text) { return TeammateQuery{1000, 0, std::nullopt, QString::fromUtf8(text), std::nullopt}; };
  // Conditions of different kinds are joined by "and", values of one kind by "or". In the row with
  // role and team, Ann is in t1 but is an agent, so Ben alone remains, who supervises t2. Roles
  // match in any case: "Admin" finds the stored ADMIN.
  const std::vector<Row> rows = {
      {"two teams: member or supervisor", {1000, 0, std::nullopt, std::nullopt, QStringList{"t1", "t2"}}, {"a-001", "b-002"}},
      {"roles Admin and Agent", {1000, 0, QStringList{"Admin", "Agent"}, std::nullopt, std::nullopt},
       {"a-001", "c-003", "d-004", "h-008", "f-006", "g-007", "e-005"}},
      {"role and team", {1000, 0, QStringList{"supervisor"}, std::nullopt, QStringList{"t1", "t2"}}, {"b-002"}},
      {"quote", search("\""), {"e-005"}},
      {"backslash", search("\\"), {"e-005"}},
      {"percent", search("%"), {"f-006"}},
      {"underscore", search("_"), {"f-006"}},
      {"any case", search("bEn"), {"b-002"}},
      {"last name", search("memb"), {"a-001"}},
      {"email", search("C-003@COMPANY"), {"c-003"}},
      {"extension", search("9004"), {"d-004"}},
      {"folded case beyond ASCII", search("änge"), {"h-008"}},
      {"nothing", search("zzz"), {}},
      {"empty search filters nothing", search(""), {"a-001", "b-002", "c-003", "d-004", "h-008", "f-006", "g-007", "e-005"}},
  };
  for (const Row& r : rows) {
    QStringList got = idsOf(window(r.q));
    // The start of the row's name decides how it is compared: rows starting with "roles" or
    // "empty" are checked as sets, the others in the order returned. Renaming a row can therefore
    // change what it checks.
    if (QString::fromUtf8(r.name).startsWith(u"roles") || QString::fromUtf8(r.name).startsWith(u"empty")) {
      got.sort();
      QStringList want = r.ids;
      want.sort();
      EXPECT_EQ(got, want) << r.name;
    } else {
      EXPECT_EQ(got, r.ids) << r.name;
    }
  }
  EXPECT_EQ(storage->getTeammates().count(), 8) << "no text changed the file";
}

TEST_F(TeammateAppSync, SyncOutcomesTable) {
  // A stored colleague the server does not know.
  store({mate("local-1", "Zed", "O'Brien")});
  // The server has nobody matching: the stored matches are the answer.
  EXPECT_EQ(idsOf(sync(QStringLiteral("o'bri"))), QStringList{"local-1"});
  EXPECT_EQ(server->received("usersList")["filter"], Json({{"search", "o'bri"}}));
  EXPECT_FALSE(storage->getSyncStatus()->isTeammateSyncedOnce().value_or(false)) << "nothing came from the server";

  // A second sync with a changed name replaces it; one gone from the server stays.
  server->setTeammates(usersStore({serverUser("u1", "Ann", "A")}));
  sync();
  // Ann comes back under the same id with a new name, and Bo is new. The store after it lacks u1,
  // which shows that a sync updates and adds by id but does not delete.
  server->setTeammates(usersStore({serverUser("u1", "Anna", "A"), serverUser("u2", "Bo", "B")}));
  sync();
  server->setTeammates(usersStore({serverUser("u2", "Bo", "B")}));
  EXPECT_EQ(idsOf(sync()), QStringList{"u2"}) << "the server's page when it has one";
  // The file keeps its own order by first name, Anna, Bo, Zed, whatever order the records were
  // written in.
  EXPECT_EQ(idsOf(window({1000, 0, std::nullopt, std::nullopt, std::nullopt})), (QStringList{"u1", "u2", "local-1"}));
  const auto anna = window({1000, 0, std::nullopt, QStringLiteral("anna"), std::nullopt});
  // One hit, under the new name: the record of u1 was overwritten.
  ASSERT_EQ(anna.size(), 1u);
  EXPECT_EQ(*anna.front().firstName, QStringLiteral("Anna"));

  // Signed out: the stored first window, the status untouched, nothing asked.
  const auto statusBefore = storage->getSyncStatus()->fields();
  const size_t asked = server->calls("usersList").size();
  // The flag is static and so shared by the whole process. It has to be set back below, or the
  // following syncs would also answer from the file without asking the server.
  services::ServiceClient::setLoggedIn(false);
  EXPECT_EQ(idsOf(sync()), (QStringList{"u1", "u2", "local-1"}));
  EXPECT_EQ(server->calls("usersList").size(), asked);
  EXPECT_EQ(storage->getSyncStatus()->fields().isTeammateSyncedOnce, statusBefore.isTeammateSyncedOnce);
  EXPECT_EQ(storage->getSyncStatus()->fields().teammateLastSyncTimestamp, statusBefore.teammateLastSyncTimestamp);
  services::ServiceClient::setLoggedIn(true);

  // The server fails: marked not done, the failure raised.
  server->setNext("usersList", "error");
  EXPECT_FALSE(failureOf(TeammateSyncUseCase(repository).execute(std::nullopt)).isEmpty());
  EXPECT_EQ(storage->getSyncStatus()->isTeammateSyncedOnce(), false);
  // The failure takes back the done mark but keeps the time of the last successful sync.
  EXPECT_EQ(storage->getSyncStatus()->teammateLastSyncTimestamp(), statusBefore.teammateLastSyncTimestamp);

  // A file without its sync record: one is made and the sync goes on.
  storage->syncStatusRealm().write([&] { storage->syncStatusRealm().deleteAll(u"RSyncStatus"); });
  ASSERT_FALSE(storage->getSyncStatus());
  EXPECT_EQ(idsOf(sync()), QStringList{"u2"});
  EXPECT_EQ(storage->getSyncStatus()->isTeammateSyncedOnce(), true);
}

TEST_F(TeammateAppSync, FilteredReadAndTheLiveStream) {
  // The filtered read asks the server with the filters and stores its page.
  const auto page = await(TeammateGetUseCase(repository).getFilteredTeammates(
      QStringList{"Supervisor"}, QStringLiteral("grace"), QStringList{"team-3"}));
  EXPECT_EQ(server->received("usersList")["filter"],
            Json::parse(R"({"search":"grace","teamIds":["team-3"],"roles":["SUPERVISOR"],"includeTeamSupervisors":true})"));
  ASSERT_FALSE(page.empty());
  for (const auto& t : page) EXPECT_EQ(t.role, QStringLiteral("SUPERVISOR"));
  // The page is returned before it is sure to be stored, hence the wait. The file was empty, so
  // its count must reach the size of the page.
  ASSERT_TRUE(waitFor([&] { return storage->getTeammates().count() == qint64(page.size()); }));

  // The stream: the stored window first, then the server's page once it lands.
  server->setNextAnswers("usersList", Json::array({Json{{"delay", 300}}}));
  std::vector<size_t> sizes;
  auto stream = TeammateGetUseCase(repository).execute(0, std::nullopt, std::nullopt, std::nullopt);
  // The stream is its own context, so the connection ends with it. It is declared after sizes and
  // is destroyed first, which keeps the reference in the callback valid.
  QObject::connect(stream.get(), &TeammateListStream::teammates, stream.get(),
                   [&](const std::vector<Teammate>& l) { sizes.push_back(l.size()); });
  ASSERT_TRUE(waitFor([&] { return sizes.size() >= 2 && sizes.back() == 1000; }));
  EXPECT_EQ(sizes.front(), page.size());
}

TEST_F(TeammateAppSync, TeamsThreeThenFour) {
  const Json three = Json::array({Json{{"id", "t1"}, {"name", "One"}}, Json{{"id", "t2"}, {"name", "Two"}},
                                  Json{{"id", "t3"}, {"name", "Three"}}});
  server->setTeammates(Json{{"users", Json::array()}, {"teams", three}});
  auto chain = std::make_shared<TeamChain>(*storage);
  // Stores the three teams directly, so that the load below finds a stored list that differs from
  // the server's four.
  await(chain->repository.syncTeams());
  Json four = three;
  four[0]["name"] = "One renamed";
  four.push_back(Json{{"id", "t4"}, {"name", "Four"}});
  server->setTeammates(Json{{"users", Json::array()}, {"teams", four}});

  TeamBloc teams(chain);
  std::vector<TeamState> seen;
  teams.listen(&teams, [&](const TeamState& s) { seen.push_back(s); });
  teams.add(teams::LoadTeams{});
  // Arrives while the first load is still running and is skipped. The three states counted below,
  // loading, the stored three and the synced four, prove that it added nothing.
  teams.add(teams::LoadTeams{});
  EXPECT_TRUE(console.contains(QStringLiteral("[TeamBloc] Load teams already in progress, skipping")));
  ASSERT_TRUE(waitFor([&] { return !teams.isLoading(); }));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], TeamState::loading());
  EXPECT_EQ(seen[1].teams.size(), 3u);
  ASSERT_EQ(seen[2].teams.size(), 4u);
  // The renamed team replaces the stored one under its id and keeps its place.
  EXPECT_EQ(seen[2].teams[0], (Team{"t1", "One renamed"}));

  // Signed out: the stored teams, and the team sync is still marked done.
  services::ServiceClient::setLoggedIn(false);
  TeamBloc offline(chain);
  std::vector<TeamState> offlineSeen;
  offline.listen(&offline, [&](const TeamState& s) { offlineSeen.push_back(s); });
  offline.add(teams::LoadTeams{});
  ASSERT_TRUE(waitFor([&] { return !offline.isLoading(); }));
  // Two states, loading and the stored four. The sync brings no difference, and an equal list is
  // not emitted a second time.
  ASSERT_EQ(offlineSeen.size(), 2u) << "the list after the sync equals the stored one";
  EXPECT_EQ(offlineSeen[1].teams.size(), 4u);

  // A load whose sync fails ends in the error; a refresh that fails keeps a shown list.
  services::ServiceClient::setLoggedIn(true);
  auto fetcher = std::make_shared<ScriptedTeams>();
  // Uses the same storage with another fetcher. Four teams are already stored there, yet a load
  // whose fetch fails ends in the error, with the exception's text as its message.
  auto scripted = std::make_shared<TeamChain>(*storage, fetcher);
  TeamBloc failing(scripted);
  fetcher->fail = true;
  failing.add(teams::LoadTeams{});
  ASSERT_TRUE(waitFor([&] { return !failing.isLoading(); }));
  EXPECT_EQ(failing.state(), TeamState::error(QStringLiteral("teams failed on purpose")));
  fetcher->fail = false;
  failing.add(teams::LoadTeams{});
  ASSERT_TRUE(waitFor([&] { return !failing.isLoading(); }));
  ASSERT_TRUE(failing.state().is(TeamState::Kind::TeamLoaded));
  fetcher->fail = true;
  failing.add(teams::RefreshTeams{});
  ASSERT_TRUE(waitFor([&] { return !failing.isLoading(); }));
  EXPECT_TRUE(failing.state().is(TeamState::Kind::TeamLoaded));
  EXPECT_TRUE(failing.state().isRefreshing) << "a failed refresh leaves the list as it was shown";
}

// ---- the list holder ------------------------------------------------------------

TEST_F(TeammateAppSync, TwoLoadsGiveOneListAndPresenceFollows) {
  makeBloc();
  // Keeps the first load waiting for 300 ms, so the second one surely meets it in flight; one
  // request for both is the expected result.
  server->setNextAnswers("usersList", Json::array({Json{{"delay", 300}}}));
  const size_t asked = server->calls("usersList").size();
  const size_t presenceAsked = server->calls("userPresenceStatus").size();
  bloc->add(LoadTeammates{});
  bloc->add(LoadTeammates{});
  ASSERT_TRUE(waitFor([&] { return loadedWith(1000); }));
  EXPECT_EQ(server->calls("usersList").size(), asked + 1);
  // The first state emitted already holds the loaded list, so this load shows no progress state of
  // its own. It also ends with hasMore off although the page was full.
  EXPECT_FALSE(states[0].hasMore);
  EXPECT_EQ(states[0].teammates.size(), 1000u);
  EXPECT_EQ(bloc->allTeammates().size(), 1000u);
  // Asked for presence, the server's statuses reach the list through the presence map.
  ASSERT_TRUE(waitFor([&] { return last().teammates[998].presenceStatus == S::OFFLINE; }, 60000));
  EXPECT_EQ(server->calls("userPresenceStatus").size(), presenceAsked + 100) << "1000 ids, ten at a time";
  EXPECT_EQ(last().teammates[0].presenceStatus, S::AVAILABLE);
  EXPECT_EQ(last().teammates[1].presenceStatus, S::BUSY);
  EXPECT_EQ(last().teammates[3].presenceStatus, S::NONE);  // away
  EXPECT_EQ(presence.statusOf(QStringLiteral("user-0001")), S::BUSY);

  // Presence changes: listed with a new status, listed with the same, not listed.
  const size_t before = states.size();
  graphql::UserPresenceStatus change;
  change.userId = QStringLiteral("user-0001");
  change.status = graphql::UserPresenceStatusEnum::offline;
  // The map tells its listeners before the call returns, so the new state can be checked without a
  // wait. One changed colleague gives exactly one state.
  presence.updatePresenceList({change});
  ASSERT_EQ(states.size(), before + 1);
  EXPECT_EQ(last().teammates[1].presenceStatus, S::OFFLINE);
  EXPECT_FALSE(last().isRefreshing);
  // None of these three may cause a state: the first repeats the status just set, user-1400 lies
  // beyond the 1,000 listed, and user-0000 was checked as AVAILABLE above.
  presence.setStatus(QStringLiteral("user-0001"), S::OFFLINE);
  presence.setStatus(QStringLiteral("user-1400"), S::BUSY);  // not listed
  presence.setStatus(QStringLiteral("user-0000"), S::AVAILABLE);  // already so
  EXPECT_EQ(states.size(), before + 1);

  // 999 and 1000 through UpdateTeammates.
  std::vector<Teammate> list = last().teammates;
  bloc->add(UpdateTeammates{list});
  EXPECT_TRUE(last().hasMore);
  list.pop_back();
  bloc->add(UpdateTeammates{list});
  EXPECT_FALSE(last().hasMore);
}

TEST_F(TeammateAppSync, SearchDuringALoadWinsAndClearingItReturnsToTheFullList) {
  makeBloc();
  // The first answer is delayed by 600 ms and the second comes as usual, so the search sent 100 ms
  // later overtakes the load it interrupts.
  server->setNextAnswers("usersList", Json::array({Json{{"delay", 600}}, "seed"}));
  bloc->add(LoadTeammates{});
  waitFor([] { return false; }, 100);
  bloc->add(OnSearchTeammates{QStringLiteral("hopper")});
  EXPECT_TRUE(console.contains(QStringLiteral("[TeammateBloc] Search interrupting current load, query: hopper")));
  EXPECT_TRUE(bloc->isSearching());
  ASSERT_TRUE(waitFor([&] { return bloc->allTeammates().size() == 1000u; })) << "the interrupted load still sets the full list";
  // Gives the late full list time to push the search result aside, if it were going to; the checks
  // below then see which of the two is shown.
  waitFor([] { return false; }, 200);
  ASSERT_TRUE(last().isLoaded());
  EXPECT_EQ(last().searchQuery, QStringLiteral("hopper"));
  ASSERT_FALSE(last().teammates.empty());
  for (const auto& t : last().teammates) EXPECT_TRUE(t.lastName->startsWith(u"Hopper")) << t.lastName->toStdString();

  // Clearing the search is answered from the list kept in memory, within the call, so no wait
  // follows. This is why the interrupted load still has to fill that list.
  bloc->add(OnSearchTeammates{QString()});
  EXPECT_FALSE(bloc->isSearching());
  EXPECT_EQ(last().teammates.size(), 1000u);
  EXPECT_EQ(last().searchQuery, QString());  // empty, not none

  // Filters, then a load: the full list without filters, search or searching.
  bloc->add(UpdateTeamFilters{{Team{"team-2", "Team 2"}}, {}});
  ASSERT_TRUE(waitFor([&] { return last().isLoaded() && !last().selectedTeams.empty(); }));
  bloc->add(OnSearchTeammates{QStringLiteral("ada")});
  ASSERT_TRUE(waitFor([&] { return last().searchQuery == QStringLiteral("ada"); }));
  // With the full list already held, this load also answers at once. It must drop search, teams
  // and roles together, or the list shown would not match the filters displayed.
  bloc->add(LoadTeammates{});
  // The complete list again, with the presence statuses known since it was first loaded.
  ASSERT_TRUE(last().isLoaded());
  EXPECT_EQ(last().searchQuery, std::nullopt);
  EXPECT_TRUE(last().selectedTeams.empty() && last().selectedRoles.isEmpty());
  ASSERT_EQ(last().teammates.size(), bloc->allTeammates().size());
  for (size_t i = 0; i < last().teammates.size(); ++i) {
    EXPECT_EQ(last().teammates[i].id, bloc->allTeammates()[i].id);
    // The kept list may carry older statuses than the presence map. Where the map knows a
    // colleague its status counts, otherwise the one in the kept list.
    EXPECT_EQ(last().teammates[i].presenceStatus,
              presence.statusOf(last().teammates[i].id).value_or(bloc->allTeammates()[i].presenceStatus));
  }
  EXPECT_FALSE(bloc->isSearching());
  EXPECT_FALSE(bloc->hasActiveFilters());
}

TEST_F(TeammateAppSync, FiltersRefreshAndLoadMore) {
  makeBloc();
  bloc->add(LoadTeammates{});
  ASSERT_TRUE(waitFor([&] { return loadedWith(1000); }));
  bloc->add(LoadMoreTeammates{});  // hasMore is false after a load
  EXPECT_FALSE(bloc->isLoading());

  // Load more: an empty page changes nothing; after the server's next page landed, 500.
  bloc->add(UpdateTeammates{last().teammates});
  ASSERT_TRUE(last().hasMore);
  states.clear();
  // The file holds just the first 1,000, so the window at offset 1000 is empty and no state comes.
  // The same event still fetches the server's next page into the file, and the second attempt
  // below finds it there.
  bloc->add(LoadMoreTeammates{});
  ASSERT_TRUE(waitFor([&] { return !bloc->isLoading(); }));
  EXPECT_TRUE(states.empty()) << "the stored window past 1000 was empty";
  ASSERT_TRUE(waitFor([&] { return storage->getTeammates().count() == 1500; }))
      << "the server's page landed: " << storage->getTeammates().count() << " stored, "
      << console.lines().filter(QStringLiteral("[Teammate")).join(u'\n').right(3000).toStdString();
  bloc->add(LoadMoreTeammates{});
  // Asks for more than 1,000 rather than exactly 1,500: the file's window is cut by name, the
  // first list by the server's order, so some of the 500 may be listed already and are left out.
  ASSERT_TRUE(waitFor([&] { return last().teammates.size() > 1000; }));
  EXPECT_FALSE(last().hasMore) << "a page of 500";
  QSet<QString> ids;
  for (const auto& t : last().teammates) ids.insert(t.id);
  // The first list came in the server's order, the page in the file's name order: the
  // colleagues of the page already listed are not listed twice.
  EXPECT_EQ(qsizetype(ids.size()), qsizetype(last().teammates.size())) << "each colleague listed once";

  // Filters: the selection, the progress state, then the server's page for them.
  bloc->add(OnSearchTeammates{QStringLiteral("a")});
  ASSERT_TRUE(waitFor([&] { return last().searchQuery == QStringLiteral("a"); }));
  states.clear();
  // The search "a" is still active and must go out together with the team, as the filter checked
  // below shows.
  bloc->add(UpdateTeamFilters{{Team{"team-1", "Team 1"}}, {}});
  // Three states are expected: the old list with the new selection, so the choice shows at once,
  // then the progress state, then the filtered page.
  ASSERT_TRUE(waitFor([&] { return states.size() >= 3; }));
  EXPECT_EQ(states[0].selectedTeams, (std::vector<Team>{{"team-1", "Team 1"}}));
  EXPECT_EQ(states[0].kind, K::TeammateLoaded);
  EXPECT_EQ(states[1], TeammateState::loading());
  EXPECT_EQ(server->received("usersList")["filter"],
            Json::parse(R"({"search":"a","teamIds":["team-1"],"includeTeamSupervisors":true})"));
  for (const auto& t : states[2].teammates)
    EXPECT_TRUE(t.teamIds->contains(u"team-1") || t.supervisedTeamIds->contains(u"team-1")) << t.id.toStdString();
  EXPECT_TRUE(bloc->hasActiveFilters());

  // A failed filtered fetch ends in the retry view, not an endless progress state.
  server->setNext("usersList", "error");
  bloc->add(UpdateTeamFilters{{Team{"team-2", "Team 2"}}, {"Admin"}});
  ASSERT_TRUE(waitFor([&] { return last().is(K::TeammateError); }));

  // Back to the list; a refresh that fails keeps it and drops its spinner.
  bloc->add(LoadTeammates{});
  // The kept list returns within the call, even after an error, and has its 1,000 colleagues
  // without the page added by loading more.
  ASSERT_TRUE(loadedWith(1000));
  states.clear();
  server->setNext("usersList", "error");
  bloc->add(RefreshTeammates{});
  ASSERT_TRUE(waitFor([&] { return !bloc->isLoading(); }));
  // The spinner goes on with the list still shown and goes off after the failure; no error state
  // comes in between or replaces the list.
  ASSERT_EQ(states.size(), 2u);
  EXPECT_TRUE(states[0].isRefreshing);
  EXPECT_FALSE(states[1].isRefreshing);
  EXPECT_EQ(states[1].teammates.size(), 1000u);

  // Ignored once more, as the list came from a load and hasMore is off.
  bloc->add(LoadMoreTeammates{});
  EXPECT_FALSE(bloc->isLoading());
}

TEST_F(TeammateAppSync, TeamsCloseAndSignOut) {
  // Twenty users are enough here and keep the answers small; the generated store also supplies the
  // five teams checked below.
  server->setTeammates(Json{{"generate", 20}});
  makeBloc();
  bloc->add(LoadTeams{});
  ASSERT_TRUE(waitFor([&] { return !bloc->isLoading() && last().teams.size() == 5; }));
  EXPECT_EQ(last().teams[0], (Team{"team-1", "Team 1"}));
  EXPECT_TRUE(last().teammates.empty());

  // A presence answer that arrives after the sign-out is not handed on.
  bool released = false;
  TeammateBlocPorts ports;
  ports.storage = storage.get();
  ports.presence = &presence;
  // The answer is held until the test sets released, polled every 10 ms. The coroutine works
  // through the lambda's captures, so both the lambda, kept in the holder's ports, and the flag
  // must live until it has ended.
  ports.queryPresence = [&](QStringList) -> QCoro::Task<std::vector<graphql::UserPresenceStatus>> {
    while (!released) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    graphql::UserPresenceStatus s;
    s.userId = QStringLiteral("user-0001");
    s.status = graphql::UserPresenceStatusEnum::busy;
    co_return std::vector<graphql::UserPresenceStatus>{s};
  };
  TeammateBloc late(std::move(ports));
  late.add(TeammatePresenceRequest{{mate("user-0001", "A", "B")}});
  // Signs out while the presence request is pending and only then lets the answer go; the other
  // order would test an ordinary delivery.
  services::ServiceClient::setLoggedIn(false);
  released = true;
  // Twenty times the polling step, so the answer has surely come by the time the map is checked.
  waitFor([] { return false; }, 200);
  EXPECT_FALSE(presence.statusOf(QStringLiteral("user-0001")));
  services::ServiceClient::setLoggedIn(true);

  // Closed while a load waits: its later list is not emitted.
  TeammateBlocPorts plain;
  // The other ports stay unset: a load does with the storage alone.
  plain.storage = storage.get();
  auto other = std::make_unique<TeammateBloc>(std::move(plain));
  int emitted = 0;
  other->listen(other.get(), [&](const TeammateState&) { ++emitted; });
  server->setNextAnswers("usersList", Json::array({Json{{"delay", 300}}}));
  other->add(LoadTeammates{});
  // Closed before the 300 ms are over, so the answer meets a closed holder. The pause below is
  // twice as long, which makes the count of zero mean "not emitted" and not "not yet".
  other->close();
  waitFor([] { return false; }, 600);
  EXPECT_EQ(emitted, 0);
  EXPECT_TRUE(other->state().is(K::TeammateInitial));
}

}  // namespace
}  // namespace contacts
