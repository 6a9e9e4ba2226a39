/*
 * Shows toasts and bottom bars over a window, one at a time. AppMessage and the free showToast()
 * find a RootHost and add a request to its ToastQueue; showNext() takes the oldest one, inserts
 * the widget, places it and starts its expiry timer. The timer, the toast's close request and
 * clear() all end in dismissCurrent(), which removes the widget and calls showNext() again. At
 * most one of current_ and bar_ is set, and both being null means the queue is free to show
 * something.
 */
#include "components/app_message.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <chrono>

#include "components/app_button.h"
#include "components/root_host.h"
#include "components/style.h"
#include "components/timing_progress_bar.h"

// A plain toast has no timing bar, uses the dark fill and a text-only button, and ignores onTap.
Toast::Toast(const QString& message, ToastOptions options, bool plain, QWidget* parent)
    : QWidget(parent), message_(message), options_(std::move(options)), plain_(plain) {
  setProperty("kqToast", true);
  setObjectName(QStringLiteral("Toast"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (!plain_) {
    // The bar runs along the top edge, inside the rounded corners.
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(static_cast<int>(AppSizes::toastRadius), 0, static_cast<int>(AppSizes::toastRadius), 0);
    bar_ = new TimingProgressBar(options_.durationMs, options_.showProgressIndicator, this);
    barRow->addWidget(bar_);
    column->addLayout(barRow);
  }
  auto* row = new QHBoxLayout;
  row->setContentsMargins(AppSizes::toastPadding, AppSizes::toastPadding, AppSizes::toastPadding, AppSizes::toastPadding);
  row->setSpacing(AppSizes::toastButtonGap);
  auto* text = new QLabel(message_, this);
  text->setTextFormat(Qt::PlainText);
  text->setObjectName(QStringLiteral("ToastText"));
  text->setWordWrap(true);
  text->setFont(ui::font(AppStyles::toast()));
  QPalette pal = text->palette();
  pal.setColor(QPalette::WindowText, ui::color(AppColors::light));
  text->setPalette(pal);
  if (!options_.semanticsLabelText.isEmpty()) text->setAccessibleName(options_.semanticsLabelText);
  row->addWidget(text, 1);
  if (!options_.btnTitle.isEmpty()) {
    auto onPress = [this] {
      // A caller's action replaces closing: the toast stays until its time runs out or the action
      // hides it, and repeated presses each run the action.
      if (!plain_ && options_.onTap) {
        options_.onTap();
        return;
      }
      // Without its own action the button closes this toast only; a quick second
      // press is a repeat and does nothing more.
      if (guard_.isRedundantClick()) return;
      Q_EMIT closeRequested();
    };
    if (plain_) {
      ButtonLook look;
      look.textOnly = true;
      look.text = AppColors::purpleSoft;  // readable on the dark snackbar
      look.disabledText = AppColors::grey;
      look.fontSize = AppSizes::tertiaryFont;
      look.weight = 600;
      look.padding = QMargins(8, 8, 8, 8);
      button_ = new AppButton(look, onPress);
      button_->setLabel(options_.btnTitle);
    } else {
      button_ = AppButton::primary(onPress, options_.btnTitle,
                                   {.semanticsLabel = options_.semanticsLabelButton, .size = ButtonSize::small});
    }
    // Neither branch passes a parent, so the toast takes ownership of the button here.
    button_->setParent(this);
    row->addWidget(button_, 0, Qt::AlignVCenter);
  }
  column->addLayout(row);
}

// Returns the gap below the toast, not its top. Centred in a window 800 high, the gap is 400 less
// the lift, so a larger lift puts the toast lower.
int Toast::bottomMargin(bool centerVertically, int windowHeight) {
  return centerVertically ? windowHeight / 2 - AppSizes::toastCentreLift : AppSizes::toastMargin;
}

void Toast::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), AppSizes::toastRadius, AppSizes::toastRadius);
  p.fillPath(path, ui::color(plain_ ? AppColors::dark : AppColors::black));
}

ToastQueue::ToastQueue(RootHost* host) : QObject(host), host_(host) {
  // A resize moves whatever is on show; place() does nothing when the queue is idle.
  connect(host_, &RootHost::resized, this, &ToastQueue::place);
}

void ToastQueue::enqueue(const QString& message, const ToastOptions& options, bool plain) {
  pending_.push_back({message, options, plain});
  // Starts the queue only when nothing is on show; otherwise dismissCurrent() gets to this request
  // in its turn.
  if (!current_ && !bar_) showNext();
}

// Takes a factory, not a widget, so the bar is built only when its turn comes. It may return null
// to skip that turn.
void ToastQueue::enqueueBar(std::function<QWidget*()> make, int durationMs) {
  ToastOptions o;
  o.durationMs = durationMs;
  pending_.push_back({QString(), o, false, std::move(make)});
  if (!current_ && !bar_) showNext();
}

void ToastQueue::showNext() {
  // Without a window the requests stay in the queue, and a later enqueue tries again.
  if (pending_.empty() || !host_->window()) return;
  Pending next = std::move(pending_.front());
  // Removed before the factory runs, so a request that yields no bar is not tried again when
  // showNext() calls itself.
  pending_.pop_front();
  if (next.bar) {
    bar_ = next.bar();
    if (!bar_) {
      showNext();
      return;
    }
    host_->insertOverlay(bar_);
    place();
    expiry_ = core::time::singleShot(std::chrono::milliseconds(next.options.durationMs), this, [this] { dismissCurrent(); });
    return;
  }
  auto* toast = new Toast(next.message, next.options, next.plain);
  current_ = toast;
  connect(toast, &Toast::closeRequested, this, [this, p = QPointer<Toast>(toast)] {
    // A close request counts only while its toast is the current one; a late one must not dismiss
    // its successor.
    if (p && p == current_) dismissCurrent();
  });
  host_->insertOverlay(toast);
  place();
  // Plain toasts have a fixed time on show, whatever durationMs says.
  const int duration = next.plain ? AppTimes::toastDefault : next.options.durationMs;
  expiry_ = core::time::singleShot(std::chrono::milliseconds(duration), this, [this] { dismissCurrent(); });
}

void ToastQueue::place() {
  // A bar spans the full width at the bottom edge, without the toast margins.
  if (bar_ && host_->window()) {
    const QSize win = host_->size();
    const int height = bar_->hasHeightForWidth() ? bar_->heightForWidth(win.width()) : bar_->sizeHint().height();
    bar_->setGeometry(0, win.height() - height, win.width(), height);
    bar_->raise();
    return;
  }
  if (!current_ || !host_->window()) return;
  const QSize win = host_->size();
  const int width = win.width() - 2 * AppSizes::toastMargin;
  // The text wraps, so the height depends on the width. heightForWidth gives -1 when the layout
  // has no such dependence, and the size hint is used then.
  const int height = current_->heightForWidth(width) > 0 ? current_->heightForWidth(width) : current_->sizeHint().height();
  const int bottom = Toast::bottomMargin(current_->options().centerVertically && !current_->isPlain(), win.height());
  // Turns the bottom gap into a top position: a window 600 high, a gap of 20 and a height of 50
  // give 600 - 20 - 50 = 530.
  current_->setGeometry(AppSizes::toastMargin, win.height() - bottom - height, width, height);
  current_->raise();
}

void ToastQueue::dismissCurrent() {
  // Cancelled first, so that after an early close the old timer cannot cut the next message short.
  expiry_.cancel();
  if (bar_) {
    bar_->hide();
    bar_->deleteLater();
    bar_ = nullptr;
  }
  if (current_) {
    // Hidden at once but deleted later, because this can run inside the click handler of the
    // toast's own button.
    current_->hide();
    current_->deleteLater();
    current_ = nullptr;
  }
  showNext();
}

void ToastQueue::clear() {
  // The waiting requests go first; otherwise dismissCurrent() would bring up the next one.
  pending_.clear();
  dismissCurrent();
}

ToastQueue* AppMessage::queue() {
  RootHost* host = RootHost::current();
  // With no current host this is null, and the callers then drop the message silently.
  return host ? host->service<ToastQueue>() : nullptr;
}

void AppMessage::showToast(const QString& message, ToastOptions options) {
  if (auto* q = queue()) q->enqueue(message, options, false);
}

void AppMessage::showProgressBarToast(const QString& message, ProgressToastOptions o) {
  // The time on show is fixed here, as is the place at the bottom; the caller chooses only the
  // texts, the action and whether progress is shown.
  showToast(message, {.btnTitle = o.btnTitle,
                      .centerVertically = false,
                      .durationMs = AppTimes::toastDefault,
                      .onTap = o.onTap,
                      .semanticsLabelButton = o.semanticsLabelButton,
                      .semanticsLabelText = o.semanticsLabelText,
                      .showProgressIndicator = o.showProgressIndicator});
}

void AppMessage::hideCurrentToast() {
  if (auto* q = queue()) q->clear();
}

void showToast(QWidget* context, const QString& message, const QString& btnTitle) {
  // Uses the host of the given widget, not the current one, and queues a plain toast, whose button
  // can only close it.
  RootHost* host = RootHost::of(context);
  if (!host) return;
  host->service<ToastQueue>()->enqueue(message, {.btnTitle = btnTitle}, true);
}
