#include "features/calls/call_activity/presentation/widgets/call_activity/history_list_model.h"

#include "features/calls/call_activity/presentation/widgets/call_activity/call_row_texts.h"

#include <algorithm>

namespace call_activity {

namespace {

QString keyOf(const entities::Call& c) { return c.callId; }
QString keyOf(const entities::QueueCall& c) { return c.createdAtId; }

// Newer first; calls without a time after every call with one.
template <class T>
bool newerFirst(const T& a, const T& b) {
  if (!a.createdAt || !b.createdAt) return a.createdAt.has_value() && !b.createdAt.has_value();
  return a.createdAt->microsecondsSinceEpoch() > b.createdAt->microsecondsSinceEpoch();
}

template <class T>
bool sameCalls(const std::vector<T>& a, const std::vector<T>& b, std::size_t count) {
  return std::equal(a.begin(), a.begin() + std::ptrdiff_t(count), b.begin(),
                    [](const T& x, const T& y) { return keyOf(x) == keyOf(y) && x == y; });
}

}  // namespace

HistoryListModel::HistoryListModel(QObject* parent) : QAbstractListModel(parent) {}

template <class T>
void HistoryListModel::appendRows(const std::vector<T>& items, std::size_t first, Kind kind, std::vector<Row>& out) const {
  // One local day per call: its time zone conversion is the costly part of a row.
  qint64 previous = first > 0 ? rows::dayKey(items[first - 1].createdAt) : 0;
  for (std::size_t i = first; i < items.size(); ++i) {
    const auto& c = items[i];
    const qint64 day = rows::dayKey(c.createdAt);
    // A call without a time gets no header: it sits at the end, under the last day.
    const bool due = c.createdAt && (i == 0 || day != previous);
    if (due) out.push_back({Kind::header, int(i), rows::dayHeaderText(c.createdAt)});
    out.push_back({kind, int(i), {}});
    previous = day;
  }
}

template <class T>
void HistoryListModel::insertRowsFrom(const std::vector<T>& items, std::size_t first, Kind kind) {
  // The rows already shown stay: their calls are the first ones of `items`, unchanged.
  std::vector<Row> added;
  appendRows(items, first, kind, added);
  const int at = int(rows_.size());
  beginInsertRows({}, at, at + int(added.size()) - 1);
  rows_.insert(rows_.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  endInsertRows();
  ++appends_;
}

template <class T>
void HistoryListModel::apply(Held<T>& held, const ListSnapshot<T>& next, Kind kind) {
  // The list shown, grown: only its new calls are looked at, and when they come after
  // the shown ones in the order of the rows, they are all that is copied and laid out.
  if (held.source && next.continues(*held.source) && next.size() == held.source->size()) return;
  if (held.source && held.ownOrder && !held.items.empty() && next.continues(*held.source)) {
    const std::size_t from = held.source->size();
    bool inOrder = !newerFirst(next[from], held.items.back());
    for (std::size_t i = from + 1; inOrder && i < next.size(); ++i) inOrder = !newerFirst(next[i], next[i - 1]);
    if (inOrder) {
      held.items.reserve(next.size());
      for (std::size_t i = from; i < next.size(); ++i) held.items.push_back(next[i]);
      held.source = next;
      insertRowsFrom(held.items, from, kind);
      return;
    }
  }
  std::vector<T> items = next.toVector();
  const bool sorted = std::is_sorted(items.begin(), items.end(), newerFirst<T>);
  if (!sorted) std::stable_sort(items.begin(), items.end(), newerFirst<T>);
  held.source = next;
  held.ownOrder = sorted;
  if (items.size() == held.items.size() && sameCalls(held.items, items, items.size())) {
    // The same calls again (a list pushed twice): the rows stay as they are.
    return;
  }
  const bool extends = !held.items.empty() && items.size() > held.items.size() &&
                       sameCalls(held.items, items, held.items.size());
  if (extends) {
    const std::size_t from = held.items.size();
    held.items = std::move(items);
    insertRowsFrom(held.items, from, kind);
    return;
  }
  std::vector<Row> all;
  appendRows(items, 0, kind, all);
  beginResetModel();
  held.items = std::move(items);
  rows_ = std::move(all);
  endResetModel();
  ++resets_;
}

void HistoryListModel::setCalls(const ListSnapshot<entities::Call>& calls) { apply(calls_, calls, Kind::call); }

void HistoryListModel::setQueueCalls(const ListSnapshot<entities::QueueCall>& calls) {
  apply(queueCalls_, calls, Kind::queueCall);
}

int HistoryListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

HistoryListModel::Kind HistoryListModel::kindAt(int row) const { return rows_.at(std::size_t(row)).kind; }
QString HistoryListModel::headerAt(int row) const { return rows_.at(std::size_t(row)).header; }
const entities::Call& HistoryListModel::callAt(int row) const { return calls_.items.at(std::size_t(rows_.at(std::size_t(row)).item)); }
const entities::QueueCall& HistoryListModel::queueCallAt(int row) const {
  return queueCalls_.items.at(std::size_t(rows_.at(std::size_t(row)).item));
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const Row& r = rows_[std::size_t(index.row())];
  if (role == KindRole) return int(r.kind);
  if (role == ItemRole) return r.item;
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
    if (r.kind == Kind::header) return r.header;
    // What the card shows of the other party, then its time and length.
    QStringList parts;
    if (r.kind == Kind::call) {
      const auto& c = calls_.items[std::size_t(r.item)];
      const QString name = c.calleeName.value_or(QString());
      parts << (name.isEmpty() ? QStringLiteral("Unavailable") : name) << rows::otherNumber(c) << rows::timeText(c.createdAt)
            << rows::durationText(c);
    } else {
      const auto& q = queueCalls_.items[std::size_t(r.item)];
      parts << q.queueName << q.contactName.value_or(QStringLiteral("Unknown")) << q.contactNumber;
      if (q.isMissed()) parts << QStringLiteral("Abandoned ") + rows::waitingText(q);
      else parts << rows::timeText(q.createdAt) << rows::durationText(q);
    }
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
  }
  return {};
}

}  // namespace call_activity
