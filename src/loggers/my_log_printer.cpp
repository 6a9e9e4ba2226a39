/*
 * Appends log lines to dated files without making the logging thread wait for the disk. Lines
 * written before the folder is known are held back; later ones go into a buffer of segments, one
 * per run of text for the same path. The whole buffer is handed to the printer's worker, and the
 * result comes back as a queued call on the printer's own thread, which puts failed text back and
 * tries again. The buffer and its flags are touched on that thread alone, so they need no lock.
 * Rotation and the deletion of old logs use the same worker.
 */
#include "loggers/my_log_printer.h"

#include "loggers/log_output.h"
#include "loggers/terminal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#endif

using namespace std::chrono_literals;

namespace loggers {

struct MyLogPrinter::Registry {
  FolderLookup lookup;
  std::map<QString, std::unique_ptr<MyLogPrinter>> printers;
};

namespace {

// The registry in use on this thread, null until the first registry() call; ScopedInstances swaps
// it for its own.
thread_local MyLogPrinter::Registry* t_registry = nullptr;

void shutdownAtExit() { MyLogPrinter::shutdown(); }

MyLogPrinter::Registry& registry() {
  if (!t_registry) {
    // The thread's own registry lives until the thread ends; on the main thread the
    // printers are flushed and closed while the application object still exists.
    thread_local MyLogPrinter::Registry base{MyLogPrinter::documentsFolder, {}};
    t_registry = &base;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
      qAddPostRoutine(shutdownAtExit);
    }
  }
  return *t_registry;
}

// Has to be called straight after the failing call, since a later one may change errno;
// appendToFile therefore takes the text before it truncates or closes.
QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString joinPath(const QString& folder, const QString& name) {
  return QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
}

// The log folder to owner-only (0700), as the database's folder: the logs name
// numbers, contacts and server addresses. Only bits are taken away.
void narrowFolder(const QString& folder) {
#ifdef Q_OS_UNIX
  const QByteArray p = QFile::encodeName(folder);
  struct stat st {};
  // Masking with 07700 drops the group and other bits and adds none: 0755 becomes 0700, while 0500
  // has nothing to lose and is left as it is.
  if (::stat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 077) != 0)
    ::chmod(p.constData(), st.st_mode & 07700);
#else
  Q_UNUSED(folder);
#endif
}

// Appends bytes to a file, creating it (owner read/write only) and its folders when
// missing; the data reaches the disk before this returns. Returns the error, or an
// empty text.
QString appendToFile(const QString& path, const QByteArray& bytes) {
  const QFileInfo info(path);
  const bool hadFolder = info.absoluteDir().exists();
  if (!QDir().mkpath(info.absolutePath())) return QStringLiteral("cannot create folder ") + info.absolutePath();
  // A folder that already existed keeps its mode here; only one made by the call above is
  // narrowed.
  if (!hadFolder) narrowFolder(info.absolutePath());
#ifdef Q_OS_UNIX
  const QByteArray native = QFile::encodeName(path);
  // Not through a link planted under the log's name: the lines would land in
  // whatever file it points at.
  const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errnoText();
  {
    // A file left from an earlier run, or made under another umask, is narrowed too.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, st.st_mode & 0600);
  }
  // The end of the file before this append, needed below to undo a partial one; -1 if the file
  // cannot seek, and then nothing is undone.
  const off_t start = ::lseek(fd, 0, SEEK_END);
  qint64 written = 0;
  QString error;
  while (written < bytes.size()) {
    // One call may take fewer bytes than asked, so the loop continues from what was written, and
    // an interrupted call is simply repeated.
    const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errnoText();
      break;
    }
    written += n;
  }
  if (!error.isEmpty() && written > 0 && start >= 0) {
    // Take a torn append back out, so the retry does not write its lines twice; only
    // when nobody else has appended since.
    struct stat st {};
    // With start 1000 and 300 bytes written, a size of 1300 is cut back to 1000; a size of 1350
    // means another writer added 50, and the file is left alone.
    if (::fstat(fd, &st) == 0 && st.st_size == start + written) (void)::ftruncate(fd, start);
  }
  // EINVAL means that this kind of file cannot be synced, which is not counted as a failed write.
  if (error.isEmpty() && ::fdatasync(fd) != 0 && errno != EINVAL) error = errnoText();
  ::close(fd);
  return error;
#else
  QFile f(path);
  const bool existed = f.exists();
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return f.errorString();
  if (!existed) f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (f.write(bytes) != bytes.size() || !f.flush()) return f.errorString();
  return {};
#endif
}

// Decides which files the cleanup may delete: the whole name must be SIP or APP followed by year,
// month and day, with the two-digit hour optional.
const QRegularExpression& logNamePattern() {
  static const QRegularExpression re(QStringLiteral(R"(^(SIP|APP)_\d{4}_\d{2}_\d{2}(_\d{2})?$)"));
  return re;
}

}  // namespace

QString MyLogPrinter::documentsFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Printers belong to the calling thread, so two threads asking for the same name get one each. The
// prefix counts only when the printer is created; later calls find it by name alone.
MyLogPrinter& MyLogPrinter::instance(const QString& name, const QString& statementPrefix) {
  Registry& r = registry();
  auto it = r.printers.find(name);
  if (it == r.printers.end()) {
    it = r.printers.emplace(name, std::make_unique<MyLogPrinter>(name, statementPrefix, r.lookup)).first;
  }
  return *it->second;
}

void MyLogPrinter::flushAll() {
  if (!t_registry) return;
  for (auto& [name, printer] : t_registry->printers) printer->flush();
}

void MyLogPrinter::shutdown() {
  if (!t_registry) return;
  flushAll();
  t_registry->printers.clear();
}

// Calling registry() for previous_ also creates the thread's own registry if there was none, so
// the destructor has one to put back. Scopes must end on the thread that opened them, the
// innermost first.
MyLogPrinter::ScopedInstances::ScopedInstances(FolderLookup lookup)
    : own_(std::make_unique<Registry>(Registry{std::move(lookup), {}})), previous_(&registry()) {
  t_registry = own_.get();
}

MyLogPrinter::ScopedInstances::~ScopedInstances() {
  own_->printers.clear();
  t_registry = previous_;
}

MyLogPrinter::MyLogPrinter(QString logName, QString statementPrefix, FolderLookup lookup)
    : logName_(std::move(logName)),
      statementPrefix_(std::move(statementPrefix)),
      lookup_(std::move(lookup)),
      writer_(std::make_unique<BackgroundWriter>()) {
  // Queued, so the folder lookup waits for the event loop or for flush(), whichever comes first;
  // write() holds lines back until then.
  QMetaObject::invokeMethod(this, [this] { initialize(); }, Qt::QueuedConnection);
}

// The order matters: flush() still needs the worker, the timers must not start another append, and
// the worker is joined while the other members exist, because its jobs use this object.
MyLogPrinter::~MyLogPrinter() {
  flush();
  tick_.cancel();
  retry_.cancel();
  writer_.reset();
}

// The printer speaks on the console mostly of its faults; its notices and traces say so.
void MyLogPrinter::console(const QString& text) const { printLine(text, LineKind::error); }

// Reached from the queued call and from each flush(), but only the first attempt counts. If the
// lookup throws or gives an empty folder, isInitialized_ stays false and write() goes on holding a
// limited amount of text.
void MyLogPrinter::initialize() {
  if (lookupAttempted_) return;
  lookupAttempted_ = true;
  QString folder;
  try {
    folder = lookup_ ? lookup_() : QString();
  } catch (const std::exception& e) {
    console(QStringLiteral("MyLogPrinter Error: ") + QString::fromUtf8(e.what()));
    return;
  }
  if (folder.isEmpty()) return;
  const core::DateTime now = core::DateTime::now();
  setLogDate(now);
  file_ = joinPath(folder, getFileName(logName_, now));
  narrowFolder(folder);
  printLine(statementPrefix_ + QStringLiteral(" Application Log File Path: ") + file_, LineKind::notice);
  isInitialized_ = true;
  tick_ = core::time::repeating(500ms, this, [this] {
    if (!buffer_.empty()) processWrites();
  });
  if (!pendingLines_.empty() || droppedPending_ > 0) {
    QString text;
    text.reserve(pendingChars_ + 64);
    // The note goes in front because the dropped lines were the oldest.
    if (droppedPending_ > 0) text += droppedLine(droppedPending_);
    for (const QString& l : pendingLines_) text += l;
    pendingLines_.clear();
    pendingChars_ = 0;
    droppedPending_ = 0;
    enqueue(text);
  }
  startCleanup(false);
}

void MyLogPrinter::write(const QString& line) {
  try {
    if (!isInitialized_) {
      pendingLines_.push_back(line + QLatin1Char('\n'));
      pendingChars_ += pendingLines_.back().size();
      // Drops the oldest entries but keeps the newest, even one that exceeds the limit by itself.
      // With a limit of 100, entries of 60, 30 and 40 make 130; dropping the first leaves 70.
      while (pendingChars_ > kMaxPendingChars && pendingLines_.size() > 1) {
        pendingChars_ -= pendingLines_.front().size();
        // Line ends are counted rather than entries, since one message may span several lines.
        droppedPending_ += pendingLines_.front().count(QLatin1Char('\n'));
        pendingLines_.pop_front();
      }
      return;
    }
    // Checked before the line is queued, so the first line after midnight already goes to the new
    // file.
    checkAndRotateLogFile();
    enqueue(line + QLatin1Char('\n'));
    if (++lineCount_ == kLinesPerCleanup) {
      lineCount_ = 0;
      startCleanup(true);
    }
  } catch (const std::exception& e) {
    console(QStringLiteral("LogPrinter: Error buffering log entry ") + QString::fromUtf8(e.what()));
  }
}

// Text joins the last segment only if the path is the same, which keeps the order across a
// rotation: paths A, A, B give two segments and so two appends.
void MyLogPrinter::addToBuffer(Buffer& buffer, const QString& path, QStringList parts) {
  if (!buffer.empty() && buffer.back().path == path) buffer.back().parts.append(std::move(parts));
  else buffer.push_back(Segment{path, std::move(parts)});
}

void MyLogPrinter::enqueue(const QString& text) {
  if (!buffer_.empty() && buffer_.back().path == file_) buffer_.back().parts.append(text);
  else buffer_.push_back(Segment{file_, QStringList{text}});
  processWrites();
}

// Only one chunk is out at a time. A second one could be written before a failed first one is put
// back, and the lines would change places. Text arriving meanwhile stays in buffer_ for the next
// call.
void MyLogPrinter::processWrites() {
  if (isWriting_ || buffer_.empty()) return;
  isWriting_ = true;
  Buffer chunk = std::exchange(buffer_, Buffer());
  writer_->post([this, chunk = std::move(chunk)]() mutable {
    AppendResult result = appendSegments(std::move(chunk));
    QMetaObject::invokeMethod(
        this, [this, result = std::move(result)]() mutable { onAppendDone(std::move(result)); },
        Qt::QueuedConnection);
  });
}

// Runs on the worker and works only on the segments it was given. Each is removed once written, so
// a failure hands back the failed one and those behind it: if B fails in A, B, C, then B and C
// return.
MyLogPrinter::AppendResult MyLogPrinter::appendSegments(Buffer segments) {
  AppendResult result;
  while (!segments.empty()) {
    const Segment& s = segments.front();
    QByteArray bytes;
    for (const QString& part : s.parts) bytes.append(part.toUtf8());
    const QString error = appendToFile(s.path, bytes);
    if (!error.isEmpty()) {
      result.error = error;
      result.unwritten = std::move(segments);
      break;
    }
    segments.pop_front();
  }
  return result;
}

void MyLogPrinter::onAppendDone(AppendResult result) {
  if (!result.error.isEmpty()) {
    console(QStringLiteral("Error writing to log file: ") + result.error);
    // What failed goes back in front of what arrived meanwhile, so lines keep their order.
    for (Segment& s : buffer_) addToBuffer(result.unwritten, s.path, std::move(s.parts));
    buffer_ = std::move(result.unwritten);
    boundBuffer();
  }
  isWriting_ = false;
  if (!buffer_.empty()) {
    // The pause keeps a failing disk from being tried in a tight loop; text that arrived during a
    // successful append leaves by the same timer.
    retry_ = core::time::singleShot(50ms, this, [this] { processWrites(); });
  }
}

QString MyLogPrinter::droppedLine(qint64 count) {
  return QStringLiteral("[%1 earlier log lines dropped: too much text waiting to be written]\n").arg(count);
}

void MyLogPrinter::boundBuffer() {
  qsizetype total = 0;
  for (const Segment& s : buffer_)
    for (const QString& part : s.parts) total += part.size();
  if (total <= kMaxPendingChars) return;
  qint64 dropped = 0;
  // A note left by an earlier trim is counted in again rather than stacked.
  static const QRegularExpression note(QStringLiteral("^\\[(\\d+) earlier log lines dropped: "));
  // Whole parts go, oldest first, until the total fits. With a limit of 100, parts of 60, 30 and
  // 40 characters lose the first; if that held two lines, the note put in front says 2.
  while (total > kMaxPendingChars && !buffer_.empty()) {
    Segment& front = buffer_.front();
    if (front.parts.isEmpty()) {
      buffer_.pop_front();
      continue;
    }
    if (front.parts.size() == 1 && buffer_.size() == 1) break;  // the newest text stays
    const QString part = front.parts.takeFirst();
    total -= part.size();
    const auto m = note.match(part);
    // A note standing for 5 lines adds 5 here, where counting its own line end would add 1.
    dropped += m.hasMatch() ? m.captured(1).toLongLong() : part.count(QLatin1Char('\n'));
  }
  while (!buffer_.empty() && buffer_.front().parts.isEmpty()) buffer_.pop_front();
  if (dropped > 0 && !buffer_.empty()) buffer_.front().parts.prepend(droppedLine(dropped));
}

void MyLogPrinter::setLogDate(const core::DateTime& now) {
  currentLogDate_ = now;
  const core::DateTime::Fields f = now.toLocal().fields();
  dayStartUs_ = core::DateTime::local(f.year, f.month, f.day).microsecondsSinceEpoch();
  // Taken from the calendar rather than by adding 24 hours, as a day on which the clocks change is
  // shorter or longer. On the 31st this passes day 32 and relies on core::DateTime::local to carry
  // it into the next month.
  dayEndUs_ = core::DateTime::local(f.year, f.month, f.day + 1).microsecondsSinceEpoch();
}

void MyLogPrinter::checkAndRotateLogFile() {
  if (!currentLogDate_) return;
  // Another local date is exactly an instant outside the current local day.
  const core::DateTime now = core::DateTime::now();
  const qint64 us = now.microsecondsSinceEpoch();
  // The end is exclusive, so midnight itself belongs to the new day. A clock set back to an
  // earlier day rotates as well. Comparing two integers avoids working out a local date for every
  // line.
  if (us < dayStartUs_ || us >= dayEndUs_) rotateLogFile(now);
}

void MyLogPrinter::rotateLogFile(const core::DateTime& now) {
  try {
    printLine(statementPrefix_ + QStringLiteral(" Rotating log file from ") + timestamp(*currentLogDate_) +
                  QStringLiteral(" to ") + timestamp(now),
              LineKind::trace);
    // Text already buffered carries the old file's path, so it still goes there.
    if (!buffer_.empty()) processWrites();
    // The new date holds even if the folder cannot be found: lines go on into the
    // previous file until the next day rather than retrying the lookup every line.
    setLogDate(now);
    const QString folder = lookup_ ? lookup_() : QString();
    // Thrown to share the report below; file_ has not been changed yet, so lines keep their old
    // destination.
    if (folder.isEmpty()) throw std::runtime_error("the Documents folder is unknown");
    file_ = joinPath(folder, getFileName(logName_, now));
    narrowFolder(folder);
    printLine(statementPrefix_ + QStringLiteral(" New log file path: ") + file_, LineKind::notice);
    // The rotation starts a cleanup of its own, so the count towards the periodic one begins
    // again.
    lineCount_ = 0;
    startCleanup(false);
  } catch (const std::exception& e) {
    console(statementPrefix_ + QStringLiteral(" Error rotating log file: ") + QString::fromUtf8(e.what()));
  }
}

// The hour is the one in which the file was chosen, not a sign of hourly rotation: a restart
// within the same hour appends to the same file, a later one starts another. Numbers are padded,
// so month 3 and hour 9 read 03 and 09.
QString MyLogPrinter::getFileName(const QString& name, std::optional<core::DateTime> forDate) const {
  const core::DateTime::Fields f = forDate.value_or(core::DateTime::now()).toLocal().fields();
  const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  const QString fileName = QStringLiteral("%1_%2_%3_%4_%5")
                               .arg(name, QStringLiteral("%1").arg(f.year, 4, 10, QLatin1Char('0')), two(f.month),
                                    two(f.day), two(f.hour));
  printLine(fileName, LineKind::trace);
  return fileName;
}

QStringList MyLogPrinter::getLogsByDate(const QString& folder, const core::DateTime& before,
                                        const std::function<void(const QString&)>& report) {
  QStringList found;
  if (folder.isEmpty()) return found;  // never the working directory
  const QDir dir(folder);
  if (!dir.exists()) return found;
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
  for (const QFileInfo& entry : entries) {
    const QString name = entry.fileName();
    if (!logNamePattern().match(name).hasMatch()) continue;
    const QString path = QDir::toNativeSeparators(entry.absoluteFilePath());
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(entry.absoluteFilePath()).constData(), &st) != 0) {
      if (report) report(QStringLiteral("Error getting file stats for: ") + name + QStringLiteral(" - ") + errnoText());
      continue;
    }
    // Microseconds, to match the cutoff: 2 s and 5000 ns give 2,000,005.
    const qint64 modifiedUs = static_cast<qint64>(st.st_mtim.tv_sec) * 1'000'000 + st.st_mtim.tv_nsec / 1000;
#else
    const QDateTime modified = entry.lastModified();
    if (!modified.isValid()) {
      if (report) report(QStringLiteral("Error getting file stats for: ") + name + QStringLiteral(" - unreadable"));
      continue;
    }
    const qint64 modifiedUs = modified.toMSecsSinceEpoch() * 1000;
#endif
    // Strictly older, so a file modified exactly at the cutoff stays.
    if (modifiedUs < before.microsecondsSinceEpoch()) found.append(path);
  }
  return found;
}

void MyLogPrinter::manageLogs() { startCleanup(false); }

// Looks up the folder on the calling thread and leaves the scan and the deletions to the worker,
// behind appends already queued. If the lookup throws, nothing is posted; an empty folder yields
// no files to delete.
void MyLogPrinter::startCleanup(bool periodic) {
  QString folder;
  try {
    folder = lookup_ ? lookup_() : QString();
  } catch (const std::exception& e) {
    console(periodic ? statementPrefix_ + QStringLiteral(" Error during periodic cleanup: ") + QString::fromUtf8(e.what())
                     : QStringLiteral("MyLogPrinter Error: ") + QString::fromUtf8(e.what()));
    return;
  }
  const core::DateTime cutoff = core::DateTime::now().subtract(std::chrono::seconds(kRetentionSeconds));
  const QString prefix = statementPrefix_;
  writer_->post([this, folder, cutoff, periodic, prefix] {
    // Collected on the worker and printed by the queued call below, so console output comes from
    // the printer's own thread.
    std::vector<std::pair<QString, LineKind>> messages;
    const auto report = [&messages](const QString& m) { messages.emplace_back(m, LineKind::error); };
    for (const QString& path : getLogsByDate(folder, cutoff, report)) {
      QFile f(path);
      if (f.remove()) messages.emplace_back(QStringLiteral("MyLogPrinter Deleted Old Log: ") + path, LineKind::trace);
      else messages.emplace_back(QStringLiteral("MyLogPrinter Error deleting old log: ") + f.errorString() +
                                     QStringLiteral(" ") + path,
                                 LineKind::error);
    }
    if (periodic)
      messages.emplace_back(prefix + QStringLiteral(" Periodic cleanup and log rotation completed"), LineKind::trace);
    QMetaObject::invokeMethod(
        this,
        [this, messages] {
          for (const auto& [m, kind] : messages) printLine(m, kind);
        },
        Qt::QueuedConnection);
  });
}

// Must be called on the printer's own thread, because it delivers that object's posted events
// itself instead of waiting for the event loop.
void MyLogPrinter::flush() {
  initialize();
  // A round delivers the finished append's result; text that arrived meanwhile (or
  // came back from a failure) leaves in the next one. A disk that keeps failing
  // must not hold the caller for ever.
  for (int round = 0; round < 4; ++round) {
    // A job posts its result before it ends, so once the worker is idle the result is ready to be
    // delivered. If text arrived during an append, the first round delivers that result and sends
    // the text, and the second finds the buffer empty and stops.
    writer_->waitIdle();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (buffer_.empty() || isWriting_) break;
    // The append starts right here, so the delayed retry is no longer needed.
    retry_.cancel();
    processWrites();
  }
  // Covers an append started in the last round, whose result would otherwise still be waiting.
  writer_->waitIdle();
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

}  // namespace loggers
