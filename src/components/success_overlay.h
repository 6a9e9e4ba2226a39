#pragma once
// A short success or failure bar that slides in from the top for three seconds. One
// at a time: a new one replaces the one on screen at once.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/time/clock.h"

class OverlayStatusSnackBar;
class Tween;

// The sliding entry: from 70 above the top edge to the top edge, full width.
class AnimatedOverlayContent : public QWidget {
  Q_OBJECT
 public:
  AnimatedOverlayContent(bool isSuccess, const QString& message, QWidget* parent = nullptr);
  Tween* slideAnimation() const { return slide_; }
  OverlayStatusSnackBar* bar() const { return bar_; }
  void relayout();
  core::time::Timer hideTimer;  // ends with the entry

 private:
  Tween* slide_;
  OverlayStatusSnackBar* bar_;
};

class SuccessOverlay {
 public:
  static inline const QString kSuccess = QStringLiteral("Default number updated successfully");
  static inline const QString kFailure = QStringLiteral("Default number failed to update, try again later");

  static void showSuccess(QWidget* context);
  static void showFailure(QWidget* context);
  // The entry on screen, or none.
  static AnimatedOverlayContent* current();

 private:
  static void show(QWidget* context, bool success, const QString& message);
  static void hideOverlay();
};
