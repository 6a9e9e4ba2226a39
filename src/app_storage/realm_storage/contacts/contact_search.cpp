/*
 * Finds contacts by text using an index held in memory, and turns only the requested page of
 * matches into records. The index remembers the contact class's change count at its build; a
 * different count now means it is stale. match() rebuilds a stale index on the spot through
 * refresh(), while prepare() builds it on a worker and turns on rebuilding after later changes.
 * ContactSearchResults asks match() for the rows and reads the records from the database.
 */
#include "app_storage/realm_storage/contacts/contact_search.h"

#include <QTimer>

#include "core/coro/lifetime.h"
#include "entities/contact_search.h"

namespace app_storage {

ContactSearchIndex::ContactSearchIndex(std::shared_ptr<object_db::Database> db)
    : db_(std::move(db)), context_(std::make_unique<QObject>()) {
  // With context_ as receiver, the connection ends when the index is destroyed, so the captured
  // `this` is not used afterwards. Nothing is rebuilt here until prepare() has set followChanges_.
  QObject::connect(db_.get(), &object_db::Database::changed, context_.get(), [this](const QStringList& classes) {
    if (followChanges_ && classes.contains(RContact::schema().name())) rebuildLater();
  });
}

ContactSearchIndex::~ContactSearchIndex() = default;

// The order matters: build() passes these texts to the search key by position, 0 to 3.
QStringList ContactSearchIndex::scanned() {
  return {QStringLiteral("firstName"), QStringLiteral("lastName"), QStringLiteral("phoneNumbers"), QStringLiteral("type")};
}

ContactSearchIndex::Built ContactSearchIndex::build(const std::vector<object_db::Database::TextRow>& rows) {
  Built built;
  built.entries.reserve(rows.size());
  built.trigrams.reserve(rows.size());
  for (const auto& r : rows) {
    built.entries.push_back(Entry{r.row, entities::ContactSearchKey::of(r.texts[0], r.texts[1], r.texts[2], r.texts[3])});
    // Added once per entry and in the same order, so that a candidate number from the trigrams is
    // also an index into entries.
    built.trigrams.add(built.entries.back().key);
  }
  built.trigrams.shrinkToFit();
  return built;
}

bool ContactSearchIndex::current() const { return builtAt_ == db_->changeCount(RContact::schema().name()); }

void ContactSearchIndex::refresh() {
  const QString cls = RContact::schema().name();
  // Read before the scan, so a change during it leaves the index stale rather than wrongly
  // current.
  const quint64 now = db_->changeCount(cls);
  if (builtAt_ == now) return;
  built_ = build(db_->scanTexts(cls, scanned()));
  builtAt_ = now;
}

QCoro::Task<void> ContactSearchIndex::prepare() {
  followChanges_ = true;
  // The index may be destroyed while the worker reads, so no member is touched after the wait
  // until this pointer has been locked. That needs an index owned by a shared_ptr.
  const std::weak_ptr<ContactSearchIndex> self = weak_from_this();
  // Built again while a change came in during a build, until one build is current.
  for (int tries = 0; tries < 3 && !current(); ++tries) {
    const quint64 at = db_->changeCount(RContact::schema().name());
    // The worker fills this separate object, leaving built_ usable by match() meanwhile.
    auto built = std::make_shared<Built>();
    std::function<void(object_db::Database&)> scan = [built](object_db::Database& db) {
      *built = build(db.scanTexts(RContact::schema().name(), scanned()));
    };
    building_ = true;
    try {
      co_await db_->readOnWorker(std::move(scan));
    } catch (const std::exception&) {
      // A failed read keeps the old index; match() still refreshes it when needed.
      if (const auto alive = self.lock()) building_ = false;
      co_return;
    }
    const auto alive = self.lock();
    if (!alive) co_return;
    building_ = false;
    // A change committed meanwhile makes this build stale: it is not taken.
    if (db_->changeCount(RContact::schema().name()) == at && builtAt_ != at) {
      // Reached only if the count has not moved: started at 7 and now 8, the build is dropped and
      // the loop tries again. After three tries the rebuild is left to match(). A build refresh()
      // already made for the same count is kept.
      built_ = std::move(*built);
      builtAt_ = at;
      lastAt_.reset();
    }
  }
}

void ContactSearchIndex::rebuildLater() {
  if (building_) return;  // the running build sees the change and goes again
  const std::weak_ptr<ContactSearchIndex> self = weak_from_this();
  // Waits for the event loop, so the scan does not start inside the database's change signal.
  QTimer::singleShot(0, context_.get(), [self] {
    if (const auto index = self.lock()) core::spawn(index->prepare(), "ContactSearchIndex rebuild");
  });
}

const std::vector<qint64>& ContactSearchIndex::match(const QString& text, bool privateAndSharedOnly) {
  refresh();
  // The last result is reused while text, filter and change count are all the same, as when
  // further pages of one search are read.
  if (lastAt_ == builtAt_ && lastText_ == text && lastPrivateAndSharedOnly_ == privateAndSharedOnly) return lastRows_;
  const entities::ContactSearchText needle(text);
  std::vector<qint64>& out = lastRows_;
  out.clear();
  const std::vector<Entry>& entries = built_.entries;
  // Candidates only narrow the search, so each is still checked in full; when the trigrams offer
  // none to work from, every entry is checked.
  if (const auto candidates = built_.trigrams.candidates(needle)) {
    for (const std::uint32_t i : *candidates)
      if (entities::matchesContactSearch(entries[i].key, needle, privateAndSharedOnly)) out.push_back(entries[i].row);
  } else {
    for (const Entry& e : entries)
      if (entities::matchesContactSearch(e.key, needle, privateAndSharedOnly)) out.push_back(e.row);
  }
  lastText_ = text;
  lastPrivateAndSharedOnly_ = privateAndSharedOnly;
  lastAt_ = builtAt_;
  return out;
}

std::vector<RContact> ContactSearchResults::list(qint64 skip, qint64 take) const {
  const std::vector<qint64> rows = index_->match(text_, privateAndSharedOnly_);  // a copy: reads may rebuild
  std::vector<RContact> out;
  object_db::Database& db = index_->database();
  const object_db::ClassSchema& cls = db.classSchema(RContact::schema().name());
  // A negative skip counts as 0 and a negative take means no limit. With 25 matches, skip 20 and
  // take 10 give the last 5.
  for (qint64 i = qMax<qint64>(0, skip); i < qint64(rows.size()) && (take < 0 || qint64(out.size()) < take); ++i)
    out.push_back(RContact(db.managed(cls, rows[size_t(i)])));
  return out;
}

}  // namespace app_storage
