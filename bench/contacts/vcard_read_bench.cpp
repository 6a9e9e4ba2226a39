// Reading a vCard import of 10,000 cards (the import's bound): the time of
// readVCardFiles (the file read, parsed and ordered, on the calling thread) and the
// peak memory it takes beside what the process held before, as the kernel counts
// resident memory (the peak is reset before each read, /proc/self/clear_refs "5").
// "realistic": the cards a contacts store exports (names, two phones, an e-mail, an
// organisation, an address); "dense": the 10 MB bound filled with one-digit phone
// lines, the most contacts' data a file within the bounds can make.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>

#include <fstream>
#include <string>

#include "platform/contacts_store/contacts_store.h"

namespace {

QByteArray realisticCards(int n) {
  QByteArray out;
  for (int i = 0; i < n; ++i) {
    out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    out += QStringLiteral("FN:Given%1 Family%2\r\nN:Family%2;Given%1;;;\r\n").arg(i % 97).arg(i).toUtf8();
    out += QStringLiteral("TEL;TYPE=CELL:+1 555 %1\r\nTEL;TYPE=HOME:+44 20 7946 %2\r\n")
               .arg(i, 7, 10, QLatin1Char('0'))
               .arg(i % 10000, 4, 10, QLatin1Char('0'))
               .toUtf8();
    out += QStringLiteral("EMAIL:person%1@example.com\r\nORG:Company %1;Dept\r\nADR;TYPE=HOME:;;%1 High St;Town;;AB1;UK\r\n")
               .arg(i)
               .toUtf8();
    out += "END:VCARD\r\n";
  }
  return out;
}

// 10,000 cards of one-digit phones, as many as fit in 10 MB.
QByteArray denseCards(int n) {
  const qint64 budget = 10LL * 1024 * 1024;
  const QByteArray open("BEGIN:VCARD\r\nFN:A\r\n");
  const QByteArray close("END:VCARD\r\n");
  const QByteArray tel("TEL:1\r\n");
  const int perCard = int((budget / n - open.size() - close.size()) / tel.size());
  const QByteArray card = open + tel.repeated(perCard) + close;
  return card.repeated(n);
}

long kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

void resetPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

void run(benchmark::State& state, const QByteArray& text) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("contacts.vcf"));
  {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
  }
  const double fileMiB = double(QFileInfo(path).size()) / (1024 * 1024);
  long peakKiB = 0;
  size_t contacts = 0;
  for (auto _ : state) {
    resetPeak();
    const long before = kib("VmRSS");
    {
      contacts_store::StoreRead read = contacts_store::readVCardFiles({path});
      contacts = read.contacts.size();
      peakKiB = std::max(peakKiB, kib("VmHWM") - before);
      benchmark::DoNotOptimize(read);
    }
  }
  state.counters["contacts"] = double(contacts);
  state.counters["file_MiB"] = fileMiB;
  state.counters["peak_MiB"] = double(peakKiB) / 1024;
  state.counters["peak_per_file"] = double(peakKiB) / 1024 / fileMiB;
}

void BM_VCardImportRealistic(benchmark::State& state) { run(state, realisticCards(int(state.range(0)))); }
void BM_VCardImportDense(benchmark::State& state) { run(state, denseCards(int(state.range(0)))); }

BENCHMARK(BM_VCardImportRealistic)->Arg(10'000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_VCardImportDense)->Arg(10'000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
