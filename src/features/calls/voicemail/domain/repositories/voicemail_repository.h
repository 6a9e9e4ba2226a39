#pragma once
// What the inbox's use cases ask of its data: the stored list and its changes, pages
// from the back end, read and delete.

#include "features/calls/voicemail/data/data_sources/voicemail_local_data_source.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace voicemail {

class VoicemailRepository {
 public:
  virtual ~VoicemailRepository() = default;
  // The stored list, read away from the event loop.
  virtual QCoro::Task<VoicemailList> readVoicemails() = 0;
  virtual void watchVoicemails(const QObject* context, VoicemailListener listener) = 0;
  virtual QCoro::Task<entities::VoicemailSyncResult> syncVoicemails(std::optional<QString> cursor, int limit) = 0;
  virtual QCoro::Task<> markAsRead(QString id) = 0;
  virtual QCoro::Task<> deleteVoicemail(QString id) = 0;
};

}  // namespace voicemail
