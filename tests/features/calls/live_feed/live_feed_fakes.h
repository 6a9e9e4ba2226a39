#pragma once
// The live feed's back end as the state holder's repository sees it, for the holder's
// and the tab's tests: pages by number, users by id and monitor/whisper/barge
// answers, each request recorded.

#include "core/time/clock.h"
#include "features/calls/live_feed/data/live_feed_data_layer.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace live_feed::testing {

using LiveFeedList = std::vector<entities::LiveFeed>;

// The back end as the holder's repository sees it: pages by number, users by id, and
// monitor/whisper/barge answers, each request recorded.
struct World {
  std::map<qint64, std::optional<LiveFeedList>> pages;  // a missing page answers empty
  std::map<QString, graphql::User> users;
  std::optional<graphql::GenericStringValueResult> mwbAnswer;
  bool mwbThrows = false;
  std::optional<std::chrono::milliseconds> pageDelay;  // on the time seam
  std::vector<std::pair<qint64, std::optional<QString>>> pageRequests;
  std::vector<qint64> limits;
  std::vector<QString> userRequests;
  std::vector<std::pair<QString, QString>> mwbRequests;
};

class FakeRepository final : public LiveFeedRepository {
 public:
  explicit FakeRepository(std::shared_ptr<World> w) : w_(std::move(w)) {}
  QCoro::Task<std::optional<LiveFeedList>> fetchLiveFeed(qint64 limit, qint64 offset, std::optional<QString> search) override {
    w_->limits.push_back(limit);
    w_->pageRequests.emplace_back(offset, search);
    if (w_->pageDelay) co_await core::time::sleep(*w_->pageDelay);
    auto it = w_->pages.find(offset);
    co_return it == w_->pages.end() ? std::optional<LiveFeedList>(LiveFeedList{}) : it->second;
  }
  QCoro::Task<std::optional<graphql::User>> fetchUser(QString userId) override {
    w_->userRequests.push_back(userId);
    auto it = w_->users.find(userId);
    co_return it == w_->users.end() ? std::nullopt : std::optional(it->second);
  }
  QCoro::Task<std::optional<graphql::GenericStringValueResult>> initiateMWB(entities::LiveFeed f, QString type) override {
    w_->mwbRequests.emplace_back(f.callId, type);
    if (w_->mwbThrows) throw std::runtime_error("network down");
    const auto answer = w_->mwbAnswer;
    co_return answer;
  }

 private:
  std::shared_ptr<World> w_;
};


}  // namespace live_feed::testing
