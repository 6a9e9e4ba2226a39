/*
 * Holds a query and no records: each read asks the database again for row numbers and wraps them
 * as managed records. where and sorted return new result sets and leave this one as it was.
 */
#include "platform/object_db/results.h"

#include "platform/object_db/database.h"

namespace object_db {

Results::Results(std::shared_ptr<Database> db, const ClassSchema* schema, Filter filter, std::vector<SortKey> sort)
    : db_(std::move(db)), schema_(schema), filter_(std::move(filter)), sort_(std::move(sort)) {}

qint64 Results::count() const { return db_->count(*schema_, filter_); }

Object Results::at(qint64 index) const {
  if (index >= 0) {
    // Fetches one row at the offset; a negative index goes straight to the error.
    auto r = db_->rows(*schema_, filter_, sort_, index, 1);
    if (!r.empty()) return db_->managed(*schema_, r.front());
  }
  throw Error(QStringLiteral("no %1 at position %2 of the result set").arg(schema_->name()).arg(index));
}

std::optional<Object> Results::firstOrNone() const {
  auto r = db_->rows(*schema_, filter_, sort_, 0, 1);
  if (r.empty()) return std::nullopt;
  return db_->managed(*schema_, r.front());
}

std::vector<Object> Results::list(qint64 skip, qint64 take) const {
  std::vector<Object> out;
  for (qint64 row : db_->rows(*schema_, filter_, sort_, skip, take)) out.push_back(db_->managed(*schema_, row));
  return out;
}

Results Results::where(const Filter& more) const { return Results(db_, schema_, filter_ && more, sort_); }

// The new keys replace the earlier ones instead of adding to them.
Results Results::sorted(std::vector<SortKey> keys) const { return Results(db_, schema_, filter_, std::move(keys)); }

// The handler copies the class name and not this object, so it works after the Results is gone.
// The filter plays no part: changes to records outside it also call fn.
QMetaObject::Connection Results::observe(const QObject* context, std::function<void()> fn) const {
  const QString name = schema_->name();
  return QObject::connect(db_.get(), &Database::changed, context, [name, fn = std::move(fn)](const QStringList& classes) {
    if (classes.contains(name)) fn();
  });
}

}  // namespace object_db
