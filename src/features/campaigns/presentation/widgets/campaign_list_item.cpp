/*
 * Feeds campaigns to a list view and paints each as a card, without a widget per row. Whether a
 * card has a Start button, a Stop button or neither is not stored: the delegate works it out from
 * the campaign, the viewer's role and the time, once when painting and again when the mouse is
 * released. Painting and hit testing share one rectangle, so the button reacts where it is drawn.
 * The delegate changes no campaign itself; it emits a signal with the row and leaves the action to
 * whoever listens.
 */
#include "features/campaigns/presentation/widgets/campaign_list_item.h"

#include "components/style.h"
#include "features/campaigns/domain/campaign_rules.h"
#include "resources/app_style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace campaigns {

namespace S = AppCampaignStyle;

// A list that only grew is reported as inserted rows, which lets the view keep its scroll position
// and selection; a reset would drop them. With 20 campaigns held and 30 arriving whose first 20
// are equal, rows 20 to 29 are inserted. A changed, shorter or equally long list resets the model.
void CampaignListModel::setCampaigns(const std::vector<entities::Campaign>& list) {
  // The size is compared first, which also keeps std::equal from reading past the end of a shorter
  // list.
  const bool extends = list.size() > campaigns_.size() && std::equal(campaigns_.begin(), campaigns_.end(), list.begin());
  if (extends) {
    beginInsertRows({}, static_cast<int>(campaigns_.size()), static_cast<int>(list.size()) - 1);
    campaigns_.insert(campaigns_.end(), list.begin() + static_cast<std::ptrdiff_t>(campaigns_.size()), list.end());
    endInsertRows();
    return;
  }
  beginResetModel();
  campaigns_ = list;
  endResetModel();
}

QVariant CampaignListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  // The delegate paints the name itself, so this value mainly serves accessibility tools and other
  // readers of the model.
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return at(index.row()).campaignName;
  return {};
}

// Draft wins over active, so a campaign with both flags reads "Draft". An unset active flag reads
// "Inactive".
QString campaignStatusText(const entities::Campaign& c) {
  if (c.isDraft == true) return QStringLiteral("Draft");
  if (c.active == true) return QStringLiteral("Active");
  return QStringLiteral("Inactive");
}

// The clock is called without a check whenever a row offers no Stop, so it must not be empty.
CampaignListItem::CampaignListItem(CampaignViewer viewer, std::function<core::DateTime()> now, QObject* parent)
    : QStyledItemDelegate(parent), viewer_(viewer), now_(std::move(now)) {}

// Stop is tested first and wins if both rules hold. The Start rule depends on the time, so the
// answer for an unchanged campaign can differ between two calls.
CampaignListItem::Control CampaignListItem::controlOf(const entities::Campaign& c) const {
  if (isStopCampaignButtonVisible(c, viewer_.role())) return Control::stop;
  if (isStartCampaignButtonVisible(c, viewer_.role(), now_())) return Control::start;
  return Control::none;
}

// Expects the whole row as the view gives it and takes off the gap below the card itself; passing
// the card would remove the gap twice.
QRect CampaignListItem::controlRect(const QRect& row) const {
  const QRect card = row.adjusted(0, 0, 0, -S::rowSpacing);
  return QRect(card.right() - S::rowPadding - S::controlWidth, card.center().y() - S::controlHeight / 2, S::controlWidth,
               S::controlHeight);
}

QSize CampaignListItem::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // No width of its own: a one-column list gives every row the viewport's width, where a
  // width taken from a stale option (before the scroll bar came) overflowed sideways.
  return QSize(0, S::rowHeight + S::rowSpacing);
}

void CampaignListItem::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const CampaignListModel*>(index.model());
  if (!model) return;
  const entities::Campaign& c = model->at(index.row());
  // The view uses one painter for all its rows, so the pen, brush, font and render hint set here
  // must be restored at the end.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRect card = option.rect.adjusted(0, 0, 0, -S::rowSpacing);
  p->setPen(QPen(ui::color(S::rowBorder), 1));
  p->setBrush(ui::color(AppColors::white));
  // A pen one pixel wide is centred on its path, so the half-pixel inset puts the border on whole
  // pixels inside the card. On a card from 0 to 100 the path runs from 0.5 to 99.5 and the ink
  // covers 0 to 1 and 99 to 100.
  p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), S::rowRadius, S::rowRadius);

  // Initials.
  const QRect avatar(card.left() + S::rowPadding, card.center().y() - S::avatarSize / 2, S::avatarSize, S::avatarSize);
  p->setPen(Qt::NoPen);
  p->setBrush(ui::color(S::avatarFill));
  p->drawEllipse(avatar);
  p->setFont(ui::font(S::avatar()));
  p->setPen(ui::color(S::avatarInk));
  p->drawText(avatar, Qt::AlignCenter, initials(c.campaignName, true));

  const Control control = controlOf(c);
  const int textLeft = avatar.right() + S::rowPadding;
  // The text stops short of the button when there is one, so a long name is cut before it and does
  // not run beneath it.
  const int textRight = (control == Control::none ? card.right() - S::rowPadding : controlRect(option.rect).left() - S::rowPadding);
  // Name, faded when too long.
  const QFont nameFont = ui::font(S::name());
  p->setFont(nameFont);
  p->setPen(ui::color(AppColors::black));
  const QRect nameRect(textLeft, card.top() + S::rowPadding, textRight - textLeft, QFontMetrics(nameFont).height());
  p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(nameFont).elidedText(c.campaignName, Qt::ElideRight, nameRect.width()));

  // Badge and counts.
  const QString status = campaignStatusText(c);
  // The colours are picked by the wording of the status, so a word changed in campaignStatusText
  // must be changed here too, or the badge falls back to the inactive colours.
  const Argb ink = status == u"Active" ? S::activeInk : status == u"Draft" ? S::draftInk : S::inactiveInk;
  const Argb fill = status == u"Active" ? S::activeFill : status == u"Draft" ? S::draftFill : S::inactiveFill;
  const QFont badgeFont = ui::font(S::badge(ink));
  const QFontMetrics bm(badgeFont);
  // The extra 12 leaves 6 pixels on each side of the centred text: a word 40 wide gets a badge of
  // 52.
  const QRect badge(textLeft, nameRect.bottom() + 6, bm.horizontalAdvance(status) + 12, bm.height() + 4);
  p->setPen(Qt::NoPen);
  p->setBrush(ui::color(fill));
  p->drawRoundedRect(badge, S::badgeRadius, S::badgeRadius);
  p->setFont(badgeFont);
  p->setPen(ui::color(ink));
  p->drawText(badge, Qt::AlignCenter, status);
  const QString counts = campaignCounts(c, viewer_.isAgent, viewer_.isAdmin || viewer_.isSupervisor);
  if (!counts.isEmpty()) {
    const QFont countsFont = ui::font(S::counts());
    p->setFont(countsFont);
    p->setPen(ui::color(AppColors::grey));
    // The counts get what is left of the line after the badge and are cut at the same right edge
    // as the name.
    const QRect countsRect(badge.right() + 8, badge.top(), textRight - badge.right() - 8, badge.height());
    p->drawText(countsRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(countsFont).elidedText(counts, Qt::ElideRight, countsRect.width()));
  }

  if (control != Control::none) {
    const QRect r = controlRect(option.rect);
    p->setPen(Qt::NoPen);
    p->setBrush(ui::color(control == Control::start ? S::startFill : S::stopFill));
    p->drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
    p->setFont(ui::font(S::control()));
    p->setPen(ui::color(AppColors::white));
    p->drawText(r, Qt::AlignCenter, control == Control::start ? QStringLiteral("Start") : QStringLiteral("Stop"));
  }
  p->restore();
}

bool CampaignListItem::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
  // Only the release of the left button acts. For other events false is returned, which leaves
  // them to the view.
  if (event->type() != QEvent::MouseButtonRelease) return false;
  auto* m = qobject_cast<CampaignListModel*>(model);
  if (!m) return false;
  const auto* me = static_cast<QMouseEvent*>(event);
  if (me->button() != Qt::LeftButton) return false;
  const Control control = controlOf(m->at(index.row()));
  // A release on the button emits its own signal and not rowTapped. Anywhere else in the row, the
  // gap under the card included, it counts as a tap on the row.
  if (control != Control::none && controlRect(option.rect).contains(me->position().toPoint())) {
    Q_EMIT(control == Control::start ? startPressed(index.row()) : stopPressed(index.row()));
    return true;
  }
  Q_EMIT rowTapped(index.row());
  return true;
}

}  // namespace campaigns
