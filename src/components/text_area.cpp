/*
 * Keeps a multi-line field and a text controller in step, with a clear cross over the field while
 * it has focus. Typing goes from the field to the controller and then to the change callback; a
 * text set on the controller comes back into the field. The two handlers do not loop, because each
 * side skips a text it already holds. A clear takes its own path, with the change handler muted.
 */
#include "components/text_area.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "components/icon_tap.h"
#include "components/style.h"
#include "components/text_controller.h"

TextArea::TextArea(TextController* controller, std::function<void(const QString&)> onChanged,
                   std::function<void()> onClear, QWidget* parent)
    : QWidget(parent), controller_(controller), onChanged_(std::move(onChanged)), onClear_(std::move(onClear)) {
  // A controller made here is a child of this widget and ends with it; one passed in keeps its own
  // parent.
  if (!controller_) controller_ = new TextController(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  field_ = new QPlainTextEdit(this);
  const QFont font = ui::font(AppStyles::input(AppColors::black));
  field_->setFont(font);
  field_->setPlainText(controller_->text());
  field_->setPlaceholderText(kHint);
  // The five blank hint lines make the empty area five lines tall.
  field_->setFixedHeight(QFontMetrics(font).lineSpacing() * kMaxLines + 24);
  field_->installEventFilter(this);
  column->addWidget(field_);
  clear_ = new IconTap(QStringLiteral("assets/images/ic_closeSearchbox.svg"), QSize(20, 20), QSize(32, 32), {}, this);
  clear_->hide();
  connect(field_, &QPlainTextEdit::textChanged, this, [this] {
    if (clearing_) return;
    const QString t = field_->toPlainText();
    controller_->setText(t);
    // Also runs when code sets a new text on the controller, since setPlainText fires this handler
    // too.
    if (onChanged_) onChanged_(t);
    refresh();
  });
  connect(controller_, &TextController::textChanged, this, [this](const QString& t) {
    // Without the comparison each keystroke would set the whole text again and throw the cursor
    // back to the start.
    if (field_->toPlainText() != t) field_->setPlainText(t);
  });
  connect(clear_, &QAbstractButton::clicked, this, [this] {
    if (onClear_) onClear_();
    field_->clearFocus();
    // Emptying the field must not reach onChanged_; onClear_ has already told the owner.
    clearing_ = true;
    field_->clear();
    controller_->clear();
    clearing_ = false;
    refresh();
  });
  refresh();
}

void TextArea::refresh() {
  const bool focused = field_->hasFocus();
  field_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: %2px; background: transparent; "
                                       "color: %3; padding: 8px 36px 8px 8px; }")
                            .arg(ui::color(focused ? AppColors::borderFocused : AppColors::border).name())
                            .arg(AppSizes::inputRadius)
                            .arg(ui::color(AppColors::black).name()));
  clear_->setVisible(focused);
  clear_->raise();
}

void TextArea::resizeEvent(QResizeEvent*) { clear_->move(width() - clear_->width() - 4, 4); }

bool TextArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) refresh();
  return QWidget::eventFilter(watched, event);
}
