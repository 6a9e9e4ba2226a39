// Whole-message parsing of a corpus of SIP messages as a registrar and a
// proxy send them, with our parser and, in the same run, three C parsers for
// reference. Prints messages per second of each and our speed relative to them.

#include "sip/parser.h"

#include <benchmark/benchmark.h>

#include <belle-sip/belle-sip.h>

extern "C" {
#include <osipparser2/osip_message.h>
#include <osipparser2/osip_parser.h>
#include <sofia-sip/msg.h>
#include <sofia-sip/sip.h>
#include <sofia-sip/sip_header.h>
}

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Four benchmarks put the same corpus through four parsers, and main compares their rates at the
// end. wire lets the messages be written with plain newlines and puts a carriage return before
// each, as SIP requires, so its input must not contain any itself. Each benchmark counts one item
// per message, which makes items per second mean messages per second. RateReporter collects these
// rates by benchmark name while results are printed, and main looks them up by the same names, so
// renaming a benchmark function means changing main too.
std::string wire(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') out += '\r';
    out += *p;
  }
  return out;
}

// Content-Length has to match the body after wire has lengthened it. The INVITE body has seven
// lines and 129 bytes with their line ends; the NOTIFY body is 19 characters plus two, hence 21.
// Editing a body means counting again.
const std::vector<std::string>& corpus() {
  static const std::vector<std::string> messages = {
      wire("REGISTER sip:example.com SIP/2.0\n"
           "Via: SIP/2.0/WSS h1x2y3z4w5v6.invalid;branch=z9hG4bK1957747793\n"
           "Max-Forwards: 69\n"
           "To: <sip:alice@example.com>\n"
           "From: <sip:alice@example.com>;tag=ft7a9b2c4d\n"
           "Call-ID: k7q2pabcdefghij12345\n"
           "CSeq: 4712 REGISTER\n"
           "Authorization: Digest algorithm=MD5, username=\"alice\", realm=\"example.com\", "
           "nonce=\"ZB3Vr2QdOYP5mR1q0Hd3Bq1dbs5L0tOJ\", uri=\"sip:example.com\", "
           "response=\"6629fae49393a05397450978507c4ef1\", qop=auth, cnonce=\"8ik2qmtu3ab7\", nc=00000001\n"
           "Contact: <sip:alice@h1x2y3z4w5v6.invalid;transport=ws>;"
           "+sip.instance=\"<urn:uuid:0d9f9c3e-1b6e-4d8a-9a51-6c0e6d2f4a11>\";reg-id=1;expires=300\n"
           "Expires: 300\n"
           "Allow: INVITE,ACK,CANCEL,BYE,UPDATE,MESSAGE,OPTIONS,REFER,INFO,NOTIFY\n"
           "Supported: path,gruu,outbound\n"
           "User-Agent: Kestrelio 0.1.0 Windows\n"
           "Content-Length: 0\n\n"),
      wire("SIP/2.0 401 Unauthorized\n"
           "Via: SIP/2.0/WSS h1x2y3z4w5v6.invalid;rport=52114;received=127.0.0.1;branch=z9hG4bK1804289383\n"
           "To: <sip:alice@example.com>;tag=b27e1a1d33761e85846fc98f5f3a7e58.0b1c\n"
           "From: <sip:alice@example.com>;tag=ft7a9b2c4d\n"
           "Call-ID: k7q2pabcdefghij12345\n"
           "CSeq: 4711 REGISTER\n"
           "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"ZB3Vr2QdOYP5mR1q0Hd3Bq1dbs5L0tOJ\", "
           "qop=\"auth\"\n"
           "Server: kamailio (5.6.3 (x86_64/linux))\n"
           "Content-Length: 0\n\n"),
      wire("SIP/2.0 200 OK\n"
           "Via: SIP/2.0/WSS h1x2y3z4w5v6.invalid;rport=52114;received=127.0.0.1;branch=z9hG4bK1957747793\n"
           "To: <sip:alice@example.com>;tag=b27e1a1d33761e85846fc98f5f3a7e58.4d2a\n"
           "From: <sip:alice@example.com>;tag=ft7a9b2c4d\n"
           "Call-ID: k7q2pabcdefghij12345\n"
           "CSeq: 4712 REGISTER\n"
           "Contact: <sip:alice@h1x2y3z4w5v6.invalid;transport=ws>;expires=300;"
           "+sip.instance=\"<urn:uuid:0d9f9c3e-1b6e-4d8a-9a51-6c0e6d2f4a11>\";reg-id=1, "
           "<sip:alice@192.0.2.7:5060>;expires=41\n"
           "Contact: \"Desk\" <sip:alice@desk.example.com>;expires=3600\n"
           "Server: kamailio (5.6.3 (x86_64/linux))\n"
           "Content-Length: 0\n\n"),
      wire("INVITE sip:alice@h1x2y3z4w5v6.invalid;transport=ws SIP/2.0\n"
           "Record-Route: <sip:127.0.0.1:8443;transport=ws;r2=on;lr>\n"
           "Record-Route: <sip:127.0.0.1;r2=on;lr>\n"
           "Via: SIP/2.0/WSS 127.0.0.1:8443;branch=z9hG4bKa1b2.0\n"
           "Via: SIP/2.0/UDP 127.0.0.1:5070;received=127.0.0.1;branch=z9hG4bK-99-1-0\n"
           "From: \"Bob\" <sip:bob@example.com>;tag=99SIPpTag001\n"
           "To: <sip:alice@example.com>\n"
           "Call-ID: 1-99@127.0.0.1\n"
           "CSeq: 1 INVITE\n"
           "Contact: <sip:bob@127.0.0.1:5070>\n"
           "Max-Forwards: 69\n"
           "Subject: Performance Test\n"
           "Content-Type: application/sdp\n"
           "Content-Length: 129\n"
           "\n"
           "v=0\n"
           "o=user1 53655765 2353687637 IN IP4 127.0.0.1\n"
           "s=-\n"
           "c=IN IP4 127.0.0.1\n"
           "t=0 0\n"
           "m=audio 6000 RTP/AVP 0\n"
           "a=rtpmap:0 PCMU/8000\n"),
      wire("SIP/2.0 180 Ringing\n"
           "Via: SIP/2.0/WSS h1x2y3z4w5v6.invalid;rport=52114;received=127.0.0.1;branch=z9hG4bK12046725700000000\n"
           "Record-Route: <sip:127.0.0.1;r2=on;lr>\n"
           "Record-Route: <sip:127.0.0.1:8443;transport=ws;r2=on;lr>\n"
           "From: <sip:alice@example.com>;tag=0vf3rrgauf\n"
           "To: <sip:bob@example.com>;tag=99SIPpTag012\n"
           "Call-ID: k7q2pnu3hyoh5jczbupw\n"
           "CSeq: 5823 INVITE\n"
           "Contact: <sip:bob@127.0.0.1:5070;transport=UDP>\n"
           "Content-Length: 0\n\n"),
      wire("BYE sip:alice@h1x2y3z4w5v6.invalid;transport=ws SIP/2.0\n"
           "Via: SIP/2.0/WSS 127.0.0.1:8443;branch=z9hG4bKc3d4.0\n"
           "Via: SIP/2.0/UDP 127.0.0.1:5070;received=127.0.0.1;branch=z9hG4bK-99-1-7\n"
           "From: \"Bob\" <sip:bob@example.com>;tag=99SIPpTag001\n"
           "To: <sip:alice@example.com>;tag=ab12cd34ef\n"
           "Call-ID: 1-99@127.0.0.1\n"
           "CSeq: 2 BYE\n"
           "Max-Forwards: 69\n"
           "Reason: Q.850;cause=16;text=\"Normal call clearing\"\n"
           "Content-Length: 0\n\n"),
      wire("NOTIFY sip:alice@h1x2y3z4w5v6.invalid;transport=ws SIP/2.0\n"
           "Via: SIP/2.0/WSS 127.0.0.1:8443;branch=z9hG4bKe5f6.0\n"
           "From: <sip:bob@example.com>;tag=99SIPpTag001\n"
           "To: <sip:alice@example.com>;tag=ab12cd34ef\n"
           "Call-ID: 1-99@127.0.0.1\n"
           "CSeq: 3 NOTIFY\n"
           "Max-Forwards: 69\n"
           "Event: refer;id=4711\n"
           "Subscription-State: active;expires=60\n"
           "Contact: <sip:bob@127.0.0.1:5070>\n"
           "Content-Type: message/sipfrag;version=2.0\n"
           "Content-Length: 21\n"
           "\n"
           "SIP/2.0 180 Ringing\n"),
  };
  return messages;
}

void BM_Ours(benchmark::State& state) {
  // Bytes as a transport hands them over.
  std::vector<QByteArray> texts;
  // Copied into byte arrays before the loop, so the conversion is not timed.
  for (const std::string& m : corpus()) texts.push_back(QByteArray::fromStdString(m));
  // One trial pass finds a refused message, which keeps the check out of the timed loop below.
  for (const QByteArray& t : texts)
    if (!sip::parser::parseMessage(t, nullptr)) state.SkipWithError("our parser refused a corpus message");
  for (auto _ : state) {
    // The result is a temporary that dies at the end of the statement, so releasing it is timed
    // along with the parse, as it is for the C parsers.
    for (const QByteArray& t : texts) benchmark::DoNotOptimize(sip::parser::parseMessage(t, nullptr));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

// The library's parser tables must be set up by parser_init before the first message is parsed;
// once is enough, so it stays outside the loop.
void BM_Osip(benchmark::State& state) {
  parser_init();
  for (auto _ : state) {
    for (const std::string& m : corpus()) {
      osip_message_t* msg = nullptr;
      osip_message_init(&msg);
      // Zero means success. The message is freed in either case, so a refusal does not leak it.
      if (osip_message_parse(msg, m.data(), m.size()) != 0) state.SkipWithError("osip refused a corpus message");
      osip_message_free(msg);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corpus().size()));
}

// msg_make copies the text into a new message and parses it; the sip_t is a view into that message
// and not an object of its own.
void BM_Sofia(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& m : corpus()) {
      msg_t* msg = msg_make(sip_default_mclass(), 0, m.data(), static_cast<ssize_t>(m.size()));
      sip_t* sip = msg ? sip_object(msg) : nullptr;
      // Getting a message back does not prove that it parsed. It counts as refused if there is no
      // SIP object, if an error was recorded, or if it has neither a request line nor a status
      // line.
      if (!sip || sip->sip_error || (!sip->sip_request && !sip->sip_status))
        state.SkipWithError("sofia refused a corpus message");
      benchmark::DoNotOptimize(sip);
      // Has to come after the last use of sip, which goes away with the message.
      msg_destroy(msg);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corpus().size()));
}

void BM_BelleSip(benchmark::State& state) {
  // Keeps the library's log output, which would otherwise count as parsing time, down to fatal
  // errors.
  belle_sip_set_log_level(BELLE_SIP_LOG_FATAL);
  for (auto _ : state) {
    for (const std::string& m : corpus()) {
      // Receives the number of bytes consumed; the call wants it, but the benchmark does not use
      // it.
      size_t used = 0;
      belle_sip_message_t* msg = belle_sip_message_parse_raw(m.data(), m.size(), &used);
      if (!msg) state.SkipWithError("belle-sip refused a corpus message");
      benchmark::DoNotOptimize(msg);
      // Each pass gives its message back, so memory does not grow with the iterations. A refused
      // message has nothing to release.
      if (msg) belle_sip_object_unref(msg);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corpus().size()));
}

// The function names become the benchmark names under which the rates are stored.
BENCHMARK(BM_Ours);
BENCHMARK(BM_Osip);
BENCHMARK(BM_Sofia);
BENCHMARK(BM_BelleSip);

// Keeps each run's messages per second for the closing comparison.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  // The base class is called first, so the usual console table still appears.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const auto it = r.counters.find("items_per_second");
      // The counter comes from SetItemsProcessed and is already a rate when runs are reported. A
      // run that ended in an error leaves no entry, so its speed is not compared.
      if (it != r.counters.end() && !r.error_occurred) rates[r.benchmark_name()] = it->second.value;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace

// Written out instead of using the library's ready-made main, because the reporter has to be
// passed in and read after the run.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Indexing the map gives 0 for a benchmark that failed or was left out by a command-line filter,
  // and the line below then prints 0 for it.
  const double ours = reporter.rates["BM_Ours"];
  std::printf("\nmessages per second: ours %.0f, libosip2 %.0f, sofia-sip %.0f, belle-sip %.0f\n", ours,
              reporter.rates["BM_Osip"], reporter.rates["BM_Sofia"], reporter.rates["BM_BelleSip"]);
  for (const char* other : {"BM_Osip", "BM_Sofia", "BM_BelleSip"}) {
    const double rate = reporter.rates[other];
    // Both rates must be above zero, which avoids a division by zero and a meaningless ratio.
    // Adding 3 skips the prefix, so BM_Osip prints as Osip. Rates of 200,000 and 50,000 give 4.00,
    // so above 1 means ours is faster.
    if (rate > 0 && ours > 0) std::printf("ours / %s = %.2f\n", other + 3, ours / rate);
  }
  // The ratios are for reading only; a slow result does not change the exit code.
  return EXIT_SUCCESS;
}
