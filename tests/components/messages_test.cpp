/*
 * Checks the messages laid over the window: queued toasts, alerts, warning dialogs, loaders,
 * bottom sheets, connection banners and overlay widgets. Toasts wait in one queue reached through
 * AppMessage, while dialogs are DialogLayers stacked on the fixture's host and closed with a
 * result or with none. Timed behaviour is tested by advancing the clock to just before a limit and
 * then onto it. Closed layers and awaiting coroutines need the event loop, so settle() comes
 * before checks that something was destroyed or has completed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include "components/app_button.h"
#include "components/app_message.h"
#include "components/app_pages.h"
#include "components/dialog_layer.h"
#include "components/icon_tap.h"
#include "components/snack_bars.h"
#include "components/timing_progress_bar.h"
#include "core/coro/lifetime.h"
#include "ui_fixture.h"

namespace {

using kqtest::countNear;
using kqtest::grabImage;

class MessagesTest : public kqtest::UiTest {
 protected:
  ToastQueue* queue() { return AppMessage::queue(); }
  // Gives an empty string when no toast is showing, so a failed expectation reports a mismatch and
  // does not dereference null.
  QString shownMessage() { return queue()->current() ? queue()->current()->message() : QString(); }
};

TEST_F(MessagesTest, ToastsShowOneAfterAnotherInOrder) {
  AppMessage::showToast("first");
  // The second toast's 2000 ms start when it appears, not when it is queued. It appears at 4000 ms
  // and lasts until 6000; counted from queueing, it would have expired before its turn.
  AppMessage::showToast("second", {.durationMs = 2000});
  EXPECT_EQ(shownMessage(), "first");
  EXPECT_EQ(queue()->waiting(), 1);
  Toast* first = queue()->current();
  EXPECT_EQ(first->button(), nullptr);  // no btnTitle, no button
  // 12 from the sides and the bottom.
  EXPECT_EQ(first->geometry().left(), 12);
  // 400 - 2 * 12 = 376. QRect::bottom() is the last pixel row inside, so 1 is added to get the
  // true lower edge of 688.
  EXPECT_EQ(first->geometry().width(), 376);
  EXPECT_EQ(first->geometry().bottom() + 1, 700 - 12);
  // The first toast has no duration of its own and gets the default of 4000 ms: still there at
  // 3999, replaced at 4000.
  advance(3999);
  EXPECT_EQ(shownMessage(), "first");
  advance(1);
  EXPECT_EQ(shownMessage(), "second");
  advance(2000);
  EXPECT_EQ(queue()->current(), nullptr);
}

TEST_F(MessagesTest, AToastsButtonClosesOnlyThatToast) {
  AppMessage::showToast("saved", {.btnTitle = "OK"});
  AppMessage::showToast("next");
  AppMessage::showToast("last");
  Toast* first = queue()->current();
  ASSERT_NE(first->button(), nullptr);
  EXPECT_EQ(first->button()->label(), "OK");
  // A double tap: the second press is a repeat and closes nothing more.
  first->button()->click();
  // No events run between the two presses, so the second reaches the button of a toast already
  // asked to close.
  first->button()->click();
  EXPECT_EQ(shownMessage(), "next");
  // "last" must still be waiting. Had the repeat closed another toast, "last" would be showing and
  // the queue would be empty.
  EXPECT_EQ(queue()->waiting(), 1);

  // With its own action the button runs it and the toast stays.
  int taps = 0;
  // Clears "next" and "last" so that the toast added below is shown at once and does not wait
  // behind them.
  AppMessage::hideCurrentToast();
  AppMessage::showToast("undo?", {.btnTitle = "Undo", .onTap = [&] { ++taps; }});
  queue()->current()->button()->click();
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(shownMessage(), "undo?");
}

TEST_F(MessagesTest, ToastButtonGuardIsKeptPerToastFor150ms) {
  // Built directly and not through the queue, so closeRequested is merely counted and the toast
  // stays available for further presses.
  Toast toast("m", {.btnTitle = "OK"}, false);
  int closes = 0;
  QObject::connect(&toast, &Toast::closeRequested, [&] { ++closes; });
  toast.button()->click();
  // The press at 149 ms is refused, yet the one at 150 ms counts. A refused press therefore does
  // not restart the guard; otherwise the third press would come just 1 ms into a new period.
  advance(149);
  toast.button()->click();
  EXPECT_EQ(closes, 1);
  advance(1);
  toast.button()->click();
  EXPECT_EQ(closes, 2);
  // Another toast has its own guard.
  Toast other("n", {.btnTitle = "OK"}, false);
  int otherCloses = 0;
  QObject::connect(&other, &Toast::closeRequested, [&] { ++otherCloses; });
  // This toast was pressed a moment ago at the same clock time, so its guard is holding while the
  // other toast's first press gets through.
  toast.button()->click();
  other.button()->click();
  EXPECT_EQ(otherCloses, 1);
}

TEST_F(MessagesTest, HideCurrentToastClearsEveryToast) {
  AppMessage::showToast("a");
  AppMessage::showToast("b");
  AppMessage::showToast("c");
  AppMessage::hideCurrentToast();
  EXPECT_EQ(queue()->current(), nullptr);
  EXPECT_EQ(queue()->waiting(), 0);
  // Longer than three default toasts of 4 s together, so a leftover timer or a queued toast would
  // have shown itself by now.
  advance(20000);
  EXPECT_EQ(queue()->current(), nullptr);
}

TEST_F(MessagesTest, CentredToastSitsHalfTheWindowLess80AboveTheBottom) {
  // 700 / 2 - 80 = 270, which puts the toast's lower edge at y = 430. An ordinary toast keeps the
  // fixed margin of 12 whatever the window height.
  EXPECT_EQ(Toast::bottomMargin(true, 700), 270);
  EXPECT_EQ(Toast::bottomMargin(false, 700), 12);
  AppMessage::showToast("centred", {.centerVertically = true});
  EXPECT_EQ(queue()->current()->geometry().bottom() + 1, 700 - 270);
}

TEST_F(MessagesTest, ProgressBarFillsIn40MsTicksAndStops) {
  TimingProgressBar bar(2000, true);
  // 2000 ms in steps of 40 makes 50 ticks. After 49 of them, at 1960 ms, the bar must be nearly
  // full but still running, so the next tick is the one that fills and stops it.
  for (int i = 0; i < 49; ++i) advance(40);
  EXPECT_EQ(bar.ticks(), 49);
  EXPECT_LT(bar.fill(), 1.0);
  EXPECT_TRUE(bar.isTicking());
  advance(40);
  EXPECT_EQ(bar.ticks(), 50);
  EXPECT_DOUBLE_EQ(bar.fill(), 1.0);
  EXPECT_EQ(bar.elapsedMs(), 2000);
  EXPECT_FALSE(bar.isTicking());
  // Time for ten more ticks; the count stays at 50 because the bar stopped itself.
  advance(400);
  EXPECT_EQ(bar.ticks(), 50);

  // The default 4 s bar takes 100 steps; a hidden bar still runs and stops.
  TimingProgressBar hidden(4000, false);
  // Hiding the bar sets its height to 0 and leaves the ticking alone, so 4000 / 40 = 100 steps are
  // still counted.
  EXPECT_EQ(hidden.height(), 0);
  for (int i = 0; i < 100; ++i) advance(40);
  EXPECT_FALSE(hidden.isTicking());
  EXPECT_EQ(hidden.ticks(), 100);
}

TEST_F(MessagesTest, ProgressBarToastStaysFourSecondsWithItsBar) {
  AppMessage::showProgressBarToast("uploaded");
  Toast* t = queue()->current();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->options().durationMs, 4000);
  EXPECT_FALSE(t->options().centerVertically);
  EXPECT_EQ(t->progressBar()->height(), 4);
  advance(2000);
  // Half-way: the track is half filled (fill 0xFF818181 over track 0xFF333232).
  const QImage bar = grabImage(t->progressBar());
  // The bar fills from the left: at half time the point a quarter of the way along is filled and
  // the one at three quarters still shows the track.
  EXPECT_EQ(bar.pixel(bar.width() / 4, 1), 0xFF818181u);
  EXPECT_EQ(bar.pixel(bar.width() * 3 / 4, 1), 0xFF333232u);
  advance(2000);
  EXPECT_EQ(queue()->current(), nullptr);
  AppMessage::showProgressBarToast("quiet", {.showProgressIndicator = false});
  // The bar object exists even when it is not wanted; it just takes up no height.
  EXPECT_EQ(queue()->current()->progressBar()->height(), 0);
}

TEST_F(MessagesTest, PlainSnackbarActionHidesIt) {
  // This free function feeds the same queue as AppMessage, so the toast is read back through
  // queue().
  showToast(window.get(), "Something went wrong", "Ok");
  Toast* t = queue()->current();
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->isPlain());
  t->button()->click();
  EXPECT_EQ(queue()->current(), nullptr);
}

TEST_F(MessagesTest, AlertCloseCrossGuardHoldsFiveSeconds) {
  auto* under = AppPages::alert({}, window.get(), "under");
  QPointer<DialogLayer> top = AppPages::alert({AppButton::primary([] {}, "Retry")}, window.get(), "Upload failed");
  auto* cross = top->findChild<IconTap*>("closeCross");
  ASSERT_NE(cross, nullptr);
  EXPECT_EQ(cross->accessibleName(), "Modal cross close button");
  EXPECT_EQ(cross->tint(), std::optional<Argb>(0xFFD9D9D9));
  EXPECT_EQ(top->content()->geometry().left(), 16);
  EXPECT_EQ(top->content()->width(), 368);
  cross->click();
  // The repeated click must not reach further than the first: the alert underneath has to remain
  // the one layer left.
  cross->click();
  settle();
  EXPECT_FALSE(top);
  EXPECT_EQ(host->layers(), QList<DialogLayer*>({under}));

  // The first call passes and starts the period of 5000 ms. The call at 4999 is reported as
  // redundant without extending the period, so the call at 5000 passes again.
  TapGuard guard(AppTimes::alertGuard);
  EXPECT_FALSE(guard.isRedundantClick());
  advance(4999);
  EXPECT_TRUE(guard.isRedundantClick());
  advance(1);
  EXPECT_FALSE(guard.isRedundantClick());
}

TEST_F(MessagesTest, AlertClosesOnATapOutside) {
  QPointer<DialogLayer> alert = AppPages::alert({}, window.get(), "message");
  QTest::mouseClick(alert, Qt::LeftButton, {}, QPoint(200, 5));
  settle();
  EXPECT_FALSE(alert);
}

// Opens a warning dialog from a coroutine, lets act answer it and returns what the awaiting code
// received. In the nested optional the outer level says whether the coroutine has finished, and
// the inner one holds true, false or none.
std::optional<bool> answerOf(RootHost* host, const std::function<void(DialogLayer*)>& act, QWidget* context,
                             WarningDialogOptions options = {}) {
  std::optional<std::optional<bool>> answer;
  // The lambda captures nothing and takes its data as parameters. Its closure is a temporary that
  // is gone while the coroutine is still suspended, whereas parameters are kept in the coroutine's
  // own frame.
  core::spawn([](QWidget* ctx, WarningDialogOptions o, std::optional<std::optional<bool>>* out) -> QCoro::Task<> {
    const QString message = QStringLiteral("Remove the campaign?");
    auto dialog = showWarningDialog(ctx, message, o);
    *out = co_await std::move(dialog);
  }(context, options, &answer));
  // The coroutine runs up to its first wait inside spawn(), so the dialog is already on top here
  // without running any events.
  DialogLayer* layer = host->topLayer();
  EXPECT_NE(layer, nullptr);
  // EXPECT_NE does not stop the function, and ASSERT cannot be used where a value is returned, so
  // null is tested again before use.
  if (layer) act(layer);
  for (int i = 0; i < 5 && !answer; ++i) kqtest::UiTest::settle();
  EXPECT_TRUE(answer.has_value());
  // An unfinished coroutine also ends up as none here, but the expectation above has then already
  // failed the test.
  return answer.value_or(std::nullopt);
}

TEST_F(MessagesTest, WarningDialogAnswersTrueFalseOrNone) {
  auto click = [](const char* name) {
    return [name](DialogLayer* l) { l->findChild<QAbstractButton*>(name)->click(); };
  };
  EXPECT_EQ(answerOf(host, click("ok"), window.get()), std::optional<bool>(true));
  EXPECT_EQ(answerOf(host, click("cancel"), window.get()), std::optional<bool>(false));
  // The cross counts as a "no" and gives false, the same as the cancel button. A tap outside the
  // dialog is different and gives no answer at all.
  EXPECT_EQ(answerOf(host, click("closeCross"), window.get()), std::optional<bool>(false));
  EXPECT_EQ(answerOf(host, [](DialogLayer* l) { QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(200, 5)); }, window.get()),
            std::nullopt);

  DialogLayer* layer = openWarningDialog(window.get(), "Sure?", {.buttonCancelLabel = "", .buttonOkLabel = "OK"});
  auto* ok = layer->findChild<AppButton*>("ok");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->label(), "OK");
  EXPECT_EQ(ok->look().fill, 0xFFE72349u);
  EXPECT_EQ(layer->findChild<AppButton*>("cancel"), nullptr);
  layer->finish(std::nullopt);
  DialogLayer* both = openWarningDialog(window.get(), "Sure?");
  EXPECT_EQ(both->findChild<AppButton*>("ok")->label(), "Yes");
  EXPECT_EQ(both->findChild<AppButton*>("cancel")->label(), "No");
  EXPECT_EQ(both->findChild<AppButton*>("cancel")->look().fill, 0xFF333232u);
}

TEST_F(MessagesTest, LoaderIgnoresTapsOutsideAndLoaderHideClosesOnlyIt) {
  QPointer<DialogLayer> loader = AppPages::loader(window.get(), "Creating contact...");
  QTest::mouseClick(loader, Qt::LeftButton, {}, QPoint(5, 5));
  settle();
  ASSERT_TRUE(loader);
  auto* widget = qobject_cast<LoaderWidget*>(loader->content());
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->text(), "Creating contact...");
  // An alert opened over the loader stays when the loader is hidden.
  QPointer<DialogLayer> alert = AppPages::alert({}, window.get(), "Shared");
  // The loader lies under the alert, so it has to be found in the stack; closing whatever is on
  // top would take the alert instead.
  AppPages::loaderHide(window.get());
  settle();
  EXPECT_FALSE(loader);
  EXPECT_TRUE(alert);
  // With no loader left, loaderHide touches nothing.
  AppPages::loaderHide(window.get());
  settle();
  EXPECT_TRUE(alert);
}

TEST_F(MessagesTest, BackDialogClosesTheOpenDialogWithTrueAndOtherwiseNothing) {
  AppPages::backDialog(window.get());  // nothing open: nothing happens
  settle();
  DialogLayer* alert = AppPages::alert({}, window.get(), "m");
  std::optional<QVariant> result;
  // Connected before backDialog() because the signal arrives during that call: the result is
  // checked with no events run in between. The layer itself leaves the host later, after settle().
  QObject::connect(alert, &DialogLayer::finished, [&](const std::optional<QVariant>& r) { result = r; });
  AppPages::backDialog(window.get());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, QVariant(true));
  settle();
  EXPECT_EQ(host->topLayer(), nullptr);
}

TEST_F(MessagesTest, BottomSheetCompletesWhenClosedAndKeepsItsMaximumHeight) {
  auto* child = new QLabel("content");
  // The child asks for 600, well above the sheet's limit of 210, so the height check shows that
  // the limit wins over the content.
  child->setMinimumHeight(600);
  bool closed = false;
  core::spawn([](QWidget* c, QWidget* ctx, bool* done) -> QCoro::Task<> {
    const QString title = QStringLiteral("INFORMATION");
    auto sheet = AppPages::modalBottomSheet(c, ctx, title, 210);
    co_await std::move(sheet);
    *done = true;
  }(child, window.get(), &closed));
  DialogLayer* sheet = host->topLayer();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->content()->height(), 210);
  // It slides up from the bottom edge on the time seam.
  EXPECT_GT(sheet->content()->geometry().top(), 700 - 210);
  // The slide is over after 250 ms, with the sheet's lower edge exactly on the window's.
  advance(250);
  EXPECT_EQ(sheet->content()->geometry().bottom() + 1, 700);
  EXPECT_EQ(sheet->findChild<QLabel*>("title")->text(), "INFORMATION");
  // The barrier: 0xFF404152 at 50 % over white.
  const QImage img = grabImage(window.get());
  // Half of 0x40 over white gives a red of (64 + 255) / 2 = 159; the margin of less than 3 allows
  // for rounding in the blend.
  EXPECT_LT(std::abs(qRed(img.pixel(200, 100)) - (0x40 + 0xFF) / 2), 3);
  sheet->findChild<IconTap*>("closeIcon")->click();
  // Closing the sheet and resuming the waiting coroutine can take more than one round of events,
  // and closed is set after the co_await.
  for (int i = 0; i < 3; ++i) settle();
  EXPECT_TRUE(closed);
}

TEST_F(MessagesTest, ConnectionBannerLooksAndCloses) {
  int closes = 0;
  auto* offline = place(new ConnectionStatusSnackBar(true, [&] { ++closes; }), 0, 0, 400, -1);
  EXPECT_EQ(offline->text(), "You are offline. Some features\n may be unavailable.");
  EXPECT_EQ(offline->fill(), 0xFFC9052Bu);
  EXPECT_TRUE(offline->hasCloseButton());
  EXPECT_GT(countNear(grabImage(offline), 0xFFC9052B, 10), 1000);
  auto* online = place(new ConnectionStatusSnackBar(false), 0, 100, 400, -1);
  EXPECT_EQ(online->text(), "Connection restored.");
  EXPECT_EQ(online->fill(), 0xFF009667u);
  EXPECT_FALSE(online->hasCloseButton());

  // Going offline while awake closes the banner through onClose; repeats and
  // changes during sleep do not.
  offline->onConnectivity(true, false);
  // The first argument is the connection state and the second tells whether the device sleeps.
  // Going from true to false closes once; the repeated false is no change and leaves the count at
  // 1.
  offline->onConnectivity(false, false);
  offline->onConnectivity(false, false);
  EXPECT_EQ(closes, 1);
  offline->onConnectivity(true, false);
  offline->onConnectivity(false, true);
  EXPECT_EQ(closes, 1);
  // The cross uses the same onClose callback as the connection change, so the shared count goes
  // from 1 to 2.
  offline->findChild<IconTap*>("close")->click();
  EXPECT_EQ(closes, 2);

  // Both texts are passed each time and the flag picks one: the first with a green fill on
  // success, the second with a red fill on failure.
  OverlayStatusSnackBar ok(true, "Default number updated successfully", "x");
  EXPECT_EQ(ok.fill(), 0xFF009667u);
  EXPECT_EQ(ok.text(), "Default number updated successfully");
  OverlayStatusSnackBar bad(false, "x", "Default number failed to update, try again later");
  EXPECT_EQ(bad.fill(), 0xFFC9052Bu);
  EXPECT_EQ(bad.text(), "Default number failed to update, try again later");
}

TEST_F(MessagesTest, OverlayWidgetRemovalIsSafeToRepeat) {
  OverlayWidget holder;
  holder.removeOverlayWidget();  // nothing shown: nothing happens
  // The view is handed over: adding makes it a child of the window, and removing it destroys it.
  // QPointer lets the test see that without touching a deleted widget.
  QPointer<QWidget> view = new QLabel("CRM redirect");
  holder.addOverlayWidget(view, window.get());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->parentWidget(), window.get());
  EXPECT_EQ(view->y(), 50);
  EXPECT_TRUE(view->isVisible());
  holder.removeOverlayWidget();
  // The second removal comes before any events run, so it must cope with a view that has just been
  // let go.
  holder.removeOverlayWidget();
  settle();
  EXPECT_FALSE(view);
  EXPECT_EQ(holder.overlayEntry(), nullptr);
}

}  // namespace
