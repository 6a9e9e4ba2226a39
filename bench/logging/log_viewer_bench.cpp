// The log viewer and the seven-day export with large logs: what a developer with a long
// session's logs waits for, and how long the viewer's event loop is held meanwhile.
//
//   bench_log_viewer [--runs=N] [--folder=<dir>] [--sizes=10,50,200] [--export-mb=500]
//
// Per log size (SIP-shaped lines in a file of that many MB): the viewer model's first read,
// its one-second tick on the unchanged file and on the file grown by a line (time to the
// tick's end, and the longest stall of the loop meanwhile, from a 4 ms heartbeat), and on
// the 50 MB file a search ("INVITE", case-insensitive) from its start to its matches.
// Peak memory (VmHWM) is read after each size, sizes in rising order, so each figure is
// the peak up to that size. The export archives <export-mb> MB of logs in a child process
// of its own and reports that process's peak memory and time. Medians over the runs.

#include "features/logging/data/services/log_export_service.h"
#include "features/logging/data/services/log_folders.h"
#include "features/logging/presentation/bloc/log_viewer_model.h"
#include "core/time/clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

using logging::LogViewerModel;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double peakMiB() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return -1;
}

// A SIP log of about `mb` MB: a request, its answer and an app line, repeated.
void writeLog(const QString& path, int mb) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return;
  const qint64 target = qint64(mb) * 1024 * 1024;
  qint64 written = 0;
  for (int i = 0; written < target; ++i) {
    const QByteArray block =
        QStringLiteral(" 2026-12-18 09:%1:%2.%3, → INVITE sip:600@127.0.0.1 SIP/2.0 Via: SIP/2.0/WSS df7jal23ls0d.invalid;"
                       "branch=z9hG4bK%4 Call-ID: c%4 CSeq: 1 INVITE\n"
                       " 2026-12-18 09:%1:%2.%3, ← SIP/2.0 200 OK Via: SIP/2.0/WSS df7jal23ls0d.invalid;branch=z9hG4bK%4\n"
                       " 2026-12-18 09:%1:%2.%3, registration refreshed for demo@127.0.0.1, expires 600\n")
            .arg(i / 60 % 60, 2, 10, QChar(u'0'))
            .arg(i % 60, 2, 10, QChar(u'0'))
            .arg(i % 1000000, 6, 10, QChar(u'0'))
            .arg(i)
            .toUtf8();
    f.write(block);
    written += block.size();
  }
}

// How late a 4 ms heartbeat runs while it lives: the longest hold of the loop.
class Heartbeat {
 public:
  Heartbeat() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, double(clock_.nsecsElapsed()) / 1e6 - 4.0);
      clock_.restart();
      timer_.start(4);
    });
    clock_.start();
    timer_.start(4);
  }
  double longest() {
    // A hold still going on counts too.
    return std::max(longest_, double(clock_.nsecsElapsed()) / 1e6 - 4.0);
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  double longest_ = 0;
};

// Runs the task to its end on the event loop; answers its time in ms and the longest
// stall of the loop meanwhile.
std::pair<double, double> timed(QCoro::Task<> task) {
  Heartbeat beat;
  QElapsedTimer t;
  t.start();
  bool done = false;
  auto wrap = [&](QCoro::Task<> inner) -> QCoro::Task<> {
    co_await std::move(inner);
    done = true;
  };
  auto running = wrap(std::move(task));
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  const double ms = double(t.nsecsElapsed()) / 1e6;
  return {ms, std::max(0.0, beat.longest())};
}

struct SizeFigures {
  std::vector<double> firstRead, firstStall, unchanged, unchangedStall, grown, grownStall, search, searchStall;
  double peak = 0;
};

void runSize(const QString& folder, int mb, int runs, SizeFigures& out) {
  const QString path = QDir(folder).filePath(QStringLiteral("SIP_2026_12_18_09"));
  writeLog(path, mb);
  for (int r = 0; r < runs; ++r) {
    logging::LogViewerPorts ports;
    ports.setClipboard = [](const QString&) {};
    ports.downloadsFolder = [folder] { return folder; };
    ports.showMessage = [](const QString&, bool, int) {};
    LogViewerModel model(logging::ViewerKind::Sip, QStringLiteral("x"), path, ports);
    model.start();
    const auto [first, firstStall] = timed(model.refreshLogContent());
    out.firstRead.push_back(first);
    out.firstStall.push_back(firstStall);
    // Unchanged: same size and time.
    const auto [same, sameStall] = timed(model.refreshLogContent());
    out.unchanged.push_back(same);
    out.unchangedStall.push_back(sameStall);
    // Grown by a line.
    {
      QFile f(path);
      if (f.open(QIODevice::Append)) f.write(" 2026-12-18 09:59:59.999999, one more line\n");
    }
    const auto [grown, grownStall] = timed(model.refreshLogContent());
    out.grown.push_back(grown);
    out.grownStall.push_back(grownStall);
    if (mb == 50) {
      model.search(QStringLiteral("invite"));
      const auto [searched, searchStall] = timed(model.runSearch(QStringLiteral("invite")));
      if (model.matchPositions().empty()) std::fprintf(stderr, "the search found nothing\n");
      out.search.push_back(searched);
      out.searchStall.push_back(searchStall);
    }
    model.stop();
  }
  out.peak = peakMiB();
  QFile::remove(path);
}

// The child: exports the folder's logs to it and prints "<ms> <peak MiB> <archive bytes>".
int exportChild(const QString& folder) {
  logging::LogFolders folders;
  folders.documents = [folder] { return folder + QStringLiteral("/Documents"); };
  folders.fallbacks = [] { return QStringList(); };
  folders.downloads = [folder] { return folder + QStringLiteral("/Downloads"); };
  logging::LogExportService service(folders);
  const double before = peakMiB();
  QElapsedTimer t;
  t.start();
  const logging::SevenDayExport out = service.exportSevenDays(core::time::nowMicros());
  const double ms = double(t.nsecsElapsed()) / 1e6;
  std::printf("%.1f %.1f %.1f %lld\n", ms, before, peakMiB(),
              out.archivePath ? QFileInfo(*out.archivePath).size() : -1LL);
  return out.success ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 3 && args[1] == QLatin1String("--export-child")) return exportChild(args[2]);
  int runs = 5;
  QString base;
  QList<int> sizes{10, 50, 200};
  int exportMb = 500;
  for (const QString& a : args.mid(1)) {
    if (a.startsWith(QStringLiteral("--runs="))) runs = a.mid(7).toInt();
    if (a.startsWith(QStringLiteral("--folder="))) base = a.mid(9);
    if (a.startsWith(QStringLiteral("--export-mb="))) exportMb = a.mid(12).toInt();
    if (a.startsWith(QStringLiteral("--sizes="))) {
      sizes.clear();
      for (const QString& s : a.mid(8).split(u',')) sizes << s.toInt();
    }
  }
  QTemporaryDir dir(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/kq-log-bench-XXXXXX")
                                   : base + QStringLiteral("/kq-log-bench-XXXXXX"));
  if (!dir.isValid()) {
    std::fprintf(stderr, "no temporary folder\n");
    return 1;
  }
  std::printf("%-8s %12s %12s %12s %12s %12s %12s %12s %12s %10s\n", "log", "first ms", "first stall", "same ms",
              "same stall", "grown ms", "grown stall", "search ms", "search stall", "peak MiB");
  std::sort(sizes.begin(), sizes.end());
  for (int mb : sizes) {
    SizeFigures f;
    runSize(dir.path(), mb, runs, f);
    std::printf("%-8s %12.1f %12.1f %12.2f %12.1f %12.1f %12.1f %12s %12s %10.1f\n",
                qPrintable(QStringLiteral("%1 MB").arg(mb)), median(f.firstRead), median(f.firstStall),
                median(f.unchanged), median(f.unchangedStall), median(f.grown), median(f.grownStall),
                f.search.empty() ? "-" : qPrintable(QString::number(median(f.search), 'f', 1)),
                f.searchStall.empty() ? "-" : qPrintable(QString::number(median(f.searchStall), 'f', 1)), f.peak);
    std::fflush(stdout);
  }

  if (exportMb > 0) {
    const QString docs = dir.filePath(QStringLiteral("Documents"));
    QDir().mkpath(docs);
    QDir().mkpath(dir.filePath(QStringLiteral("Downloads")));
    // Five APP and five SIP files of a tenth each, all of the last days.
    for (int i = 0; i < 10; ++i)
      writeLog(QDir(docs).filePath(QStringLiteral("%1_2026_12_1%2_09").arg(i % 2 ? "SIP" : "APP").arg(i / 2)), exportMb / 10);
    std::vector<double> ms, peak, base0;
    QString archive;
    for (int r = 0; r < runs; ++r) {
      QFile::remove(dir.filePath(QStringLiteral("Downloads/logs_7_days.zip")));
      QProcess child;
      child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--export-child"), dir.path()});
      child.waitForFinished(600000);
      // The export's own console lines come first; the figures are the last line.
      const QList<QByteArray> w = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
      if (child.exitCode() != 0 || w.size() != 4) {
        std::fprintf(stderr, "the export failed: %s\n", child.readAllStandardError().constData());
        continue;
      }
      ms.push_back(w[0].toDouble());
      base0.push_back(w[1].toDouble());
      peak.push_back(w[2].toDouble());
      archive = QString::fromLatin1(w[3]);
    }
    std::printf("export of %d MB of logs: %.0f ms, peak %.1f MiB (%.1f MiB before it began), archive %s bytes\n",
                exportMb, median(ms), median(peak), median(base0), qPrintable(archive));
  }
  std::printf("load average: %s", qPrintable(QString::fromLatin1([] {
                QFile f(QStringLiteral("/proc/loadavg"));
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?\n");
              }())));
  return 0;
}
