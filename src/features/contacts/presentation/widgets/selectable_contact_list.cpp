/*
 * Shows contacts in a list view whose selection lives outside it. The model holds the rows but
 * asks the caller's predicate whether an id is selected, the delegate paints from the model's
 * roles, and a tap only emits the row's id. After changing its selection the owner therefore has
 * to call refreshSelection() for the rows to repaint. Animated jumps drive the vertical scroll bar
 * through a tween.
 */
#include "features/contacts/presentation/widgets/selectable_contact_list.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "components/icon.h"
#include "components/style.h"
#include "components/tween.h"
#include "resources/import_share_style.h"

namespace contacts {

namespace S = AppImportShareStyle;
namespace T = AppImportShareText;

// An invalid index, a row past the end or an unknown role yields an empty QVariant, which the
// delegate reads as an empty string or false.
QVariant SelectableRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const SelectableRow& r = rows_[size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return r.title;
    case IdRole: return r.id;
    case SubtitleRole: return r.subtitle;
    // Asked afresh at each request and never cached; without a predicate no row counts as
    // selected.
    case SelectedRole: return isSelected_ ? isSelected_(r.id) : false;
    default: return {};
  }
}

// The swap has to sit between the begin and end calls, so that the view drops its old indexes and
// reads the new row count.
void SelectableRowsModel::setRows(std::vector<SelectableRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// Names only SelectedRole, as titles and ids are unchanged. An empty model is skipped because it
// has no first or last index to report.
void SelectableRowsModel::refreshSelection() {
  if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1), {SelectedRole});
}

namespace {

class RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return QSize(option.rect.width(), S::rowHeight);
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    const bool selected = index.data(SelectableRowsModel::SelectedRole).toBool();
    p->save();
    p->fillRect(r, ui::color(selected ? S::selectedGround : S::background));
    const QString subtitle = index.data(SelectableRowsModel::SubtitleRole).toString();
    // A selected row gives up the check mark's width plus a margin on either side of it, so a long
    // title is elided before it reaches the mark.
    const int right = selected ? S::checkSize + 2 * S::sideMargin : S::sideMargin;
    QRect text = r.adjusted(S::sideMargin, 0, -right, 0);
    const QFont titleFont = ui::font(T::rowTitle());
    p->setFont(titleFont);
    p->setPen(ui::color(T::rowTitle().color));
    const QString title = QFontMetrics(titleFont).elidedText(index.data().toString(), Qt::ElideRight, text.width());
    if (subtitle.isEmpty()) {
      p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, title);
    } else {
      // The two lines abut: the title covers 10 to 32 from the row's top and the subtitle 32 to
      // 52, which leaves 8 below in a row 60 high.
      const QRect top(text.left(), r.top() + 10, text.width(), 22);
      const QRect bottom(text.left(), r.top() + 32, text.width(), 20);
      p->drawText(top, Qt::AlignVCenter | Qt::AlignLeft, title);
      const QFont subFont = ui::font(T::rowSubtitle());
      p->setFont(subFont);
      p->setPen(ui::color(T::rowSubtitle().color));
      p->drawText(bottom, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(subFont).elidedText(subtitle, Qt::ElideRight, text.width()));
    }
    if (selected) {
      // Rendered at the paint device's pixel ratio so that it stays sharp on high-density screens.
      const QPixmap check = ui::icon(QString::fromLatin1(S::checkIcon), S::checkSize, S::checkSize, S::checkInk, p->device()->devicePixelRatioF());
      p->drawPixmap(r.right() - S::sideMargin - S::checkSize, r.center().y() - S::checkSize / 2, check);
    }
    // The divider is drawn over the row's last pixel line: it takes no height.
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), ui::color(S::divider));
    p->restore();
  }
};

}  // namespace

SelectableContactList::SelectableContactList(SelectableRowsModel::IsSelected isSelected, QWidget* parent)
    : QListView(parent), model_(new SelectableRowsModel(std::move(isSelected), this)),
      jump_(new Tween(S::jumpMs, QEasingCurve::InOutCubic, this)) {
  setObjectName(QStringLiteral("selectableContactList"));
  setModel(model_);
  setItemDelegate(new RowDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::NoFrame);
  // Makes the scroll bar count pixels, not rows; jumpToRow() relies on this when it multiplies by
  // the row height.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, ui::color(S::background));
  setPalette(pal);
  connect(this, &QListView::clicked, this, [this](const QModelIndex& i) {
    Q_EMIT rowTapped(i.data(SelectableRowsModel::IdRole).toString());
  });
  // Interpolates between the stored ends: from 100 to 700, a value of 0.5 scrolls to 100 + 300 =
  // 400.
  connect(jump_, &Tween::valueChanged, this, [this](double v) {
    verticalScrollBar()->setValue(jumpFrom_ + int((jumpTo_ - jumpFrom_) * v));
  });
}

// Both ends are stored before the tween restarts, because its handler reads them. The target is
// capped at the scroll maximum: with rows 60 high, row 50 lies at 3000, but a maximum of 2400
// makes the jump end there. A new jump starts from wherever the running one has got to.
void SelectableContactList::jumpToRow(int row) {
  jumpFrom_ = verticalScrollBar()->value();
  jumpTo_ = std::min(row * S::rowHeight, verticalScrollBar()->maximum());
  jump_->stop();
  jump_->setProgress(0);
  jump_->forward();
}

// Searches linearly and takes the first match. The rectangle is in viewport coordinates, so it
// moves with scrolling; an unknown id gives an empty one.
QRect SelectableContactList::rectOf(const QString& id) const {
  for (int i = 0; i < model_->rowCount(); ++i)
    if (model_->rows()[size_t(i)].id == id) return visualRect(model_->index(i));
  return {};
}

}  // namespace contacts
