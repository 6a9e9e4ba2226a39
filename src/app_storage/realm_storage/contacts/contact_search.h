#pragma once
// The contact list's local hits for a typed text, read from the stored contacts at
// every keystroke. An in-memory index of the names folded for case (the folding the
// store's case-insensitive queries use), the first number and the entity, rebuilt in
// one pass when the contact records changed; each read of a result evaluates afresh.

#include <memory>
#include <vector>

#include "app_storage/realm_storage/contacts/models/r_contact.h"
#include "platform/object_db/database.h"

namespace app_storage {

class ContactSearchIndex {
 public:
  explicit ContactSearchIndex(std::shared_ptr<object_db::Database> db) : db_(std::move(db)) {}

  // The rows of the matching contacts, in storage order.
  const std::vector<qint64>& match(const QString& text, bool privateAndSharedOnly);
  object_db::Database& database() const { return *db_; }

 private:
  struct Entry {
    qint64 row;
    std::optional<QString> first;  // folded
    std::optional<QString> last;   // folded
    std::optional<QString> firstNumber;
    bool privateOrShared;
  };
  void refresh();

  std::shared_ptr<object_db::Database> db_;
  std::vector<Entry> entries_;
  std::optional<quint64> builtAt_;
  // The last answer: a count and a page of one keystroke read it twice.
  QString lastText_;
  bool lastPrivateAndSharedOnly_ = false;
  std::optional<quint64> lastAt_;
  std::vector<qint64> lastRows_;
};

// A live result set of the contacts that the contact list's matching rule selects:
// with `privateAndSharedOnly` only contacts whose entity is "Private" or "Shared"
// (exact case); then the folded text inside the folded first or last name, or the
// text as typed inside the first of the contact's numbers. The text is never part of
// a query text.
class ContactSearchResults {
 public:
  ContactSearchResults(std::shared_ptr<ContactSearchIndex> index, QString text, bool privateAndSharedOnly)
      : index_(std::move(index)), text_(std::move(text)), privateAndSharedOnly_(privateAndSharedOnly) {}

  qint64 count() const { return qint64(index_->match(text_, privateAndSharedOnly_).size()); }
  // From `skip` on, at most `take` (all when take < 0).
  std::vector<RContact> list(qint64 skip = 0, qint64 take = -1) const;

 private:
  std::shared_ptr<ContactSearchIndex> index_;
  QString text_;
  bool privateAndSharedOnly_;
};

}  // namespace app_storage
