// vCard text from files the user chooses and from the desktop's address books: the
// reader must not crash, overflow or run past its bounds (cards, fields), whatever the
// bytes; a refusal is an exception of its own kind, nothing else may escape.

#include "platform/contacts_store/vcard_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // A small bound on cards as well, so the refusal past it is reached with small inputs.
  for (const int maxCards : {contacts_store::kMaxVCards, 2}) {
    try {
      const contacts_store::VCardRead read = contacts_store::readVCards(bytes, QStringLiteral("card-"), maxCards);
      if (read.contacts.size() + size_t(read.skippedCards) > size_t(maxCards)) {
        std::fprintf(stderr, "%zu cards read past the bound %d\n", read.contacts.size() + size_t(read.skippedCards), maxCards);
        std::abort();
      }
      for (const auto& c : read.contacts) {
        if (c.id.isEmpty()) {
          std::fprintf(stderr, "a contact without an id\n");
          std::abort();
        }
      }
    } catch (const contacts_store::VCardFileRefused&) {
    }
  }
  return 0;
}
