/*
 * Shows a fixed list of contacts as plain text rows. The constructor keeps the contacts, turns
 * each into a name and fills the list widget once; a delegate then paints each row, fading names
 * that are too wide.
 */
#include "features/contacts/presentation/pages/import_failed_contacts_screen.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "components/app_bars.h"
#include "components/style.h"
#include "features/contacts/presentation/widgets/import_share_parts.h"
#include "resources/import_share_style.h"

namespace contacts {

namespace S = AppImportShareStyle;
namespace T = AppImportShareText;

namespace {
// One line, faded out at the end when it does not fit; a thin divider under it.
class FadingRow : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The height is the same for each row; the width follows the option's rectangle.
  QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex&) const override {
    return QSize(o.rect.width(), S::failedRowMinHeight);
  }
  // The text goes to a transparent pixmap first, because the fade erases alpha and would otherwise
  // erase the list's background too. The pixmap is sized in device pixels: 300 by 40 at ratio 2
  // becomes 600 by 80, still drawn in logical coordinates.
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const override {
    const QRect r = o.rect.adjusted(S::sideMargin, 0, -S::sideMargin, 0);
    QPixmap line(r.size() * p->device()->devicePixelRatioF());
    line.setDevicePixelRatio(p->device()->devicePixelRatioF());
    line.fill(Qt::transparent);
    {
      QPainter lp(&line);
      lp.setFont(ui::font(T::failedRow()));
      lp.setPen(ui::color(T::failedRow().color));
      const QString text = index.data().toString();
      lp.drawText(QRect(QPoint(0, 0), r.size()), Qt::AlignVCenter | Qt::AlignLeft, text);
      if (QFontMetrics(lp.font()).horizontalAdvance(text) > r.width()) {
        // In a row 300 wide, a name 340 wide stays opaque up to 260 and vanishes at 300.
        // DestinationIn takes only the gradient's alpha, so black does not tint the text.
        QLinearGradient fade(r.width() - 40, 0, r.width(), 0);
        fade.setColorAt(0, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        lp.fillRect(QRect(QPoint(0, 0), r.size()), fade);
      }
    }
    p->drawPixmap(r.topLeft(), line);
    // bottom() is the last pixel line inside the row, so the next row does not paint over the
    // divider. It ignores the side margins.
    p->fillRect(QRect(o.rect.left(), o.rect.bottom(), o.rect.width(), 1), ui::color(S::divider));
  }
};
}  // namespace

// A missing name counts as empty and trimming removes the leftover blank. With both missing the
// result is empty.
QString ImportFailedContactsScreen::rowName(const entities::Contact& c) {
  return (c.firstName.value_or(QString()) + QLatin1Char(' ') + c.lastName.value_or(QString())).trimmed();
}

ImportFailedContactsScreen::ImportFailedContactsScreen(std::vector<entities::Contact> contacts, std::function<void()> back,
                                                       QWidget* parent)
    : QWidget(parent), contacts_(std::move(contacts)) {
  setObjectName(QStringLiteral("ImportFailedContactsScreen"));
  paintWhite(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(S::gap);
  KAppBar::Options bar;
  bar.title = QStringLiteral("CONTACTS");
  bar.backAction = std::move(back);
  column->addWidget(new KAppBar(bar, this));
  QLabel* line = ui::styledLabel(QStringLiteral("Could not import these contacts."), T::failedLine(), this, true);
  line->setObjectName(QStringLiteral("failedLine"));
  line->setContentsMargins(S::sideMargin, 0, S::sideMargin, 0);
  column->addWidget(line);
  rows_ = new QListWidget(this);
  rows_->setObjectName(QStringLiteral("failedRows"));
  rows_->setFrameShape(QFrame::NoFrame);
  rows_->setSelectionMode(QAbstractItemView::NoSelection);
  rows_->setFocusPolicy(Qt::NoFocus);
  rows_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The view does not own its delegate; the parent given here frees it.
  rows_->setItemDelegate(new FadingRow(rows_));
  // Reads the member, since the parameter has been moved from.
  for (const entities::Contact& c : contacts_) rows_->addItem(rowName(c));
  column->addWidget(rows_, 1);
}

}  // namespace contacts
