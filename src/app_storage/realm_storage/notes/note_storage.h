#pragma once

#include "app_storage/realm_storage/database_file.h"

namespace app_storage {

class NoteStorage {
 public:
  // The record classes of "kq_notes.realm", in declaration order.
  static object_db::SchemaList classes();
  static DatabaseFileSpec spec();
  static QCoro::Task<std::shared_ptr<object_db::Database>> createNoteDatabase(QString applicationSupportPath);
};

}  // namespace app_storage
