#pragma once
// The computer's contacts store as the import reads it: every contact, ordered by
// display name. On this desktop the store is the vCard files the user chooses; the
// files are read and parsed off the event loop.

#include <QCoro/QCoroTask>
#include <QStringList>
#include <memory>
#include <stdexcept>

#include "platform/contacts_store/store_contact.h"

namespace contacts_store {

// A refusal the user reads (a file that is not a vCard, too large or unreadable).
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StoreRead {
  std::vector<StoreContact> contacts;  // ordered by display name
  int skippedCards = 0;                // cards that could not be read
};

class ContactsStore {
 public:
  virtual ~ContactsStore() = default;
  // Throws StoreError.
  virtual QCoro::Task<StoreRead> readAll() = 0;
};

// Which files to read; none when the user gives up.
class FileChoice {
 public:
  virtual ~FileChoice() = default;
  virtual QCoro::Task<QStringList> chooseFiles() = 0;
};

// Reads and orders the cards of the given files (on the calling thread). Throws
// StoreError for the first file that is refused.
StoreRead readVCardFiles(const QStringList& paths);

class VCardFileStore : public ContactsStore {
 public:
  explicit VCardFileStore(std::shared_ptr<FileChoice> choice) : choice_(std::move(choice)) {}
  QCoro::Task<StoreRead> readAll() override;

 private:
  std::shared_ptr<FileChoice> choice_;
};

}  // namespace contacts_store
