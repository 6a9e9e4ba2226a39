// Feeds arbitrary text to the operation document parser. A parse may succeed or fail
// with ParseError; any other exception or a crash is a fault. A parsed document
// must print to text that parses back to the same document, and adding __typename
// twice must change nothing the second time.
#include "graphql/document/document.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  using namespace graphql::document;
  Document doc;
  try {
    doc = parse(text);
  } catch (const ParseError&) {
    return 0;
  }
  const QString printed = print(doc);
  if (!(parse(printed) == doc)) std::abort();
  addTypename(doc);
  Document again = doc;
  addTypename(again);
  if (!(again == doc)) std::abort();
  return 0;
}
