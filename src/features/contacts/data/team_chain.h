#pragma once
// One team chain over the teams file: the teammate service's teams fetch, the remote
// and local data sources and the repository, owned together; and the use cases that
// the team filter's state holder and the colleague list read teams through.

#include <QCoro/QCoroTask>
#include <memory>
#include <vector>

#include "features/contacts/data/team_data_sources.h"

namespace contacts {

// The teams fetch of the program's teammate service.
class ServiceTeamFetcher : public TeamFetcher {
 public:
  QCoro::Task<std::vector<Team>> fetchTeams() override;
};

struct TeamChain {
  explicit TeamChain(app_storage::AppStorage& storage,
                     std::shared_ptr<TeamFetcher> fetcher = std::make_shared<ServiceTeamFetcher>())
      : fetcher(std::move(fetcher)), remote(this->fetcher), local(storage), repository(local, remote, storage) {}
  std::shared_ptr<TeamFetcher> fetcher;
  TeamRemoteDataSourceImpl remote;
  TeamLocalDataSourceImpl local;
  TeamRepositoryImpl repository;
};

// The first list of the stored teams' stream, as team values.
QCoro::Task<std::vector<Team>> firstTeamsOf(TeamRepositoryImpl& repository);

class TeamGetUseCase {
 public:
  explicit TeamGetUseCase(std::shared_ptr<TeamChain> chain) : chain_(std::move(chain)) {}
  std::unique_ptr<TeamsStream> execute() { return chain_->repository.getTeams(); }
  QCoro::Task<std::vector<Team>> first() { return firstTeamsOf(chain_->repository); }

 private:
  std::shared_ptr<TeamChain> chain_;
};

class TeamSyncUseCase {
 public:
  explicit TeamSyncUseCase(std::shared_ptr<TeamChain> chain) : chain_(std::move(chain)) {}
  QCoro::Task<void> execute() { return chain_->repository.syncTeams(); }

 private:
  std::shared_ptr<TeamChain> chain_;
};

}  // namespace contacts
