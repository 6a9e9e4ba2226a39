#pragma once
// The "Paste" bubble of the keypad's number field: shown at the field for 3 s; a
// tap pastes the clipboard's text through the caller's transform.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/time/clock.h"

class PasteDropdown : public QWidget {
  Q_OBJECT
 public:
  using Transform = std::function<QString(const QString&)>;
  using PasteAction = std::function<void(const QString&)>;

  // Shows the bubble at the field; none when the field is not laid out. Returns
  // the bubble (owned by the window) or none.
  static PasteDropdown* show(QWidget* field, Transform transform, PasteAction onPaste);

  // The keypad's transform: only the digits and "+", "#" and "*" are kept.
  static QString dialableOnly(const QString& text);

  static constexpr int kWidth = 90;
  static constexpr int kHeight = 44;

  // What a tap on "Paste" does (reads the clipboard, pastes, closes).
  void paste();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  PasteDropdown(Transform transform, PasteAction onPaste, QWidget* parent);
  Transform transform_;
  PasteAction onPaste_;
  core::time::Timer expiry_;
};

// The bubble's shape: a rounded box with an upward notch at the middle of its top
// edge and a soft shadow.
class TooltipPainter {
 public:
  static void paint(QPainter& p, const QSizeF& size);
  static QPainterPath shape(const QSizeF& size);
};
