/*
 * Waits for the data source's note and substitutes an empty one when there is none.
 */
#include "features/call_details/data/call_details_repository_impl.h"

namespace call_details {

QCoro::Task<entities::Note> CallDetailsRepositoryImpl::getCallNotes(QString sessionId) {
  // Passed as a copy, because the id is needed again below.
  std::optional<entities::Note> note = co_await remote_->getCallNotes(sessionId);
  if (note) co_return *note;
  entities::Note empty;
  empty.sessionId = sessionId;
  co_return empty;
}

}  // namespace call_details
