#pragma once
// The building blocks of the keypads: the twelve keys, an empty key space and the
// erase key. Carries the keypad tone clean-up its owner runs when it closes.

#include "core/time/clock.h"
#include "widgets/dtmf_mixin.h"
#include "widgets/keypad_widget.h"

#include <QWidget>
#include <functional>
#include <memory>

class EraseKey : public QWidget {
  Q_OBJECT
 public:
  EraseKey(QSize keySize, std::function<void()> onLongPress, std::function<void()> onTap, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onLongPress_;
  std::function<void()> onTap_;
  core::time::Timer longPress_;
  bool longPressed_ = false;
  bool down_ = false;
};

class DialPadComponents : public DTMFMixin {
 public:
  static constexpr int kLongPressMs = 500;

  KeypadWidget* keypadGen(QSize keySize, KeypadWidget::KeyCallback onKey, std::shared_ptr<sip::Call> call = nullptr,
                          QWidget* parent = nullptr) const;
  QWidget* emptyButton(QSize keySize, QWidget* parent = nullptr) const;
  EraseKey* clearButton(QSize keySize, std::function<void()> onLongPress, std::function<void()> onTap,
                        QWidget* parent = nullptr) const;
};
