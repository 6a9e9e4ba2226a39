#pragma once
// The twelve-key telephone keypad: each key plays its local tone while held and is
// reported to the owner; a long press on "0" adds "+". A keypad bound to a call
// also sends each key into the call as a touch tone. The computer's keyboard works
// the keys while the keypad has the focus.

#include "core/time/clock.h"
#include "widgets/dtmf_mixin.h"

#include <QHash>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace sip {
class Call;
}

class KeypadKey;

class KeypadWidget : public QWidget, public DTMFMixin {
  Q_OBJECT
 public:
  using KeyCallback = std::function<void(const QString& key, bool longPress)>;
  // Where a bound keypad's keys go: the call state machine sends them as SIP INFO.
  using TouchToneSender = std::function<void(const std::shared_ptr<sip::Call>& call, const QString& tone)>;

  KeypadWidget(KeyCallback onKey, QSize keySize, std::shared_ptr<sip::Call> call = nullptr, QWidget* parent = nullptr);
  ~KeypadWidget() override;

  static TouchToneSender& touchToneSender();
  // The symbol a keyboard key stands for, or none.
  static std::optional<QString> symbolOf(int key);

  static const QStringList& keyTexts();
  KeypadKey* key(const QString& text) const { return keys_.value(text); }
  bool isKeyHeld() const { return keyHeld_; }
  const std::shared_ptr<sip::Call>& call() const { return call_; }

  // The mouse on a key (KeypadKey forwards here).
  void keyPressed(const QString& key);
  void keyReleased(const QString& key);
  void keyCancelled(const QString& key);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void sendTouchTone(const QString& tone);
  void releaseHeldKey();
  void afterFrame(std::function<void()> fn);

  KeyCallback onKey_;
  std::shared_ptr<sip::Call> call_;
  QHash<QString, KeypadKey*> keys_;
  bool keyHeld_ = false;
  std::optional<qint64> pressedAtMs_;
  std::vector<core::time::Timer> frames_;
};

// One key tile; never takes the focus.
class KeypadKey : public QWidget {
  Q_OBJECT
 public:
  KeypadKey(KeypadWidget* pad, QString text, QSize size);
  const QString& text() const { return text_; }
  bool isHovered() const { return hovered_; }
  bool isPressed() const { return pressed_; }
  void setPressed(bool pressed);

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  KeypadWidget* pad_;
  QString text_;
  bool hovered_ = false;
  bool pressed_ = false;
  bool tracking_ = false;
};
