#include "features/calls/call_activity/presentation/widgets/call_activity/history_list_model.h"

#include "features/calls/call_activity/presentation/widgets/call_activity/call_row_texts.h"

#include <algorithm>

namespace call_activity {

namespace {

QString keyOf(const entities::Call& c) { return c.callId; }
QString keyOf(const entities::QueueCall& c) { return c.createdAtId; }

template <class T>
void sortNewestFirst(std::vector<T>& list) {
  std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) {
    if (!a.createdAt || !b.createdAt) return a.createdAt.has_value() && !b.createdAt.has_value();
    return a.createdAt->microsecondsSinceEpoch() > b.createdAt->microsecondsSinceEpoch();
  });
}

}  // namespace

HistoryListModel::HistoryListModel(QObject* parent) : QAbstractListModel(parent) {}

template <class T>
void HistoryListModel::apply(std::vector<T>& held, std::vector<T> next, Kind kind) {
  sortNewestFirst(next);
  const bool extends = !held.empty() && next.size() > held.size() &&
                       std::equal(held.begin(), held.end(), next.begin(),
                                  [](const T& a, const T& b) { return keyOf(a) == keyOf(b) && a == b; });
  auto rowsFrom = [&](std::size_t first, std::vector<Row>& out) {
    for (std::size_t i = first; i < next.size(); ++i) {
      const auto& c = next[i];
      // A call without a time gets no header: it sits at the end, under the last day.
      const bool due = c.createdAt && (i == 0 || rows::dayKey(c.createdAt) != rows::dayKey(next[i - 1].createdAt));
      if (due) out.push_back({Kind::header, int(i), rows::dayHeaderText(c.createdAt)});
      out.push_back({kind, int(i), {}});
    }
  };
  if (extends) {
    std::vector<Row> added;
    rowsFrom(held.size(), added);
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(added.size()) - 1);
    held = std::move(next);
    rows_.insert(rows_.end(), added.begin(), added.end());
    endInsertRows();
    ++appends_;
    return;
  }
  std::vector<Row> all;
  rowsFrom(0, all);
  beginResetModel();
  held = std::move(next);
  rows_ = std::move(all);
  endResetModel();
  ++resets_;
}

void HistoryListModel::setCalls(const ListSnapshot<entities::Call>& calls) {
  apply(calls_, calls.toVector(), Kind::call);
}

void HistoryListModel::setQueueCalls(const ListSnapshot<entities::QueueCall>& calls) {
  apply(queueCalls_, calls.toVector(), Kind::queueCall);
}

int HistoryListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

HistoryListModel::Kind HistoryListModel::kindAt(int row) const { return rows_.at(std::size_t(row)).kind; }
QString HistoryListModel::headerAt(int row) const { return rows_.at(std::size_t(row)).header; }
const entities::Call& HistoryListModel::callAt(int row) const { return calls_.at(std::size_t(rows_.at(std::size_t(row)).item)); }
const entities::QueueCall& HistoryListModel::queueCallAt(int row) const {
  return queueCalls_.at(std::size_t(rows_.at(std::size_t(row)).item));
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
      const auto& c = calls_[std::size_t(r.item)];
      const QString name = c.calleeName.value_or(QString());
      parts << (name.isEmpty() ? QStringLiteral("Unavailable") : name) << rows::otherNumber(c) << rows::timeText(c.createdAt)
            << rows::durationText(c);
    } else {
      const auto& q = queueCalls_[std::size_t(r.item)];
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
