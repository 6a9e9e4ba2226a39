/*
 * Paints the rows of a call history list as day headers, own-call cards or queue-call cards, and
 * turns mouse releases and tooltip requests on the cards into button actions. Nothing on a card is
 * a widget: one set of rectangle functions, cardRect and then buttonRect, places the icons when
 * painting and is used again to test clicks and tips, so a change there moves both together. Row
 * data is read from the HistoryListModel at the moment of each event. A hit on a button ends in
 * press, which emits buttonClicked with the row, the button and a point for anchoring a menu.
 */
#include "features/calls/call_activity/presentation/widgets/call_activity/call_row_delegate.h"

#include "components/icon.h"
#include "components/style.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/call_row_texts.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/history_list_model.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace call_activity {

namespace S = AppHistoryStyle;
namespace T = AppHistoryText;

namespace {

// Gives null for an index without a model or with another model class, such as a proxy, so callers
// test the result before use.
const HistoryListModel* modelOf(const QModelIndex& index) {
  return qobject_cast<const HistoryListModel*>(index.model());
}

// Cuts the text with an ellipsis to fit the rectangle's width. The painter keeps this font and pen
// afterwards, so later drawing has to set its own.
void drawText(QPainter* p, const QRect& r, const QString& text, const AppTextStyle& style,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  p->setFont(ui::font(style));
  p->setPen(ui::color(style.color));
  const QString shown = p->fontMetrics().elidedText(text, Qt::ElideRight, r.width());
  p->drawText(r, int(align) | Qt::TextSingleLine, shown);
}

void drawIcon(QPainter* p, const QRect& r, const QString& asset, int size, std::optional<Argb> tint = std::nullopt) {
  // The pixmap is requested at the device's pixel ratio so it stays sharp on scaled screens, while
  // the target rectangle below stays in logical pixels.
  const QPixmap pm = ui::icon(asset, size, size, tint, p->device() ? p->device()->devicePixelRatioF() : 1.0);
  if (pm.isNull()) return;
  p->drawPixmap(QRect(r.center().x() - size / 2, r.center().y() - size / 2, size, size), pm);
}

// An avatar with initials, a name and a number under it.
void drawParty(QPainter* p, const QRect& half, const QString& initials, const QString& name, const QString& number,
               const QString& numberIcon = {}) {
  const int a = S::avatar;
  const QRect circle(half.left() + 8, half.center().y() - a / 2, a, a);
  // Text drawn earlier leaves its pen set, which would outline the circle if it weren't switched
  // off here.
  p->setPen(Qt::NoPen);
  p->setBrush(ui::color(AppColors::lavender));
  p->drawEllipse(circle);
  drawText(p, circle, initials, T::initials(), Qt::AlignCenter);
  const int x = circle.right() + 8;
  const int w = half.right() - x - 4;
  drawText(p, QRect(x, half.center().y() - 16, w, 16), name, T::name());
  QRect numberRect(x, half.center().y() + 1, w, 15);
  if (!numberIcon.isEmpty()) {
    drawIcon(p, QRect(x, numberRect.top(), S::queueIcon, numberRect.height()), numberIcon, S::queueIcon);
    // Moving only the left edge keeps the right one in place, so a number after an icon has less
    // room and is cut sooner.
    numberRect.setLeft(x + S::queueIcon + 4);
  }
  drawText(p, numberRect, number, T::number());
}

void drawDivider(QPainter* p, int x, const QRect& strip) {
  p->setPen(QPen(ui::color(S::divider), 1));
  p->drawLine(x, strip.top() + 8, x, strip.bottom() - 8);
}

// The bottom strip's columns for width proportions.
std::vector<QRect> columns(const QRect& strip, std::initializer_list<int> parts) {
  // Each right edge is computed from the running sum of parts, not by adding rounded widths, so
  // rounding doesn't build up and the last column ends exactly at the strip's edge. With parts 3,
  // 3, 6, 7 and a width of 100 the edges fall at 15, 31, 63 and 100. The parts must not add up to
  // zero, as the sum is the divisor.
  int total = 0;
  for (int v : parts) total += v;
  std::vector<QRect> out;
  int x = strip.left();
  int used = 0;
  for (int v : parts) {
    used += v;
    const int right = strip.left() + strip.width() * used / total;
    out.emplace_back(x, strip.top(), right - x, strip.height());
    x = right;
  }
  return out;
}

// The strip is whatever height remains under the part showing the two parties; a queue card's
// upper part also includes the row for the queue's tag.
QRect stripOf(const QRect& card, bool queue) {
  const int top = queue ? S::queueTagHeight + S::queueTop : S::cardTop;
  return QRect(card.left(), card.top() + top, card.width(), card.height() - top);
}

// Grey is only a tint on the message icon: buttonAt knows nothing of it and still reports the
// button there.
void drawButtons(QPainter* p, const QRect& card, bool messageGrey) {
  drawIcon(p, CallRowDelegate::buttonRect(card, CallRowDelegate::Button::call), QStringLiteral("assets/images/call24.svg"),
           S::icon);
  drawIcon(p, CallRowDelegate::buttonRect(card, CallRowDelegate::Button::message),
           QStringLiteral("assets/images/ic_messages.svg"), S::icon,
           messageGrey ? std::optional<Argb>(S::messageInternal) : std::optional<Argb>(AppColors::purple));
  drawIcon(p, CallRowDelegate::buttonRect(card, CallRowDelegate::Button::menu), QStringLiteral("assets/images/kebab.svg"),
           S::icon);
}

void paintCall(QPainter* p, const QRect& card, const entities::Call& c) {
  const QRect top(card.left(), card.top(), card.width(), S::cardTop);
  const QRect left(top.left(), top.top(), top.width() / 2, top.height());
  const QRect right(left.right(), top.top(), top.width() - left.width(), top.height());
  const QString caller = c.callerName.value_or(QString());
  const QString callee = c.calleeName.value_or(QString());
  // A missing name and an empty one both show as "Unavailable", but the initials are made from the
  // empty string, not from that word.
  drawParty(p, left, rows::formatCallerShortName(caller), caller.isEmpty() ? QStringLiteral("Unavailable") : caller,
            c.callerPhoneNumber.value_or(QString()));
  drawParty(p, right, rows::formatCalleeShortName(callee), callee.isEmpty() ? QStringLiteral("Unavailable") : callee,
            c.calleePhoneNumber.value_or(QString()));
  const QRect strip = stripOf(card, false);
  p->setPen(QPen(ui::color(S::divider), 1));
  p->drawLine(strip.left() + 1, strip.top(), strip.right() - 1, strip.top());
  const auto cols = columns(strip, {3, 3, 6, 7});
  drawIcon(p, CallRowDelegate::iconRect(card, false), rows::directionIcon(c).asset, S::icon);
  drawDivider(p, cols[1].left(), strip);
  drawText(p, cols[1], rows::timeText(c.createdAt), T::bottom(), Qt::AlignCenter);
  drawDivider(p, cols[2].left(), strip);
  drawText(p, cols[2], rows::durationText(c), T::bottom(), Qt::AlignCenter);
  drawDivider(p, cols[3].left(), strip);
  drawButtons(p, card, c.isInternalCall());
}

void paintQueueCall(QPainter* p, const QRect& card, const entities::QueueCall& q) {
  // The queue's tag at the top left.
  p->setFont(ui::font(T::queueTag()));
  // The font has to be set before this measurement. The tag is the name plus 16 pixels, at most
  // half the card: on a card 380 wide, a 60-pixel name gives 76 and a 300-pixel name gives 190,
  // with the text then cut to fit.
  const int tagWidth = std::min(card.width() / 2, p->fontMetrics().horizontalAdvance(q.queueName) + 16);
  const QRect tag(card.left() + 8, card.top() + 4, tagWidth, S::queueTagHeight - 4);
  p->setPen(Qt::NoPen);
  p->setBrush(ui::color(S::queueTag));
  p->drawRoundedRect(tag, 4, 4);
  drawText(p, tag, q.queueName, T::queueTag(), Qt::AlignCenter);

  const QRect top(card.left(), card.top() + S::queueTagHeight, card.width(), S::queueTop);
  const QRect left(top.left(), top.top(), top.width() / 2, top.height());
  const QRect right(left.right(), top.top(), top.width() - left.width(), top.height());
  // A missed call leaves the left half blank, with the contact staying in the right half.
  // "Unknown" replaces only an absent name; an empty one is drawn empty.
  if (!q.isMissed()) {
    const QString agent = q.agentName.value_or(QStringLiteral("Unknown"));
    drawParty(p, left, rows::formatCalleeShortName(agent), agent, q.queueNumber, QStringLiteral("assets/images/queues.svg"));
  }
  const QString contact = q.contactName.value_or(QStringLiteral("Unknown"));
  drawParty(p, right, rows::formatCalleeShortName(contact), contact, q.contactNumber);

  const QRect strip = stripOf(card, true);
  p->setPen(QPen(ui::color(S::divider), 1));
  p->drawLine(strip.left() + 1, strip.top(), strip.right() - 1, strip.top());
  const auto cols = columns(strip, {3, 3, 6, 7});
  drawIcon(p, CallRowDelegate::iconRect(card, true), rows::directionIcon(q).asset, S::icon);
  if (q.isMissed()) {
    // The time and duration columns are merged into one line for a missed call.
    const QRect line(cols[1].left(), strip.top(), cols[3].left() - cols[1].left(), strip.height());
    drawDivider(p, line.left(), strip);
    const QString red = QStringLiteral("Abandoned ");
    const QString rest = rows::waitingText(q);
    p->setFont(ui::font(T::abandoned()));
    const int w1 = p->fontMetrics().horizontalAdvance(red);
    p->setFont(ui::font(T::bottom()));
    const int w2 = p->fontMetrics().horizontalAdvance(rest);
    const int x = line.left() + std::max(0, (line.width() - w1 - w2) / 2);
    drawText(p, QRect(x, line.top(), w1, line.height()), red, T::abandoned());
    drawText(p, QRect(x + w1, line.top(), line.right() - x - w1, line.height()), rest, T::bottom());
  } else {
    drawDivider(p, cols[1].left(), strip);
    drawText(p, cols[1], rows::timeText(q.createdAt), T::bottom(), Qt::AlignCenter);
    drawDivider(p, cols[2].left(), strip);
    drawText(p, cols[2], rows::durationText(q), T::bottom(), Qt::AlignCenter);
  }
  drawDivider(p, cols[3].left(), strip);
  drawButtons(p, card, false);
}

}  // namespace

CallRowDelegate::CallRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Half of the gap is taken from the top and half from the bottom of a row, so neighbouring cards
// are a whole gap apart. sizeHint adds the same gap to the card's height.
QRect CallRowDelegate::cardRect(const QRect& row) {
  return row.adjusted(S::sideMargin, S::cardGap / 2, -S::sideMargin, -S::cardGap / 2);
}

// Takes no queue flag and measures the strip from cardTop for both kinds of card, so
// queueTagHeight plus queueTop must equal cardTop for the buttons to line up with a queue card's
// strip.
QRect CallRowDelegate::buttonRect(const QRect& card, Button which) {
  // The buttons share the strip's last 7 of 19 parts, in three equal places.
  const QRect strip(card.left(), card.bottom() - (card.height() - S::cardTop) + 1, card.width(), card.height() - S::cardTop);
  // The 12 is the sum of the first three parts, 3 + 3 + 6, and must follow any change to the
  // column proportions. For a card at 0 with a width of 380, the buttons start at 240, 286 and
  // 332, each 46 wide.
  const int left = card.left() + card.width() * 12 / 19;
  const int w = (card.right() - left) / 3;
  int i = 0;
  switch (which) {
    case Button::call: i = 0; break;
    case Button::message: i = 1; break;
    case Button::menu: i = 2; break;
    case Button::none: return {};
  }
  return QRect(left + i * w, strip.top(), w, strip.height());
}

QRect CallRowDelegate::iconRect(const QRect& card, bool queue) { return columns(stripOf(card, queue), {3, 3, 6, 7})[0]; }

QString CallRowDelegate::tooltip(Button which) {
  switch (which) {
    case Button::call: return QStringLiteral("Make Call");
    case Button::message: return QStringLiteral("Send Message");
    case Button::menu: return QStringLiteral("Show menu");
    case Button::none: break;
  }
  return {};
}

QString CallRowDelegate::accessibleName(Button which) {
  switch (which) {
    case Button::call: return QStringLiteral("icbtnMakeCall");
    case Button::message: return QStringLiteral("icbtnGoToMessages");
    case Button::menu: return QStringLiteral("icbtnCallActivityKebabMenu");
    case Button::none: break;
  }
  return {};
}

// Works by geometry alone and would find buttons in a header row too, so callers rule headers out
// first. The margins and the gap between cards give none.
CallRowDelegate::Button CallRowDelegate::buttonAt(const QRect& row, const QPoint& pos) {
  const QRect card = cardRect(row);
  for (Button b : {Button::call, Button::message, Button::menu})
    if (buttonRect(card, b).contains(pos)) return b;
  return Button::none;
}

QSize CallRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* m = modelOf(index);
  // The fallback width covers a size request made before the option has a usable rectangle.
  const int w = option.rect.width() > 0 ? option.rect.width() : 400;
  if (m && m->kindAt(index.row()) == HistoryListModel::Kind::header) return {w, S::headerHeight};
  return {w, S::cardHeight + S::cardGap};
}

void CallRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* m = modelOf(index);
  if (!m) return;
  // The drawing helpers change pen, brush and font without putting them back, so every way out
  // after this line needs its restore, including the early return for headers.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const int row = index.row();
  if (m->kindAt(row) == HistoryListModel::Kind::header) {
    drawText(p, option.rect.adjusted(S::sideMargin, 0, -S::sideMargin, 0), m->headerAt(row), T::dayHeader(),
             Qt::AlignLeft | Qt::AlignBottom);
    p->restore();
    return;
  }
  const QRect card = cardRect(option.rect);
  p->setPen(QPen(ui::color(S::cardBorder), 1));
  p->setBrush(ui::color(AppColors::white));
  // A one-pixel pen is centred on its path; the half-pixel inset puts it on whole pixels, so the
  // border stays crisp and inside the card.
  p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), S::cardRadius, S::cardRadius);
  if (m->kindAt(row) == HistoryListModel::Kind::call) paintCall(p, card, m->callAt(row));
  else paintQueueCall(p, card, m->queueCallAt(row));
  p->restore();
}

bool CallRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
  // Acting on the release alone gives one action per click. The type check must also come before
  // the cast to QMouseEvent below.
  if (event->type() != QEvent::MouseButtonRelease) return QStyledItemDelegate::editorEvent(event, model, option, index);
  const auto* me = static_cast<QMouseEvent*>(event);
  if (me->button() != Qt::LeftButton) return false;
  const auto* m = qobject_cast<const HistoryListModel*>(model);
  if (!m || m->kindAt(index.row()) == HistoryListModel::Kind::header) return false;
  const Button b = buttonAt(option.rect, me->position().toPoint());
  // Returning false leaves the release unhandled by the delegate, so a click elsewhere on the card
  // sets off no button.
  if (b == Button::none) return false;
  press(index.row(), b, option.rect, option.widget);
  return true;
}

// The row rectangle is expected in viewport coordinates, and the anchor is the button's bottom
// left corner mapped to the screen. Without an item view it stays unmapped. Only the row number is
// emitted, so a receiver must read the model before its rows change.
void CallRowDelegate::press(int row, Button which, const QRect& rowRect, const QWidget* view) {
  if (which == Button::none) return;
  QPoint anchor = buttonRect(cardRect(rowRect), which).bottomLeft();
  if (const auto* v = qobject_cast<const QAbstractItemView*>(view)) anchor = v->viewport()->mapToGlobal(anchor);
  Q_EMIT buttonClicked(row, which, anchor);
}

bool CallRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
  const auto* m = modelOf(index);
  const Button b = m && m->kindAt(index.row()) != HistoryListModel::Kind::header ? buttonAt(option.rect, event->pos())
                                                                                   : Button::none;
  if (b == Button::none) {
    // Removes a tip left over from a button the pointer has since moved away from.
    QToolTip::hideText();
    event->ignore();
    return false;
  }
  // The tip stays while the pointer is over the same button.
  const QRect area = buttonRect(cardRect(option.rect), b);
  QToolTip::showText(event->globalPos(), tooltip(b), view ? view->viewport() : nullptr, area);
  return true;
}

}  // namespace call_activity
