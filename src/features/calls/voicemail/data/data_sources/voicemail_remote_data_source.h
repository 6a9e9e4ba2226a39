/*
 * Defines the abstract source of remote voicemail calls and the implementation built on the
 * voicemail service and the app's storage. Callers hold the abstract type, so the repository can
 * work with another source. Each call is a coroutine task whose result must be awaited.
 */
#pragma once
// The inbox's side of the back end: pages of voicemail, read and delete.

#include "entities/voicemail.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace app_storage {
class AppStorage;
}
namespace services {
class VoicemailService;
}

namespace voicemail {

class VoicemailRemoteDataSource {
 public:
  virtual ~VoicemailRemoteDataSource() = default;
  virtual QCoro::Task<entities::VoicemailSyncResult> syncVoicemails(std::optional<QString> cursor, int limit) = 0;
  virtual QCoro::Task<> markAsRead(QString id) = 0;
  virtual QCoro::Task<> deleteVoicemail(QString id) = 0;
};

class VoicemailRemoteDataSourceImpl : public VoicemailRemoteDataSource {
 public:
  VoicemailRemoteDataSourceImpl(std::shared_ptr<services::VoicemailService> service, app_storage::AppStorage& storage);
  QCoro::Task<entities::VoicemailSyncResult> syncVoicemails(std::optional<QString> cursor, int limit) override;
  QCoro::Task<> markAsRead(QString id) override;
  QCoro::Task<> deleteVoicemail(QString id) override;

 private:
  std::shared_ptr<services::VoicemailService> service_;
  // Held by reference, so the storage must outlive this object; the service above is kept alive by
  // shared ownership instead.
  app_storage::AppStorage& storage_;
};

}  // namespace voicemail
