#pragma once
// Toasts: floating dark messages at the bottom of the window (or its middle), one
// at a time in the order asked, each with an optional button and a progress bar
// that shows how long it stays. Also the plain snackbar `showToast`.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>

#include "components/tap_guard.h"
#include "core/time/clock.h"
#include "resources/app_style.h"

class AppButton;
class QLabel;
class RootHost;
class TimingProgressBar;

struct ToastOptions {
  QString btnTitle{};
  bool centerVertically = false;
  int durationMs = 4000;
  std::function<void()> onTap{};
  QString semanticsLabelButton{};
  QString semanticsLabelText{};
  bool showProgressIndicator = false;
};

struct ProgressToastOptions {
  QString btnTitle{};
  std::function<void()> onTap{};
  QString semanticsLabelButton{};
  QString semanticsLabelText{};
  bool showProgressIndicator = true;
};

class Toast : public QWidget {
  Q_OBJECT
 public:
  Toast(const QString& message, ToastOptions options, bool plain, QWidget* parent = nullptr);

  const ToastOptions& options() const { return options_; }
  QString message() const { return message_; }
  bool isPlain() const { return plain_; }
  AppButton* button() const { return button_; }
  TimingProgressBar* progressBar() const { return bar_; }
  // Bottom margin in the window: 12, or half the window less 80 when centred.
  static int bottomMargin(bool centerVertically, int windowHeight);

 Q_SIGNALS:
  // The toast's own button asks to close this toast.
  void closeRequested();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString message_;
  ToastOptions options_;
  bool plain_;
  TimingProgressBar* bar_ = nullptr;
  AppButton* button_ = nullptr;
  TapGuard guard_{AppTimes::toastGuard};
};

// The message area of a window: shows one toast, queues the others.
class ToastQueue : public QObject {
  Q_OBJECT
 public:
  explicit ToastQueue(RootHost* host);

  void enqueue(const QString& message, const ToastOptions& options, bool plain);
  // A snack bar of its own making, across the whole width at the bottom, in the same
  // queue (so it never covers a toast).
  void enqueueBar(std::function<QWidget*()> make, int durationMs);
  // Closes the toast on screen; the next one in the queue shows.
  void dismissCurrent();
  // Closes the toast on screen and drops every waiting one.
  void clear();

  Toast* current() const { return current_; }
  QWidget* currentBar() const { return bar_; }
  int waiting() const { return static_cast<int>(pending_.size()); }

 private:
  struct Pending {
    QString message;
    ToastOptions options;
    bool plain;
    std::function<QWidget*()> bar{};
  };
  void showNext();
  void place();

  RootHost* host_;
  std::deque<Pending> pending_;
  QPointer<Toast> current_;
  QPointer<QWidget> bar_;
  core::time::Timer expiry_;
};

class AppMessage {
 public:
  AppMessage() = delete;
  static void showToast(const QString& message, ToastOptions options = {});
  static void showProgressBarToast(const QString& message, ProgressToastOptions options = {});
  static void hideCurrentToast();
  // The queue of the current window, or none before a window is set.
  static ToastQueue* queue();
};

// The plain snackbar in the context's message area; the action, when labelled,
// hides it.
void showToast(QWidget* context, const QString& message, const QString& btnTitle = {});
