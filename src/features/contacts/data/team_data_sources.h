#pragma once
// The teams data layer of the colleagues list: the back end's teams turned into team
// records, the teams file and its stream, and the repository that keeps the two in
// step. Storage never calls the network: the remote side is an interface that the
// teammate service implements.

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <vector>

#include "app_storage/app_storage.h"
#include "entities/team.h"

namespace contacts {

using app_storage::r_team::RTeam;

// What the teams fetch of the teammate service offers: the company's teams in the
// order received; an empty list when signed out, on a failed request or without data.
class TeamFetcher {
 public:
  virtual ~TeamFetcher() = default;
  virtual QCoro::Task<std::vector<Team>> fetchTeams() = 0;
};

class TeamRemoteDataSourceImpl {
 public:
  explicit TeamRemoteDataSourceImpl(std::shared_ptr<TeamFetcher> service) : service_(std::move(service)) {}
  // New unmanaged records, in the fetched order; the service's errors pass on.
  QCoro::Task<std::vector<RTeam>> fetchTeams();

 private:
  std::shared_ptr<TeamFetcher> service_;
};

// The teams file as a stream: the stored teams once, on a later turn of the event loop
// after the stream is made, then again after every committed change to them. It ends
// when its owner destroys it.
class TeamsStream : public QObject {
  Q_OBJECT
 public:
  explicit TeamsStream(app_storage::AppStorage& storage, QObject* parent = nullptr);

 Q_SIGNALS:
  void teams(const std::vector<app_storage::r_team::RTeam>& list);

 private:
  void publish();
  app_storage::AppStorage& storage_;
};

class TeamLocalDataSourceImpl {
 public:
  explicit TeamLocalDataSourceImpl(app_storage::AppStorage& storage) : storage_(storage) {}
  QCoro::Task<void> saveTeams(std::vector<RTeam> teams);
  std::unique_ptr<TeamsStream> getTeams();

 private:
  app_storage::AppStorage& storage_;
};

class TeamRepositoryImpl {
 public:
  TeamRepositoryImpl(TeamLocalDataSourceImpl& local, TeamRemoteDataSourceImpl& remote, app_storage::AppStorage& storage)
      : local_(local), remote_(remote), storage_(storage) {}

  // Fetches the teams, stores them (teams gone from the back end stay) and marks the
  // team synchronisation done, also after an empty fetch. A failure prints
  // "[TeamRepository] Error syncing teams: " with the error and is raised again.
  QCoro::Task<void> syncTeams();
  QCoro::Task<void> saveTeams(std::vector<RTeam> teams);
  std::unique_ptr<TeamsStream> getTeams() { return local_.getTeams(); }

 private:
  TeamLocalDataSourceImpl& local_;
  TeamRemoteDataSourceImpl& remote_;
  app_storage::AppStorage& storage_;
};

}  // namespace contacts
