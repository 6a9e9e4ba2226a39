/*
 * Feeds mouse presses and keyboard keys into the same three outputs: the local tone, the owner's
 * callback and, with a call, the touch tone sender. KeypadKey tiles turn mouse events into
 * keyPressed() and then keyReleased() or keyCancelled(), with pressedAtMs_ timing the press. The
 * keyboard reaches the focused keypad directly, and keyHeld_ keeps a second key from starting
 * while one is down. Tile highlights change through zero-delay timers rather than inside the mouse
 * handler. Losing the focus or being hidden also ends a held keyboard key.
 */
#include "widgets/keypad_widget.h"

#include "components/icon.h"
#include "components/style.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// "*" and "#" have no entry, because the tile's painting returns before the lookup for both.
const QHash<QString, QString>& letters() {
  static const QHash<QString, QString> table{{"1", ""},    {"2", "ABC"}, {"3", "DEF"},  {"4", "GHI"}, {"5", "JKL"},
                                             {"6", "MNO"}, {"7", "PQRS"}, {"8", "TUV"}, {"9", "WXYZ"}, {"0", "+"}};
  return table;
}

}  // namespace

// The order is the layout: the constructor places entry i at row i / 3, column i % 3, so "0" at
// index 10 lands in row 3, column 1.
const QStringList& KeypadWidget::keyTexts() {
  static const QStringList keys{"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"};
  return keys;
}

// Shared by all keypads and empty until someone assigns it; sendTouchTone() then drops the tone.
KeypadWidget::TouchToneSender& KeypadWidget::touchToneSender() {
  static TouchToneSender sender;
  return sender;
}

std::optional<QString> KeypadWidget::symbolOf(int key) {
  // Qt's digit key codes are consecutive, so Key_7 minus Key_0 is 7 and gives "7".
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return QString(QChar('0' + (key - Qt::Key_0)));
  switch (key) {
    case Qt::Key_Asterisk: return QStringLiteral("*");
    case Qt::Key_Plus: return QStringLiteral("+");
    case Qt::Key_NumberSign: return QStringLiteral("#");
    default: return std::nullopt;
  }
}

KeypadWidget::KeypadWidget(KeyCallback onKey, QSize keySize, std::shared_ptr<sip::Call> call, QWidget* parent)
    : QWidget(parent), onKey_(std::move(onKey)), call_(std::move(call)) {
  setObjectName(QStringLiteral("KeypadWidget"));
  setFocusPolicy(Qt::StrongFocus);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  const int side = int(AppDialStyle::keyMarginSide * 2);
  for (int i = 0; i < keyTexts().size(); ++i) {
    auto* key = new KeypadKey(this, keyTexts()[i], keySize);
    auto* cell = new QWidget(this);
    cell->setFixedSize(keySize.width() + side, keySize.height() + 2 * AppDialStyle::keyMarginVertical);
    // The cell supplies the margins round the tile and becomes its parent, so the tile reaches the
    // keypad through pad_ and not through its parent.
    key->setParent(cell);
    key->move(int(AppDialStyle::keyMarginSide), AppDialStyle::keyMarginVertical);
    keys_.insert(keyTexts()[i], key);
    grid->addWidget(cell, i / 3, i % 3, Qt::AlignCenter);
  }
}

KeypadWidget::~KeypadWidget() {
  // The focus node goes first, then the tone player is released.
  cleanup();
}

void KeypadWidget::afterFrame(std::function<void()> fn) {
  // Timers that have fired are dropped before a new one is added, which keeps the list from
  // growing with every key press.
  std::erase_if(frames_, [](const core::time::Timer& t) { return !t.isActive(); });
  frames_.push_back(core::time::singleShot(std::chrono::milliseconds(0), this, std::move(fn)));
}

void KeypadWidget::sendTouchTone(const QString& tone) {
  if (!call_) return;
  if (auto& sender = touchToneSender()) sender(call_, tone);
}

// The key is reported on press, not on release. The owner's callback runs before sendTouchTone()
// reads call_, so it must leave the keypad alive.
void KeypadWidget::keyPressed(const QString& key) {
  pressedAtMs_ = core::time::monotonicMillis();
  // The timer runs later, when the tile may be gone, so the closure holds a QPointer and tests it.
  QPointer<KeypadKey> tile(keys_.value(key));
  afterFrame([tile] {
    if (tile) tile->setPressed(true);
  });
  dtmf::startTone(key);
  if (onKey_) onKey_(key, false);
  sendTouchTone(key);
}

void KeypadWidget::keyReleased(const QString& key) {
  dtmf::stopTone();
  // The "0" was already reported on press, so a long press yields "0" and then "+", both to the
  // owner and into the call. The hold time is judged at release; nothing is added while the key is
  // still down.
  if (key == QLatin1String("0") && pressedAtMs_ &&
      core::time::monotonicMillis() - *pressedAtMs_ >= AppDialStyle::longPressMs) {
    if (onKey_) onKey_(QStringLiteral("+"), true);
    sendTouchTone(QStringLiteral("+"));
  }
  pressedAtMs_.reset();
  QPointer<KeypadKey> tile(keys_.value(key));
  afterFrame([tile] {
    if (tile) tile->setPressed(false);
  });
}

// Ends the tone and the highlight without testing for a long press, so sliding off "0" never adds
// "+". The key reported on press is not taken back.
void KeypadWidget::keyCancelled(const QString& key) {
  dtmf::stopTone();
  QPointer<KeypadKey> tile(keys_.value(key));
  QPointer<KeypadWidget> self(this);
  afterFrame([self, tile] {
    if (tile) tile->setPressed(false);
    if (self) self->pressedAtMs_.reset();
  });
}

void KeypadWidget::keyPressEvent(QKeyEvent* event) {
  // Auto-repeat would restart the tone and send the digit again; a second key is turned away while
  // the first is held.
  if (event->isAutoRepeat() || keyHeld_) {
    event->ignore();
    return;
  }
  keyHeld_ = true;
  const auto symbol = symbolOf(event->key());
  if (!symbol) {
    event->ignore();
    return;
  }
  dtmf::startTone(*symbol);
  sendTouchTone(*symbol);
  QPointer<KeypadWidget> self(this);
  const QString s = *symbol;
  // The tones start at once, but the owner hears of the key from a timer. The keyboard route
  // lights no tile and has no long press.
  afterFrame([self, s] {
    if (self && self->onKey_) self->onKey_(s, false);
  });
  event->accept();
}

void KeypadWidget::keyReleaseEvent(QKeyEvent* event) {
  // Auto-repeat can deliver releases while the key is still down; ignoring them keeps the tone
  // sounding until the real one.
  if (event->isAutoRepeat() || !keyHeld_) {
    event->ignore();
    return;
  }
  keyHeld_ = false;
  dtmf::stopTone();
  event->accept();
}

void KeypadWidget::releaseHeldKey() {
  // A key held while the keypad loses the keyboard never sees its key-up: without
  // this the tone plays on and every later key waits for that key-up.
  if (!keyHeld_) return;
  keyHeld_ = false;
  dtmf::stopTone();
}

void KeypadWidget::focusOutEvent(QFocusEvent* event) {
  releaseHeldKey();
  QWidget::focusOutEvent(event);
}

void KeypadWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Takes the focus only when no widget of the application has it, so a field being typed in keeps
  // its input.
  if (!QApplication::focusWidget()) setFocus(Qt::OtherFocusReason);
}

void KeypadWidget::hideEvent(QHideEvent* event) {
  // If the focus loss has already released the key, this second call finds keyHeld_ false and does
  // nothing.
  releaseHeldKey();
  QWidget::hideEvent(event);
}

KeypadKey::KeypadKey(KeypadWidget* pad, QString text, QSize size) : QWidget(pad), pad_(pad), text_(std::move(text)) {
  setObjectName(QStringLiteral("key_") + text_);
  setFixedSize(size);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setAccessibleName(text_);
}

void KeypadKey::setPressed(bool pressed) {
  if (pressed_ == pressed) return;
  pressed_ = pressed;
  update();
}

void KeypadKey::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), AppDialStyle::keyRadius, AppDialStyle::keyRadius);
  p.fillPath(path, ui::color(hovered_ || pressed_ ? AppDialStyle::keyActive : AppDialStyle::keyRest));
  if (text_ == QLatin1String("*")) {
    const int s = AppDialStyle::asteriskIcon;
    p.drawPixmap((width() - s) / 2, (height() - s) / 2, ui::icon(QStringLiteral("assets/images/asterisk.svg"), s, s));
    return;
  }
  const QFont digitFont = ui::font(AppDialText::keyDigit());
  p.setPen(ui::color(AppDialText::keyDigit().color));
  p.setFont(digitFont);
  if (text_ == QLatin1String("#")) {
    p.drawText(rect(), Qt::AlignCenter, text_);
    return;
  }
  const QFontMetrics dm(digitFont);
  const QFont letterFont = ui::font(AppDialText::keyLetters());
  const QFontMetrics lm(letterFont);
  // The letters' line is pulled up by 4 into the digit's line. With heights 40 and 16 the block is
  // 52; in a key 72 high it starts at 10 and the letters at 46. "1" has empty letters but uses the
  // same sum, so its digit lines up with the others.
  const int total = dm.height() + lm.height() - 4;
  const int top = (height() - total) / 2;
  p.drawText(QRect(0, top, width(), dm.height()), Qt::AlignHCenter | Qt::AlignTop, text_);
  p.setFont(letterFont);
  p.setPen(ui::color(AppDialText::keyLetters().color));
  p.drawText(QRect(0, top + dm.height() - 4, width(), lm.height()), Qt::AlignHCenter | Qt::AlignTop,
             letters().value(text_));
}

void KeypadKey::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void KeypadKey::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void KeypadKey::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Marks a press that still owes the keypad a release or a cancel. Sliding off clears it, so
  // coming back onto the key does not resume the press and the later button release is ignored.
  tracking_ = true;
  pad_->keyPressed(text_);
}

void KeypadKey::mouseMoveEvent(QMouseEvent* event) {
  if (!tracking_) return;
  if (!rect().contains(event->position().toPoint())) {
    // The press slid off the key: it is cancelled, not released.
    tracking_ = false;
    pad_->keyCancelled(text_);
  }
}

void KeypadKey::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !tracking_) return;
  tracking_ = false;
  pad_->keyReleased(text_);
}
