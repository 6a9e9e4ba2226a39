#pragma once
// The buffered writer of one log file family ("APP" or "SIP") in the user's
// Documents folder.
//
// Lines are buffered on the logging thread and appended by the printer's own writer
// thread, one append at a time and in order; a failed append goes back in front of
// newer text and is retried after 50 ms and at every 500 ms tick. A new file starts
// at the first line after the local date changes, named with that line's date and
// hour. Log files of both families untouched for more than ten days are deleted when
// the printer opens its first file, after each change of file and once per 10,000
// lines; the folder scans and deletions also run on the writer thread.
//
// Each thread with an event loop has its own printers, reached by instance(name). A
// printer learns its folder on its thread's event loop, so on a thread without one
// its lines wait until flush() or the thread's end.

#include "core/time/clock.h"
#include "core/time/date_time.h"
#include "loggers/background_writer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace loggers {

class MyLogPrinter final : public QObject {
  Q_OBJECT

 public:
  // Tells where the log files go. Returns the folder path, or an empty text when the
  // platform has none (the printer then keeps its lines pending); throws a
  // std::exception when the platform cannot say.
  using FolderLookup = std::function<QString()>;
  static QString documentsFolder();

  static constexpr qint64 kRetentionSeconds = 864'000;
  static constexpr qint64 kLinesPerCleanup = 10'000;
  // Text held while the folder is unknown or the disk refuses it is bounded: the
  // oldest lines go first, and one line in their place says how many went.
  static constexpr qsizetype kMaxPendingChars = 4 * 1024 * 1024;

  // The printer of that name on this thread, created on first use; a later call with
  // another prefix returns the existing printer unchanged.
  static MyLogPrinter& instance(const QString& name, const QString& statementPrefix = {});
  // Writes out everything the printers of this thread still hold.
  static void flushAll();
  // Flushes and destroys the printers of this thread (program exit).
  static void shutdown();

  // Gives this thread a fresh, empty set of printers for the lifetime of the object,
  // finding their folder with the given lookup (tests).
  struct Registry;
  class ScopedInstances {
   public:
    explicit ScopedInstances(FolderLookup lookup = documentsFolder);
    ~ScopedInstances();
    ScopedInstances(const ScopedInstances&) = delete;
    ScopedInstances& operator=(const ScopedInstances&) = delete;

   private:
    std::unique_ptr<Registry> own_;
    Registry* previous_;
  };

  // Asks for the folder on the next turn of the event loop (or at flush()); lines
  // written before it is known are kept and written first.
  MyLogPrinter(QString logName, QString statementPrefix, FolderLookup lookup = documentsFolder);
  ~MyLogPrinter() override;

  // Queues one line; an LF is added. Never throws and never waits for the disk.
  void write(const QString& line);
  // Blocks until everything queued so far has been appended (or has failed again),
  // and runs the results; for program exit and tests.
  void flush();

  // logName "_" yyyy "_" MM "_" dd "_" HH in local time of forDate (default: now);
  // also printed on the console.
  QString getFileName(const QString& name, std::optional<core::DateTime> forDate = std::nullopt) const;

  // Files directly in folder whose whole name is an APP or SIP log name and whose last
  // modification lies before `before`, in listing order. A missing folder gives none.
  // Files whose status cannot be read are reported through `report` and left out.
  static QStringList getLogsByDate(const QString& folder, const core::DateTime& before,
                                   const std::function<void(const QString&)>& report = {});

  // Deletes the expired log files of the folder, on the writer thread.
  void manageLogs();

  const QString& logName() const { return logName_; }
  const QString& statementPrefix() const { return statementPrefix_; }
  bool isInitialized() const { return isInitialized_; }
  // Path of the current file; empty until the folder is known.
  const QString& filePath() const { return file_; }
  qint64 lineCount() const { return lineCount_; }

 private:
  // Lines bound for one file. Kept as a list so that a long burst never copies the
  // text gathered so far.
  struct Segment {
    QString path;
    QStringList parts;
  };
  using Buffer = std::deque<Segment>;
  struct AppendResult {
    Buffer unwritten;
    QString error;
  };

  void initialize();
  void enqueue(const QString& text);
  void processWrites();
  void onAppendDone(AppendResult result);
  void checkAndRotateLogFile();
  void rotateLogFile(const core::DateTime& now);
  void startCleanup(bool periodic);
  void console(const QString& text) const;
  static AppendResult appendSegments(Buffer segments);
  static void addToBuffer(Buffer& buffer, const QString& path, QStringList parts);
  void setLogDate(const core::DateTime& now);
  void boundBuffer();
  static QString droppedLine(qint64 count);

  QString file_;
  Buffer buffer_;
  bool isWriting_ = false;
  std::optional<core::DateTime> currentLogDate_;
  // The local day of currentLogDate_, as UTC microseconds [start, end).
  qint64 dayStartUs_ = 0;
  qint64 dayEndUs_ = 0;
  qint64 lineCount_ = 0;
  QString logName_;
  QString statementPrefix_;
  bool isInitialized_ = false;
  bool lookupAttempted_ = false;
  // Lines written before the folder was known, oldest first.
  std::deque<QString> pendingLines_;
  qsizetype pendingChars_ = 0;
  qint64 droppedPending_ = 0;
  FolderLookup lookup_;
  core::time::Timer tick_;
  core::time::Timer retry_;
  // Last member: its thread is joined before the fields its jobs touch go away.
  std::unique_ptr<BackgroundWriter> writer_;
};

}  // namespace loggers
