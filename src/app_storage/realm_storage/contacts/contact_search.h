#pragma once
// The contact list's local hits for a typed text, read from the stored contacts at
// every keystroke. An in-memory index of what the list's search rule reads (the names
// folded for case, as the store's case-insensitive queries fold them, the first number
// and the type), rebuilt in one pass when the contact records changed; each read of a
// result evaluates afresh.

#include <memory>
#include <vector>

#include "app_storage/realm_storage/contacts/models/r_contact.h"
#include "entities/contact_search.h"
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
    entities::ContactSearchKey key;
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

// A live result set of the contacts that the contact list's search rule selects
// (entities::matchesContactSearch). The text is never part of a query text.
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
