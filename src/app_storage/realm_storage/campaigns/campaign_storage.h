#pragma once

#include "app_storage/realm_storage/database_file.h"

namespace app_storage {

class CampaignStorage {
 public:
  // The record classes of "kq_campaigns.realm", in declaration order.
  static object_db::SchemaList classes();
  static const object_db::ClassSchema* findClass(const QString& name) { return findIn(classes(), name); }
  // Raised from 0 when the campaign record took its full layout.
  static constexpr quint64 kSchemaVersion = 1;
  static DatabaseFileSpec spec();
  static QCoro::Task<std::shared_ptr<object_db::Database>> createCampaignDatabase(QString applicationSupportPath);
};

}  // namespace app_storage
