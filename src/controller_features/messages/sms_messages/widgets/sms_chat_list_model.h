#pragma once
// The conversation's display list as rows for the message view: the controller's
// `chatWidgets` upside down (its newest item, index 0, is the last row, drawn at the
// bottom), or the unread view's items as they stand (oldest first). It follows the
// controller's insertions and removals row by row, so the view keeps its place.

#include "controller_features/messages/sms_messages/sms_messages_controller.h"

#include <QAbstractListModel>
#include <QPointer>

namespace messages {

class SmsChatListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum class Source { Conversation, Unread };
  explicit SmsChatListModel(SmsMessagesController* controller, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const SmsDisplayItem* itemAt(int row) const;
  // The row of an item, or -1.
  int rowOf(quint64 uid) const;

  Source source() const { return source_; }
  void setSource(Source s);
  // Every row's look changed (read marks, selection, search highlight).
  void refresh();

 private:
  const std::vector<SmsDisplayItem>* list() const;

  QPointer<SmsMessagesController> controller_;
  Source source_ = Source::Conversation;
  int rows_ = -1;  // while the view is told of a change: the count before it
};

}  // namespace messages
