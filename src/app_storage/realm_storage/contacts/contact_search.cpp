#include "app_storage/realm_storage/contacts/contact_search.h"

#include "entities/contact_search.h"

namespace app_storage {

void ContactSearchIndex::refresh() {
  const QString cls = RContact::schema().name();
  const quint64 now = db_->changeCount(cls);
  if (builtAt_ == now) return;
  const auto rows = db_->scanTexts(cls, {QStringLiteral("firstName"), QStringLiteral("lastName"),
                                         QStringLiteral("phoneNumbers"), QStringLiteral("type")});
  entries_.clear();
  entries_.reserve(rows.size());
  for (const auto& r : rows) {
    entries_.push_back(Entry{r.row, entities::ContactSearchKey::of(r.texts[0], r.texts[1], r.texts[2], r.texts[3])});
  }
  builtAt_ = now;
}

const std::vector<qint64>& ContactSearchIndex::match(const QString& text, bool privateAndSharedOnly) {
  refresh();
  if (lastAt_ == builtAt_ && lastText_ == text && lastPrivateAndSharedOnly_ == privateAndSharedOnly) return lastRows_;
  const entities::ContactSearchText needle(text);
  std::vector<qint64>& out = lastRows_;
  out.clear();
  for (const Entry& e : entries_)
    if (entities::matchesContactSearch(e.key, needle, privateAndSharedOnly)) out.push_back(e.row);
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
  for (qint64 i = qMax<qint64>(0, skip); i < qint64(rows.size()) && (take < 0 || qint64(out.size()) < take); ++i)
    out.push_back(RContact(db.managed(cls, rows[size_t(i)])));
  return out;
}

}  // namespace app_storage
