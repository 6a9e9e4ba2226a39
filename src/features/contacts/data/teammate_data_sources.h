#pragma once
// The colleague list's data layer: the back end's pages through the teammate service,
// the teammates file with its live windows, and the repository that keeps the file up
// to date. Every user text reaches the file's query as a bound argument.

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <vector>

#include "app_storage/app_storage.h"
#include "features/contacts/domain/teammate_use_cases.h"
#include "services/teammate_service.h"

namespace contacts {

using app_storage::RTeammate;

class TeammateRemoteDataSource {
 public:
  virtual ~TeammateRemoteDataSource() = default;
  // One page in the server's order; empty while signed out; failures are raised.
  virtual QCoro::Task<std::vector<Teammate>> getTeammates(TeammateQuery query) = 0;
};

class TeammateRemoteDataSourceImpl : public TeammateRemoteDataSource {
 public:
  explicit TeammateRemoteDataSourceImpl(std::shared_ptr<services::TeammateService> service)
      : service_(std::move(service)) {}
  QCoro::Task<std::vector<Teammate>> getTeammates(TeammateQuery query) override;

 private:
  std::shared_ptr<services::TeammateService> service_;
};

// One window of the ordered live query: the colleagues at once (on a later turn of the
// event loop) and again after every committed change of the teammates file, until its
// owner destroys it. Each window is read and converted on a worker connection, so the
// event loop only receives the colleagues; when changes come in a burst, only the
// latest read is delivered.
class TeammateRecordWindow : public QObject {
  Q_OBJECT
 public:
  TeammateRecordWindow(app_storage::AppStorage& storage, TeammateQuery query, QObject* parent = nullptr);

 Q_SIGNALS:
  void teammates(const std::vector<contacts::Teammate>& list);
  void failed(const QString& error);

 private:
  QCoro::Task<> publish();
  app_storage::AppStorage& storage_;
  TeammateQuery query_;
  quint64 reads_ = 0;
};

class TeammateLocalDataSource {
 public:
  virtual ~TeammateLocalDataSource() = default;
  virtual std::unique_ptr<TeammateRecordWindow> getTeammates(const TeammateQuery& query) = 0;
  virtual QCoro::Task<void> saveTeammates(std::vector<RTeammate> records) = 0;
};

class TeammateLocalDataSourceImpl : public TeammateLocalDataSource {
 public:
  explicit TeammateLocalDataSourceImpl(app_storage::AppStorage& storage) : storage_(storage) {}
  // Search: first name, last name, email or extension contains the text, case folded;
  // teams: a member or supervisor of any given team; roles: upper-cased, any of them.
  // Ordered by first name, then last name.
  object_db::ResultsOf<RTeammate> query(const TeammateQuery& query) const;
  static object_db::Filter filterOf(const TeammateQuery& query);
  static std::vector<object_db::SortKey> order();
  // The window read and converted on a worker connection.
  static QCoro::Task<std::vector<Teammate>> readWindow(app_storage::AppStorage& storage, TeammateQuery query);
  QCoro::Task<std::vector<Teammate>> readWindow(TeammateQuery query) { return readWindow(storage_, std::move(query)); }
  std::unique_ptr<TeammateRecordWindow> getTeammates(const TeammateQuery& query) override;
  // One write transaction, upsert by id; colleagues gone from the server stay.
  QCoro::Task<void> saveTeammates(std::vector<RTeammate> records) override;

 private:
  app_storage::AppStorage& storage_;
};

class TeammateRepositoryImpl : public TeammateRepository, public std::enable_shared_from_this<TeammateRepositoryImpl> {
 public:
  TeammateRepositoryImpl(std::shared_ptr<TeammateRemoteDataSource> remote, std::shared_ptr<TeammateLocalDataSourceImpl> local,
                         app_storage::AppStorage& storage)
      : remote_(std::move(remote)), local_(std::move(local)), storage_(storage) {}

  std::unique_ptr<TeammateListStream> getTeammates(TeammateQuery query) override;
  QCoro::Task<std::vector<Teammate>> getFilteredTeammates(TeammateQuery query) override;
  QCoro::Task<void> saveTeammates(std::vector<Teammate> teammates) override;
  QCoro::Task<std::vector<Teammate>> syncTeammates(TeammateQuery query) override;

 private:
  std::shared_ptr<TeammateRemoteDataSource> remote_;
  std::shared_ptr<TeammateLocalDataSourceImpl> local_;
  app_storage::AppStorage& storage_;
};

// The program's chain over the storage: a new teammate service, the two data sources
// and the repository.
std::shared_ptr<TeammateRepository> makeTeammateRepository(app_storage::AppStorage& storage);

}  // namespace contacts
