// Building, parsing, adding __typename to and printing the largest operation
// documents (the signed-in user query and contacts with filter), and, in the same
// run, graphql-js's parse and print of the same texts. Target: under 1 ms each.

#include "graphql/document/document.h"
#include "graphql/field_maps.h"
#include "graphql/operations.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using namespace graphql;

// Times building the text of two operations and running prepareForWire on them, then gets a node
// script's timings for the same texts. The build benchmarks call the builders inside the loop,
// while the prepareForWire ones call them once beforehand, so building stays out of those figures.
// The node benchmark passes the texts through a temporary JSON file and reads a JSON object of
// timings from the script's standard output.
QString userDocument() {
  return operation::documentText(operation::Kind::query, QStringLiteral("user"), {{"id", "ID"}},
                                 operation::renderFieldMap(fieldmaps::signedInUser()));
}

QString contactsDocument() {
  return operation::documentText(
      operation::Kind::query, QStringLiteral("contactsWithFilter"),
      {{"text", "String"}, {"limit", "Int"}, {"offset", "Int"}, {"filters", "ContactsWithFiltersInput"}},
      operation::renderStoredSelection(
          operation::lookupStored(Query::predefinedQueries(), "ContactsWithFilter", "contactsWithFilter")));
}

void BM_BuildUserDocument(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(userDocument());
}
BENCHMARK(BM_BuildUserDocument);

void BM_BuildContactsWithFilterDocument(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(contactsDocument());
}
BENCHMARK(BM_BuildContactsWithFilterDocument);

void BM_ParseTypenamePrintUser(benchmark::State& state) {
  const QString text = userDocument();
  for (auto _ : state) benchmark::DoNotOptimize(document::prepareForWire(text));
}
BENCHMARK(BM_ParseTypenamePrintUser);

void BM_ParseTypenamePrintContactsWithFilter(benchmark::State& state) {
  const QString text = contactsDocument();
  for (auto _ : state) benchmark::DoNotOptimize(document::prepareForWire(text));
}
BENCHMARK(BM_ParseTypenamePrintContactsWithFilter);

// graphql-js on the same texts, run once through node; its microseconds per
// parse-and-print appear as counters.
void BM_GraphQLJsParsePrint(benchmark::State& state) {
  for (auto _ : state) {
    // The folder and the file in it are removed when this goes out of scope, so it has to outlive
    // the node process that reads the file.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("docs.json"));
    {
      // The inner block closes the file, which flushes its buffer, before node starts. Without it
      // node could read a cut-off document.
      QFile f(file);
      if (!f.open(QIODevice::WriteOnly)) {
        state.SkipWithError("no temporary file");
        return;
      }
      const Json docs = {{"user", userDocument().toStdString()}, {"contactsWithFilter", contactsDocument().toStdString()}};
      f.write(QByteArray::fromStdString(docs.dump()));
    }
    QProcess node;
    node.start(QStringLiteral("node"),
               {QStringLiteral(KQ_SOURCE_DIR "/tests/peers/graphql/parse_print_timing.js"), file, QStringLiteral("2000")});
    // waitForFinished also returns false when node could not be started or is still running after
    // 120 seconds, so the exit code is looked at only for a finished process.
    if (!node.waitForFinished(120000) || node.exitCode() != 0) {
      state.SkipWithError("node with graphql-js did not run (scripts/install-npm-peers.sh)");
      return;
    }
    // With exceptions turned off, bad text gives a discarded value, which is not an object and so
    // ends in the error below.
    const Json times = Json::parse(node.readAllStandardOutput().toStdString(), nullptr, false);
    if (!times.is_object()) {
      state.SkipWithError("unreadable timing");
      return;
    }
    // The script's keys become part of the counter names: a key "user" shows as graphqljs_us_user.
    // The values must be numbers, or get throws.
    for (const auto& [k, v] : times.items()) state.counters["graphqljs_us_" + k] = v.get<double>();
  }
}
BENCHMARK(BM_GraphQLJsParsePrint)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
