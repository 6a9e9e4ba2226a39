#pragma once
// A dialog or sheet drawn as a layer inside the window: a barrier over the whole
// window and the content placed on it. It ends once, with a result or none, and
// the result can be awaited.

#include <QPointer>
#include <QRect>
#include <QVariant>
#include <QWidget>
#include <coroutine>
#include <memory>
#include <optional>

#include "resources/app_style.h"

class RootHost;

struct DialogOutcome {
  std::optional<QVariant> value;
  bool done = false;
  std::coroutine_handle<> waiter;
};

// co_await layer->result(): resumes on the event loop after the layer ends.
class DialogResultAwaiter {
 public:
  explicit DialogResultAwaiter(std::shared_ptr<DialogOutcome> s) : s_(std::move(s)) {}
  bool await_ready() const noexcept { return s_->done; }
  void await_suspend(std::coroutine_handle<> h) noexcept { s_->waiter = h; }
  std::optional<QVariant> await_resume() const { return s_->value; }

 private:
  std::shared_ptr<DialogOutcome> s_;
};

class DialogLayer : public QWidget {
  Q_OBJECT
 public:
  enum class Placement { Centre, Bottom, Anchored };
  struct Options {
    Placement placement = Placement::Centre;
    Argb barrier = AppColors::dim;
    bool barrierDismissible = true;
    int sideMargin = AppSizes::dialogSideMargin;
    int maxHeight = -1;  // bottom sheets: the tallest they may be
    QString kind{};      // "alert", "loader", "sheet", "warning", "menu"
    QRect anchor{};      // Anchored: where the content stands (its width), in window coordinates
    int slideMs = 0;     // Bottom: slides up from the bottom edge over this time
  };

  DialogLayer(QWidget* content, Options options);
  ~DialogLayer() override;

  // Ends the layer with the result (none: dismissed); later calls do nothing.
  void finish(std::optional<QVariant> result);
  bool isFinished() const { return outcome_->done; }
  DialogResultAwaiter result() const { return DialogResultAwaiter(outcome_); }

  QWidget* content() const { return content_; }
  const Options& options() const { return options_; }
  void relayout();

 Q_SIGNALS:
  void finished(const std::optional<QVariant>& result);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  // Progress of the entry slide, 1 when in place.
  double slide() const;

 protected:
  void showEvent(QShowEvent*) override;

 private:
  bool complete(std::optional<QVariant> result);
  class Tween* slide_ = nullptr;
  QPointer<QWidget> content_;
  Options options_;
  std::shared_ptr<DialogOutcome> outcome_ = std::make_shared<DialogOutcome>();
};
