// A 5,000-card vCard file read into the import page's model: the file is chosen, read
// and parsed on a worker, then the cards reach the page's list on the event loop. The
// total is from the page's creation to the last row in the model; the longest turn is
// the longest stretch the event loop spent between two waits meanwhile (the target is
// one frame, 16 ms).
#include <benchmark/benchmark.h>

#include <QThread>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "features/contacts/presentation/pages/import_contacts_page.h"
#include "features/contacts/presentation/widgets/selectable_contact_list.h"

namespace {

class GivenFile : public contacts_store::FileChoice {
 public:
  explicit GivenFile(QString path) : path_(std::move(path)) {}
  QCoro::Task<QStringList> chooseFiles() override { co_return QStringList{path_}; }

 private:
  QString path_;
};

QByteArray cards(int n) {
  QByteArray out;
  for (int i = 0; i < n; ++i) {
    out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    out += QStringLiteral("FN:Given%1 Family%2\r\nN:Family%2;Given%1;;;\r\n").arg(i % 97).arg(i).toUtf8();
    out += QStringLiteral("TEL;TYPE=CELL:+1 555 %1\r\nTEL;TYPE=HOME:+44 20 7946 %2\r\n").arg(i, 7, 10, QLatin1Char('0')).arg(i % 10000, 4, 10, QLatin1Char('0')).toUtf8();
    out += QStringLiteral("EMAIL:person%1@example.com\r\nORG:Company %1;Dept\r\nADR;TYPE=HOME:;;%1 High St;Town;;AB1;UK\r\n").arg(i).toUtf8();
    out += "END:VCARD\r\n";
  }
  return out;
}

void BM_VCardFileIntoImportPage(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("contacts.vcf"));
  {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(cards(int(state.range(0))));
  }
  qint64 longest = 0;
  qint64 batchTurn = 0;
  contacts::ImportSharePorts ports;
  ports.contactsStore = [&](QWidget*) {
    return std::make_shared<contacts_store::VCardFileStore>(std::make_shared<GivenFile>(path));
  };
  double longestMs = 0;
  for (auto _ : state) {
    longest = 0;
    QElapsedTimer total;
    total.start();
    auto* page = new contacts::ImportContactsPage(ports);
    page->resize(400, 560);
    page->show();
    batchTurn = 0;
    while (page->page()->list()->rowsModel()->rowCount() < int(state.range(0))) {
      // One pass over what is pending is one turn of the loop; the worker's parse runs
      // meanwhile and is not the loop's.
      QElapsedTimer one;
      one.start();
      const int before = page->page()->list()->rowsModel()->rowCount();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      longest = std::max(longest, one.nsecsElapsed());
      if (page->page()->list()->rowsModel()->rowCount() != before) batchTurn = std::max(batchTurn, one.nsecsElapsed());
      QThread::usleep(200);
    }
    state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
    longestMs = std::max(longestMs, double(longest) / 1e6);
    delete page;
  }
  state.counters["longest_turn_ms"] = longestMs;
  state.counters["rows_turn_ms"] = double(batchTurn) / 1e6;
}
BENCHMARK(BM_VCardFileIntoImportPage)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace
