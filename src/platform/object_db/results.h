#pragma once
// A live result set: a query over one class of one file, evaluated each time it is
// read, so it follows later writes. Storage order unless sorted.

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/object_db/filter.h"
#include "platform/object_db/object.h"

namespace object_db {



struct SortKey {
  QString property;
  bool ascending = true;
};

class Results {
 public:
  Results(std::shared_ptr<Database> db, const ClassSchema* schema, Filter filter, std::vector<SortKey> sort = {});

  const ClassSchema& schema() const { return *schema_; }
  qint64 count() const;
  bool isEmpty() const { return count() == 0; }
  // Throws object_db::Error when the result set holds fewer records.
  Object at(qint64 index) const;
  Object first() const { return at(0); }
  std::optional<Object> firstOrNone() const;
  // The records from `skip` on, at most `take` of them (all when take < 0).
  std::vector<Object> list(qint64 skip = 0, qint64 take = -1) const;

  Results where(const Filter& more) const;
  Results sorted(std::vector<SortKey> keys) const;

  // Calls `fn` on the event loop after every committed write transaction that
  // changed this class. The connection ends with `context`.
  QMetaObject::Connection observe(const QObject* context, std::function<void()> fn) const;

 private:
  std::shared_ptr<Database> db_;
  const ClassSchema* schema_;
  Filter filter_;
  std::vector<SortKey> sort_;
};

template <typename T>
class ResultsOf {
 public:
  explicit ResultsOf(Results r) : r_(std::move(r)) {}
  qint64 count() const { return r_.count(); }
  bool isEmpty() const { return r_.isEmpty(); }
  T at(qint64 i) const { return T(r_.at(i)); }
  T first() const { return T(r_.first()); }
  std::optional<T> firstOrNone() const {
    auto o = r_.firstOrNone();
    return o ? std::optional<T>(T(*o)) : std::nullopt;
  }
  std::vector<T> list(qint64 skip = 0, qint64 take = -1) const {
    std::vector<T> out;
    for (auto& o : r_.list(skip, take)) out.push_back(T(o));
    return out;
  }
  ResultsOf where(const Filter& f) const { return ResultsOf(r_.where(f)); }
  ResultsOf sorted(std::vector<SortKey> k) const { return ResultsOf(r_.sorted(std::move(k))); }
  QMetaObject::Connection observe(const QObject* ctx, std::function<void()> fn) const { return r_.observe(ctx, std::move(fn)); }
  const Results& untyped() const { return r_; }

 private:
  Results r_;
};

}  // namespace object_db
