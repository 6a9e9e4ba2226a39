// The teams data layer over a real teams file with a scripted teams fetch.
#include "features/contacts/data/team_data_sources.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "../../../app_storage/app_storage_fixture.h"
#include "../../../utils/qstring_printer.h"

namespace contacts {
namespace {

// Counts the call before it throws, so a failed fetch is counted too. The list is copied out, so
// one script serves repeated fetches until a test changes it.
class ScriptedFetcher : public TeamFetcher {
 public:
  QCoro::Task<std::vector<Team>> fetchTeams() override {
    ++calls;
    if (fail) throw std::runtime_error("teams query failed");
    co_return next;
  }
  std::vector<Team> next;
  bool fail = false;
  int calls = 0;
};

// Joins id and name, so one list comparison checks ids, names and order together: team t1 named
// Sales becomes "t1=Sales".
QStringList names(const std::vector<RTeam>& teams) {
  QStringList out;
  for (const auto& t : teams) out << t.id() + u'=' + t.name();
  return out;
}

class TeamRepositoryTest : public storage_test::StorageTest {
 protected:
  // Storage has to exist before the sources and the repository built on it. The fetcher is shared,
  // so a test can rescript it after the remote source has taken it.
  void SetUp() override {
    storage = start();
    fetcher = std::make_shared<ScriptedFetcher>();
    remote = std::make_unique<TeamRemoteDataSourceImpl>(fetcher);
    local = std::make_unique<TeamLocalDataSourceImpl>(*storage);
    repo = std::make_unique<TeamRepositoryImpl>(*local, *remote, *storage);
    console.clear();
  }
  // What a state holder takes: the first list the stream gives.
  QStringList firstList() {
    auto stream = repo->getTeams();
    std::optional<QStringList> first;
    QObject::connect(stream.get(), &TeamsStream::teams, [&](const std::vector<RTeam>& l) {
      if (!first) first = names(l);
    });
    // Stops at the first list, or after 100 turns so that a silent stream cannot hang the test.
    // "<nothing>" then differs from an empty list, which is a valid stored result.
    for (int i = 0; i < 100 && !first; ++i) QCoreApplication::processEvents();
    return first.value_or(QStringList{QStringLiteral("<nothing>")});
  }
  // Members are destroyed in reverse order, so the repository goes before the sources and the
  // storage it was given.
  std::unique_ptr<app_storage::AppStorage> storage;
  std::shared_ptr<ScriptedFetcher> fetcher;
  std::unique_ptr<TeamRemoteDataSourceImpl> remote;
  std::unique_ptr<TeamLocalDataSourceImpl> local;
  std::unique_ptr<TeamRepositoryImpl> repo;
};

TEST_F(TeamRepositoryTest, TheStreamGivesTheStoredListFirstAndFollowsWrites) {
  EXPECT_EQ(firstList(), QStringList{});
  auto stream = repo->getTeams();
  std::vector<QStringList> seen;
  QObject::connect(stream.get(), &TeamsStream::teams, [&](const std::vector<RTeam>& l) { seen.push_back(names(l)); });
  EXPECT_TRUE(seen.empty());  // never during the call
  QCoreApplication::processEvents();
  ASSERT_EQ(seen.size(), 1u);
  // Written straight to storage, past the repository, so the second list shows that the stream
  // follows the store itself.
  storage->saveTeams({RTeam(QStringLiteral("t1"), QStringLiteral("Sales"))});
  QCoreApplication::processEvents();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], (QStringList{"t1=Sales"}));
}

TEST_F(TeamRepositoryTest, SyncStoresKeepsOldTeamsAndMarksTheSyncDone) {
  fetcher->next = {{"t1", "Sales"}, {"t2", "Ops"}};
  storage_test::awaitTask(repo->syncTeams());
  // The second fetch renames t1 and leaves out t2; the stored list must take the new name and
  // still hold t2.
  fetcher->next = {{"t1", "Sales EU"}};
  storage_test::awaitTask(repo->syncTeams());
  EXPECT_EQ(firstList(), (QStringList{"t1=Sales EU", "t2=Ops"}));
  const QString id = storage->storageSessionId();

  // An empty fetch (signed out, failed request) still marks the sync done.
  fetcher->next = {};
  const QString before = app_storage::syncTimeText(core::DateTime::now());
  storage_test::awaitTask(repo->syncTeams());
  const QString after = app_storage::syncTimeText(core::DateTime::now());
  EXPECT_EQ(firstList(), (QStringList{"t1=Sales EU", "t2=Ops"}));
  const auto status = storage->getSyncStatus();
  EXPECT_EQ(status->id(), id);
  EXPECT_EQ(status->isTeamSyncedOnce(), true);
  ASSERT_TRUE(status->teamLastSyncTimestamp());
  // These are text comparisons. A prefix never sorts after the whole text, so cutting the lower
  // side to 23 characters (the length of 2024-05-06T07:08:09.000) can only loosen the bound.
  EXPECT_GE(*status->teamLastSyncTimestamp(), before.left(23));
  EXPECT_LE(status->teamLastSyncTimestamp()->left(23), after);
  EXPECT_EQ(fetcher->calls, 3);
}

TEST_F(TeamRepositoryTest, AFailedSyncIsPrintedAndRaisedAndChangesNoSyncRecord) {
  fetcher->fail = true;
  // Compared with its earlier value instead of false, so the test does not depend on what a fresh
  // store holds.
  const auto before = storage->getSyncStatus()->isTeamSyncedOnce();
  EXPECT_THROW(storage_test::awaitTask(repo->syncTeams()), std::runtime_error);
  ASSERT_FALSE(console.lines().isEmpty());
  EXPECT_TRUE(console.lines().join(u'\n').startsWith(QStringLiteral("[TeamRepository] Error syncing teams: teams query failed\n")))
      << console.lines().join(u'\n').toStdString();
  EXPECT_EQ(storage->getSyncStatus()->isTeamSyncedOnce(), before);
}

}  // namespace
}  // namespace contacts
