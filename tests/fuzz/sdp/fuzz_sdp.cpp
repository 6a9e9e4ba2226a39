// Reads fuzzed text as a session description and writes it back. Nothing may
// crash or throw, and the text is canonical after one round trip: reading and
// writing it again changes nothing.

#include "sip/sdp.h"

#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    QLoggingCategory::setFilterRules(QStringLiteral("kq.sdp.debug=false"));
    return true;
  }();
  (void)quiet;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  Json first = sip::sdp::parse(text);
  const QString once = sip::sdp::write(first);
  Json second = sip::sdp::parse(once);
  const QString twice = sip::sdp::write(second);
  if (twice != once) {
    std::fprintf(stderr, "round trip changed the text:\n--- once\n%s\n--- twice\n%s\n", qPrintable(once),
                 qPrintable(twice));
    std::abort();
  }
  return 0;
}
