#pragma once
// Log files with chosen contents and modification times, and the archive checks by the
// independent unzip tools and Python's zipfile.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>

namespace kqtest {

// Runs the event loop until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

// Writes the file and sets its modification time (microseconds since the epoch).
inline QString writeLog(const QString& folder, const QString& name, const QByteArray& bytes, qint64 mtimeMicros) {
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
  f.write(bytes);
  f.close();
  struct timespec times[2];
  times[0].tv_sec = mtimeMicros / 1'000'000;
  times[0].tv_nsec = (mtimeMicros % 1'000'000) * 1000;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
  return path;
}

struct ToolResult {
  int exitCode = -1;
  QString output;
};

inline ToolResult runTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForStarted(10000)) return {-1, QStringLiteral("could not start ") + program};
  p.waitForFinished(60000);
  return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

// "name|yyyy-mm-dd hh:mm:ss|size" per entry, by Python's zipfile (the entry's DOS time).
inline QStringList zipEntries(const QString& zip) {
  const ToolResult r = runTool(QStringLiteral("python3"),
                               {QStringLiteral("-c"),
                                QStringLiteral("import sys,zipfile\n"
                                               "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                               "  print('%s|%04d-%02d-%02d %02d:%02d:%02d|%d' % ((i.filename,) + i.date_time + (i.file_size,)))"),
                                zip});
  if (r.exitCode != 0) return {QStringLiteral("python failed: ") + r.output};
  return r.output.split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace kqtest
