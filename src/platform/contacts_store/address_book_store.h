#pragma once
// The desktop's address books as a source of the import, beside the vCard files. They
// are read through a module loaded on first use (address_book_module/), so that the
// address-book libraries are not mapped while the user does not import. The read runs
// on a worker and gives up after a timeout; with no module, no service, no book that
// holds cards or no answer in time the import reads files as before.

#include <QString>
#include <chrono>
#include <memory>

#include "platform/contacts_store/contacts_store.h"

namespace contacts_store {

// How long the address books may take to answer before the import reads files.
inline constexpr std::chrono::milliseconds kAddressBookTimeout{5000};

struct AddressBookRead {
  bool moduleLoaded = false;  // the reader module was found and loaded
  int books = 0;              // enabled address books read
  QString error;              // why they could not be read, if so
  StoreRead read;             // their cards, ordered by display name
};

// The reader module: the one KQ_ADDRESS_BOOK_MODULE names, else the one beside the
// program, else the one in the program's lib folder (../lib/kestrelio/).
QString addressBookModulePath();

// Loads the module at modulePath (it stays loaded) and reads the address books, on the
// calling thread: blocks up to about timeout.
AddressBookRead readAddressBooks(const QString& modulePath, std::chrono::milliseconds timeout);

// Whether this process has loaded the reader module.
bool addressBookModuleLoaded();

enum class ImportSource { AddressBook, Files, None };

// Asked only when an address book holds cards: read it or the files, or neither.
class SourceChoice {
 public:
  virtual ~SourceChoice() = default;
  virtual QCoro::Task<ImportSource> chooseSource(int addressBookContacts) = 0;
};

// The import's store on this desktop: the address books when they hold cards and the
// user picks them, otherwise the vCard files the user chooses.
class DesktopContactsStore : public ContactsStore {
 public:
  struct Options {
    QString modulePath = addressBookModulePath();
    std::chrono::milliseconds timeout = kAddressBookTimeout;
  };
  DesktopContactsStore(std::shared_ptr<FileChoice> files, std::shared_ptr<SourceChoice> sources, Options options);
  DesktopContactsStore(std::shared_ptr<FileChoice> files, std::shared_ptr<SourceChoice> sources)
      : DesktopContactsStore(std::move(files), std::move(sources), Options{}) {}
  QCoro::Task<StoreRead> readAll() override;

  // What the last read of the address books found.
  const AddressBookRead& lastAddressBookRead() const { return *last_; }

 private:
  std::shared_ptr<FileChoice> files_;
  std::shared_ptr<SourceChoice> sources_;
  Options options_;
  std::shared_ptr<AddressBookRead> last_ = std::make_shared<AddressBookRead>();
};

}  // namespace contacts_store
