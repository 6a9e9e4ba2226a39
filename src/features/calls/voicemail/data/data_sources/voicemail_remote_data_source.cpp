/*
 * Passes voicemail requests to the service and awaits them. A failure is written to the console
 * and then thrown on, so the awaiting caller still has to handle it.
 */
#include "features/calls/voicemail/data/data_sources/voicemail_remote_data_source.h"

#include "services/service_support.h"
#include "services/voicemail_service.h"

namespace voicemail {

// The storage is held by reference and must outlive this object.
VoicemailRemoteDataSourceImpl::VoicemailRemoteDataSourceImpl(std::shared_ptr<services::VoicemailService> service,
                                                             app_storage::AppStorage& storage)
    : service_(std::move(service)), storage_(storage) {}

// The service is held by a copy of its pointer while a request runs, so dropping the
// data source meanwhile cannot pull it away under the request.
QCoro::Task<entities::VoicemailSyncResult> VoicemailRemoteDataSourceImpl::syncVoicemails(std::optional<QString> cursor,
                                                                                         int limit) {
  auto service = service_;
  try {
    entities::VoicemailSyncResult page = co_await service->syncVoicemails(cursor, limit);
    co_return page;
  } catch (const std::exception& e) {
    services::console(QStringLiteral("Error syncing voicemails: ") + services::errorText(e));
    // A bare throw passes on the original exception with its type intact, so callers can still
    // tell kinds of failure apart.
    throw;
  }
}

// The id is taken by value because a coroutine keeps its own copy of such a parameter; a reference
// could dangle once the request suspends.
QCoro::Task<> VoicemailRemoteDataSourceImpl::markAsRead(QString id) {
  auto service = service_;
  try {
    co_await service->markAsRead(id);
  } catch (const std::exception& e) {
    services::console(QStringLiteral("Error marking voicemail as read: ") + services::errorText(e));
    throw;
  }
}

QCoro::Task<> VoicemailRemoteDataSourceImpl::deleteVoicemail(QString id) {
  auto service = service_;
  try {
    co_await service->deleteVoicemail(id);
  } catch (const std::exception& e) {
    services::console(QStringLiteral("Error deleting voicemail: ") + services::errorText(e));
    throw;
  }
}

}  // namespace voicemail
