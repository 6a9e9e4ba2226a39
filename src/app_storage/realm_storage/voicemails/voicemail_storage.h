#pragma once

#include "app_storage/realm_storage/database_file.h"

namespace app_storage {

class VoicemailStorage {
 public:
  // The record classes of "kq_voicemails.realm", in declaration order.
  static object_db::SchemaList classes();
  static const object_db::ClassSchema* findClass(const QString& name) { return findIn(classes(), name); }
  // Raised from 0 when the voicemail records took their full layout.
  static constexpr quint64 kSchemaVersion = 1;
  static DatabaseFileSpec spec();
  static QCoro::Task<std::shared_ptr<object_db::Database>> createTeammateDatabase(QString applicationSupportPath);
};

}  // namespace app_storage
