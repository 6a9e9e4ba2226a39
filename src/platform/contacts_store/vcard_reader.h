#pragma once
// vCard 2.1, 3.0 and 4.0 text to store contacts. Tolerant of what exporters write:
// folded lines, quoted-printable soft breaks with a charset, escaped separators, quoted
// and bare type lists, a byte-order mark (UTF-8 or UTF-16) and any line ending. Photos
// and other binary values are skipped without being decoded. A card that is not closed
// or carries an unknown version is skipped and counted; a file that does not begin
// with a card is refused.

#include <QByteArray>
#include <stdexcept>

#include "platform/contacts_store/store_contact.h"

namespace contacts_store {

// The bounds of an import, file or address book: what a contacts store exports for one
// person (a few hundred bytes, a dozen properties) times ten thousand stays far below
// them, while a file past them would hold the import, and the memory, for seconds.
// Larger files are refused before they are read.
inline constexpr qint64 kMaxVCardFileBytes = 10LL * 1024 * 1024;
// Cards of one import (all its files together).
inline constexpr int kMaxVCards = 10'000;
// Properties (lines) of one card, photos and unknown ones included.
inline constexpr int kMaxVCardProperties = 1'000;

class VCardFileRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct VCardRead {
  std::vector<StoreContact> contacts;  // in the file's order
  int skippedCards = 0;
};

// Ids are the cards' UIDs where present and unique, otherwise idPrefix and the card's
// position. Throws VCardFileRefused for text that holds something other than cards,
// and for text past the bounds above (maxCards: the cards still allowed). Reads in one
// pass over the text: what it holds beside the text is the contacts it gives.
VCardRead readVCards(const QByteArray& bytes, const QString& idPrefix = QStringLiteral("card-"),
                     int maxCards = kMaxVCards);

// The refusal texts, shown to the user as they stand.
QString notAVCardText();
QString tooLargeText();
QString tooManyCardsText();
QString tooManyPropertiesText();

}  // namespace contacts_store
