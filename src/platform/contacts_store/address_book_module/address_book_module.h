#pragma once
/* The one entry of the address-book reader module, kept to C so that the program can
 * load the module by name and find the entry without sharing a C++ ABI with it. The
 * module carries libebook and everything it brings (libcamel, libsoup, ...), which the
 * program maps only while the user imports contacts. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KQ_ADDRESS_BOOK_READ_ENTRY "kq_contacts_address_book_read"

/* Receives one card as vCard 3.0 text (UTF-8, not NUL-terminated), photos left out. */
typedef void (*KqAddressBookCard)(void* context, const char* vcard, size_t length);

/* Reads the cards of every enabled address book of the desktop and hands each to card,
 * on the calling thread. Gives up after timeoutMs (the pending call is cancelled).
 * Returns the number of address books read: 0 when there is no session bus or no
 * address-book service; -1 when the service could not be reached in time or failed,
 * with why in error (NUL-terminated, cut to errorSize). A book that cannot be opened
 * is left out; the others are read. */
typedef int (*KqAddressBookRead)(int timeoutMs, KqAddressBookCard card, void* context, char* error, size_t errorSize);

int kq_contacts_address_book_read(int timeoutMs, KqAddressBookCard card, void* context, char* error, size_t errorSize);

#ifdef __cplusplus
}
#endif
