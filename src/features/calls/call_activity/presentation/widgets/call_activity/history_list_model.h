#pragma once
// One history list as rows for a list view: the calls newest first (calls without a
// readable time last), each under a day header where its local day begins. Rows of a
// longer list that only adds older calls are appended, not rebuilt, so scrolling in
// more pages keeps the view where it is; a list that grows the one shown (the state
// holder's lists do, chunk by chunk) costs only its new calls, and the same list again
// changes nothing.

#include "entities/call.h"
#include "entities/queue_call.h"
#include "features/calls/call_activity/domain/list_snapshot.h"

#include <QAbstractListModel>
#include <optional>
#include <vector>

namespace call_activity {

class HistoryListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { KindRole = Qt::UserRole + 1, ItemRole };
  enum class Kind { header, call, queueCall };

  explicit HistoryListModel(QObject* parent = nullptr);

  void setCalls(const ListSnapshot<entities::Call>& calls);
  void setQueueCalls(const ListSnapshot<entities::QueueCall>& calls);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  Kind kindAt(int row) const;
  QString headerAt(int row) const;
  // The row's record; only for rows of that kind.
  const entities::Call& callAt(int row) const;
  const entities::QueueCall& queueCallAt(int row) const;
  // The number of calls (rows without the headers).
  int itemCount() const { return int(calls_.items.size() + queueCalls_.items.size()); }
  // How the last update came in (tests and the benchmark).
  int resets() const { return resets_; }
  int appends() const { return appends_; }

 private:
  struct Row {
    Kind kind;
    int item;  // index into the sorted list
    QString header;
  };
  // What is shown of one list: its calls in the order shown, the list they came from,
  // and whether that order is the list's own (nothing had to be moved).
  template <class T>
  struct Held {
    std::vector<T> items;
    std::optional<ListSnapshot<T>> source;
    bool ownOrder = false;
  };
  template <class T>
  void apply(Held<T>& held, const ListSnapshot<T>& next, Kind kind);
  template <class T>
  void appendRows(const std::vector<T>& items, std::size_t first, Kind kind, std::vector<Row>& out) const;
  // The rows of items[first..] appended to those shown, as an insertion.
  template <class T>
  void insertRowsFrom(const std::vector<T>& items, std::size_t first, Kind kind);

  Held<entities::Call> calls_;
  Held<entities::QueueCall> queueCalls_;
  std::vector<Row> rows_;
  int resets_ = 0;
  int appends_ = 0;
};

}  // namespace call_activity
