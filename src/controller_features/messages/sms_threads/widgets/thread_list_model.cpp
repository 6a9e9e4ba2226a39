/*
 * Keeps a copy of the threads and announces each change as narrowly as it can: rows appended, one
 * row moved to the top, or a full reset.
 */
#include "controller_features/messages/sms_threads/widgets/thread_list_model.h"

#include <algorithm>

namespace messages {

QVariant ThreadListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto& t = at(index.row());
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
    return t.contactMapping.contactName.isEmpty() ? t.nameFormatted() : t.contactMapping.contactName;
  }
  return {};
}

void ThreadListModel::setThreads(const std::vector<legacy_models::QlThread>& list) {
  // One changed or reordered held thread, or a list no longer than the held one, ends in a reset.
  // With 20 rows held and 40 given that begin with the same 20, rows 20 to 39 are inserted.
  const bool extends = list.size() > threads_.size() && !threads_.empty() &&
                       std::equal(threads_.begin(), threads_.end(), list.begin());
  if (extends) {
    beginInsertRows({}, rowCount(), static_cast<int>(list.size()) - 1);
    threads_.insert(threads_.end(), list.begin() + static_cast<std::ptrdiff_t>(threads_.size()), list.end());
    endInsertRows();
    return;
  }
  beginResetModel();
  threads_ = list;
  endResetModel();
}

void ThreadListModel::raise(int from, const legacy_models::QlThread& updated) {
  if (from < 0 || from >= rowCount()) return;
  // Row 0 skips the move, since Qt refuses to move a row onto its own place.
  if (from > 0) {
    beginMoveRows({}, from, from, {}, 0);
    auto moved = threads_[static_cast<size_t>(from)];
    threads_.erase(threads_.begin() + from);
    threads_.insert(threads_.begin(), std::move(moved));
    endMoveRows();
  }
  threads_[0] = updated;
  // The row above and below change their borders too.
  Q_EMIT dataChanged(index(0), index(std::min(rowCount() - 1, std::max(from, 1))));
}

}  // namespace messages
