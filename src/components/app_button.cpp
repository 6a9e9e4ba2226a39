/*
 * Implements one push button whose colours, radius, font and padding come from a ButtonLook, and
 * the builders that fill in that look for each kind of button. Content lives in a horizontal row
 * between two stretches: the setters insert the leading widget, label, loader and trailing widget
 * there, and the order of those calls decides their places. Whether an action was given sets the
 * initial enabled state, which in turn selects the fill and text colours. paintEvent draws just
 * the background; the label and icons are child widgets. The builders pass no parent to the
 * button, so their caller must place it in a layout or parent it.
 */
#include "components/app_button.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "components/app_button_loader.h"
#include "components/icon.h"
#include "components/style.h"
#include "components/text_length.h"

QString buttonSizeName(ButtonSize size) {
  return size == ButtonSize::large ? QStringLiteral("ButtonSize.large") : QStringLiteral("ButtonSize.small");
}

namespace {

QMargins standardPadding(ButtonSize size) {
  return size == ButtonSize::large
             ? QMargins(16, AppSizes::buttonVerticalPadding, 16, AppSizes::buttonVerticalPadding)
             : QMargins(12, AppSizes::buttonSmallVerticalPadding, 12, AppSizes::buttonSmallVerticalPadding);
}

}  // namespace

AppButton::AppButton(const ButtonLook& look, ButtonAction onPressed, QWidget* parent)
    : QAbstractButton(parent), look_(look), action_(std::move(onPressed)), row_(new QHBoxLayout(this)) {
  row_->setContentsMargins(look_.padding);
  row_->setSpacing(0);
  // These two stretches centre the content and must stay first and last. setLeading inserts at
  // index 1, right after the first; the other setters insert at count() - 1, just before the last.
  row_->addStretch(1);
  row_->addStretch(1);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Tests action_ and not onPressed, which has been moved from by now. A button built without an
  // action starts disabled.
  setEnabled(static_cast<bool>(action_));
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (action_) action_();
  });
  refreshColors();
}

int AppButton::largePadding(const QString& label) {
  // Labels up to the limit get the wide side padding; one character more and the sides drop to 0,
  // leaving the width to the text.
  return textLength(label) <= AppSizes::largePaddingMaxChars ? AppSizes::largePadding : 0;
}

QString AppButton::label() const { return label_ ? label_->text() : QString(); }

void AppButton::setLabel(const QString& label) {
  // The label is made on first use, so icon-only buttons have none; later calls just change its
  // text.
  if (!label_) {
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->setAlignment(Qt::AlignCenter);
    label_->setFont(ui::font(InterSemiBold(look_.text, look_.fontSize, look_.weight, look_.letterSpacing)));
    row_->insertWidget(row_->count() - 1, label_);
  }
  label_->setText(label);
  // paintEvent does not draw this text; it gives accessibility tools a name for the button when no
  // accessible name is set.
  setText(label);
  refreshColors();
}

// The label is hidden, not removed, so label() still answers its text. Each insert goes before the
// closing stretch, which yields spacer, loader, spacer in that order. The enabled state is left
// alone.
void AppButton::setLoading(double size, Argb color) {
  if (label_) label_->hide();
  loader_ = new AppButtonLoader(size, color, AppSizes::loaderStroke, this);
  row_->insertSpacing(row_->count() - 1, AppSizes::buttonLoaderSpacer);
  row_->insertWidget(row_->count() - 1, loader_);
  row_->insertSpacing(row_->count() - 1, AppSizes::buttonLoaderSpacer);
}

void AppButton::setLeading(QWidget* child) {
  if (!child) return;
  child->setParent(this);
  child->setAttribute(Qt::WA_TransparentForMouseEvents);
  row_->insertWidget(1, child, 0, Qt::AlignCenter);
}

// Lands right of whatever the row holds so far, so call it after setLabel; the other way round a
// new label would end up to its right.
void AppButton::setTrailing(QWidget* child) {
  if (!child) return;
  child->setParent(this);
  child->setAttribute(Qt::WA_TransparentForMouseEvents);
  row_->insertWidget(row_->count() - 1, child, 0, Qt::AlignCenter);
}

// Greys the text alone: fill, enabled state and clicks stay as they are.
void AppButton::setTextGreyed(bool greyed) {
  textGreyed_ = greyed;
  refreshColors();
}

Argb AppButton::currentFill() const {
  if (look_.textOnly) return AppColors::transparent;
  return isEnabled() ? look_.fill : look_.disabledFill;
}

Argb AppButton::currentTextColor() const {
  if (!isEnabled() || textGreyed_) return look_.disabledText;
  return look_.text;
}

void AppButton::refreshColors() {
  // Icon-only buttons stop here, as does the constructor's own call, made before a label exists.
  if (!label_) return;
  // The same colour goes into all three groups because currentTextColor has already chosen between
  // the enabled and disabled one.
  QPalette pal = label_->palette();
  // A label inside a button takes the button's foreground role (ButtonText).
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    for (auto role : {QPalette::WindowText, QPalette::ButtonText}) pal.setColor(group, role, ui::color(currentTextColor()));
  label_->setPalette(pal);
  update();
}

void AppButton::changeEvent(QEvent* event) {
  // The text colour lives in the label's palette, so it has to be written anew when the enabled
  // state flips; the fill is looked up at each paint.
  if (event->type() == QEvent::EnabledChange) refreshColors();
  QAbstractButton::changeEvent(event);
}

QSize AppButton::sizeHint() const {
  QSize s = row_->sizeHint();
  return s.expandedTo(QSize(0, 0));
}

void AppButton::paintEvent(QPaintEvent*) {
  if (look_.textOnly) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), look_.radius, look_.radius);
  p.fillPath(path, ui::color(currentFill()));
  // A pressed button is darkened by black at alpha 24 of 255, about 9%.
  if (isDown() && isEnabled()) p.fillPath(path, QColor(0, 0, 0, 24));
}

// --- builders ---------------------------------------------------------------

AppButton* AppButton::primary(ButtonAction onPressed, const QString& label, PrimaryOptions o) {
  ButtonLook look;
  look.fill = AppColors::purple;
  look.disabledFill = o.disabledBackColor;
  look.text = AppColors::light;
  look.disabledText = AppColors::purple;
  look.radius = o.size == ButtonSize::large ? AppSizes::radiusLarge : AppSizes::radiusSmall;
  look.fontSize = o.size == ButtonSize::large ? AppSizes::primaryFont : AppSizes::fontSmall;
  look.weight = 600;
  look.letterSpacing = AppSizes::buttonLetterSpacing;
  look.padding = standardPadding(o.size);
  auto* b = new AppButton(look, std::move(onPressed));
  b->setLabel(label);
  // Comes after setLabel, because setLoading hides only a label that already exists.
  if (o.isLoading) b->setLoading(AppSizes::buttonLoaderSize, AppColors::loaderLight);
  if (!o.semanticsLabel.isEmpty()) b->setAccessibleName(o.semanticsLabel);
  return b;
}

AppButton* AppButton::secondary(ButtonAction onPressed, const QString& label, SecondaryOptions o) {
  ButtonLook look;
  look.fill = AppColors::lavender;
  look.disabledFill = AppColors::lavender;
  look.text = AppColors::black;
  look.disabledText = AppColors::grey;
  look.radius = o.size == ButtonSize::large ? AppSizes::radiusLarge : AppSizes::radiusSmall;
  look.fontSize = o.size == ButtonSize::large ? AppSizes::secondaryFont : AppSizes::fontSmall;
  look.weight = 500;
  look.padding = o.customPaddings.value_or(standardPadding(o.size));
  auto* b = new AppButton(look, std::move(onPressed));
  b->setLeading(o.child);
  b->setLabel(label);
  b->setTrailing(o.pullRight);
  // isEnabled changes just the text colour; whether the button can be clicked depends on
  // onPressed.
  b->setTextGreyed(!o.isEnabled);
  if (!o.semanticsLabel.isEmpty()) b->setAccessibleName(o.semanticsLabel);
  return b;
}

namespace {
AppButton* solid(Argb fill, Argb disabledFill, ButtonAction onPressed, const QString& label, QMargins padding,
                 double fontSize = AppSizes::secondaryFont) {
  ButtonLook look;
  look.fill = fill;
  look.disabledFill = disabledFill;
  look.text = AppColors::light;
  look.disabledText = AppColors::light;
  look.radius = AppSizes::radiusLarge;
  look.fontSize = fontSize;
  look.weight = 500;
  look.padding = padding;
  auto* b = new AppButton(look, std::move(onPressed));
  b->setLabel(label);
  return b;
}
}  // namespace

AppButton* AppButton::secondaryDark(ButtonAction onPressed, const QString& label) {
  const int side = largePadding(label);
  return solid(AppColors::dark, AppColors::grey, std::move(onPressed), label,
               QMargins(side, AppSizes::buttonVerticalPadding, side, AppSizes::buttonVerticalPadding));
}

AppButton* AppButton::primaryRed(ButtonAction onPressed, const QString& label) {
  const int side = largePadding(label);
  return solid(AppColors::red, AppColors::redLight, std::move(onPressed), label,
               QMargins(side, AppSizes::buttonVerticalPadding, side, AppSizes::buttonVerticalPadding));
}

AppButton* AppButton::primaryOrange(ButtonAction onPressed) {
  return solid(AppColors::orange, AppColors::orangeLight, std::move(onPressed), QStringLiteral("View Contacts"),
               QMargins(0, AppSizes::buttonVerticalPadding, 0, AppSizes::buttonVerticalPadding));
}

AppButton* AppButton::primaryPurple(ButtonAction onPressed, ButtonSize size) {
  auto* b = solid(AppColors::purple, AppColors::lavender, std::move(onPressed), QStringLiteral("Ok"),
                  standardPadding(size), size == ButtonSize::large ? AppSizes::secondaryFont : AppSizes::fontSmall);
  // Light text on the light disabled fill would vanish; it greys instead.
  b->look_.disabledText = AppColors::grey;
  // setLabel inside solid() has already coloured the text from the old look, so it must be
  // coloured again.
  b->refreshColors();
  return b;
}

AppButton* AppButton::tertiary(ButtonAction onPressed) {
  ButtonLook look;
  // With textOnly set, fill and radius are not used, so they stay at their defaults.
  look.textOnly = true;
  look.text = AppColors::purpleDeep;
  look.disabledText = AppColors::grey;
  look.fontSize = AppSizes::tertiaryFont;
  look.weight = 500;
  look.padding = QMargins(8, 8, 8, 8);
  auto* b = new AppButton(look, std::move(onPressed));
  b->setLabel(QStringLiteral("Save"));
  return b;
}

AppButton* AppButton::iconButton(const QString& iconAsset, ButtonAction onPressed, const QString& label,
                                 IconButtonOptions o) {
  ButtonLook look;
  look.fill = o.enabledColor;
  look.disabledFill = AppColors::grey;
  look.text = o.textColor;
  look.disabledText = o.textColor;
  look.radius = AppSizes::radiusSmall;
  look.fontSize = AppSizes::fontSmall;
  look.weight = 500;
  look.padding = standardPadding(ButtonSize::small);
  auto* b = new AppButton(look, std::move(onPressed));
  auto* icon = new QLabel;
  icon->setPixmap(ui::icon(iconAsset, 20, 20, o.textColor));
  b->setLeading(icon);
  // The row is stretch, icon, stretch at this point, so index 2 puts the gap right after the icon.
  // setLabel then inserts at 4 - 1 = 3, giving stretch, icon, gap, label, stretch.
  b->row_->insertSpacing(2, AppSizes::iconButtonGap);
  b->setLabel(label);
  return b;
}

AppButton* roundedButton(const QString& iconAsset, Argb color, ButtonAction onPressed, const QString& semanticsLabel) {
  ButtonLook look;
  look.fill = color;
  look.disabledFill = color;
  look.radius = AppSizes::roundedButtonRadius;
  look.padding = {};
  auto* b = new AppButton(look, std::move(onPressed));
  auto* icon = new QLabel;
  icon->setPixmap(ui::icon(iconAsset, 24, 24));
  b->setLeading(icon);
  b->setFixedSize(AppSizes::roundedButtonSize, AppSizes::roundedButtonSize);
  // There is no label to read out, so this name is what a screen reader has.
  b->setAccessibleName(semanticsLabel);
  return b;
}

namespace button_helpers {
AppButton* roundedCustomButton(QWidget* child, Argb color, ButtonAction onPressed, int height, double radius,
                               QMargins margin, std::optional<int> width) {
  ButtonLook look;
  look.fill = color;
  look.disabledFill = color;
  look.radius = radius;
  look.padding = {};
  auto* b = new AppButton(look, std::move(onPressed));
  b->setLeading(child);
  b->setContentsMargins(margin);
  b->setFixedHeight(height);
  if (width) b->setFixedWidth(*width);
  return b;
}
}  // namespace button_helpers

namespace filter_sheet {
AppButton* roundedCustomButton(QWidget* child, Argb color, ButtonAction onPressed) {
  ButtonLook look;
  look.fill = color;
  look.disabledFill = color;
  look.radius = AppSizes::filterSheetButtonRadius;
  look.padding = {};
  auto* b = new AppButton(look, std::move(onPressed));
  // Unlike button_helpers' function of the same name, no size is fixed here.
  b->setLeading(child);
  return b;
}
}  // namespace filter_sheet

QWidget* filterButtons(bool applyEnabled, ButtonAction onApply, ButtonAction onCancel) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(AppSizes::filterButtonsGap);
  layout->addStretch(1);
  // An empty action is how Apply gets disabled: the AppButton constructor enables a button only if
  // it has one.
  auto* apply = AppButton::primary(applyEnabled ? std::move(onApply) : ButtonAction(), QStringLiteral("Apply"));
  apply->setObjectName(QStringLiteral("Apply"));
  auto* cancel = AppButton::secondary(std::move(onCancel), QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("Cancel"));
  layout->addWidget(apply);
  layout->addWidget(cancel);
  layout->addStretch(1);
  // The row has no parent; the caller takes it over, and the two buttons go with it.
  return row;
}
