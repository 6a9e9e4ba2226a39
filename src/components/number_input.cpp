/*
 * Shows the number held by an InputPhoneNumberController in a read-only line edit and turns keys,
 * clipboard commands and mouse presses into changes of that controller. The handlers write to the
 * controller rather than to the field; its changed signal then runs showFromController(), which
 * copies text and selection back into the field. syncing_ is set during that copy so that the
 * field's own signals are not taken for user input. keyHeld_ pairs each started tone with a stop,
 * also when focus, visibility or the widget itself goes away.
 */
#include "components/number_input.h"

#include "components/paste_dropdown.h"
#include "components/style.h"
#include "widgets/dtmf_mixin.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>

namespace {

bool isDialable(QChar c) {
  return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('#') ||
         c == QLatin1Char('*');
}

bool isClipboardShortcut(const QKeyEvent* e) {
  if (!(e->modifiers() & Qt::ControlModifier)) return false;
  const int k = e->key();
  return k == Qt::Key_C || k == Qt::Key_X || k == Qt::Key_V || k == Qt::Key_Z;
}

}  // namespace

// The parent owns the widget; without one, the caller must delete it.
NumberInputWidget* numberInput(InputPhoneNumberController* controller, QString hintText,
                               std::function<void(const QString&)> onSubmit, std::function<void()> onTapEmpty,
                               QWidget* parent) {
  return new NumberInputWidget(controller, {std::move(hintText), std::move(onSubmit), std::move(onTapEmpty)}, parent);
}

// lastMenuShownAtMs_ starts at the construction time, so a right press in the first second opens
// no bubble, by the same limit as between two bubbles.
NumberInputWidget::NumberInputWidget(InputPhoneNumberController* controller, Options options, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      options_(std::move(options)),
      field_(new QLineEdit(this)),
      hint_(ui::styledLabel(options_.hintText, AppDialText::numberHint(), this)),
      lastMenuShownAtMs_(core::time::monotonicMillis()) {
  setObjectName(QStringLiteral("NumberInputWidget"));
  setFocusPolicy(Qt::StrongFocus);
  setFixedHeight(AppDialStyle::numberFieldHeight);
  field_->setObjectName(QStringLiteral("numberField"));
  field_->setReadOnly(true);
  field_->setFrame(false);
  field_->setAlignment(Qt::AlignCenter);
  // The inner field refuses focus so that key events reach this widget's handlers and not the line
  // edit's.
  field_->setFocusPolicy(Qt::NoFocus);
  field_->setContextMenuPolicy(Qt::NoContextMenu);
  field_->setCursor(Qt::ArrowCursor);
  field_->setAttribute(Qt::WA_InputMethodEnabled, false);
  field_->setFont(ui::font(AppDialText::number()));
  QPalette pal = field_->palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Text, ui::color(AppDialText::number().color));
  field_->setPalette(pal);
  // Mouse events land on the child field, so they are picked up in eventFilter().
  field_->installEventFilter(this);
  hint_->setAlignment(Qt::AlignCenter);
  // The hint shares the field's rectangle and lies above it; without this it would take the
  // presses meant for the field.
  hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(field_, &QLineEdit::selectionChanged, this, &NumberInputWidget::onFieldSelectionChanged);
  connect(field_, &QLineEdit::textEdited, this, &NumberInputWidget::onFieldEdited);
  connect(controller_, &InputPhoneNumberController::changed, this, &NumberInputWidget::showFromController);
  // The signal reports later changes only, so the value the controller already has is shown here.
  showFromController();
}

NumberInputWidget::~NumberInputWidget() {
  if (keyHeld_) dtmf::stopTone();
  // The bubble is an overlay of the window, not a child of this widget, so it has to be removed
  // separately.
  if (bubble_) bubble_->deleteLater();
}

QString NumberInputWidget::dialable(const QString& text) {
  QString out;
  for (QChar c : text)
    if (isDialable(c)) out.append(c);
  return out;
}

void NumberInputWidget::showFromController() {
  syncing_ = true;
  const TextValue& v = controller_->value();
  // setText() drops the selection and moves the cursor, so it is skipped when the text is the
  // same.
  if (field_->text() != v.text) field_->setText(v.text);
  const TextSelection& s = v.selection;
  if (s.isValid() && !s.isCollapsed()) {
    // A negative length keeps the direction: base 5 and extent 2 give setSelection(5, -3), with
    // the cursor at 2.
    field_->setSelection(s.base, s.extent - s.base);
  } else {
    field_->deselect();
    field_->setCursorPosition(s.isValid() ? s.base : int(v.text.size()));
  }
  hint_->setVisible(v.text.isEmpty() && !options_.hintText.isEmpty());
  syncing_ = false;
}

void NumberInputWidget::onFieldSelectionChanged() {
  if (syncing_ || !field_->hasSelectedText()) return;
  const int start = field_->selectionStart();
  const int end = field_->selectionEnd();
  // The extent is where the mouse ended: the caret side of the selection.
  const bool backwards = field_->cursorPosition() == start;
  // Dragging from 5 back to 2 gives start 2, end 5 and cursor 2, stored as base 5, extent 2.
  controller_->setSelection(backwards ? TextSelection{end, start} : TextSelection{start, end});
}

void NumberInputWidget::onFieldEdited(const QString& text) {
  // The field is read-only; a change that still reaches it is filtered like a paste.
  if (syncing_) return;
  const QString filtered = dialable(text);
  if (filtered == text) return;
  controller_->setText(filtered);
  controller_->setSelection(TextSelection::collapsed(int(controller_->text().size())));
}

bool NumberInputWidget::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (isClipboardShortcut(key)) {
      // Accepting the override makes Qt deliver the combination as an ordinary key press to
      // keyPressEvent() instead of triggering a shortcut set elsewhere in the window.
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void NumberInputWidget::keyPressEvent(QKeyEvent* event) {
  event->accept();
  // Holding a key enters one character and starts one tone; the repeats are dropped here and in
  // keyReleaseEvent().
  if (event->isAutoRepeat()) return;
  if (isClipboardShortcut(event)) {
    switch (event->key()) {
      case Qt::Key_V: paste(); break;
      case Qt::Key_X: cut(); break;
      case Qt::Key_C: copy(); break;
      case Qt::Key_Z:
        // Ctrl+Z clears the whole number; there is no step-by-step undo.
        controller_->setText(QString());
        controller_->setSelection(TextSelection::collapsed(0));
        break;
    }
    return;
  }
  const QString text = event->text();
  // Modifier and function keys carry no text, so the size check must come before front().
  if (text.size() != 1 || !isDialable(text.front())) return;
  keyHeld_ = true;
  dtmf::startTone(text);
  // A typed character goes to the end whatever is selected; pasteText() is the one that replaces a
  // selection.
  controller_->setText(controller_->text() + text);
}

void NumberInputWidget::keyReleaseEvent(QKeyEvent* event) {
  event->accept();
  if (event->isAutoRepeat()) return;
  keyHeld_ = false;
  dtmf::stopTone();
  if (event->key() == Qt::Key_Backspace) {
    // Erasing and submitting happen on release, so a held Backspace erases once.
    controller_->onBackspace();
  } else if (event->key() == Qt::Key_Return && !(event->modifiers() & Qt::KeypadModifier)) {
    if (options_.onSubmit) options_.onSubmit(controller_->text());
  }
}

void NumberInputWidget::releaseHeldKey() {
  // A key still down when the field loses the keyboard would otherwise play on.
  if (!keyHeld_) return;
  keyHeld_ = false;
  dtmf::stopTone();
}

void NumberInputWidget::focusOutEvent(QFocusEvent* event) {
  releaseHeldKey();
  QWidget::focusOutEvent(event);
}

void NumberInputWidget::hideEvent(QHideEvent* event) {
  releaseHeldKey();
  QWidget::hideEvent(event);
}

void NumberInputWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QRect r(AppDialStyle::numberFieldSide, 0, width() - 2 * AppDialStyle::numberFieldSide, height());
  field_->setGeometry(r);
  hint_->setGeometry(r);
}

void NumberInputWidget::copy() {
  const TextSelection& s = controller_->selection();
  if (!s.isValid() || s.isCollapsed()) return;
  QApplication::clipboard()->setText(controller_->text().mid(s.start(), s.end() - s.start()));
}

void NumberInputWidget::cut() {
  // Taken by value, because setText() below may change the controller's selection while the old
  // bounds are still needed.
  const TextSelection s = controller_->selection();
  if (!s.isValid() || s.isCollapsed()) return;
  copy();
  const QString text = controller_->text();
  controller_->setText(text.left(s.start()) + text.mid(s.end()));
  // The controller may keep a text of another length than it was given, so the caret is limited to
  // what it holds now.
  controller_->setSelection(TextSelection::collapsed(std::min<int>(s.start(), int(controller_->text().size()))));
}

void NumberInputWidget::paste() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  pasteText(dialable(data && data->hasText() ? data->text() : QString()));
}

void NumberInputWidget::pasteText(const QString& raw) {
  // Filtering again is harmless for text already filtered and covers callers that pass raw text.
  const QString kept = dialable(raw);
  if (kept.isEmpty()) return;
  const TextSelection s = controller_->selection();
  const QString text = controller_->text();
  if (!s.isValid()) {
    controller_->setText(text + kept);
    controller_->setSelection(TextSelection::collapsed(int(controller_->text().size())));
    return;
  }
  // Bounds beyond the text are pulled in to its end. With "12345", selection 1 to 3 and "99"
  // pasted, the result is "1" + "99" + "45" and the caret lands at 1 + 2 = 3, if the controller
  // keeps the text as given.
  const int start = std::min<int>(s.start(), int(text.size()));
  const int end = std::min<int>(s.end(), int(text.size()));
  controller_->setText(text.left(start) + kept + text.mid(end));
  controller_->setSelection(TextSelection::collapsed(std::min<int>(start + int(kept.size()), int(controller_->text().size()))));
}

void NumberInputWidget::onSecondaryPress() {
  if (isShowingContext_) {
    isShowingContext_ = false;
    return;
  }
  const qint64 now = core::time::monotonicMillis();
  // Whole-second division: 999 ms gives 0 and is refused, 1000 ms gives 1 and passes.
  if ((now - lastMenuShownAtMs_) / 1000 < 1) return;
  isShowingContext_ = true;
  lastMenuShownAtMs_ = now;
  if (bubble_) bubble_->deleteLater();
  // The bubble can outlive this widget, so its callback checks a guarded pointer instead of using
  // this.
  QPointer<NumberInputWidget> self(this);
  // The bubble pastes the filtered text straight into the field; the clipboard is
  // left as the user put it.
  bubble_ = PasteDropdown::show(field_, &NumberInputWidget::dialable, [self](const QString& filtered) {
    if (!self) return;
    self->isShowingContext_ = false;
    self->pasteText(filtered);
  });
  // show() gives none when the field is not visible or has no host; a flag left set would swallow
  // the next right press.
  if (!bubble_) isShowingContext_ = false;
}

bool NumberInputWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (!hasFocus()) setFocus(Qt::MouseFocusReason);
        if (m->button() == Qt::RightButton) {
          onSecondaryPress();
          // The line edit never sees a right press, while left presses pass through so that
          // dragging still selects.
          return true;
        }
        break;
      }
      case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton && options_.onTapEmpty) {
          QPointer<NumberInputWidget> self(this);
          // Run from the event loop after the release has been handled; whether the text is empty
          // is decided then, not at the click.
          afterFrame_ = core::time::singleShot(std::chrono::milliseconds(0), this, [self] {
            if (self && self->controller_->text().isEmpty() && self->options_.onTapEmpty) self->options_.onTapEmpty();
          });
        }
        break;
      }
      case QEvent::ContextMenu:
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}
