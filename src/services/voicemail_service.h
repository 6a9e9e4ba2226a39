#pragma once
// The voicemail inbox's link to the back end: pages of voicemail kept in the local
// voicemail database, read and delete, the playable link, the unread count, and the
// push of new voicemail.

#include "core/time/clock.h"
#include "entities/voicemail.h"
#include "graphql/client.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace services {

class VoicemailService {
 public:
  VoicemailService();

  // Opens the push of the signed-in user's new voicemail (voicemailCreated). Fails
  // with "User ID not found" when the token names no user.
  QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> subscribeToVoicemails();


  // Three runs at most, 1 s after the first failure and 2 s after the second (time
  // seam); the third failure is raised.
  template <class T>
  static QCoro::Task<T> withRetry(std::function<QCoro::Task<T>()> operation);

 private:
};

template <class T>
QCoro::Task<T> VoicemailService::withRetry(std::function<QCoro::Task<T>()> operation) {
  constexpr int kRuns = 3;
  for (int run = 1;; ++run) {
    std::exception_ptr failure;
    try {
      T value = co_await operation();
      co_return value;
    } catch (...) {
      if (run >= kRuns) throw;
      failure = std::current_exception();
    }
    co_await core::time::sleep(std::chrono::seconds(run));
  }
}

}  // namespace services
