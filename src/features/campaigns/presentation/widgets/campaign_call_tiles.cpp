/*
 * Holds the rows of a campaign's call tabs and paints them as tiles. The model is in one of two
 * modes, calls or upcoming contacts, and the delegate asks showsUpcoming() before it reads a row,
 * since the other list is empty. An agent gets a flat tile, other viewers a card with a lower bar
 * and a menu button, whose taps editorEvent() turns into menuRequested. Durations of ongoing calls
 * are worked out at paint time, and a ticker repaints the view while at least one such call is in
 * the model.
 */
#include "features/campaigns/presentation/widgets/campaign_call_tiles.h"

#include "components/icon.h"
#include "components/style.h"
#include "features/campaigns/domain/campaign_rules.h"
#include "resources/app_style.h"
#include "utils/formatter.h"
#include "utils/phone_number_formatter.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>

namespace campaigns {

namespace D = AppCampaignDetailStyle;

// Picks the model signal from the sizes of the old and new lists. Leaving upcoming mode, or an
// empty list on either side, goes to the full reset at the end.
void CampaignTileModel::setCalls(const std::vector<CampaignCall>& calls) {
  // A pushed event changes one call, adds one at the end or removes one: the view keeps
  // its layout and repaints what it shows, instead of laying out every row again.
  if (!upcomingMode_ && !calls_.empty() && !calls.empty()) {
    const size_t before = calls_.size();
    if (calls.size() == before) {
      calls_ = calls;
      Q_EMIT dataChanged(index(0), index(int(before) - 1));
      return;
    }
    // The same first call is taken as a list that grew at its end; a different one falls through
    // to the reset. When three calls become four, row 3 is announced.
    if (calls.size() == before + 1 && calls.front().callId == calls_.front().callId) {
      beginInsertRows({}, int(before), int(before));
      calls_ = calls;
      endInsertRows();
      return;
    }
    if (calls.size() + 1 == before) {
      // The one call gone: the first place where the lists part.
      size_t gone = 0;
      while (gone < calls.size() && calls[gone].callId == calls_[gone].callId) ++gone;
      // [A, B, C] becoming [A, C] parts at index 1. When the last call went, the loop runs to the
      // end of the new list, which is the old last row.
      beginRemoveRows({}, int(gone), int(gone));
      calls_ = calls;
      endRemoveRows();
      return;
    }
  }
  beginResetModel();
  upcomingMode_ = false;
  calls_ = calls;
  upcoming_.clear();
  endResetModel();
}

// Always a reset, as the rows may change from calls to contacts. The calls are cleared, so readers
// must check the mode before they index a list.
void CampaignTileModel::setUpcoming(const std::vector<UpcomingCall>& upcoming) {
  beginResetModel();
  upcomingMode_ = true;
  upcoming_ = upcoming;
  calls_.clear();
  endResetModel();
}

int CampaignTileModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(upcomingMode_ ? upcoming_.size() : calls_.size());
}

QVariant CampaignTileModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  return upcomingMode_ ? contact(index.row()).contactName.value_or(QString()) : call(index.row()).contactName;
}

// callStatusLabel() relies on this test before it dereferences eventDateTime; an ongoing call
// without that time shows its bare outcome.
bool hasRunningTimer(const CampaignCall& c) {
  return outcomeToStatus(c.outcome) == CampaignCallStatus::ongoing && c.eventDateTime.has_value();
}

QString callStatusLabel(const CampaignCall& c, const core::DateTime& now) {
  if (!hasRunningTimer(c)) return c.outcome;
  // The cast drops the fraction: 65.9 seconds count as 65.
  const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(now.difference(*c.eventDateTime)).count();
  return c.outcome + u' ' + callDurationFormat(seconds);
}

// mwbEventFor() sends this text as the event's mode, so rewording it changes the request as well.
QString mwbText(MWBOptions o) {
  switch (o) {
    case MWBOptions::monitor: return QStringLiteral("Monitor");
    case MWBOptions::whisper: return QStringLiteral("Whisper");
    case MWBOptions::barge: return QStringLiteral("Barge");
  }
  return {};
}

bool mwbMenuEnabled(const CampaignCall& c, bool isMWBSettings) {
  return isMWBSettings && outcomeToStatus(c.outcome) == CampaignCallStatus::ongoing && !isDeskPhoneCall(c.phoneType);
}

// The caller fields come from the agent's side of the call, campaignDDI and userName, not from the
// contact; a missing one becomes a null string.
MWBCampaignEvent mwbEventFor(const CampaignCall& c, MWBOptions o) {
  MWBCampaignEvent e;
  e.campaignId = QString();
  e.mode = mwbText(o);
  e.callerId = c.campaignDDI.value_or(QString());
  e.callerIdName = c.userName.value_or(QString());
  e.callId = c.callId;
  return e;
}

CampaignCallTiles::CampaignCallTiles(bool isAgent, QAbstractItemView* view, bool isMWBSettings)
    : QStyledItemDelegate(view), isAgent_(isAgent), isMWBSettings_(isMWBSettings), view_(view) {}

QSize CampaignCallTiles::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), isAgent_ ? D::agentTileHeight : D::adminTileHeight);
}

// Expects the whole row rectangle and insets it by 4 itself, as the painters do; an already inset
// tile would shift the button. paintAdminTile() and editorEvent() both use it, which keeps the
// tappable area on the drawn dots. The button is centred in the bar: a bar of 40 and a button of
// 24 leave 8 above it.
QRect CampaignCallTiles::menuRect(const QRect& tile) const {
  const QRect inner = tile.adjusted(0, 4, 0, -4);
  return QRect(inner.right() - D::padding / 2 - D::menuButton, inner.bottom() - D::barHeight + (D::barHeight - D::menuButton) / 2,
               D::menuButton, D::menuButton);
}

bool CampaignCallTiles::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  if (event->type() != QEvent::MouseButtonRelease || isAgent_) return false;
  const auto* m = qobject_cast<const CampaignTileModel*>(model);
  if (!m || m->showsUpcoming()) return false;
  const auto* e = static_cast<QMouseEvent*>(event);
  const QRect button = menuRect(option.rect);
  if (!button.contains(e->position().toPoint())) return false;
  // A tap on an unavailable menu still counts as handled, but sends no signal.
  if (!mwbMenuEnabled(m->call(index.row()), isMWBSettings_)) return true;
  Q_EMIT menuRequested(index.row(), button);
  return true;
}

// To be called after the calls change, since the delegate does not watch the model. The search
// stops at the first call with a running timer; with none the ticker is cancelled, so an idle list
// is not repainted.
void CampaignCallTiles::refreshTicker() {
  const auto* model = view_ ? qobject_cast<const CampaignTileModel*>(view_->model()) : nullptr;
  bool running = false;
  if (model && !model->showsUpcoming()) {
    for (int r = 0; r < model->rowCount() && !running; ++r) running = hasRunningTimer(model->call(r));
  }
  if (!running) {
    ticker_.cancel();
    return;
  }
  // A running ticker is left alone: replacing it on every call would start its interval anew and
  // could hold back the next tick.
  if (ticker_.isActive()) return;
  ticker_ = core::time::repeating(std::chrono::milliseconds(D::tickMs), this, [this] {
    if (view_) view_->viewport()->update();  // paints only the tiles in sight
  });
}

namespace {

struct StatusLook {
  Argb ink, fill, line;
};

// Failed and ongoing calls share the line colour of done ones, so the line does not change colour
// between them. The return after the switch serves upcoming.
StatusLook lookOf(CampaignCallStatus s) {
  switch (s) {
    case CampaignCallStatus::done: return {D::doneInk, D::doneFill, D::doneInk};
    case CampaignCallStatus::failed: return {D::failedInk, D::failedFill, D::doneInk};
    case CampaignCallStatus::ongoing: return {AppColors::white, D::ongoingFill, D::doneInk};
    case CampaignCallStatus::upcoming: break;
  }
  return {D::upcomingInk, D::upcomingFill, D::upcomingInk};
}

// Differs from the ink in lookOf() for an ongoing call: that one is white, for the filled circle,
// and would not show on the white card.
Argb labelInk(CampaignCallStatus s) {
  switch (s) {
    case CampaignCallStatus::done:
    case CampaignCallStatus::ongoing: return D::doneInk;
    case CampaignCallStatus::failed: return D::failedInk;
    case CampaignCallStatus::upcoming: break;
  }
  return D::upcomingInk;
}

// The vertical line, the status icon on it and the line again; gives the icon column's width.
int statusColumn(QPainter* p, const QRect& row, const QRect& tile, CampaignCallStatus status) {
  const StatusLook look = lookOf(status);
  const int iconSize = status == CampaignCallStatus::ongoing ? D::ongoingIcon : D::statusIcon;
  // Centred on the ongoing icon's width whatever the status, so the line does not jump between
  // rows whose icons differ in size. It is drawn over the height of row, which includes the gaps
  // around the tile, so neighbouring rows join; the icon comes later to cover it.
  const int lineX = tile.left() + D::ongoingIcon / 2;
  p->setPen(QPen(ui::color(look.line), 2));
  p->drawLine(lineX, row.top(), lineX, row.bottom());
  const QRect icon(lineX - iconSize / 2, tile.center().y() - iconSize / 2, iconSize, iconSize);
  p->setPen(Qt::NoPen);
  p->setBrush(ui::color(look.fill));
  p->drawEllipse(icon);
  p->setPen(QPen(ui::color(look.ink), 2));
  const QPointF c = QRectF(icon).center();
  // Strokes are measured in fifths of the icon: at 20 pixels k is 4, and the tick runs from 4 left
  // to 4 right of the centre.
  const qreal k = iconSize / 5.0;
  switch (status) {
    case CampaignCallStatus::done:
      p->drawPolyline(QPolygonF({c + QPointF(-k, 0), c + QPointF(-k / 3, k * 0.7), c + QPointF(k, -k * 0.7)}));
      break;
    case CampaignCallStatus::failed:
      p->drawLine(c + QPointF(-k * 0.7, -k * 0.7), c + QPointF(k * 0.7, k * 0.7));
      p->drawLine(c + QPointF(-k * 0.7, k * 0.7), c + QPointF(k * 0.7, -k * 0.7));
      break;
    case CampaignCallStatus::ongoing: {
      const int s = iconSize * 3 / 5;
      p->drawPixmap(QRect(int(c.x()) - s / 2, int(c.y()) - s / 2, s, s),
                    ui::icon(QStringLiteral("assets/images/ic_call_white.svg"), s, s, look.ink, p->device()->devicePixelRatioF()));
      break;
    }
    case CampaignCallStatus::upcoming:
      // An hourglass.
      p->drawLine(c + QPointF(-k * 0.6, -k), c + QPointF(k * 0.6, -k));
      p->drawLine(c + QPointF(-k * 0.6, k), c + QPointF(k * 0.6, k));
      p->drawLine(c + QPointF(-k * 0.6, -k), c + QPointF(k * 0.6, k));
      p->drawLine(c + QPointF(-k * 0.6, k), c + QPointF(k * 0.6, -k));
      break;
  }
  // The same width for every status, so that what stands to the right lines up.
  return D::ongoingIcon + 8;
}

void avatar(QPainter* p, const QRect& r, const QString& name) {
  p->setPen(Qt::NoPen);
  p->setBrush(ui::color(AppCampaignStyle::avatarFill));
  p->drawEllipse(r);
  AppTextStyle style = D::avatar();
  // The initials scale with the circle: a height of 40 gives 15.2, while 20 would give 7.6 and is
  // raised to 9.
  style.fontSize = std::max(9.0, r.height() * 0.38);
  p->setFont(ui::font(style));
  p->setPen(ui::color(AppCampaignStyle::avatarInk));
  p->drawText(r, Qt::AlignCenter, initials(name, false));
}

// The first line rests on the bottom of the upper half and the second hangs from just below the
// centre, which keeps the pair together in the middle at different heights. Text wider than r ends
// in an ellipsis.
void twoLines(QPainter* p, const QRect& r, const QString& first, const QString& second) {
  const QFont nameFont = ui::font(D::name());
  p->setFont(nameFont);
  p->setPen(ui::color(AppColors::black));
  p->drawText(QRect(r.left(), r.top(), r.width(), r.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
              QFontMetrics(nameFont).elidedText(first, Qt::ElideRight, r.width()));
  const QFont numberFont = ui::font(D::number());
  p->setFont(numberFont);
  p->setPen(ui::color(AppColors::grey));
  p->drawText(QRect(r.left(), r.center().y() + 2, r.width(), r.height() / 2), Qt::AlignLeft | Qt::AlignTop,
              QFontMetrics(numberFont).elidedText(second, Qt::ElideRight, r.width()));
}

// Painting never raises: a number that cannot be formatted yet (no user country) shows as it came.
QString formatted(const QString& number) {
  try {
    return utils::PhoneNumberFormatter::formatPhoneNumber(number);
  } catch (const std::exception&) {
    return number;
  }
}

}  // namespace

void CampaignCallTiles::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const CampaignTileModel*>(index.model());
  if (!model) return;
  // The view uses one painter for its rows, so pens, brushes and hints must not leak into the next
  // tile.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  if (isAgent_) paintAgentTile(p, option.rect, *model, index.row());
  else paintAdminTile(p, option.rect, *model, index.row());
  p->restore();
}

// Reduces a call or a contact to status, name, number and trailing text first, so the drawing
// below need not know which it was. An upcoming row keeps the default status and has no trailing
// text.
void CampaignCallTiles::paintAgentTile(QPainter* p, const QRect& rect, const CampaignTileModel& m, int row) const {
  const QRect tile = rect.adjusted(0, 4, 0, -4);
  CampaignCallStatus status = CampaignCallStatus::upcoming;
  QString name, number, trailing;
  if (m.showsUpcoming()) {
    const UpcomingCall& u = m.contact(row);
    name = u.contactName.value_or(QString());
    number = formatted(u.primaryNumber);
  } else {
    const CampaignCall& c = m.call(row);
    status = outcomeToStatus(c.outcome);
    name = c.contactName;
    number = formatted(c.contactPrimaryNumber);
    if (status == CampaignCallStatus::done) trailing = utils::Formatter::convertToMinutesSeconds(double(c.duration), true);
    else if (status == CampaignCallStatus::ongoing) trailing = QStringLiteral("Ongoing");
    else if (status == CampaignCallStatus::failed) trailing = c.outcome;
  }
  int left = tile.left();
  if (status == CampaignCallStatus::ongoing) {
    // A call in progress: framed in the accent colour, led by a green telephone.
    p->setPen(QPen(ui::color(D::ongoingBorder), 1));
    p->setBrush(Qt::NoBrush);
    // Half a pixel inward puts the one-pixel border on pixel centres, which keeps it crisp under
    // antialiasing.
    p->drawRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), D::radius, D::radius);
    const QRect inner = tile.adjusted(8, 0, 0, 0);
    // The 1 by 1 row rectangle shrinks the vertical line to a dot under the icon, as the frame
    // takes its place here. The added 8 matches the inset of inner.
    left += 8 + statusColumn(p, QRect(inner.left(), tile.center().y(), 1, 1), inner, status);
  } else {
    left += statusColumn(p, rect, tile, status);
    p->setPen(QPen(ui::color(D::divider), 1));
    p->drawLine(left, rect.top(), tile.right(), rect.top());
    p->drawLine(left, rect.bottom(), tile.right(), rect.bottom());
  }
  const QRect face(left, tile.center().y() - D::agentAvatar / 2, D::agentAvatar, D::agentAvatar);
  avatar(p, face, name);
  const QFont trailFont = ui::font(D::status(labelInk(status)));
  const int trailWidth = trailing.isEmpty() ? 0 : QFontMetrics(trailFont).horizontalAdvance(trailing) + D::padding;
  // Takes what the avatar and trailing text leave. If padding were 10, with tile.right() 400,
  // face.right() 80 and trailWidth 60, it would be 240 wide, from 90 to 329, and the trailing area
  // would start at 330. trailWidth includes one padding, which is the gap between the two texts.
  const QRect text(face.right() + D::padding, tile.top(), tile.right() - D::padding - trailWidth - face.right() - D::padding,
                   tile.height());
  twoLines(p, text.adjusted(0, 8, 0, -8), name, number);
  if (!trailing.isEmpty()) {
    p->setFont(trailFont);
    p->setPen(ui::color(labelInk(status)));
    p->drawText(QRect(tile.right() - D::padding - trailWidth, tile.top(), trailWidth, tile.height()),
                Qt::AlignRight | Qt::AlignVCenter, trailing);
  }
}

void CampaignCallTiles::paintAdminTile(QPainter* p, const QRect& rect, const CampaignTileModel& m, int row) const {
  const QRect tile = rect.adjusted(0, 4, 0, -4);
  const bool upcoming = m.showsUpcoming();
  // Null stands for an upcoming contact, and the code below tests it before reading call fields.
  const CampaignCall* call = upcoming ? nullptr : &m.call(row);
  const CampaignCallStatus status = call ? outcomeToStatus(call->outcome) : CampaignCallStatus::upcoming;
  const int left = tile.left() + statusColumn(p, rect, tile, status);
  const QRect card(left, tile.top(), tile.right() - left, tile.height());
  p->setPen(QPen(ui::color(status == CampaignCallStatus::ongoing ? D::ongoingBorder : D::cardBorder), 1));
  p->setBrush(ui::color(AppColors::white));
  p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), D::radius, D::radius);

  // The upper part: the agent's half and the contact's half.
  const QRect upper(card.left() + D::padding, card.top() + 6, card.width() - 2 * D::padding, card.height() - D::barHeight - 6);
  // Each half gives up 6 pixels: of a width of 300 the agent gets 144 and the contact starts at
  // 156, leaving 12 between them.
  const int half = upper.width() / 2;
  const QRect agentHalf(upper.left(), upper.top(), half - 6, upper.height());
  const QRect contactHalf(upper.left() + half + 6, upper.top(), half - 6, upper.height());
  auto person = [&](const QRect& r, const QString& name, const QString& line1, const QString& line2) {
    const QRect face(r.left(), r.center().y() - D::adminAvatar / 2, D::adminAvatar, D::adminAvatar);
    avatar(p, face, name);
    twoLines(p, QRect(face.right() + 8, r.top() + 4, r.right() - face.right() - 8, r.height() - 8), line1, line2);
  };
  if (call) {
    const QString agent = call->userName.value_or(QStringLiteral("Unknown"));
    // Without a user name the avatar gets an empty string, so it does not show initials made from
    // "Unknown".
    person(agentHalf, call->userName.value_or(QString()), agent, formatted(call->campaignDDI.value_or(QStringLiteral("Unknown"))));
    person(contactHalf, call->contactName, call->contactName, formatted(call->contactPrimaryNumber));
  } else {
    // No agent is assigned to a queued contact yet.
    const QRect face(agentHalf.left(), agentHalf.center().y() - D::adminAvatar / 2, D::adminAvatar, D::adminAvatar);
    p->setPen(Qt::NoPen);
    p->setBrush(ui::color(D::placeholder));
    p->drawEllipse(face);
    p->drawRoundedRect(QRect(face.right() + 8, face.top() + 2, agentHalf.width() / 2, 8), 4, 4);
    p->drawRoundedRect(QRect(face.right() + 8, face.bottom() - 8, agentHalf.width() / 3, 8), 4, 4);
    const UpcomingCall& u = m.contact(row);
    const QString name = u.contactName.value_or(QString());
    person(contactHalf, name, name, formatted(u.primaryNumber));
  }
  // The lower bar: the status label, the dial time and the menu button.
  const QRect bar(card.left(), card.bottom() - D::barHeight, card.width(), D::barHeight);
  p->setPen(QPen(ui::color(D::divider), 1));
  p->drawLine(bar.left() + 1, bar.top(), bar.right() - 1, bar.top());
  // A queued contact has no outcome, dial time or menu, so its bar stays blank.
  if (!call) return;
  // The clock is read at each paint, which together with the ticker makes the duration count up.
  const QString label = callStatusLabel(*call, core::DateTime::now());
  const QFont labelFont = ui::font(D::status(labelInk(status)));
  // The label takes what the dial time leaves; the time is elided first.
  const int labelWidth = std::min(QFontMetrics(labelFont).horizontalAdvance(label) + 2, bar.width() - D::menuButton - 140);
  // The label may not use the button's width or a further 140 pixels: in a bar of 400 with a
  // button of 24 it gets at most 236, and a text 100 wide takes 102.
  const QRect labelRect(bar.left() + D::padding, bar.top(), labelWidth, bar.height());
  p->setFont(labelFont);
  p->setPen(ui::color(labelInk(status)));
  p->drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(labelFont).elidedText(label, Qt::ElideRight, labelWidth));
  const QRect menu = menuRect(rect);
  p->setPen(QPen(ui::color(D::divider), 1));
  p->drawLine(labelRect.right() + 8, bar.top() + 8, labelRect.right() + 8, bar.bottom() - 8);
  p->drawLine(menu.left() - 4, bar.top() + 8, menu.left() - 4, bar.bottom() - 8);
  // Lies between the two dividers: with the label ending at 120 and the menu starting at 360, they
  // stand at 128 and 356, and the time gets 136 to 351.
  const QRect timeRect(labelRect.right() + 16, bar.top(), menu.left() - 8 - labelRect.right() - 16, bar.height());
  const QFont timeFont = ui::font(D::dialTime());
  p->setFont(timeFont);
  p->setPen(ui::color(AppColors::grey));
  p->drawText(timeRect, Qt::AlignCenter,
              QFontMetrics(timeFont).elidedText(utils::Formatter::getDayYearMonthDayAndTimeFromDate(call->dialledAt),
                                                Qt::ElideRight, timeRect.width()));
  const Argb dots = status == CampaignCallStatus::ongoing ? AppColors::purple : D::menuPale;
  p->setPen(Qt::NoPen);
  p->setBrush(ui::color(dots));
  const QPointF c = QRectF(menu).center();
  for (int i = -1; i <= 1; ++i) p->drawEllipse(c + QPointF(0, i * 6), 2.0, 2.0);
}

}  // namespace campaigns
