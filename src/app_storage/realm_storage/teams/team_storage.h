#pragma once

#include "app_storage/realm_storage/database_file.h"

namespace app_storage {

class TeamStorage {
 public:
  // The record classes of "kq_teams.realm", in declaration order.
  static object_db::SchemaList classes();
  static const object_db::ClassSchema* findClass(const QString& name) { return findIn(classes(), name); }
  // Raised from 1 when the team name became required.
  static constexpr quint64 kSchemaVersion = 2;
  static DatabaseFileSpec spec();
  static QCoro::Task<std::shared_ptr<object_db::Database>> createTeamDatabase(QString applicationSupportPath);
};

}  // namespace app_storage
