#pragma once

#include "app_storage/realm_storage/database_file.h"

namespace app_storage {

class CompanyStorage {
 public:
  // The record classes of "kq_company.realm", in declaration order.
  static object_db::SchemaList classes();
  static const object_db::ClassSchema* findClass(const QString& name);
  // Raised from 0 when the company records took their full layout.
  static constexpr quint64 kSchemaVersion = 1;
  static DatabaseFileSpec spec();
  static QCoro::Task<std::shared_ptr<object_db::Database>> createCompanyDatabase(QString applicationSupportPath);
};

}  // namespace app_storage
