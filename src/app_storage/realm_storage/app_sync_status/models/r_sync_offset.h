#pragma once
// The paging offset of the contact list and the time of the last periodic contact
// fetch. The sync-offset file holds exactly one such record.

#include <QString>
#include <optional>

#include "core/time/date_time.h"
#include "platform/object_db/object.h"

namespace app_storage {

class RSyncOffset {
 public:
  struct Changes {
    std::optional<QString> id;
    std::optional<qint64> contactOffset;
    std::optional<core::DateTime> contactLastSync;
  };

  static const object_db::ClassSchema& schema();

  // contactOffset left out takes 0; contactLastSync left out is absent.
  explicit RSyncOffset(const QString& id, std::optional<qint64> contactOffset = std::nullopt,
                       std::optional<core::DateTime> contactLastSync = std::nullopt);
  explicit RSyncOffset(object_db::Object object);

  QString id() const;
  std::optional<qint64> contactOffset() const { return object_.integer(u"contactOffset"); }
  std::optional<core::DateTime> contactLastSync() const { return object_.timestamp(u"contactLastSync"); }
  // The contact cache clearing writes the stored record directly (inside a write
  // transaction when managed).
  void setContactOffset(std::optional<qint64> v) { object_.set(u"contactOffset", v); }

  RSyncOffset copyWith(const Changes& changes = {}) const;

  const object_db::Object& object() const { return object_; }
  bool isManaged() const { return object_.isManaged(); }

 private:
  object_db::Object object_;
};

}  // namespace app_storage
