#pragma once
// The live feed's data layer: the use case over the repository over the remote data
// source over the back end's live-feed service. None of them keeps state beyond its
// link; the state holder builds the chain once.

#include "entities/live_feed.h"
#include "graphql/schema_types.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <vector>

namespace services {
class LiveFeedService;
}

namespace live_feed {

// What the live feed asks of the back end, declared once for every link.
#define KQ_LIVE_FEED_OPERATIONS(PREFIX, SUFFIX)                                                                   \
  PREFIX QCoro::Task<std::optional<std::vector<entities::LiveFeed>>> fetchLiveFeed(                               \
      qint64 limit, qint64 offset, std::optional<QString> searchText) SUFFIX;                                     \
  PREFIX QCoro::Task<std::optional<graphql::User>> fetchUser(QString userId) SUFFIX;                              \
  PREFIX QCoro::Task<std::optional<graphql::GenericStringValueResult>> initiateMWB(entities::LiveFeed liveFeed,   \
                                                                                    QString mwbType) SUFFIX;

class LiveFeedOperations {
 public:
  virtual ~LiveFeedOperations() = default;
  // A page of calls pending or in progress, in the server's order; none when the
  // request failed (an answered empty page is an empty list).
  // fetchUser and initiateMWB pass request errors on.
  KQ_LIVE_FEED_OPERATIONS(virtual, = 0)
};

// The mutation input of a monitor, whisper or barge request for an entry.
struct MWBRequest {
  std::optional<QString> callerId;
  std::optional<QString> callerIdName;
  std::optional<QString> managerId;
  QString destCallId;
  graphql::CallMode mode;
  friend bool operator==(const MWBRequest&, const MWBRequest&) = default;
};
// Caller id: a queue call's queue caller-id number when present, else the left-hand
// number. Only "Whisper" and "Barge" pick those modes; any other label listens only.
MWBRequest mwbRequestFor(const entities::LiveFeed& liveFeed, const QString& mwbType, std::optional<QString> managerId);

class LiveFeedRemoteDataSource : public LiveFeedOperations {};

class LiveFeedRemoteDataSourceImpl final : public LiveFeedRemoteDataSource {
 public:
  explicit LiveFeedRemoteDataSourceImpl(std::shared_ptr<services::LiveFeedService> service);
  KQ_LIVE_FEED_OPERATIONS(, override)

 private:
  std::shared_ptr<services::LiveFeedService> service_;
};

class LiveFeedRepository : public LiveFeedOperations {};

class LiveFeedRepositoryImpl final : public LiveFeedRepository {
 public:
  explicit LiveFeedRepositoryImpl(std::shared_ptr<LiveFeedRemoteDataSource> remote) : remote_(std::move(remote)) {}
  KQ_LIVE_FEED_OPERATIONS(, override)

 private:
  std::shared_ptr<LiveFeedRemoteDataSource> remote_;
};

class LiveFeedFetchUseCase {
 public:
  explicit LiveFeedFetchUseCase(std::shared_ptr<LiveFeedRepository> repository) : repository_(std::move(repository)) {}
  // The chain over a new LiveFeedService.
  static std::shared_ptr<LiveFeedFetchUseCase> makeDefault();

  static constexpr qint64 kPageSize = 100;
  // Page `offset` (the first is 1) of 100; none when the request failed.
  QCoro::Task<std::optional<std::vector<entities::LiveFeed>>> fetchLiveFeed(qint64 offset = 1,
                                                                            std::optional<QString> searchText = {});
  QCoro::Task<std::optional<graphql::User>> fetchUser(QString userId);
  QCoro::Task<std::optional<graphql::GenericStringValueResult>> initiateMWB(entities::LiveFeed liveFeed, QString mwbType);

 private:
  std::shared_ptr<LiveFeedRepository> repository_;
};

}  // namespace live_feed
