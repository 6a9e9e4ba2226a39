/*
 * Draws the small text widgets of the lists and filters: tabs, pills, links, separators and the
 * empty-list message. Text that outgrows its width is either cut with an ellipsis, by the label
 * the tabs share, or faded out, by the link. FilterPill wraps a PillView and reserves a margin in
 * which a red dot can overhang the corner; its size hint, resize and dot placement must agree on
 * that margin. The widgets paint from the state given at construction and pass taps to the owner's
 * callback.
 */
#include "widgets/labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "components/icon.h"
#include "components/style.h"

namespace {

// One line, cut with an ellipsis when the width runs out.
class ElidedLabel : public QLabel {
 public:
  // Plain text keeps markup in a label literal, so the string that is measured and cut is the one
  // shown.
  ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setTextFormat(Qt::PlainText); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
  }
  // A minimum width of 0 lets a layout squeeze the label below its text width; with QLabel's own
  // minimum the ellipsis would hardly come into play.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
};

// The red marker shared by TabItem and FilterPill. Its size is fixed, so a layout or a parent only
// chooses where it stands.
class Dot : public QWidget {
 public:
  explicit Dot(QWidget* parent) : QWidget(parent) {
    setFixedSize(AppSizes::dotSize, AppSizes::dotSize);
    setObjectName(QStringLiteral("dot"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::color(AppColors::red));
    p.drawEllipse(rect());
  }
};

}  // namespace

TabWidget::TabWidget(const QString& label, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  const AppTextStyle style = AppStyles::tabWidget();
  text_ = new ElidedLabel(label, this);
  ui::applyTextStyle(text_, style);
  row->addWidget(text_);
}

TabItem::TabItem(const QString& label, bool showDot, const QString& semanticsLabel, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  const AppTextStyle style = AppStyles::tabItem();
  text_ = new ElidedLabel(label, this);
  ui::applyTextStyle(text_, style);
  row->addWidget(text_, 0);
  if (showDot) {
    dot_ = new Dot(this);
    row->addWidget(dot_, 0, Qt::AlignVCenter);
  }
  // The trailing stretch takes the spare width, so the dot stays right beside the text instead of
  // drifting to the far edge.
  row->addStretch(1);
  // With an empty semantics label no accessible name is set here.
  if (!semanticsLabel.isEmpty()) setAccessibleName(semanticsLabel);
}

TabItem* tab(const QString& label) { return new TabItem(label); }

PillView::PillView(std::function<void()> onTap, bool isSelected, const QString& label, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), selected_(isSelected), label_(label) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(label);
}

// Measured with the black style in either state, so selected and unselected pills of one label
// give the same hint. A text 40 wide with a side padding of 12 gives 64.
QSize PillView::sizeHint() const {
  const int w = ui::textWidth(AppStyles::pill(AppColors::black), label_) + 2 * AppSizes::pillPaddingH;
  const int h = QFontMetrics(ui::font(AppStyles::pill(AppColors::black))).height() + 2 * AppSizes::pillPaddingV;
  return {w, h};
}

void PillView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // A pen of width 1 is centred on the path, so the half-pixel inset puts the border on whole
  // pixels. At width 80 the path runs from 0.5 to 79.5 and the border fills 0 to 1 and 79 to 80.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppSizes::pillRadius, AppSizes::pillRadius);
  p.fillPath(path, ui::color(selected_ ? AppColors::purple : AppColors::white));
  p.setPen(QPen(ui::color(AppColors::purple), 1));
  p.drawPath(path);
  const AppTextStyle style = AppStyles::pill(selected_ ? AppColors::white : AppColors::black);
  p.setFont(ui::font(style));
  p.setPen(ui::color(style.color));
  p.drawText(rect(), Qt::AlignCenter, label_);
}

void PillView::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the pill is no tap, so a press can be abandoned by sliding off. An empty
  // callback is allowed.
  if (rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

namespace {
// Room the dot needs beyond the pill's top and right edges.
int dotOverhang() { return AppSizes::pillDotOutside; }
}  // namespace

FilterPill::FilterPill(const QString& label, std::function<void()> onTap, bool isSelected, bool showDot, QWidget* parent)
    : QWidget(parent), pill_(new PillView(std::move(onTap), isSelected, label, this)), showDot_(showDot) {
  if (showDot_) dot_ = new Dot(this);
}

// The overhang is added with or without a dot, so pills of both kinds keep the same height and
// line up in a row.
QSize FilterPill::sizeHint() const { return pill_->sizeHint() + QSize(dotOverhang(), dotOverhang()); }

void FilterPill::resizeEvent(QResizeEvent*) {
  // The pill gives up the strip above it and the one to its right. With an overhang of 3, a 100 x
  // 33 widget holds a 97 x 30 pill at (0, 3). The pill has to be placed before dotRect() reads its
  // geometry.
  pill_->setGeometry(0, dotOverhang(), width() - dotOverhang(), height() - dotOverhang());
  if (dot_) {
    dot_->setGeometry(dotRect());
    // Keeps the dot above the pill where the two overlap.
    dot_->raise();
  }
}

QRect FilterPill::dotRect() const {
  // The dot sits on the pill's top-right corner and reaches 3 beyond it.
  const QRect pill = pill_->geometry();
  // QRect::right() is one less than the true edge, hence the + 1. For a pill of 97 x 30 at (0, 3),
  // an overhang of 3 and a dot of 10, x is 96 + 1 + 3 - 10 = 90 and y is 0, so the dot ends
  // exactly at the widget's right edge of 100.
  return {pill.right() + 1 + AppSizes::pillDotOutside - AppSizes::dotSize, pill.top() - AppSizes::pillDotOutside,
          AppSizes::dotSize, AppSizes::dotSize};
}

LinkItem::LinkItem(const QString& label, const QString& iconAsset, QWidget* parent)
    : QWidget(parent), label_(label), icon_(iconAsset) {
  setAccessibleName(label);
}

// The height is the larger of the icon and the text line, so neither is cut when the other is
// smaller.
QSize LinkItem::sizeHint() const {
  return {AppSizes::linkIcon + AppSizes::linkGap + ui::textWidth(AppStyles::link(), label_),
          std::max(AppSizes::linkIcon, QFontMetrics(ui::font(AppStyles::link())).height())};
}

void LinkItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPixmap pm = ui::icon(icon_, AppSizes::linkIcon, AppSizes::linkIcon, std::nullopt, devicePixelRatioF());
  p.drawPixmap(0, (height() - AppSizes::linkIcon) / 2, pm);
  const int x = AppSizes::linkIcon + AppSizes::linkGap;
  const QRect textRect(x, 0, width() - x, height());
  const AppTextStyle style = AppStyles::link();
  const QFont font = ui::font(style);
  if (QFontMetrics(font).horizontalAdvance(label_) <= textRect.width()) {
    p.setFont(font);
    p.setPen(ui::color(style.color));
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, label_);
    return;
  }
  // Too long: one line that fades out towards its end.
  QImage layer(textRect.size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(devicePixelRatioF());
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.setFont(font);
    lp.setPen(ui::color(style.color));
    lp.drawText(QRect(QPoint(0, 0), textRect.size()), Qt::AlignVCenter | Qt::AlignLeft, label_);
    // From here on painting only scales what is already in the layer by the new alpha, so the text
    // must be drawn first. The gradient's colour does not matter. At width 100 the text is solid
    // up to 75 and gone at 100.
    lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient fade(textRect.width() * 0.75, 0, textRect.width(), 0);
    fade.setColorAt(0, Qt::black);
    fade.setColorAt(1, Qt::transparent);
    lp.fillRect(QRect(QPoint(0, 0), textRect.size()), fade);
  }
  p.drawImage(textRect.topLeft(), layer);
}

Separator::Separator(int topMargin, QWidget* parent) : QWidget(parent), top_(topMargin) {
  // The height is the top margin, the line of 1 and the bottom margin: a top of 8 and a bottom of
  // 4 give 13, with the line at y = 8.
  setFixedHeight(top_ + 1 + AppSizes::separatorBottom);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize Separator::sizeHint() const { return {100, top_ + 1 + AppSizes::separatorBottom}; }

void Separator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, top_, width(), 1), ui::color(AppColors::separator));
}

// Returns a box without a parent, so the caller takes ownership by placing it. Equal stretches
// above and below keep the two texts in the vertical middle. The message may wrap over several
// lines, while the hint is left on one.
QWidget* noContactAvailable(const QString& message) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setSpacing(AppSizes::emptyGap);
  column->addStretch(1);
  auto* title = ui::styledLabel(message, AppStyles::emptyTitle(), box);
  title->setObjectName(QStringLiteral("message"));
  title->setAlignment(Qt::AlignHCenter);
  title->setWordWrap(true);
  title->setAccessibleName(QStringLiteral("Empty list text"));
  column->addWidget(title);
  auto* hint = ui::styledLabel(QStringLiteral("Please try another search"), AppStyles::emptyHint(), box);
  hint->setObjectName(QStringLiteral("hint"));
  hint->setAlignment(Qt::AlignHCenter);
  column->addWidget(hint);
  column->addStretch(1);
  return box;
}
