// Feeds fuzzed header values and start lines to every fast scanner and to the
// grammar: a scanner that accepts a value must give exactly the grammar's
// result for it. A disagreement aborts with the value and the scanner named.

#include "support/fast_scan_differential.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView value(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto disagreements = kqtest::fastScanDisagreements(value);
  if (!disagreements.empty()) {
    for (const std::string& d : disagreements) std::fprintf(stderr, "%s\n", d.c_str());
    std::abort();
  }
  return 0;
}
