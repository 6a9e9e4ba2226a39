#pragma once
// Opening one database file: its path under the application-support folder, its
// record classes and schema version, when it is compacted, and what its opener
// prints when it fails. Every opener returns an open database or nothing.

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>

#include "platform/object_db/database.h"

namespace app_storage {

inline const QString kDatabaseFolder = QStringLiteral("KestrelioDS86");
// The teammate file is compacted only beyond this size (50 MiB).
inline constexpr qint64 kTeammateCompactionThreshold = 52'428'800;

enum class Compaction { Always, AboveThreshold, Never };

// What an opener does to the file system before the real opening.
enum class Preparation {
  None,
  FolderBeforeSchemas,     // the folder, with any missing parents
  EmptyFileBeforeSchemas,  // an empty file at the path when none is there
  EmptyFileAfterConfig,
  FolderAfterConfig,
};

struct DatabaseFileSpec {
  QString fileName;
  std::function<object_db::SchemaList()> classes;
  quint64 schemaVersion = 0;
  Compaction compaction = Compaction::Always;
  Preparation preparation = Preparation::None;
  bool reportsCompaction = false;  // the contact file's line after compacting
  // Prints the opener's own failure message; nothing when empty.
  std::function<void(const QString& error)> reportFailure;
  std::shared_ptr<const object_db::FieldCipher> cipher;
};

DatabaseFileSpec makeSpec(QString fileName, std::function<object_db::SchemaList()> classes, quint64 schemaVersion,
                          std::function<void(const QString& error)> reportFailure, Compaction compaction = Compaction::Always,
                          Preparation preparation = Preparation::None);

// A class of a file's list by its stored name; none for another name.
inline const object_db::ClassSchema* findIn(const object_db::SchemaList& classes, const QString& name) {
  for (const auto* c : classes)
    if (c->name() == name) return c;
  return nullptr;
}

QString databaseFilePath(const QString& applicationSupportPath, const QString& fileName);

// Prepares, compacts (when the file's rule says so) and opens one file, all on a worker
// thread so the event loop stays free while a large file is rewritten and opened; the
// open database then belongs to the caller's thread. Nothing when it failed (its
// message printed).
QCoro::Task<std::shared_ptr<object_db::Database>> openDatabaseFile(QString applicationSupportPath,
                                                                   DatabaseFileSpec spec);

}  // namespace app_storage
