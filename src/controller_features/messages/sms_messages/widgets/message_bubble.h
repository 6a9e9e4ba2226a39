#pragma once
// One SMS of a conversation drawn in the message list: a coloured box with the text
// and the time, on the right for the user's own message and on the left with the
// other party's initials for a received one, with a small tail
// (MessageBubbleCustomPainter). A failed send shows the red alert and "Not Delivered".
// The bubble is painted by the list's delegate from the controller's display item;
// what the user does on it (right click, hover on the alert, selection clicks) goes to
// the controller, which holds the overlay as state.

#include "controller_features/messages/sms_messages/sms_messages_controller.h"

#include <QColor>
#include <QPainterPath>
#include <QRect>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <memory>
#include <unordered_map>

namespace messages {

class MessageBubbleCustomPainter {
 public:
  MessageBubbleCustomPainter(bool isMine, QColor tailColor) : isMine(isMine), tailColor(std::move(tailColor)) {}
  // The closed tail path in the paint area's coordinates (origin at its corner).
  static QPainterPath path(bool isMine);
  // Fills the path with its origin at `origin`.
  void paint(QPainter* p, QPointF origin) const;

  bool isMine;
  QColor tailColor;
};

// What a bubble needs to know of the conversation beside its own item.
struct BubbleContext {
  bool anySelected = false;    // at least one message is selected
  bool selectionMode = false;  // copy or delete mode
  bool isSelected = false;     // this message is selected
  bool highlight = false;      // search mode with a keyword
  QString keyword;
};

class MessageBubble {
 public:
  // Colour of a box (and its tail) by the table: unread, selected, own, received.
  static QColor bubbleColor(const SmsDisplayItem& item, bool isSelected);
  // "hh:mm a" in local time, lower-cased.
  static QString time(const core::DateTime& messageTime);
  // The first case-insensitive occurrence of `keyword` in `message`, found in the
  // message as written (no lower-cased copy, whose length may differ): start and length,
  // or start -1.
  static std::pair<qsizetype, qsizetype> highlightSpan(const QString& message, const QString& keyword);
  static bool isTextHighlight(const QString& message, const SmsMessagesController& c);

  // The geometry of one bubble row of the given width.
  struct Geometry {
    int height = 0;
    QRect box;       // the coloured box
    QRect text;      // the message text
    QRect timeRect;  // the time line
    QRect avatar;    // empty: no avatar
    QRect alert;     // failed bubbles: the alert icon
    QRect notDelivered;
    QRect check;     // the check mark while selected
    QPointF tailOrigin;
  };
  static Geometry layout(const SmsDisplayItem& item, int width, const BubbleContext& ctx, QTextLayout* text);
  // Lays the message out as plain text (no markup), its direction taken from the text
  // alone, so marks in it cannot move the time line.
  static void layoutText(QTextLayout* layout, const QString& message, int width, const QString& keyword, bool highlight);
  static int dateSeparatorHeight();
  static QString dateText(const core::DateTime& d);  // "MMMM dd, yyyy"
};

// Paints the rows of the message list (bubbles and day separators) and reports the
// user's clicks on them.
class MessageBubbleDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit MessageBubbleDelegate(SmsMessagesController* controller, QObject* parent = nullptr);
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  void setController(SmsMessagesController* c) { controller_ = c; }
  void forget() { cache_.clear(); }
  BubbleContext context(const SmsDisplayItem& item) const;

 private:
  struct Cached {
    int width = -1;
    QString keyword;
    bool highlight = false;
    bool selecting = false;
    bool failed = false;
    std::shared_ptr<QTextLayout> text;
    MessageBubble::Geometry geometry;
  };
  const Cached& cached(const SmsDisplayItem& item, int width) const;

  QPointer<SmsMessagesController> controller_;
  mutable std::unordered_map<quint64, Cached> cache_;
};

}  // namespace messages
