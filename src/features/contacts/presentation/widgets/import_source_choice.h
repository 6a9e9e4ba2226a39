#pragma once
// Where the import reads from when the desktop's address book holds cards: the address
// book or vCard files, asked in the program's alert dialog over the window. Closing the
// dialog reads neither.

#include <QPointer>
#include <QWidget>

#include "platform/contacts_store/address_book_store.h"

namespace contacts {

class ImportSourceChoice : public contacts_store::SourceChoice {
 public:
  static constexpr const char* kAddressBookButton = "importFromAddressBook";
  static constexpr const char* kFilesButton = "importFromVCardFiles";
  static QString questionText(int contacts);

  explicit ImportSourceChoice(QWidget* window = nullptr) : window_(window) {}
  QCoro::Task<contacts_store::ImportSource> chooseSource(int addressBookContacts) override;

 private:
  QPointer<QWidget> window_;
};

}  // namespace contacts
