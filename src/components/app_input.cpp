/*
 * Keeps a text field and a TextController in step and enforces an optional character limit. Edits
 * in the field go through onFieldEdited(), which cuts the text, stores it in the controller and
 * reports it; changes made to the controller come back through syncFromController(). Both set
 * syncing_ while they write, because each write raises a change signal that would otherwise start
 * the other direction. refresh() then redraws the border and the counter.
 */
#include "components/app_input.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "components/style.h"
#include "components/text_controller.h"
#include "components/text_length.h"

namespace {

// Focus changes only the border colour; the enabled state changes the fill and the text colour.
QString fieldSheet(const char* type, bool enabled, bool focused) {
  const QColor border = ui::color(focused ? AppColors::borderFocused : AppColors::border);
  const QColor fill = enabled ? QColor(Qt::transparent) : ui::color(AppColors::light);
  const QColor text = ui::color(enabled ? AppColors::black : AppColors::grey);
  return QStringLiteral("%1 { border: 1px solid %2; border-radius: %3px; background: %4; color: %5; padding: 10px 12px; }")
      .arg(QLatin1String(type), border.name(QColor::HexArgb))
      .arg(AppSizes::inputRadius)
      .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb));
}

void placeholderColour(QWidget* w) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::PlaceholderText, ui::color(AppColors::grey));
  pal.setColor(QPalette::Text, ui::color(AppColors::black));
  w->setPalette(pal);
}

}  // namespace

BaseInput* AppInput::general(bool isEnabled, BaseInput::Options options) {
  return new BaseInput(isEnabled, std::move(options));
}

BaseInput::BaseInput(bool isEnabled, Options options, QWidget* parent)
    : QWidget(parent), enabled_(isEnabled), options_(std::move(options)), controller_(options_.controller) {
  // Without a caller's controller the input makes its own as a child, which is deleted with it. A
  // caller's controller is only watched through the QPointer and not deleted here.
  if (!controller_) controller_ = new TextController(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  const QFont font = ui::font(AppStyles::input(AppColors::black));
  if (options_.maxLines <= 1) {
    line_ = new QLineEdit(this);
    line_->setFont(font);
    line_->setPlaceholderText(options_.hint);
    line_->setText(controller_->text());
    line_->setEnabled(enabled_);
    placeholderColour(line_);
    // Enter moves on to the next field.
    connect(line_, &QLineEdit::returnPressed, this, [this] { focusNextPrevChild(true); });
    connect(line_, &QLineEdit::textChanged, this, [this](const QString& t) { onFieldEdited(t); });
    // The filter reports focus changes of the inner field, which this widget's own focus events
    // would not show.
    line_->installEventFilter(this);
    column->addWidget(line_);
  } else {
    multi_ = new QPlainTextEdit(this);
    multi_->setFont(font);
    multi_->setPlaceholderText(options_.hint);
    multi_->setPlainText(controller_->text());
    multi_->setEnabled(enabled_);
    multi_->setTabChangesFocus(true);
    placeholderColour(multi_);
    const int lineHeight = QFontMetrics(font).lineSpacing();
    // With a line spacing of 20 and 3 lines this gives 84. The extra 24 makes room for the sheet's
    // padding and border, 11 pixels above and 11 below.
    multi_->setFixedHeight(lineHeight * options_.maxLines + 24);
    connect(multi_, &QPlainTextEdit::textChanged, this, [this] { onFieldEdited(multi_->toPlainText()); });
    multi_->installEventFilter(this);
    column->addWidget(multi_);
  }
  // A disabled field shows no counter even when it has a limit.
  if (options_.maxLength && enabled_) {
    counter_ = new QLabel(this);
    counter_->setTextFormat(Qt::PlainText);
    counter_->setAlignment(Qt::AlignRight);
    counter_->setFont(ui::font(AppStyles::counter(AppColors::counterGrey)));
    column->addWidget(counter_);
  }
  // Connected after the field has taken the controller's text, so building the input does not
  // trigger a sync.
  connect(controller_, &TextController::textChanged, this, &BaseInput::syncFromController);
  refresh();
}

// Exactly one of line_ and multi_ is set by the constructor, so the other branch needs no null
// check.
QString BaseInput::text() const { return line_ ? line_->text() : multi_->toPlainText(); }
QWidget* BaseInput::field() const { return line_ ? static_cast<QWidget*>(line_) : multi_; }
bool BaseInput::counterShown() const { return counter_ != nullptr; }

void BaseInput::onFieldEdited(const QString& text) {
  if (syncing_ || !controller_) return;
  QString kept = text;
  if (options_.maxLength && textLength(text) > *options_.maxLength) {
    // Too long (typed or pasted): keep the first whole characters up to the limit.
    kept = leftCharacters(text, *options_.maxLength);
    // setText and setPlainText emit textChanged at once; the flag stops that signal from entering
    // this method again.
    syncing_ = true;
    if (line_) {
      // Read before setText, which moves the caret to the end. With a limit of 10 plain letters, a
      // caret at 4 stays at 4 and one at 11 goes to 10.
      const int caret = std::min<int>(line_->cursorPosition(), kept.size());
      line_->setText(kept);
      line_->setCursorPosition(caret);
    } else {
      multi_->setPlainText(kept);
      multi_->moveCursor(QTextCursor::End);
    }
    syncing_ = false;
    // The cut may undo the whole edit: with a limit of 5, adding "!" to "hello" gives "hello"
    // again. Nothing has changed then, so onChanged is not called.
    if (kept == controller_->text()) {
      refresh();
      return;
    }
  }
  syncing_ = true;
  controller_->setText(kept);
  syncing_ = false;
  refresh();
  // Only edits in the field are reported, with the text after the cut. The flag is down again by
  // now, so a callback that sets the controller's text still reaches the field.
  if (options_.onChanged) options_.onChanged(kept);
}

void BaseInput::syncFromController(const QString& text) {
  if (syncing_) return;
  syncing_ = true;
  // Equal text is not written again, since that would move the user's caret.
  if (line_ && line_->text() != text) line_->setText(text);
  if (multi_ && multi_->toPlainText() != text) multi_->setPlainText(text);
  syncing_ = false;
  refresh();
}

void BaseInput::refresh() {
  QWidget* f = field();
  f->setStyleSheet(fieldSheet(line_ ? "QLineEdit" : "QPlainTextEdit", enabled_, f->hasFocus()));
  if (counter_ && controller_) {
    const int length = textLength(controller_->text());
    // counter_ exists only when maxLength is set, so the optional holds a value here.
    const int limit = *options_.maxLength;
    counter_->setText(QStringLiteral("%1/%2").arg(length).arg(limit));
    QPalette pal = counter_->palette();
    // Turns red on reaching the limit, not only beyond it: 9/10 is grey, 10/10 is red.
    pal.setColor(QPalette::WindowText, ui::color(length >= limit ? AppColors::red : AppColors::counterGrey));
    counter_->setPalette(pal);
  }
}

bool BaseInput::eventFilter(QObject* watched, QEvent* event) {
  // Only looks at the event and passes it on, so the field still handles its own focus.
  if (watched == field() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) refresh();
  return QWidget::eventFilter(watched, event);
}
