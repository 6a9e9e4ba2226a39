#include "features/campaigns/presentation/widgets/campaign_call_tiles.h"

#include "components/style.h"
#include "features/campaigns/domain/campaign_rules.h"
#include "resources/app_style.h"

#include <QAbstractItemView>
#include <QPainter>

namespace campaigns {

namespace D = AppCampaignDetailStyle;

void CampaignTileModel::setCalls(const std::vector<CampaignCall>& calls) {
  beginResetModel();
  upcomingMode_ = false;
  calls_ = calls;
  upcoming_.clear();
  endResetModel();
}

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

bool hasRunningTimer(const CampaignCall& c) {
  return outcomeToStatus(c.outcome) == CampaignCallStatus::ongoing && c.eventDateTime.has_value();
}

QString callStatusLabel(const CampaignCall& c, const core::DateTime& now) {
  if (!hasRunningTimer(c)) return c.outcome;
  const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(now.difference(*c.eventDateTime)).count();
  return c.outcome + u' ' + callDurationFormat(seconds);
}

CampaignCallTiles::CampaignCallTiles(bool isAgent, QAbstractItemView* view)
    : QStyledItemDelegate(view), isAgent_(isAgent), view_(view) {}

QSize CampaignCallTiles::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), D::tileHeight);
}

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
  if (ticker_.isActive()) return;
  ticker_ = core::time::repeating(std::chrono::milliseconds(D::tickMs), this, [this] {
    if (view_) view_->viewport()->update();  // paints only the tiles in sight
  });
}

void CampaignCallTiles::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const CampaignTileModel*>(index.model());
  if (!model) return;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRect tile = option.rect.adjusted(0, 4, 0, -4);

  CampaignCallStatus status = CampaignCallStatus::upcoming;
  QString name, number, label, avatarName, agent;
  if (model->showsUpcoming()) {
    const UpcomingCall& u = model->contact(index.row());
    name = u.contactName.value_or(QString());
    number = u.primaryNumber;
  } else {
    const CampaignCall& c = model->call(index.row());
    status = outcomeToStatus(c.outcome);
    name = c.contactName;
    number = c.contactPrimaryNumber;
    label = callStatusLabel(c, core::DateTime::now());
    agent = c.userName.value_or(QStringLiteral("Unknown"));
  }
  Argb ink = D::upcomingInk, fill = D::upcomingFill;
  switch (status) {
    case CampaignCallStatus::done: ink = D::doneInk, fill = D::doneFill; break;
    case CampaignCallStatus::failed: ink = D::failedInk, fill = D::failedFill; break;
    case CampaignCallStatus::ongoing: ink = AppColors::white, fill = D::ongoingFill; break;
    case CampaignCallStatus::upcoming: break;
  }
  // The status line and icon.
  const int iconSize = status == CampaignCallStatus::ongoing ? D::ongoingIcon : D::statusIcon;
  const int lineX = tile.left() + D::ongoingIcon / 2;
  p->setPen(QPen(ui::color(status == CampaignCallStatus::upcoming ? D::upcomingInk : D::doneInk), 2));
  p->drawLine(lineX, option.rect.top(), lineX, option.rect.bottom());
  const QRect icon(lineX - iconSize / 2, tile.center().y() - iconSize / 2, iconSize, iconSize);
  p->setPen(Qt::NoPen);
  p->setBrush(ui::color(fill));
  p->drawEllipse(icon);
  p->setPen(QPen(ui::color(ink), 2));
  const QPointF c = QRectF(icon).center();
  const qreal k = iconSize / 5.0;
  switch (status) {
    case CampaignCallStatus::done:
      p->drawPolyline(QPolygonF({c + QPointF(-k, 0), c + QPointF(-k / 3, k * 0.7), c + QPointF(k, -k * 0.7)}));
      break;
    case CampaignCallStatus::failed:
      p->drawLine(c + QPointF(-k * 0.7, -k * 0.7), c + QPointF(k * 0.7, k * 0.7));
      p->drawLine(c + QPointF(-k * 0.7, k * 0.7), c + QPointF(k * 0.7, -k * 0.7));
      break;
    case CampaignCallStatus::ongoing:
      p->drawEllipse(c, k * 0.8, k * 0.8);
      break;
    case CampaignCallStatus::upcoming:
      p->drawLine(c + QPointF(-k * 0.6, -k), c + QPointF(k * 0.6, k));
      p->drawLine(c + QPointF(-k * 0.6, k), c + QPointF(k * 0.6, -k));
      break;
  }

  // The card.
  const QRect card(tile.left() + D::ongoingIcon + 8, tile.top(), tile.width() - D::ongoingIcon - 8, tile.height());
  p->setPen(QPen(ui::color(status == CampaignCallStatus::ongoing ? D::ongoingBorder : D::cardBorder), 1));
  p->setBrush(ui::color(AppColors::white));
  p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), D::radius, D::radius);
  const QRect avatar(card.left() + D::padding, card.top() + D::padding, D::avatarSize, D::avatarSize);
  p->setPen(Qt::NoPen);
  p->setBrush(ui::color(AppCampaignStyle::avatarFill));
  p->drawEllipse(avatar);
  p->setFont(ui::font(D::avatar()));
  p->setPen(ui::color(AppCampaignStyle::avatarInk));
  p->drawText(avatar, Qt::AlignCenter, initials(name, false));
  const int textLeft = avatar.right() + D::padding;
  const int textWidth = card.right() - D::padding - textLeft;
  const QFont nameFont = ui::font(D::name());
  p->setFont(nameFont);
  p->setPen(ui::color(AppColors::black));
  const QString title = isAgent_ || model->showsUpcoming() ? name : name + QStringLiteral("  ·  ") + agent;
  p->drawText(QRect(textLeft, card.top() + D::padding - 2, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
              QFontMetrics(nameFont).elidedText(title, Qt::ElideRight, textWidth));
  p->setFont(ui::font(D::number()));
  p->setPen(ui::color(AppColors::grey));
  p->drawText(QRect(textLeft, card.top() + D::padding + 18, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter, number);
  if (!label.isEmpty()) {
    const Argb labelInk = status == CampaignCallStatus::failed ? D::failedInk
                          : status == CampaignCallStatus::upcoming ? D::upcomingInk
                                                                   : D::doneInk;
    p->setFont(ui::font(D::status(labelInk)));
    p->setPen(ui::color(labelInk));
    p->drawText(QRect(textLeft, card.top() + D::padding + 18, textWidth, 18), Qt::AlignRight | Qt::AlignVCenter, label);
  }
  p->restore();
}

}  // namespace campaigns
