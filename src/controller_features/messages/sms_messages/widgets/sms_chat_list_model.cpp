/*
 * Presents the controller's messages to a view without keeping a copy of them. Conversation rows
 * run opposite to the controller's list, while unread rows keep its order; itemAt() and rowOf()
 * hold the two directions of that mapping. The controller's insert and remove signals arrive after
 * its list has changed, so rows_ briefly stands in for the old count while the view is notified.
 */
#include "controller_features/messages/sms_messages/widgets/sms_chat_list_model.h"

namespace messages {

SmsChatListModel::SmsChatListModel(SmsMessagesController* controller, QObject* parent)
    : QAbstractListModel(parent), controller_(controller) {
  if (!controller_) return;
  // The controller has changed its list when it tells: between begin and end the
  // view is told the old count. Item `at` of chatWidgets is row count - 1 - at.
  connect(controller_, &SmsMessagesController::chatWidgetsInserted, this, [this](int at, int count) {
    // The unread source has its own list, so these changes do not concern it; switching back
    // through setSource() resets the view anyway.
    if (source_ != Source::Conversation || !controller_) return;
    // Two items inserted at index 0 of five: the size is now 7, before is 5 and the new rows are 5
    // to 6. Inserted at index 5 instead, they become rows 0 to 1.
    const int before = int(controller_->chatWidgets().size()) - count;
    const int first = before - at;
    rows_ = before;
    beginInsertRows({}, first, first + count - 1);
    // Cleared before the end call, so the view reads the new count from there on.
    rows_ = -1;
    endInsertRows();
  });
  connect(controller_, &SmsMessagesController::chatWidgetsRemoved, this, [this](int at, int count) {
    if (source_ != Source::Conversation || !controller_) return;
    // Two items removed at index 0 of seven: the size is now 5, before is 7, last is 6, and rows 5
    // to 6 go.
    const int before = int(controller_->chatWidgets().size()) + count;
    const int last = before - 1 - at;
    rows_ = before;
    beginRemoveRows({}, last - count + 1, last);
    rows_ = -1;
    endRemoveRows();
  });
  connect(controller_, &SmsMessagesController::chatWidgetsReset, this, [this] {
    beginResetModel();
    endResetModel();
  });
}

const std::vector<SmsDisplayItem>* SmsChatListModel::list() const {
  if (!controller_) return nullptr;
  return source_ == Source::Unread ? &controller_->unreadChatWidgets : &controller_->chatWidgets();
}

int SmsChatListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !controller_) return 0;
  if (source_ == Source::Unread) return int(controller_->unreadChatWidgets.size());
  return rows_ >= 0 ? rows_ : int(controller_->chatWidgets().size());
}

// The pointer leads into the controller's own vector, so use it before that list changes. With
// five conversation items, row 4 is index 0.
const SmsDisplayItem* SmsChatListModel::itemAt(int row) const {
  const auto* l = list();
  if (!l || row < 0 || row >= int(l->size())) return nullptr;
  if (source_ == Source::Unread) return &(*l)[row];
  return &(*l)[l->size() - 1 - row];
}

// Searches linearly by uid, then applies the inverse of the mapping in itemAt().
int SmsChatListModel::rowOf(quint64 uid) const {
  const auto* l = list();
  if (!l) return -1;
  for (int i = 0; i < int(l->size()); ++i) {
    if ((*l)[i].uid != uid) continue;
    return source_ == Source::Unread ? i : int(l->size()) - 1 - i;
  }
  return -1;
}

QVariant SmsChatListModel::data(const QModelIndex& index, int role) const {
  const SmsDisplayItem* item = itemAt(index.row());
  if (!item) return {};
  if (role == Qt::DisplayRole) return item->isBubble() ? item->chat.message : QString();
  if (role == Qt::UserRole) return QVariant::fromValue(item->uid);
  if (role == Qt::AccessibleTextRole) return item->isBubble() ? item->chat.message : QString();
  return {};
}

// Both the count and the order may differ between sources, so the view gets a full reset.
void SmsChatListModel::setSource(Source s) {
  if (s == source_) return;
  beginResetModel();
  source_ = s;
  endResetModel();
}

void SmsChatListModel::refresh() {
  // An empty list has no valid first or last index to report.
  if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

}  // namespace messages
