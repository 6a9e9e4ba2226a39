#pragma once
// The inbox's side of the local voicemail database: everything shown is read from here.

#include "entities/voicemail.h"
#include "app_storage/realm_storage/voicemails/models/r_voicemail.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <vector>

namespace app_storage {
class AppStorage;
}

namespace voicemail {

using VoicemailList = std::vector<entities::Voicemail>;
using VoicemailListener = std::function<void(VoicemailList)>;

class VoicemailLocalDataSource {
 public:
  virtual ~VoicemailLocalDataSource() = default;
  // Every stored voicemail, in stored order, read away from the event loop.
  virtual QCoro::Task<VoicemailList> readVoicemails() = 0;
  // The whole stored list once on a later turn of the event loop, then after every
  // committed change; ends when `context` is destroyed.
  virtual void watchVoicemails(const QObject* context, VoicemailListener listener) = 0;
  // One write transaction on a worker; a stored voicemail of the same id is replaced.
  virtual QCoro::Task<void> saveVoicemails(std::vector<app_storage::RVoicemail> rows) = 0;
  // One write transaction; no stored voicemail of that id: nothing happens.
  virtual void deleteVoicemail(const QString& id) = 0;
};

class VoicemailLocalDataSourceImpl : public VoicemailLocalDataSource {
 public:
  explicit VoicemailLocalDataSourceImpl(app_storage::AppStorage& storage) : storage_(storage) {}
  QCoro::Task<VoicemailList> readVoicemails() override;
  void watchVoicemails(const QObject* context, VoicemailListener listener) override;
  QCoro::Task<void> saveVoicemails(std::vector<app_storage::RVoicemail> rows) override;
  void deleteVoicemail(const QString& id) override;

 private:
  app_storage::AppStorage& storage_;
};

}  // namespace voicemail
