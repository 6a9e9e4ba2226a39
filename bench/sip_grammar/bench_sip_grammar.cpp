// Throughput of the SIP grammar on URIs and name-addr values of the kinds a
// registrar and a WebSocket edge send: bytes and values per second.

#include "sip/grammar/grammar.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include <vector>

namespace {

// Each benchmark hands a fixed list of values to Grammar::parseUtf8, and one iteration is a pass
// over the whole list, not a single value. The lists are built on first use and then shared by
// reference, so no iteration pays for making them. run serves the lists that need one rule;
// BM_RegistrarHeaders has its own loop because there each value brings its rule along. Totals are
// the iterations times the amount of one pass, and a value that does not parse marks the benchmark
// as failed.
const std::vector<QByteArray>& uris() {
  static const std::vector<QByteArray> v{
      "sip:alice@pbx.example.com",
      "sip:+14155550123@pbx.example.com;user=phone",
      "sips:bob@edge.example.net:19306;transport=ws;lr",
      "sip:df7jal23ls0d.invalid;transport=ws",
      "sip:1001@192.0.2.10:5060;transport=udp;ob",
      "sip:alice@[2001:db8::1]:5061;transport=tls;maddr=239.255.255.1",
      "sip:%61lice@pbx.example.com?Subject=hello&Priority=urgent",
      "sip:agent-7@voice.example.com;x-queue=support;gr=urn:uuid:0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d",
  };
  return v;
}

// Covers the forms of the display name: none, quoted, a bare token, escaped quotes inside quotes,
// and leading spaces with a two-byte UTF-8 letter.
const std::vector<QByteArray>& nameAddrs() {
  static const std::vector<QByteArray> v{
      "<sip:alice@pbx.example.com>",
      "\"Alice Smith\" <sip:alice@pbx.example.com>;tag=9fxced76sl",
      "Bob <sips:bob@edge.example.net:19306;transport=ws>",
      "\"Support \\\"Tier 2\\\"\" <sip:+14155550123@pbx.example.com;user=phone>",
      "<sip:df7jal23ls0d.invalid;transport=ws;ob>",
      "  \"Caf\xc3\xa9 Desk\" <sip:1001@192.0.2.10:5060>",
  };
  return v;
}

// Header values of a registrar's 401 and 200, each with the rule the message
// parser starts for it.
const std::vector<std::pair<QByteArray, QString>>& headerValues() {
  // Apart from the status line, only the value is stored, without the header name, since the rule
  // starts at the value. Neighbouring literals join into one value, as in the Contact entry.
  static const std::vector<std::pair<QByteArray, QString>> v{
      {"SIP/2.0 401 Unauthorized", QStringLiteral("Request_Response")},
      {"SIP/2.0/WSS df7jal23ls0d.invalid;rport=52044;branch=z9hG4bK3417218;received=192.0.2.77",
       QStringLiteral("Via")},
      {"\"Desk 1001\" <sip:1001@pbx.example.com>;tag=8dk2l1a9zq", QStringLiteral("From")},
      {"<sip:1001@pbx.example.com>;tag=5497176f96ac98204aead303f19a0d17.a4db251d", QStringLiteral("To")},
      {"3kd9dk2lq8x0zqp0w1ab", QStringLiteral("Call_ID")},
      {"2 REGISTER", QStringLiteral("CSeq")},
      {"Digest realm=\"pbx.example.com\", nonce=\"ayPIKGsjxvx7gAN7YeqRf4Ni654/mVaT\", qop=\"auth\", algorithm=MD5",
       QStringLiteral("WWW_Authenticate")},
      {"<sip:1001@df7jal23ls0d.invalid;transport=ws>;expires=600;+sip.instance=\"<urn:uuid:0a1b2c3d-4e5f-6a7b-"
       "8c9d-0e1f2a3b4c5d>\";reg-id=1;pub-gruu=\"sip:1001@pbx.example.com;gr=urn:uuid:0a1b2c3d-4e5f-6a7b-8c9d-"
       "0e1f2a3b4c5d\"",
       QStringLiteral("Contact")},
      {"0", QStringLiteral("Content_Length")},
  };
  return v;
}

void run(benchmark::State& state, const std::vector<QByteArray>& inputs, const QString& rule) {
  qint64 bytes = 0;
  // Summed once outside the timed loop. These are UTF-8 bytes, so an accented letter counts as
  // two.
  for (const QByteArray& in : inputs) bytes += in.size();
  for (auto _ : state) {
    for (const QByteArray& in : inputs) {
      auto v = sip::grammar::Grammar::parseUtf8(in, rule);
      // Checked on every parse, so a rule that stops accepting an input shows up as an error and
      // not as a faster result.
      if (v.isFailure()) state.SkipWithError("a benchmark input did not parse");
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  // Eight URIs over 1,000 iterations count as 8,000 items.
  state.SetItemsProcessed(state.iterations() * static_cast<qint64>(inputs.size()));
}

void BM_SipUri(benchmark::State& state) { run(state, uris(), QStringLiteral("SIP_URI")); }
void BM_NameAddr(benchmark::State& state) { run(state, nameAddrs(), QStringLiteral("name_addr")); }

void BM_RegistrarHeaders(benchmark::State& state) {
  qint64 bytes = 0;
  for (const auto& [in, rule] : headerValues()) bytes += in.size();
  for (auto _ : state) {
    // Very short and very long values are mixed here, so the item rate is an average for this set
    // of nine and shifts when an entry is added.
    for (const auto& [in, rule] : headerValues()) {
      auto v = sip::grammar::Grammar::parseUtf8(in, rule);
      if (v.isFailure()) state.SkipWithError("a benchmark input did not parse");
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<qint64>(headerValues().size()));
}

}  // namespace

BENCHMARK(BM_RegistrarHeaders);
BENCHMARK(BM_SipUri);
BENCHMARK(BM_NameAddr);
// Supplies main, which runs the benchmarks in the order they are registered above.
BENCHMARK_MAIN();
