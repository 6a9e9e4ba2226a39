/*
 * Paints a live feed card from its model row and maps mouse positions back to the card's buttons.
 * Painting, clicks and tooltips all take their geometry from cardRect, bandOf, columns and
 * buttonRect, so what is drawn and what reacts stay on the same pixels. The call's state decides
 * the band: a pending call has no buttons, a desk-phone call has its mark and perhaps a notes
 * button, and other calls have three buttons. A click leaves as buttonClicked with the row. The
 * delegate keeps no per-card state and asks the functions in rules_ again each time.
 */
#include "features/calls/live_feed/presentation/widgets/live_feed_card_delegate.h"

#include "components/icon.h"
#include "components/style.h"
#include "resources/app_live_feed_style.h"
#include "features/calls/live_feed/presentation/widgets/live_feed_list_model.h"
#include "utils/phone_number_formatter.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace live_feed {

namespace S = AppLiveFeedStyle;
namespace T = AppLiveFeedText;

namespace {

// Gives null when the view's model is of another class, such as a proxy. The callers then draw
// nothing or treat the event as not theirs.
const LiveFeedListModel* modelOf(const QModelIndex& index) { return qobject_cast<const LiveFeedListModel*>(index.model()); }

void drawText(QPainter* p, const QRect& r, const QString& text, const AppTextStyle& style,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  // The font has to be set before the text is measured, because fontMetrics() describes the
  // painter's current font and the cut would otherwise fall at the wrong width.
  p->setFont(ui::font(style));
  p->setPen(ui::color(style.color));
  // Names come from outside: drawn as plain text, cut with an ellipsis.
  const QString shown = p->fontMetrics().elidedText(text, Qt::ElideRight, r.width());
  p->drawText(r, int(align) | Qt::TextSingleLine, shown);
}

void drawIcon(QPainter* p, const QRect& r, const QString& asset, int size, std::optional<Argb> tint = std::nullopt) {
  // The icon is requested at the device's pixel ratio so that it stays sharp on scaled screens; a
  // painter without a device counts as 1.0.
  const QPixmap pm = ui::icon(asset, size, size, tint, p->device() ? p->device()->devicePixelRatioF() : 1.0);
  if (pm.isNull()) return;
  // QRect::center() rounds down for even sizes, hence the + 1. In a 20 pixel wide rect starting at
  // 0 the centre is 9, so a 10 pixel icon starts at 5 and leaves 5 pixels on both sides.
  p->drawPixmap(QRect(r.center().x() - size / 2 + 1, r.center().y() - size / 2 + 1, size, size), pm);
}

// Lays out one half of the top part around its vertical centre: the avatar circle on the left, the
// name just above the centre line and the number just below it.
void drawParty(QPainter* p, const QRect& half, const QString& initials, const QString& name, const QString& number,
               bool queueIcon) {
  const int a = S::avatar;
  const QRect circle(half.left() + 12, half.center().y() - a / 2, a, a);
  p->setPen(Qt::NoPen);
  p->setBrush(ui::color(AppColors::lavender));
  p->drawEllipse(circle);
  drawText(p, circle, initials, T::initials(), Qt::AlignCenter);
  const int x = circle.right() + 8;
  const int w = half.right() - x - 6;
  drawText(p, QRect(x, half.center().y() - 16, w, 16), name, T::name());
  QRect numberRect(x, half.center().y() + 1, w, 15);
  if (queueIcon) {
    drawIcon(p, QRect(x, numberRect.top(), S::queueIcon, numberRect.height()), QString::fromUtf8(S::queueNumberIcon),
             S::queueIcon);
    // setLeft moves only the left edge, so the number loses the icon's width plus 4 pixels and is
    // still cut at the same right edge as the name.
    numberRect.setLeft(x + S::queueIcon + 4);
  }
  drawText(p, numberRect, number, T::number());
}

// QRect::bottom() is the last row inside the card, so the + 1 makes the band end exactly on that
// row.
QRect bandOf(const QRect& card) { return QRect(card.left(), card.bottom() - S::bandHeight + 1, card.width(), S::bandHeight); }

// The band's parts for their width proportions.
std::vector<QRect> columns(const QRect& band, std::initializer_list<int> parts) {
  // Each right edge is computed from the running sum, not by adding rounded widths, so the columns
  // touch and the last one ends at the band's edge. A 400 pixel band with {3, 3, 7, 7} has edges
  // at 60, 120, 260 and 400, giving widths of 60, 60, 140 and 140.
  int total = 0;
  for (int v : parts) total += v;
  std::vector<QRect> out;
  int used = 0;
  int x = band.left();
  for (int v : parts) {
    used += v;
    const int right = band.left() + band.width() * used / total;
    out.emplace_back(x, band.top(), right - x, band.height());
    x = right;
  }
  return out;
}

void drawDivider(QPainter* p, int x, const QRect& band) {
  // Leaves 8 pixels free above and below; the 2 pixel wide line straddles the column boundary x.
  const int h = band.height() - 16;
  const QPixmap pm = ui::icon(QString::fromUtf8(S::dividerIcon), 2, h, std::nullopt,
                              p->device() ? p->device()->devicePixelRatioF() : 1.0);
  if (!pm.isNull()) p->drawPixmap(QRect(x - 1, band.top() + 8, 2, h), pm);
}

// A missing name and an empty one are treated alike.
QString nameOr(const std::optional<QString>& n) {
  return n && !n->isEmpty() ? *n : QStringLiteral("Unavailable");
}

}  // namespace

LiveFeedCardDelegate::LiveFeedCardDelegate(Rules rules, QObject* parent) : QStyledItemDelegate(parent), rules_(std::move(rules)) {}

QSize LiveFeedCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // The row includes the gap between cards. cardRect takes the same gap off again, half of it
  // above the card, so the two must change together.
  return QSize(option.rect.width(), S::cardHeight + S::cardGap);
}

QRect LiveFeedCardDelegate::cardRect(const QRect& row) {
  return QRect(row.left() + S::sideMargin, row.top() + S::cardGap / 2, row.width() - 2 * S::sideMargin, S::cardHeight);
}

QRect LiveFeedCardDelegate::buttonRect(const QRect& card, const entities::LiveFeed& f, Button which) const {
  if (f.isPending() || which == Button::none) return {};
  // These proportions must match the ones paint uses for a call in progress, or the buttons would
  // no longer sit in the column that is drawn for them.
  const auto cols = columns(bandOf(card), {3, 3, 7, 7});
  const QRect area = cols[3];
  if (f.isDeviceTypeDeskPhone()) {
    // Without a showsNotes function there is no notes button, and the desk-phone mark takes the
    // whole area.
    const bool notes = rules_.showsNotes && rules_.showsNotes(f);
    const int n = notes ? 2 : 1;
    const int w = area.width() / n;
    if (which == Button::deskPhone) return QRect(area.left(), area.top(), w, area.height());
    if (which == Button::notes && notes) return QRect(area.left() + w, area.top(), area.width() - w, area.height());
    return {};
  }
  // The last button takes what the division leaves over: an area of 140 pixels gives 46, 46 and
  // 48, so no strip at the right edge is left without a button.
  const int w = area.width() / 3;
  switch (which) {
    case Button::monitor: return QRect(area.left(), area.top(), w, area.height());
    case Button::whisper: return QRect(area.left() + w, area.top(), w, area.height());
    case Button::barge: return QRect(area.left() + 2 * w, area.top(), area.width() - 2 * w, area.height());
    default: return {};
  }
}

LiveFeedCardDelegate::Button LiveFeedCardDelegate::buttonAt(const QRect& row, const entities::LiveFeed& f,
                                                            const QPoint& pos) const {
  // Takes the whole row, as the view passes it, while buttonRect wants the card inside it. Buttons
  // the card does not have yield an empty rect, which contains no point, so they need no check
  // here.
  const QRect card = cardRect(row);
  for (Button b : {Button::monitor, Button::whisper, Button::barge, Button::deskPhone, Button::notes})
    if (buttonRect(card, f, b).contains(pos)) return b;
  return Button::none;
}

QString LiveFeedCardDelegate::tooltip(Button which) {
  switch (which) {
    case Button::monitor: return QStringLiteral("Monitor");
    case Button::whisper: return QStringLiteral("Whisper");
    case Button::barge: return QStringLiteral("Barge");
    case Button::deskPhone: return QStringLiteral("DESKPHONE");
    case Button::notes: return QStringLiteral("NOTES");
    default: return {};
  }
}

// The three types are the tooltip words themselves, so rewording a tooltip also changes the type
// handed on.
QString LiveFeedCardDelegate::mwbType(Button which) {
  switch (which) {
    case Button::monitor:
    case Button::whisper:
    case Button::barge: return tooltip(which);
    default: return {};
  }
}

void LiveFeedCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const LiveFeedListModel* model = modelOf(index);
  const entities::LiveFeed* fp = model ? model->entry(index.row()) : nullptr;
  // Returning before save() keeps the painter's save and restore calls paired.
  if (!fp) return;
  const entities::LiveFeed& f = *fp;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRect card = cardRect(option.rect);
  p->setPen(QPen(ui::color(S::cardBorder), 1));
  p->setBrush(ui::color(S::cardGround));
  // The half-pixel inset puts the 1 pixel border on whole pixels and keeps it inside the card.
  p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), S::cardRadius, S::cardRadius);

  // LiveFeedTopContainer: the queue's tag, then both parties side by side.
  if (f.isQueueCall()) {
    const QString label = QStringLiteral("Queue Call");
    p->setFont(ui::font(T::queueTag()));
    // Adds 8 pixels on each side of the label, measured in the tag's font set just above.
    const int tw = p->fontMetrics().horizontalAdvance(label) + 16;
    const QRect tag(card.left() + 12, card.top() + S::queueTagTop, tw, S::queueTagHeight);
    p->setPen(Qt::NoPen);
    p->setBrush(ui::color(S::queueTag));
    p->drawRoundedRect(tag, 4, 4);
    drawText(p, tag, label, T::queueTag(), Qt::AlignCenter);
  }
  const QRect top(card.left(), card.top() + S::partiesTop, card.width(), S::partiesHeight);
  const QRect left(top.left(), top.top(), top.width() / 2, top.height());
  // The right half takes the odd pixel: a card 401 pixels wide splits into 200 and 201.
  const QRect right(left.right() + 1, top.top(), top.width() - left.width(), top.height());
  // For a queue call the number under the caller's name is the queue's, formatted here; a caller's
  // own number is drawn as the entry holds it.
  const QString leftNumber = f.isQueueCall()
                                 ? utils::PhoneNumberFormatter::formatPhoneNumber(f.queueNumber.value_or(QString()))
                                 : f.callerPhoneNumber;
  drawParty(p, left, f.callerInitials(), nameOr(f.callerName), leftNumber, f.isQueueCall());
  drawParty(p, right, f.calleeInitials(), nameOr(f.calleeName), f.calleePhoneNumber, false);

  // LiveFeedBottomContainer.
  const QRect band = bandOf(card);
  p->setPen(QPen(ui::color(S::divider), 1));
  p->drawLine(band.left() + 1, band.top(), band.right() - 1, band.top());
  const QString direction = QString::fromUtf8(f.isOutbound() ? S::outboundIcon : S::inboundIcon);
  const QString time = index.data(LiveFeedListModel::TimeTextRole).toString();
  if (f.isPending()) {
    // A waiting call shows only direction, time and an empty last column, so the time gets 10 of
    // 14 parts.
    const auto cols = columns(band, {2, 10, 2});
    drawIcon(p, cols[0], direction, S::icon);
    drawDivider(p, cols[1].left(), band);
    drawText(p, cols[1], time, T::waiting(), Qt::AlignCenter);
  } else {
    const auto cols = columns(band, {3, 3, 7, 7});
    drawIcon(p, cols[0], direction, S::icon);
    drawDivider(p, cols[1].left(), band);
    drawText(p, cols[1], index.data(LiveFeedListModel::StartTimeRole).toString(), T::startTime(), Qt::AlignCenter);
    drawDivider(p, cols[2].left(), band);
    drawText(p, cols[2], time, T::talking(), Qt::AlignCenter);
    drawDivider(p, cols[3].left(), band);
    if (f.isDeviceTypeDeskPhone()) {
      drawIcon(p, buttonRect(card, f, Button::deskPhone), QString::fromUtf8(S::deskPhoneIcon), S::actionIcon);
      const QRect notes = buttonRect(card, f, Button::notes);
      if (!notes.isEmpty()) drawIcon(p, notes, QString::fromUtf8(S::notesIcon), S::actionIcon);
    } else {
      // Without a viewer function the buttons are greyed. The tint affects drawing only:
      // editorEvent still emits buttonClicked for a greyed button, so the receiver has to apply
      // the rule itself.
      const bool active = rules_.viewer && isMwbActive(f, rules_.viewer());
      const std::optional<Argb> tint = active ? std::nullopt : std::optional<Argb>(S::greyedIcon);
      drawIcon(p, buttonRect(card, f, Button::monitor), QString::fromUtf8(S::monitorIcon), S::actionIcon, tint);
      drawIcon(p, buttonRect(card, f, Button::whisper), QString::fromUtf8(S::whisperIcon), S::actionIcon, tint);
      drawIcon(p, buttonRect(card, f, Button::barge), QString::fromUtf8(S::bargeIcon), S::actionIcon, tint);
    }
  }
  p->restore();
}

bool LiveFeedCardDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
  // Acts on the release of the left button only. Returning false leaves the event to the view's
  // usual handling.
  if (event->type() != QEvent::MouseButtonRelease) return false;
  const auto* me = static_cast<QMouseEvent*>(event);
  if (me->button() != Qt::LeftButton) return false;
  const LiveFeedListModel* model = modelOf(index);
  const entities::LiveFeed* f = model ? model->entry(index.row()) : nullptr;
  if (!f) return false;
  const Button b = buttonAt(option.rect, *f, me->position().toPoint());
  // The desk-phone mark is not clickable, though helpEvent still gives it a tooltip.
  if (b == Button::none || b == Button::deskPhone) return false;
  Q_EMIT buttonClicked(index.row(), b);
  return true;
}

bool LiveFeedCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
  const LiveFeedListModel* model = modelOf(index);
  const entities::LiveFeed* f = model ? model->entry(index.row()) : nullptr;
  if (!f || event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
  const Button b = buttonAt(option.rect, *f, event->pos());
  // Between the buttons an open tooltip is hidden, so the text of the button just left does not
  // linger.
  if (b == Button::none) {
    QToolTip::hideText();
    return true;
  }
  QToolTip::showText(event->globalPos(), tooltip(b), view);
  return true;
}

}  // namespace live_feed
