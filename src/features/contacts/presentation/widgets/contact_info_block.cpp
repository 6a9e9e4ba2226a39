/*
 * Builds the heading once, in the constructor: the name label takes the free width, then come a
 * gap, the lock if there is one and the tinted person icon. The name's text is put together from
 * optional fields by static helpers, which need no widget. The label paints itself when its text
 * is too wide, so that a long name fades out. The block keeps no copy of the contact and offers no
 * update: another contact needs another block.
 */
#include "features/contacts/presentation/widgets/contact_info_block.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "components/icon.h"
#include "components/style.h"
#include "resources/contact_details_style.h"
#include "utils/contact_color.h"

namespace contacts {

namespace {

const QString kLockIcon = QStringLiteral("assets/images/contact_details_lock.svg");
const QString kPersonIcon = QStringLiteral("assets/images/ic_user24.svg");

// One line that fades out at its right end when the text does not fit.
class FadingLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // A minimum width of 0 lets a layout make the label narrower than its text, which is the case
  // the fade is for.
  QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

 protected:
  void paintEvent(QPaintEvent* e) override {
    const int need = fontMetrics().horizontalAdvance(text());
    if (need <= width()) return QLabel::paintEvent(e);
    QPainter p(this);
    // The first three quarters stay solid: in a label 200 wide the fade runs from x = 150 to x =
    // 200.
    QLinearGradient fade(width() * 0.75, 0, width(), 0);
    const QColor ink = palette().color(QPalette::WindowText);
    // The same colour with alpha 0, so that only the opacity changes along the fade.
    QColor clear = ink;
    clear.setAlpha(0);
    fade.setColorAt(0, ink);
    fade.setColorAt(1, clear);
    p.setPen(QPen(QBrush(fade), 1));
    p.setFont(font());
    // The rectangle is as wide as the text, not the label; the widget's edge cuts off the rest,
    // where the ink is already clear.
    p.drawText(QRect(0, 0, need, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }
};

}  // namespace

QString ContactInfoBlock::firstName(const entities::Contact& c) { return c.firstName.value_or(QString()); }
QString ContactInfoBlock::lastName(const entities::Contact& c) { return c.lastName.value_or(QString()); }

QString ContactInfoBlock::getFullNameWithTitle(const entities::Contact& c) {
  const QString first = firstName(c);
  const QString last = lastName(c);
  const QString title = c.title.value_or(QString());
  // The dot may stand anywhere: "Ph.D" is used as it is, while "Prof" gets ". " after it.
  if (!title.isEmpty() && title.contains(QLatin1Char('.')))
    return title + QLatin1Char(' ') + first + QLatin1Char(' ') + last;
  if (!title.isEmpty()) return title + QStringLiteral(". ") + first + QLatin1Char(' ') + last;
  return first + QLatin1Char(' ') + last;
}

ContactInfoBlock::ContactInfoBlock(const entities::Contact& contact, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("contactInfoBlock"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  name_ = new FadingLabel(getFullNameWithTitle(contact), this);
  name_->setObjectName(QStringLiteral("contactName"));
  name_->setTextFormat(Qt::PlainText);  // names come from the network
  name_->setFont(ui::font(AppContactDetailsText::heading()));
  QPalette pal = name_->palette();
  pal.setColor(QPalette::WindowText, ui::color(AppContactDetailsText::heading().color));
  name_->setPalette(pal);
  // The text's own width does not count in the layout, so a long name cannot push the icons out;
  // the stretch of 1 gives it what they leave.
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(name_, 1);
  row->addSpacing(AppContactDetailsStyle::infoGap);
  const int size = AppContactDetailsStyle::infoIcon;
  // Only "Private" exactly is private: the back end's other spellings are not.
  if (contact.isPrivate()) {
    lock_ = new QLabel(this);
    lock_->setObjectName(QStringLiteral("contactLock"));
    lock_->setPixmap(ui::icon(kLockIcon, size, size, std::nullopt, devicePixelRatioF()));
    row->addWidget(lock_);
  }
  // Kept in the member so that personColor() gives the very colour the icon is drawn with.
  color_ = utils::ContactColor::getContactColor(contact.deeplinkUrl.value_or(QString()), contact.entity.value_or(QString()));
  person_ = new QLabel(this);
  person_->setObjectName(QStringLiteral("contactPerson"));
  person_->setPixmap(ui::icon(kPersonIcon, size, size, Argb(color_), devicePixelRatioF()));
  row->addWidget(person_);
}

}  // namespace contacts
