#pragma once
// The contact list's local hits for a typed text, read from the stored contacts at
// every keystroke. An in-memory index of what the list's search rule reads (the names
// folded for case, as the store's case-insensitive queries fold them, the first number
// and the type), rebuilt in one pass when the contact records changed; each read of a
// result evaluates afresh. From three characters on, a trigram index gives the few
// contacts the rule has to read, so a keystroke costs what its hits cost, not what the
// whole file does.
// Building it over a large file takes longer than a frame: once asked to be prepared,
// it is built on a worker, and again after every change of the contacts, so a keystroke
// finds it current; a keystroke that comes before that builds it in place.

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <vector>

#include "app_storage/realm_storage/contacts/models/r_contact.h"
#include "entities/contact_search.h"
#include "entities/contact_trigram_index.h"
#include "platform/object_db/database.h"

namespace app_storage {

class ContactSearchIndex : public std::enable_shared_from_this<ContactSearchIndex> {
 public:
  explicit ContactSearchIndex(std::shared_ptr<object_db::Database> db);
  ~ContactSearchIndex();

  // The rows of the matching contacts, in storage order.
  const std::vector<qint64>& match(const QString& text, bool privateAndSharedOnly);
  object_db::Database& database() const { return *db_; }

  // Builds the index on a worker unless it is current, and from then on rebuilds it there
  // after each change of the contacts. Completes when the index was current at some
  // point after the call (or the build failed: a keystroke then builds it in place).
  QCoro::Task<void> prepare();
  bool current() const;

 private:
  struct Entry {
    qint64 row;
    entities::ContactSearchKey key;
  };
  // The entries in storage order, and their trigrams (entry i is key i).
  struct Built {
    std::vector<Entry> entries;
    entities::ContactTrigramIndex trigrams;
  };
  static Built build(const std::vector<object_db::Database::TextRow>& rows);
  static QStringList scanned();
  void refresh();
  void rebuildLater();

  std::shared_ptr<object_db::Database> db_;
  Built built_;
  std::optional<quint64> builtAt_;
  bool followChanges_ = false;
  bool building_ = false;
  std::unique_ptr<QObject> context_;  // ends the change listener with the index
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
