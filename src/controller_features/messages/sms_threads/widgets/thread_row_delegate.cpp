/*
 * Draws each row of the threads list by hand and turns a left-button release into rowTapped.
 * paint() works in a fixed order: the card outline, the avatar, then the date and badge at the
 * right, whose width decides what is left for the title and last message. The static helpers turn
 * a thread into the texts that paint() measures and draws. A row's outline depends on its place
 * and on the row count, so rows that gain or lose a neighbour need a repaint as well.
 */
#include "controller_features/messages/sms_threads/widgets/thread_row_delegate.h"

#include "controller_features/messages/sms_threads/widgets/thread_list_model.h"

#include "components/style.h"
#include "platform/assets/asset_resolver.h"
#include "resources/app_style.h"
#include "utils/formatter.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace messages {

namespace S = AppSmsStyle;

ThreadRowDelegate::ThreadRowDelegate(std::function<QString(const legacy_models::QlThread&)> initials, QObject* parent)
    : QStyledItemDelegate(parent), initials_(std::move(initials)) {}

QSize ThreadRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // As wide as the view gives; never wider, so the list never scrolls sideways.
  return QSize(0, S::rowHeight);
}

// The same rule as the model's display and accessible text; the two must change together, or a
// screen reader would say another name than the one painted.
QString ThreadRowDelegate::title(const legacy_models::QlThread& t) {
  return t.contactMapping.contactName.isEmpty() ? t.nameFormatted() : t.contactMapping.contactName;
}

QString ThreadRowDelegate::hourMinute(const QTime& time) {
  // The locale's hour and minute ("jm"): its 12- or 24-hour clock, never seconds.
  const QLocale locale = QLocale::system();
  // Qt's short time format carries an AP marker only for a 12-hour clock. So 15:05 is written with
  // "h:mm AP" as 3:05 and the locale's afternoon text, and otherwise as 15:05.
  const bool twelveHour = locale.timeFormat(QLocale::ShortFormat).contains(QStringLiteral("ap"), Qt::CaseInsensitive);
  return locale.toString(time, twelveHour ? QStringLiteral("h:mm AP") : QStringLiteral("HH:mm"));
}

QString ThreadRowDelegate::dateText(const legacy_models::QlThread& t, const core::DateTime& now) {
  if (!t.updatedAt) return {};
  const core::DateTime local = now.toLocal();
  // Today starts at local midnight, not 24 hours ago: at 10:00 on 5 March, a thread from 23:59 on
  // the 4th shows its date and one from 00:00 on the 5th shows its time. A time later than now
  // also shows as hour and minute.
  const core::DateTime midnight = core::DateTime::local(local.year(), local.month(), local.day());
  if (t.updatedAt->isBefore(midnight)) return utils::Formatter::dateFormat(t.updatedAt->toIso8601String());
  return hourMinute(t.updatedAt->toLocal().toQDateTime().time());
}

QString ThreadRowDelegate::badgeText(qint64 count) {
  return count > S::badgeCap ? QString::number(S::badgeCap) + u'+' : QString::number(count);
}

// The padding goes by the count and not by the text: 9 takes the narrow one, 10 and above the wide
// one.
int ThreadRowDelegate::badgeSidePadding(qint64 count) { return count > 9 ? S::badgePaddingXWide : S::badgePaddingXNarrow; }

void ThreadRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The row is read straight from a ThreadListModel. Behind a proxy model the cast gives null and
  // nothing is painted.
  const auto* model = qobject_cast<const ThreadListModel*>(index.model());
  if (!model || index.row() >= model->rowCount()) return;
  const int rows = model->rowCount();
  const int row = index.row();
  const legacy_models::QlThread& t = model->at(row);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  // The half pixel puts the middle of the 1-wide pen on pixel centres, so the lines stay sharp
  // under antialiasing and inside the row's rectangle.
  const QRectF box = QRectF(option.rect).adjusted(S::rowSideMargin + 0.5, 0.5, -S::rowSideMargin - 0.5, -0.5);

  // The rows make one card: the first rounded at the top, the last at the bottom, the
  // row before the last without its bottom line (the last row draws it).
  QPen line(ui::color(S::rowBorder), 1);
  p->setPen(line);
  p->setBrush(ui::color(AppColors::white));
  const bool first = row == 0;
  const bool last = row == rows - 1 && rows > 1;
  if (first || last) {
    QPainterPath path;
    const double r = S::cardRadius;
    // A list of one row is the first box.
    if (first) {
      // The path starts at one bottom corner and ends at the other, so closing it draws the
      // straight bottom line. Each rounded corner is a curve with the box's corner as its control
      // point.
      path.moveTo(box.bottomLeft());
      path.lineTo(box.left(), box.top() + r);
      path.quadTo(box.topLeft(), QPointF(box.left() + r, box.top()));
      path.lineTo(box.right() - r, box.top());
      path.quadTo(box.topRight(), QPointF(box.right(), box.top() + r));
      path.lineTo(box.bottomRight());
      path.closeSubpath();
    } else {
      // Closing this path draws the top line, which stands in for the bottom line the row above
      // leaves out.
      path.moveTo(box.topLeft());
      path.lineTo(box.topRight());
      path.lineTo(box.right(), box.bottom() - r);
      path.quadTo(box.bottomRight(), QPointF(box.right() - r, box.bottom()));
      path.lineTo(box.left() + r, box.bottom());
      path.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - r));
      path.closeSubpath();
    }
    p->drawPath(path);
  } else {
    p->fillRect(box, ui::color(AppColors::white));
    // A middle row draws no top line, as the row above supplies it. In a list of 5, rows 1 and 2
    // draw their sides and bottom, and row 3 only its sides.
    p->drawLine(box.topLeft(), box.bottomLeft());
    p->drawLine(box.topRight(), box.bottomRight());
    if (row != rows - 2) p->drawLine(box.bottomLeft(), box.bottomRight());
  }

  const QRect inner = option.rect.adjusted(S::rowSideMargin + S::rowPaddingX, S::rowPaddingY,
                                           -S::rowSideMargin - S::rowPaddingX, -S::rowPaddingY);
  // Avatar: initials in a light circle, or the default picture.
  const QRect avatar(inner.left(), inner.center().y() - S::avatarSize / 2, S::avatarSize, S::avatarSize);
  // With no callback set the initials count as empty and the picture is tried; if that does not
  // resolve either, the avatar's place stays blank but keeps its width.
  const QString initials = initials_ ? initials_(t) : QString();
  if (!initials.isEmpty()) {
    p->setPen(Qt::NoPen);
    p->setBrush(ui::color(AppColors::lavender));
    p->drawEllipse(avatar);
    p->setFont(ui::font(AppStyles::contactInitials(S::avatarSize * AppSizes::initialsScale)));
    p->setPen(ui::color(AppColors::ink));
    p->drawText(avatar, Qt::AlignCenter, initials);
  } else if (const auto file = resources::AssetResolver::resolve(QStringLiteral("assets/images/im_avatar.png"))) {
    const QPixmap pm(*file);
    p->drawPixmap(avatar, pm);
  }

  // Right column: date at the top, badge at the bottom.
  const QFont dateFont = ui::font(S::date());
  const QString date = dateText(t, core::DateTime::now());
  const QFontMetrics dm(dateFont);
  const QFont badgeFont = ui::font(S::badge());
  const QFontMetrics bm(badgeFont);
  const QString badge = t.unreadCount > 0 ? badgeText(t.unreadCount) : QString();
  // Never narrower than it is high, so a single digit does not shrink to a sliver.
  const int badgeWidth = badge.isEmpty() ? 0 : std::max(S::badgeHeight, bm.horizontalAdvance(badge) + 2 * badgeSidePadding(t.unreadCount));
  // Date and badge share one right-aligned column as wide as the wider of them, and 0 when there
  // is neither.
  const int rightWidth = std::max(dm.horizontalAdvance(date), badgeWidth);
  const int right = inner.right();
  if (!date.isEmpty()) {
    p->setFont(dateFont);
    p->setPen(ui::color(S::dateInk));
    p->drawText(QRect(right - rightWidth, inner.top(), rightWidth, dm.height()), Qt::AlignRight | Qt::AlignTop, date);
  }
  if (!badge.isEmpty()) {
    // QRect's bottom() is the last row inside it, hence the + 1: with a bottom of 59 and a height
    // of 20 the pill covers 40 to 59.
    const QRect pill(right - badgeWidth, inner.bottom() - S::badgeHeight + 1, badgeWidth, S::badgeHeight);
    p->setPen(Qt::NoPen);
    p->setBrush(ui::color(S::badgeFill));
    p->drawRoundedRect(pill, S::badgeRadius, S::badgeRadius);
    p->setFont(badgeFont);
    p->setPen(ui::color(AppColors::white));
    p->drawText(pill, Qt::AlignCenter, badge);
  }

  // Title and last message between them.
  const int textLeft = avatar.right() + 1 + S::avatarGap;
  // An empty right column takes no gap either, so the text then runs to the inner edge.
  const int textRight = right - (rightWidth > 0 ? rightWidth + S::avatarGap : 0);
  const int textWidth = std::max(0, textRight - textLeft);
  const QFont titleFont = ui::font(S::title());
  const QFontMetrics tm(titleFont);
  const QFont messageFont = ui::font(S::lastMessage());
  const QFontMetrics mm(messageFont);
  // Title, gap and message are centred as one block: heights of 20, 4 and 16 make 40, so the title
  // starts 20 above the middle.
  const int block = tm.height() + S::titleToMessage + mm.height();
  const int top = inner.center().y() - block / 2;
  const QRect titleRect(textLeft, top, textWidth, tm.height());
  p->setFont(titleFont);
  p->setPen(ui::color(AppColors::black));
  const QString name = title(t);
  if (tm.horizontalAdvance(name) <= textWidth) {
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, name);
  } else {
    // Faded out at the end rather than cut with dots.
    QLinearGradient fade(titleRect.topLeft(), titleRect.topRight());
    fade.setColorAt(0.0, ui::color(AppColors::black));
    fade.setColorAt(0.8, ui::color(AppColors::black));
    fade.setColorAt(1.0, ui::color(AppColors::transparent));
    p->setPen(QPen(QBrush(fade), 1));
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, name);
  }
  p->setFont(messageFont);
  p->setPen(ui::color(S::lastMessageInk));
  QString message = t.lastMessage;
  // The message has one line of space, so line breaks become spaces before the text is measured
  // and cut.
  message.replace(u'\n', u' ');
  p->drawText(QRect(textLeft, titleRect.bottom() + 1 + S::titleToMessage, textWidth, mm.height()),
              Qt::AlignLeft | Qt::AlignVCenter, mm.elidedText(message, Qt::ElideRight, textWidth));
  p->restore();
}

bool ThreadRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem&,
                                    const QModelIndex& index) {
  // The type is checked before the cast, because only mouse events may be read as QMouseEvent.
  // Returning true marks the release as handled.
  if (event->type() != QEvent::MouseButtonRelease) return false;
  const auto* me = static_cast<QMouseEvent*>(event);
  if (me->button() != Qt::LeftButton) return false;
  Q_EMIT rowTapped(index.row());
  return true;
}

}  // namespace messages
