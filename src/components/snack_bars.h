#pragma once
// The coloured strips: the offline / restored connection banner and the green /
// red status strip of the success overlay. Plus OverlayWidget, the holder of one
// free-floating overlay.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "resources/app_style.h"

class QLabel;

class StatusStrip : public QWidget {
  Q_OBJECT
 public:
  StatusStrip(Argb fill, const QString& iconAsset, const QString& text, QWidget* parent = nullptr);
  Argb fill() const { return fill_; }
  QString text() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  QLabel* text_;
  Argb fill_;
};

class ConnectionStatusSnackBar : public StatusStrip {
  Q_OBJECT
 public:
  static inline const QString kOfflineText = QStringLiteral("You are offline. Some features\n may be unavailable.");
  static inline const QString kRestoredText = QStringLiteral("Connection restored.");

  ConnectionStatusSnackBar(bool isOffline, std::function<void()> onClose = {}, QWidget* parent = nullptr);
  bool isOffline() const { return offline_; }
  bool hasCloseButton() const { return close_ != nullptr; }

 public Q_SLOTS:
  // Fed by the shell's connectivity and sleep monitors. A change to "not
  // connected" while the desktop is awake and the banner is on screen runs onClose.
  void onConnectivity(bool connected, bool asleep);

 private:
  bool offline_;
  std::function<void()> onClose_;
  QWidget* close_ = nullptr;
  std::optional<bool> lastConnected_;
};

class OverlayStatusSnackBar : public StatusStrip {
  Q_OBJECT
 public:
  OverlayStatusSnackBar(bool isSuccess, const QString& successText, const QString& failureText, QWidget* parent = nullptr);
};

class OverlayWidget : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Shows the view 50 below the top of the context's window. A second add first
  // removes the entry shown before, so no entry is left without a holder.
  void addOverlayWidget(QWidget* view, QWidget* context);
  // Removes the entry if it is still shown, and forgets it; safe to repeat.
  void removeOverlayWidget();
  QWidget* overlayEntry() const { return entry_; }

 private:
  QPointer<QWidget> entry_;
};
