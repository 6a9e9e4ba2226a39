#pragma once
// How far the synchronisation of each data area has come: a flag per area telling
// whether it was synchronised once, and the local time of its last synchronisation
// as text. The sync-status file holds exactly one such record.

#include <QString>
#include <optional>

#include "platform/object_db/object.h"

namespace app_storage {

class RSyncStatus {
 public:
  // Every property but the key may be left out (absent).
  struct Fields {
    std::optional<bool> isContactSyncedOnce;
    std::optional<bool> isTeammateSyncedOnce;
    std::optional<bool> isCallSyncedOnce;
    std::optional<bool> isQueueCallSyncedOnce;
    std::optional<bool> isVoicemailSyncedOnce;
    std::optional<bool> isTeamSyncedOnce;
    std::optional<QString> contactLastSyncTimestamp;
    std::optional<QString> callLastSyncTimestamp;
    std::optional<QString> queueCallLastSyncTimestamp;
    std::optional<QString> teammateLastSyncTimestamp;
    std::optional<QString> voicemailLastSyncTimestamp;
    std::optional<QString> teamLastSyncTimestamp;
  };
  struct Changes : Fields {
    std::optional<QString> id;
  };

  static const object_db::ClassSchema& schema();

  explicit RSyncStatus(const QString& id, const Fields& fields = {});
  // Wraps a stored (managed) record.
  explicit RSyncStatus(object_db::Object object);

  QString id() const;
  std::optional<bool> isContactSyncedOnce() const { return flag(u"isContactSyncedOnce"); }
  std::optional<bool> isTeammateSyncedOnce() const { return flag(u"isTeammateSyncedOnce"); }
  std::optional<bool> isCallSyncedOnce() const { return flag(u"isCallSyncedOnce"); }
  std::optional<bool> isQueueCallSyncedOnce() const { return flag(u"isQueueCallSyncedOnce"); }
  std::optional<bool> isVoicemailSyncedOnce() const { return flag(u"isVoicemailSyncedOnce"); }
  std::optional<bool> isTeamSyncedOnce() const { return flag(u"isTeamSyncedOnce"); }
  std::optional<QString> contactLastSyncTimestamp() const { return time(u"contactLastSyncTimestamp"); }
  std::optional<QString> callLastSyncTimestamp() const { return time(u"callLastSyncTimestamp"); }
  std::optional<QString> queueCallLastSyncTimestamp() const { return time(u"queueCallLastSyncTimestamp"); }
  std::optional<QString> teammateLastSyncTimestamp() const { return time(u"teammateLastSyncTimestamp"); }
  std::optional<QString> voicemailLastSyncTimestamp() const { return time(u"voicemailLastSyncTimestamp"); }
  std::optional<QString> teamLastSyncTimestamp() const { return time(u"teamLastSyncTimestamp"); }

  Fields fields() const;
  // A new unmanaged record: each given value in place of this record's (read now).
  RSyncStatus copyWith(const Changes& changes = {}) const;

  const object_db::Object& object() const { return object_; }
  bool isManaged() const { return object_.isManaged(); }

 private:
  std::optional<bool> flag(QStringView p) const { return object_.boolean(p); }
  std::optional<QString> time(QStringView p) const { return object_.text(p); }
  object_db::Object object_;
};

}  // namespace app_storage
