/*
 * Serves a shared, immutable snapshot of calls to the view and signals the smallest change that
 * fits. setEntries keeps the rows when the call ids match in order and resets the model otherwise,
 * while setNow and setEntity announce a single role. Looked-up entities are kept by call id apart
 * from the snapshot, so they survive its replacement.
 */
#include "features/calls/live_feed/presentation/widgets/live_feed_list_model.h"

#include "features/calls/live_feed/domain/call_duration_format.h"
#include "utils/formatter.h"

namespace live_feed {

// Starts with an empty list instead of null; setEntries keeps it so, and the other methods
// dereference entries_ unchecked.
LiveFeedListModel::LiveFeedListModel(QObject* parent)
    : QAbstractListModel(parent), entries_(std::make_shared<const std::vector<entities::LiveFeed>>()) {}

int LiveFeedListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(entries_->size());
}

// The pointer leads into the current snapshot, so do not keep it past the next setEntries.
const entities::LiveFeed* LiveFeedListModel::entry(int row) const {
  if (row < 0 || row >= static_cast<int>(entries_->size())) return nullptr;
  return &(*entries_)[row];
}

int LiveFeedListModel::rowOfCallId(const QString& callId) const {
  for (int i = 0; i < static_cast<int>(entries_->size()); ++i)
    if ((*entries_)[i].callId == callId) return i;
  return -1;
}

QString LiveFeedListModel::timeText(const entities::LiveFeed& f, const core::DateTime& now) {
  if (f.isPending()) {
    // The division drops the remainder: a count of 65,900,000 gives 65.
    const qint64 s = now.difference(f.createdAt).count() / 1000000;
    return QStringLiteral("Waiting for ") + callDurationFormat(s);
  }
  // Without an answer time both ends are now, so the text shows a duration of zero.
  const core::DateTime from = f.answeredAt ? *f.answeredAt : now;
  return QStringLiteral("Talking for ") + callDurationFormat(now.difference(from).count() / 1000000);
}

QVariant LiveFeedListModel::data(const QModelIndex& index, int role) const {
  const entities::LiveFeed* f = entry(index.row());
  if (!f) return {};
  switch (role) {
    case Qt::DisplayRole: return f->callId;
    case TimeTextRole: return timeText(*f, now_ ? *now_ : core::DateTime::now());
    case StartTimeRole: {
      try {
        // A failed conversion becomes an empty text, because exceptions must not pass through Qt's
        // view code.
        return utils::Formatter::timeFormat12h(f->createdAt.toLocal().toIso8601String());
      } catch (const std::exception&) {
        return QString();
      }
    }
    case EntityRole: {
      const auto e = entity(f->callId);
      return e ? QVariant(*e) : QVariant();
    }
    default: return {};
  }
}

void LiveFeedListModel::setEntries(Snapshot entries) {
  if (!entries) entries = std::make_shared<const std::vector<entities::LiveFeed>>();
  if (entries == entries_) return;
  // The same calls in the same order: the rows stay and only their contents changed.
  bool sameRows = entries->size() == entries_->size();
  for (size_t i = 0; sameRows && i < entries->size(); ++i) sameRows = (*entries)[i].callId == (*entries_)[i].callId;
  if (sameRows) {
    entries_ = std::move(entries);
    // The check matters because an empty list has no first or last index to report.
    if (!entries_->empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
    return;
  }
  beginResetModel();
  entries_ = std::move(entries);
  endResetModel();
  ++resets_;
}

void LiveFeedListModel::setNow(std::optional<core::DateTime> now) {
  now_ = now;
  if (!entries_->empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {TimeTextRole});
}

void LiveFeedListModel::setEntity(const QString& callId, std::optional<QString> entity) {
  // An empty result is stored too, so hasEntity can tell "looked up, none found" from "not looked
  // up yet".
  entities_.insert(callId, std::move(entity));
  const int row = rowOfCallId(callId);
  if (row >= 0) Q_EMIT dataChanged(index(row), index(row), {EntityRole});
}

std::optional<QString> LiveFeedListModel::entity(const QString& callId) const {
  const auto it = entities_.constFind(callId);
  return it == entities_.constEnd() ? std::nullopt : *it;
}

}  // namespace live_feed
