#pragma once
// The colleague list's repository as the state holders see it, the stream of lists it
// gives, and the two use cases. Colleagues move in pages of 1000 both ways.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "entities/teammate.h"

namespace contacts {

using Teammate = entities::Teammate;
using PhoneNumber = entities::TeammatePhoneNumber;
using entities::TeammatePresenceStatus;

inline constexpr qint64 kTeammatePageSize = 1000;

// One window of the colleague list: roles as the filter offers them ("Admin"), the
// search text and team ids are all optional; empty ones filter nothing.
struct TeammateQuery {
  qint64 limit = kTeammatePageSize;
  qint64 offset = 0;
  std::optional<QStringList> roles;
  std::optional<QString> search;
  std::optional<QStringList> teamIds;
};

// Lists of colleagues as they come; the owner ends it by destroying it.
class TeammateListStream : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void add(const std::vector<Teammate>& list) { Q_EMIT teammates(list); }
  void addError(const QString& error) { Q_EMIT failed(error); }

 Q_SIGNALS:
  void teammates(const std::vector<contacts::Teammate>& list);
  void failed(const QString& error);
};

// The first list a stream gives, or its first error raised as std::runtime_error. The
// stream is handed over and goes once the list is taken.
QCoro::Task<std::vector<Teammate>> firstListOf(std::unique_ptr<TeammateListStream> stream);

class TeammateRepository {
 public:
  virtual ~TeammateRepository() = default;
  // The stored window at once, then the window again after every change of the file.
  virtual std::unique_ptr<TeammateListStream> getTeammates(TeammateQuery query) = 0;
  // The server's page for the filters (stored without waiting), empty when it has none.
  virtual QCoro::Task<std::vector<Teammate>> getFilteredTeammates(TeammateQuery query) = 0;
  virtual QCoro::Task<void> saveTeammates(std::vector<Teammate> teammates) = 0;
  // The server's first page for the search, stored and returned; without one the stored
  // first window. A failure marks the sync not done and is raised.
  virtual QCoro::Task<std::vector<Teammate>> syncTeammates(TeammateQuery query) = 0;
};

class TeammateGetUseCase {
 public:
  explicit TeammateGetUseCase(std::shared_ptr<TeammateRepository> repository) : repository_(std::move(repository)) {}
  std::unique_ptr<TeammateListStream> execute(qint64 offset, std::optional<QStringList> roles,
                                              std::optional<QString> search, std::optional<QStringList> teamIds) {
    return repository_->getTeammates({kTeammatePageSize, offset, std::move(roles), std::move(search), std::move(teamIds)});
  }
  QCoro::Task<std::vector<Teammate>> getFilteredTeammates(std::optional<QStringList> roles, std::optional<QString> search,
                                                          std::optional<QStringList> teamIds) {
    return repository_->getFilteredTeammates({kTeammatePageSize, 0, std::move(roles), std::move(search), std::move(teamIds)});
  }

 private:
  std::shared_ptr<TeammateRepository> repository_;
};

class TeammateSyncUseCase {
 public:
  explicit TeammateSyncUseCase(std::shared_ptr<TeammateRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<std::vector<Teammate>> execute(std::optional<QString> search) {
    return repository_->syncTeammates({kTeammatePageSize, 0, std::nullopt, std::move(search), std::nullopt});
  }

 private:
  std::shared_ptr<TeammateRepository> repository_;
};

}  // namespace contacts
