/*
 * Paints the closed selector by hand and builds a fresh menu each time it opens. A press or key
 * calls open(), which puts a scrolling list of entries into a DialogLayer and hands that layer to
 * the RootHost. A tapped entry finishes the layer with its index, and the finished handler marks
 * the control closed and passes the index to onChanged. The control never changes its own value;
 * isOpen_ both blocks a second menu and selects the focused border and the up arrow.
 */
#include "components/app_dropdown.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "components/dialog_layer.h"
#include "components/icon.h"
#include "components/root_host.h"
#include "components/style.h"
#include "core/coro/lifetime.h"

namespace {

// Draws the menu's rounded background itself; the scroll area above it is made transparent so that
// this shape shows through.
class MenuSurface : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), AppSizes::menuRadius, AppSizes::menuRadius);
    p.fillPath(path, ui::color(AppColors::light));
    p.setPen(QPen(QColor(0, 0, 0, 30), 1));
    p.drawPath(path);
  }
};

class MenuEntry : public QWidget {
 public:
  // The disabled colour doubles as the disabled flag: when it is given, the tap action is dropped
  // and the pointing-hand cursor is not set.
  MenuEntry(const QString& label, bool checked, std::function<void()> onTap, QWidget* parent,
            std::optional<Argb> disabledColor = std::nullopt)
      : QWidget(parent), onTap_(disabledColor ? std::function<void()>() : std::move(onTap)) {
    setFixedHeight(AppSizes::menuItemHeight);
    if (!disabledColor) setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(AppSizes::menuCheckGap);
    auto* text = new QLabel(label, this);
    text->setTextFormat(Qt::PlainText);
    text->setFont(ui::font(AppStyles::menuItem()));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, ui::color(disabledColor.value_or(AppColors::black)));
    text->setPalette(pal);
    row->addWidget(text);
    if (checked) {
      auto* check = new QLabel(this);
      check->setObjectName(QStringLiteral("check"));
      check->setPixmap(ui::icon(QStringLiteral("assets/images/item_check.svg"), 20, 20));
      row->addWidget(check);
    }
    row->addStretch(1);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release counts only inside the entry, so dragging off before letting go cancels the
    // choice. A disabled entry has an empty onTap_, which must not be called.
    if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

AppDropdown::AppDropdown(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
  setFixedHeight(AppSizes::dropdownHeight);
  // A disabled control takes no focus, so it cannot be reached with Tab.
  setFocusPolicy(options_.isEnabled ? Qt::StrongFocus : Qt::NoFocus);
  if (!options_.semanticsLabel.isEmpty()) setAccessibleName(options_.semanticsLabel);
  setCursor(options_.isEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString AppDropdown::shownText() const { return options_.value.isEmpty() ? options_.hint : options_.value; }

// Black needs both a value and an enabled control; the hint and a disabled value are grey.
Argb AppDropdown::textColor() const {
  return (!options_.value.isEmpty() && options_.isEnabled) ? AppColors::black : AppColors::grey;
}

bool AppDropdown::hasArrow() const { return options_.isEnabled; }

QSize AppDropdown::sizeHint() const { return {240, AppSizes::dropdownHeight}; }

void AppDropdown::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half-pixel inset centres the one-pixel border on whole pixels; without it the outline
  // would be blurred and partly cut off at the edges.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppSizes::inputRadius, AppSizes::inputRadius);
  p.fillPath(path, options_.isEnabled ? QColor(Qt::transparent) : ui::color(AppColors::light));
  p.setPen(QPen(ui::color(isOpen_ ? AppColors::borderFocused : AppColors::border), 1));
  p.drawPath(path);
  const int arrow = hasArrow() ? AppSizes::dropdownArrowArea : 0;
  p.setFont(ui::font(AppStyles::input(textColor())));
  p.setPen(ui::color(textColor()));
  // Leaves 16 on the left and 4 before the arrow area. A disabled control 240 wide has no arrow,
  // so its text gets 240 - 16 - 0 - 4 = 220, and longer text is elided.
  const QRect textRect(16, 0, width() - 16 - arrow - 4, height());
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(shownText(), Qt::ElideRight, textRect.width()));
  if (hasArrow()) {
    const QString asset = isOpen_ ? QStringLiteral("assets/images/ic_arrow_up.svg") : QStringLiteral("assets/images/ic_arrow_down.svg");
    const QPixmap pm = ui::icon(asset, 24, 24, std::nullopt, devicePixelRatioF());
    // Centres the 24-pixel icon inside the arrow area at the right edge.
    p.drawPixmap(width() - arrow + (arrow - 24) / 2, (height() - 24) / 2, pm);
  }
}

void AppDropdown::mouseReleaseEvent(QMouseEvent* event) {
  if (rect().contains(event->position().toPoint())) open();
}

void AppDropdown::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    open();
    return;
  }
  QWidget::keyPressEvent(event);
}

void AppDropdown::open() {
  // Mouse and keyboard both end here, so this one check covers the disabled state and a repeated
  // press while the menu is up.
  if (!options_.isEnabled || isOpen_) return;
  RootHost* host = RootHost::of(this);
  // Must come before isOpen_ is set: leaving later would keep the control marked open with no menu
  // to close it.
  if (!host || !host->window()) return;
  isOpen_ = true;
  update();

  // The menu stands 50 below the control's corners, as wide as asked (or the
  // window less 48).
  const QPoint topLeft = mapTo(host->window(), QPoint(0, 0));
  // The fallback follows the host's width at the moment of opening; the width is not worked out
  // again while the menu is up.
  const int menuWidth = options_.menuWidth.value_or(host->size().width() - AppSizes::menuSideInset);
  const QRect anchor(topLeft.x(), topLeft.y() + AppSizes::menuOffset, menuWidth, height());

  auto* surface = new MenuSurface;
  surface->setAccessibleName(options_.menuSemanticsLabel);
  auto* outer = new QVBoxLayout(surface);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(surface);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(AppSizes::menuItemGap);

  DialogLayer::Options o;
  o.placement = DialogLayer::Placement::Anchored;
  o.barrier = AppColors::transparent;
  o.barrierDismissible = true;
  o.kind = QStringLiteral("menu");
  o.anchor = anchor;
  // -1 stands for no height limit; the sizing below tests for it with >= 0.
  o.maxHeight = options_.menuMaxHeight.value_or(-1);
  // The layer is made before the entries because each tap handler captures its pointer.
  auto* layer = new DialogLayer(surface, o);
  for (int i = 0; i < options_.items.size(); ++i) {
    const auto& item = options_.items[i];
    // The tick goes by label, not by index, so two items with the same label are both ticked. An
    // empty value ticks nothing, even if an item has an empty label.
    auto* entry = new MenuEntry(item.label, !options_.value.isEmpty() && item.label == options_.value,
                                [layer, i] { layer->finish(QVariant(i)); }, list,
                                options_.disabledItems.contains(i) ? std::optional(options_.disabledItemColor)
                                                                   : std::nullopt);
    entry->setObjectName(QStringLiteral("item%1").arg(i));
    // The zero-based index is appended to the common label: with "option" the third entry is
    // announced as "option 2".
    entry->setAccessibleName(options_.itemSemanticsLabel + QLatin1Char(' ') + QString::number(i));
    column->addWidget(entry);
  }
  column->addStretch(1);
  scroll->setWidget(list);
  outer->addWidget(scroll);
  // Measured only after all entries are in the list. An empty menu is 16 high, the column's top
  // and bottom margins of 8.
  const int natural = options_.items.isEmpty() ? 16 : list->sizeHint().height();
  surface->setMinimumHeight(0);
  surface->resize(menuWidth, natural);
  // The layer reads the surface's hint for its height.
  surface->setProperty("kqNaturalHeight", natural);
  // The surface is cut to the limit and the scroll area takes up the rest: a natural height of 300
  // with a limit of 200 gives 200, while the property still says 300.
  surface->setFixedHeight(o.maxHeight >= 0 ? std::min(natural, o.maxHeight) : natural);
  menu_ = layer;

  QPointer<AppDropdown> self(this);
  connect(layer, &DialogLayer::finished, this, [self](const std::optional<QVariant>& result) {
    // A menu that closes after its control has gone changes nothing.
    if (!self) return;
    // The state is reset before the callback, so code run by onChanged already finds the control
    // closed. onChanged comes last because the screen may rebuild the control from it. A menu that
    // finishes without a result only closes.
    self->isOpen_ = false;
    self->update();
    if (result && self->options_.onChanged) self->options_.onChanged(result->toInt());
  });
  // Pushed last, once the surface has its size and the finished handler is connected.
  host->pushLayer(layer);
}
