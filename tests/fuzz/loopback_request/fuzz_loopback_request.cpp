// What any local program may send the sign-in page's loopback listener, read as the
// listener reads it: bytes taken in at arbitrary chunk boundaries up to the bound.
// Nothing may crash or read past the bound; the chunking must not change whether the
// head is complete nor what request it gives; the path that reaches the log holds no
// control character.

#include "platform/loopback/request_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte sets the chunk size, the rest is the stream.
  const qsizetype chunk = 1 + data[0] % 200;
  const QByteArray stream(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

  loopback::RequestReader whole;
  whole.feed(stream);

  loopback::RequestReader pieces;
  for (qsizetype at = 0; at < stream.size() && !pieces.complete(); at += chunk) {
    pieces.feed(stream.mid(at, chunk));
    if (pieces.room() < 0) std::abort();
  }
  if (whole.complete() != pieces.complete()) std::abort();
  const loopback::Request a = whole.request();
  const loopback::Request b = pieces.request();
  if (a.path != b.path || a.query.query() != b.query.query()) std::abort();

  for (const QChar c : a.path) {
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029) std::abort();
  }
  return 0;
}
