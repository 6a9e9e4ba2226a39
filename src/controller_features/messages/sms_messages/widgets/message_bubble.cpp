/*
 * Lays out and paints the rows of a conversation, message bubbles and date separators, and routes
 * clicks on bubbles to the messages controller. layout() computes a bubble's rectangles in row
 * coordinates, with the row's top left corner as (0, 0). sizeHint(), paint() and editorEvent()
 * take them from cached(), so height, drawing and hit tests agree for a given width. Selection and
 * search state reach the layout through context(), and cached() lays a row out again when a value
 * it compares has changed.
 */
#include "controller_features/messages/sms_messages/widgets/message_bubble.h"

#include "components/icon.h"
#include "components/style.h"
#include "controller_features/messages/sms_messages/widgets/sms_chat_list_model.h"
#include "platform/assets/asset_resolver.h"
#include "resources/sms_conversation_style.h"
#include "utils/formatter.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace messages {

namespace S = AppSmsConversationStyle;

// The outline is relative to the origin that layout() supplies as tailOrigin, and each line starts
// from the current position. With a radius of 10 the own-message tail runs (-25,-18), (-15,-8),
// (-35,-8), (-35,-18), (-45,-18) and closes to its start.
QPainterPath MessageBubbleCustomPainter::path(bool isMine) {
  QPainterPath p;
  const double r = S::tailArcRadius;
  if (isMine) {
    // From (-25,-18), a counter-clockwise quarter arc to (-15,-8) around (-15,-18).
    p.moveTo(-25, -18);
    p.arcTo(QRectF(-15 - r, -18 - r, 2 * r, 2 * r), 180, 90);
    p.lineTo(p.currentPosition() + QPointF(-20, 0));
    p.lineTo(p.currentPosition() + QPointF(0, -10));
    p.lineTo(p.currentPosition() + QPointF(-10, 0));
  } else {
    // From (68,-18), a clockwise quarter arc to (58,-8) around (58,-18).
    p.moveTo(68, -18);
    p.arcTo(QRectF(58 - r, -18 - r, 2 * r, 2 * r), 0, -90);
    p.lineTo(p.currentPosition() + QPointF(20, 0));
    p.lineTo(p.currentPosition() + QPointF(0, -10));
    p.lineTo(p.currentPosition() + QPointF(10, 0));
  }
  p.closeSubpath();
  return p;
}

void MessageBubbleCustomPainter::paint(QPainter* p, QPointF origin) const {
  p->save();
  p->translate(origin);
  p->setPen(Qt::NoPen);
  p->setBrush(tailColor);
  p->drawPath(path(isMine));
  p->restore();
}

QColor MessageBubble::bubbleColor(const SmsDisplayItem& item, bool isSelected) {
  // The order decides: an unread message keeps the unread fill even when it is selected.
  if (!item.chat.isRead) return ui::color(S::unreadFill);
  if (isSelected) return ui::color(S::selectedFill);
  if (item.isMine) return ui::color(S::mineFill);
  return ui::color(S::receivedFill);
}

QString MessageBubble::time(const core::DateTime& messageTime) { return utils::Formatter::timeJMFormat(messageTime); }

// Position and length of the first match, ignoring case: "LL" in "Hello" gives {2, 2}. {-1, 0}
// stands for no match, an empty keyword included.
std::pair<qsizetype, qsizetype> MessageBubble::highlightSpan(const QString& message, const QString& keyword) {
  if (keyword.isEmpty()) return {-1, 0};
  const qsizetype at = message.indexOf(keyword, 0, Qt::CaseInsensitive);
  if (at < 0) return {-1, 0};
  return {at, std::min(keyword.size(), message.size() - at)};
}

bool MessageBubble::isTextHighlight(const QString& message, const SmsMessagesController& c) {
  return c.isSearchMode && !c.searchKeyword.isEmpty() && highlightSpan(message, c.searchKeyword).first >= 0;
}

int MessageBubble::dateSeparatorHeight() { return S::separatorHeight; }

QString MessageBubble::dateText(const core::DateTime& d) {
  return utils::Formatter::dateFormatWithYear(d.toIso8601String());
}

void MessageBubble::layoutText(QTextLayout* layout, const QString& message, int width, const QString& keyword,
                               bool highlight) {
  const QFont font = ui::font(S::messageText());
  layout->setText(message);
  layout->setFont(font);
  QTextOption option;
  // Wraps at word boundaries, but breaks inside a word that is longer than the line, such as a web
  // address, which would otherwise run out of the bubble.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(Qt::LeftToRight);
  layout->setTextOption(option);
  QList<QTextLayout::FormatRange> formats;
  if (highlight) {
    const auto [start, length] = highlightSpan(message, keyword);
    if (start >= 0) {
      QTextLayout::FormatRange r;
      r.start = int(start);
      r.length = int(length);
      r.format.setBackground(ui::color(S::highlightFill));
      formats << r;
    }
  }
  layout->setFormats(formats);
  const QFontMetricsF fm(font);
  // Each line gets the same rounded height, whatever the font's own. layout() derives the text
  // height from the same formula, so the two must stay alike.
  const double lineHeight = std::round(S::messageText().fontSize * S::textLineHeight);
  layout->beginLayout();
  double y = 0;
  for (;;) {
    QTextLine line = layout->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // Centres the font's height in the line height: with 20 and 16 the offset is 2, so the lines
    // start at y = 2, 22 and 42.
    line.setPosition(QPointF(0, y + (lineHeight - fm.height()) / 2));
    y += lineHeight;
  }
  layout->endLayout();
}

MessageBubble::Geometry MessageBubble::layout(const SmsDisplayItem& item, int width, const BubbleContext& ctx,
                                              QTextLayout* text) {
  Geometry g;
  const double lineHeight = std::round(S::messageText().fontSize * S::textLineHeight);
  const QFontMetrics timeFm(ui::font(S::time()));
  const int timeH = timeFm.height();
  // Left of the bubble: the check mark, or the gap of an unselected row in a selection.
  int lead = 0;
  if (ctx.isSelected) {
    lead = S::checkMark;
  } else if (ctx.selectionMode && ctx.anySelected) {
    lead = S::selectionGap;
  }
  const int stackWidth = std::max(0, width - lead);
  if (item.isFailed) {
    const int area = int(stackWidth * S::failedAreaFraction);
    // Room for the alert icon is taken off before the text is wrapped. The floor of 40 keeps a
    // very narrow view from giving a negative box width.
    const int maxBox = std::max(40, area - 2 * S::failedMarginX - S::alertGap - S::alertIcon);
    layoutText(text, item.chat.message, maxBox - 2 * S::textMarginX, {}, false);
    // The box fits the wider of the longest wrapped line and the time, so a short message such as
    // "Ok" still leaves room for its time.
    const int textW = int(std::ceil(std::max(text->boundingRect().width(), qreal(timeFm.horizontalAdvance(time(item.chat.messageTime))))));
    const int textH = std::max(int(lineHeight), int(std::ceil(text->lineCount() * lineHeight)));
    const int boxW = std::min(maxBox, textW + 2 * S::textMarginX);
    // The four vertical margins are one above the text, two between text and time, and one below
    // the time.
    const int boxH = textH + timeH + 4 * S::textMarginY;
    const int right = lead + stackWidth - S::failedMarginX;
    g.alert = QRect(right - S::alertIcon, S::failedTopGap + (boxH - S::alertIcon) / 2, S::alertIcon, S::alertIcon);
    g.box = QRect(g.alert.left() - S::alertGap - boxW, S::failedTopGap, boxW, boxH);
    g.text = QRect(g.box.left() + S::textMarginX, g.box.top() + S::textMarginY, boxW - 2 * S::textMarginX, textH);
    // QRect::bottom() is top + height - 1, hence the + 1: a top of 4 and a height of 50 give
    // bottom 53, and the next free row is 54.
    g.timeRect = QRect(g.text.left(), g.text.bottom() + 1 + 2 * S::textMarginY, g.text.width(), timeH);
    const QFontMetrics ndFm(ui::font(S::notDelivered()));
    g.notDelivered = QRect(0, g.box.bottom() + 1, lead + stackWidth - S::notDeliveredGap, ndFm.height());
    g.height = g.notDelivered.bottom() + 1;
    g.tailOrigin = QPointF(lead + stackWidth - S::tailMineFailedRight, g.height - S::tailMineFailedBottom);
    return g;
  }
  // While messages are selected the avatar is hidden, and the gap kept for it goes away too.
  const bool avatarShown = !item.isMine && !ctx.anySelected;
  const int gap = avatarShown ? S::avatarGap : 0;
  const int area = int(width * S::areaFraction);
  // Two limits apply: a fraction of the full row width, and what remains after the lead, the
  // avatar gap and the side margins. The smaller one wins.
  const int maxBox = std::max(40, std::min(area, stackWidth - gap - 2 * S::areaMarginX));
  layoutText(text, item.chat.message, maxBox - 2 * S::textMarginX, ctx.keyword, ctx.highlight);
  const int textW = int(std::ceil(std::max(text->boundingRect().width(), qreal(timeFm.horizontalAdvance(time(item.chat.messageTime))))));
  const int textH = std::max(int(lineHeight), int(std::ceil(text->lineCount() * lineHeight)));
  const int boxW = std::min(maxBox, textW + 2 * S::textMarginX);
  const int boxH = textH + timeH + 4 * S::textMarginY;
  const int boxX = item.isMine ? lead + stackWidth - S::areaMarginX - boxW : lead + gap + S::areaMarginX;
  g.box = QRect(boxX, S::areaMarginY, boxW, boxH);
  g.text = QRect(boxX + S::textMarginX, g.box.top() + S::textMarginY, boxW - 2 * S::textMarginX, textH);
  g.timeRect = QRect(g.text.left(), g.text.bottom() + 1 + 2 * S::textMarginY, g.text.width(), timeH);
  g.height = g.box.bottom() + 1 + S::areaMarginY;
  if (avatarShown) {
    g.avatar = QRect(lead + S::avatarLeft, g.height - S::avatarBottom - S::avatarSize, S::avatarSize, S::avatarSize);
  }
  if (ctx.isSelected) g.check = QRect(0, (g.height - S::checkMark) / 2, S::checkMark, S::checkMark);
  if (item.isMine) {
    g.tailOrigin = QPointF(lead + stackWidth - S::tailMineRight, g.height);
  } else {
    g.tailOrigin = QPointF(lead + (ctx.anySelected ? S::tailReceivedLeftSelecting : S::tailReceivedLeft), g.height);
  }
  return g;
}

// --- the delegate ---

MessageBubbleDelegate::MessageBubbleDelegate(SmsMessagesController* controller, QObject* parent)
    : QStyledItemDelegate(parent), controller_(controller) {}

// Date separators and failed messages do not count as selected, whatever the controller holds.
// Without a controller the default context is returned.
BubbleContext MessageBubbleDelegate::context(const SmsDisplayItem& item) const {
  BubbleContext ctx;
  if (!controller_) return ctx;
  ctx.anySelected = !controller_->selectedMessages.empty();
  ctx.selectionMode = controller_->isCopyMode || controller_->isDeleteMode;
  ctx.isSelected = item.isBubble() && !item.isFailed && controller_->isSelected(item.chat);
  ctx.highlight = controller_->isSearchMode && !controller_->searchKeyword.isEmpty();
  ctx.keyword = controller_->searchKeyword;
  return ctx;
}

const MessageBubbleDelegate::Cached& MessageBubbleDelegate::cached(const SmsDisplayItem& item, int width) const {
  const BubbleContext ctx = context(item);
  // A new entry has no text yet, so it fails the test below and is laid out.
  Cached& c = cache_[item.uid];
  const bool selecting = ctx.anySelected || ctx.isSelected;
  // The stored check rectangle doubles as the stored selected state, since layout() fills it in
  // for a selected bubble and leaves it empty otherwise.
  if (c.text && c.width == width && c.keyword == ctx.keyword && c.highlight == ctx.highlight &&
      c.selecting == selecting && c.failed == item.isFailed && c.geometry.check.isEmpty() == !ctx.isSelected)
    return c;
  c.width = width;
  c.keyword = ctx.keyword;
  c.highlight = ctx.highlight;
  c.selecting = selecting;
  c.failed = item.isFailed;
  c.text = std::make_shared<QTextLayout>();
  c.geometry = MessageBubble::layout(item, width, ctx, c.text.get());
  return c;
}

QSize MessageBubbleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const SmsChatListModel*>(index.model());
  const SmsDisplayItem* item = model ? model->itemAt(index.row()) : nullptr;
  // A view may ask for a size before the row has a width; 400 stands in then.
  const int width = option.rect.width() > 0 ? option.rect.width() : 400;
  if (!item) return QSize(width, 0);
  if (!item->isBubble()) return QSize(width, S::separatorHeight);
  return QSize(width, cached(*item, width).geometry.height);
}

void MessageBubbleDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const SmsChatListModel*>(index.model());
  const SmsDisplayItem* item = model ? model->itemAt(index.row()) : nullptr;
  if (!item) return;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  // The cached rectangles count from the row's corner, so the painter is moved there;
  // editorEvent() subtracts the same corner from the mouse position.
  p->translate(option.rect.topLeft());
  const int width = option.rect.width();
  if (!item->isBubble()) {
    p->setFont(ui::font(S::separator()));
    p->setPen(ui::color(S::separatorInk));
    p->drawText(QRect(0, 0, width, S::separatorHeight), Qt::AlignCenter, MessageBubble::dateText(item->messageDate));
    p->restore();
    return;
  }
  const Cached& c = cached(*item, width);
  const MessageBubble::Geometry& g = c.geometry;
  const BubbleContext ctx = context(*item);
  // The colour is worked out on each paint and is not cached, so a changed read state needs a
  // repaint but no new layout.
  const QColor colour = MessageBubble::bubbleColor(*item, ctx.isSelected);
  if (!g.avatar.isEmpty()) {
    // Initials take precedence over the stock picture; when that asset cannot be resolved either,
    // the avatar's place stays empty.
    const QString initials = item->avatarInitials.value_or(QString());
    if (!initials.isEmpty()) {
      p->setPen(Qt::NoPen);
      p->setBrush(ui::color(AppColors::lavender));
      p->drawEllipse(g.avatar);
      p->setFont(ui::font(AppStyles::contactInitials(S::avatarSize * AppSizes::initialsScale)));
      p->setPen(ui::color(AppColors::ink));
      p->drawText(g.avatar, Qt::AlignCenter, initials);
    } else if (const auto file = resources::AssetResolver::resolve(QStringLiteral("assets/images/im_avatar.png"))) {
      p->drawPixmap(g.avatar, QPixmap(*file));
    }
  }
  if (!g.check.isEmpty()) {
    p->drawPixmap(g.check, ui::icon(QString::fromLatin1(S::checkIcon), S::checkMark, S::checkMark, AppColors::purple,
                                    p->device() ? p->device()->devicePixelRatioF() : 1.0));
  }
  // The tail goes first, so the box drawn after it covers the part where they overlap.
  MessageBubbleCustomPainter(item->isMine, colour).paint(p, g.tailOrigin);
  p->setPen(Qt::NoPen);
  p->setBrush(item->isFailed ? ui::color(S::mineFill) : colour);
  p->drawRoundedRect(g.box, S::bubbleRadius, S::bubbleRadius);
  // QTextLayout draws with the painter's pen, which was switched off for the box.
  p->setPen(ui::color(S::messageText().color));
  c.text->draw(p, g.text.topLeft());
  p->setFont(ui::font(S::time()));
  p->setPen(ui::color(S::timeInk));
  // The time has a line of its own in a fixed direction: marks in the message cannot move it.
  QTextOption timeOption(Qt::AlignLeft | Qt::AlignVCenter);
  timeOption.setTextDirection(Qt::LeftToRight);
  p->drawText(QRectF(g.timeRect), MessageBubble::time(item->chat.messageTime), timeOption);
  if (item->isFailed) {
    p->drawPixmap(g.alert, ui::icon(QString::fromLatin1(S::alertIconPath), S::alertIcon, S::alertIcon, S::failedInk,
                                    p->device() ? p->device()->devicePixelRatioF() : 1.0));
    p->setFont(ui::font(S::notDelivered()));
    p->setPen(ui::color(S::failedInk));
    p->drawText(g.notDelivered, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Not Delivered"));
  }
  p->restore();
}

bool MessageBubbleDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
  auto* chats = qobject_cast<SmsChatListModel*>(model);
  const SmsDisplayItem* item = chats ? chats->itemAt(index.row()) : nullptr;
  if (!item || !item->isBubble() || !controller_) return false;
  const Cached& c = cached(*item, option.rect.width());
  const QPoint local = [&] {
    if (auto* m = dynamic_cast<QMouseEvent*>(event)) return m->position().toPoint() - option.rect.topLeft();
    return QPoint(-1, -1);
  }();
  // Only moves over the alert icon are reported, and returning false leaves the event to the view.
  if (event->type() == QEvent::MouseMove && item->isFailed) {
    if (c.geometry.alert.contains(local)) controller_->hoverFailedAlert(item->uid);
    return false;
  }
  // Past this test the event can only be a mouse release, which is what makes the static_cast
  // below valid.
  if (event->type() != QEvent::MouseButtonRelease) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  // A failed bubble reacts only to a left click on its alert icon; it returns here, before the
  // right click and the selection tap below.
  if (item->isFailed) {
    if (mouse->button() == Qt::LeftButton && c.geometry.alert.contains(local)) {
      controller_->clickFailedAlert();
      return true;
    }
    return false;
  }
  if (mouse->button() == Qt::RightButton) {
    if (controller_->isUnreadOnly) return false;
    controller_->handleSecondaryClick(item->uid);
    return true;
  }
  // Outside copy and delete mode a left click is not consumed, so the view goes on handling it.
  if (mouse->button() == Qt::LeftButton && (controller_->isCopyMode || controller_->isDeleteMode)) {
    controller_->handleMsgTap(item->chat);
    return true;
  }
  return false;
}

}  // namespace messages
