#include "app_storage/realm_storage/database_file.h"

#include <charconv>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "app_storage/storage_console.h"
#include "platform/object_db/file_modes.h"
#include "platform/object_db/worker.h"

namespace app_storage {
namespace {

void makeFolder(const QString& folder) { object_db::makePrivateFolder(folder); }

void makeEmptyFile(const QString& path) {
  if (QFileInfo::exists(path)) return;
  makeFolder(QFileInfo(path).absolutePath());
  object_db::makePrivateFile(path);
}

// Like Dart's double printing: the shortest form that reads back, and ".0" on whole numbers.
QString decimal(double v) {
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  QString s = QString::fromLatin1(buf, end - buf);
  if (!s.contains(u'.') && !s.contains(u'e')) s += QStringLiteral(".0");
  return s;
}

}  // namespace

DatabaseFileSpec makeSpec(QString fileName, std::function<object_db::SchemaList()> classes, quint64 schemaVersion,
                          std::function<void(const QString& error)> reportFailure, Compaction compaction,
                          Preparation preparation) {
  DatabaseFileSpec s;
  s.fileName = std::move(fileName);
  s.classes = std::move(classes);
  s.schemaVersion = schemaVersion;
  s.reportFailure = std::move(reportFailure);
  s.compaction = compaction;
  s.preparation = preparation;
  return s;
}

QString databaseFilePath(const QString& applicationSupportPath, const QString& fileName) {
  return QDir::toNativeSeparators(QDir::cleanPath(applicationSupportPath + u'/' + kDatabaseFolder + u'/' + fileName));
}

namespace {

// Everything an opener does, in the calling thread: prepare, compact when the rule
// says so, open. Prints its messages and gives nothing on failure.
std::shared_ptr<object_db::Database> openNow(const QString& applicationSupportPath, const DatabaseFileSpec& spec) {
  try {
    const QString path = databaseFilePath(applicationSupportPath, spec.fileName);
    const QString folder = QFileInfo(path).absolutePath();
    if (spec.preparation == Preparation::FolderBeforeSchemas) makeFolder(folder);
    if (spec.preparation == Preparation::EmptyFileBeforeSchemas) makeEmptyFile(path);

    object_db::Config config;
    config.path = path;
    config.classes = spec.classes();
    config.schemaVersion = spec.schemaVersion;
    config.cipher = spec.cipher;

    if (spec.preparation == Preparation::EmptyFileAfterConfig) makeEmptyFile(path);
    if (spec.preparation == Preparation::FolderAfterConfig) makeFolder(folder);

    bool compact = spec.compaction == Compaction::Always;
    if (spec.compaction == Compaction::AboveThreshold) {
      const QFileInfo info(path);
      if (info.isFile() && info.size() > kTeammateCompactionThreshold) {
        console::print(QStringLiteral("[TeammateStorage] Database size: %1MB, attempting compaction")
                           .arg(decimal(double(info.size()) / 1048576.0)));
        compact = true;
      }
    }
    if (compact) {
      const bool compacted = object_db::Database::compact(config);
      if (spec.reportsCompaction)
        console::print(QStringLiteral("LocalDataStorage: Name: %1, Compacted: %2, PATH: %3")
                           .arg(spec.fileName, compacted ? QStringLiteral("true") : QStringLiteral("false"), path));
    }

    makeFolder(folder);
    return object_db::Database::open(config);
  } catch (const std::exception& e) {
    if (spec.reportFailure) spec.reportFailure(QString::fromUtf8(e.what()));
    return {};
  }
}

}  // namespace

QCoro::Task<std::shared_ptr<object_db::Database>> openDatabaseFile(QString applicationSupportPath, DatabaseFileSpec spec) {
  // Rewriting and opening a filled file takes a noticeable time (and every opening
  // commits to the disk): all of it runs on a worker, and the open database is handed
  // to the caller's thread, where it is used from then on.
  auto result = std::make_shared<std::shared_ptr<object_db::Database>>();
  QThread* home = QThread::currentThread();
  std::function<void()> job = [applicationSupportPath, spec, result, home] {
    *result = openNow(applicationSupportPath, spec);
    if (*result) (*result)->moveToThread(home);
  };
  co_await object_db::runOnWorker(std::move(job));
  co_return std::move(*result);
}

}  // namespace app_storage
