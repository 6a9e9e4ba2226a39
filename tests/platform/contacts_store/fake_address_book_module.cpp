// A stand-in for the address-book reader module: one book of KQ_FAKE_BOOK_CARDS cards,
// each KQ_FAKE_BOOK_CARD_BYTES long (about), so that the program's side of the module
// (loading it, the bounds on what it hands over) is tested without the desktop's service.

#include "platform/contacts_store/address_book_module/address_book_module.h"

#include <cstdlib>
#include <string>

extern "C" __attribute__((visibility("default"))) int kq_contacts_address_book_read(int, KqAddressBookCard card,
                                                                                  void* context, char*, size_t) {
  const char* count = std::getenv("KQ_FAKE_BOOK_CARDS");
  const char* bytes = std::getenv("KQ_FAKE_BOOK_CARD_BYTES");
  const long cards = count ? std::atol(count) : 0;
  const long size = bytes ? std::atol(bytes) : 0;
  for (long i = 0; i < cards; ++i) {
    std::string text = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " + std::to_string(i) + "\r\nTEL:+1555010" +
                       std::to_string(i % 10) + "\r\n";
    if (size > long(text.size()) + 20) text += "NOTE:" + std::string(size_t(size) - text.size() - 20, 'x') + "\r\n";
    text += "END:VCARD";
    card(context, text.data(), text.size());
  }
  return 1;
}
