/*
 * Builds a bottom sheet with two picture sources and a cancel button, and runs the chosen source
 * as a coroutine. dialog() reports the analytics event, fills the panel, wraps it in a DialogLayer
 * and pushes that onto the root host. A source button spawns pick(), which waits for a path, hands
 * it to the callback and then queues the closing of the layer. The layer finishes with true after
 * a choice and with no value on cancel.
 */
#include "widgets/app_image_picker.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "components/app_button.h"
#include "components/dialog_layer.h"
#include "components/root_host.h"
#include "components/style.h"
#include "core/coro/lifetime.h"
#include "platform/image_source/image_source.h"

namespace {

// A function-local static is built on first use, so setAnalytics works whatever the order of
// static initialisation.
AppImagePicker::Track& analytics() {
  static AppImagePicker::Track track;
  return track;
}

class SheetPanel : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The shape reaches one radius below the widget, where its lower corners are clipped away;
    // only the top corners look round.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, AppSizes::sheetRadius), AppSizes::sheetRadius, AppSizes::sheetRadius);
    p.fillPath(path, ui::color(AppColors::white));
  }
};

QCoro::Task<> pick(QPointer<DialogLayer> layer, platform::ImageSourceKind kind,
                   std::function<void(const QString&)> onSelected) {
  auto picking = platform::imageSource().pickImage(kind, true);
  auto path = co_await std::move(picking);
  if (!path) co_return;  // cancelled: the sheet stays
  if (onSelected) onSelected(*path);
  // Closed right after this step.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [layer] {
        // This runs in a later turn of the event loop, and the layer may have been deleted by
        // then.
        if (layer) layer->finish(QVariant(true));
      },
      Qt::QueuedConnection);
}

}  // namespace

void AppImagePicker::setAnalytics(Track track) { analytics() = std::move(track); }

DialogLayer* AppImagePicker::dialog(QWidget* context, std::function<void(const QString&)> onSelected) {
  if (analytics()) analytics()(kEvent, {});
  auto* panel = new SheetPanel;
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(16, 20, 16, 20);
  column->setSpacing(10);
  auto* message = new QLabel(QStringLiteral("Edit contact image"), panel);
  message->setObjectName(QStringLiteral("message"));
  message->setAlignment(Qt::AlignHCenter);
  message->setFont(ui::font(AppStyles::emptyHint()));
  QPalette pal = message->palette();
  pal.setColor(QPalette::WindowText, ui::color(AppColors::grey));
  message->setPalette(pal);
  column->addWidget(message);

  DialogLayer::Options o;
  o.kind = QStringLiteral("picker");
  o.placement = DialogLayer::Placement::Bottom;
  o.barrier = AppColors::barrier;
  o.sideMargin = 0;
  o.slideMs = AppTimes::sheetSlide;
  auto* layer = new DialogLayer(panel, o);
  QPointer<DialogLayer> guard(layer);
  // The helper captures by reference because it is used only within this call. The press handlers
  // outlive the call, so they copy the guard and the callback.
  auto action = [&](const QString& label, const char* name, ButtonAction onPress) {
    auto* b = AppButton::secondary(std::move(onPress), label);
    b->setObjectName(QLatin1String(name));
    column->addWidget(b);
  };
  action(QStringLiteral("Take Photo from Camera"), "camera",
         [guard, onSelected] { core::spawn(pick(guard, platform::ImageSourceKind::camera, onSelected), "picker camera"); });
  action(QStringLiteral("Choose Photo from Gallery"), "gallery",
         [guard, onSelected] { core::spawn(pick(guard, platform::ImageSourceKind::gallery, onSelected), "picker gallery"); });
  column->addSpacing(6);
  action(QStringLiteral("Cancel"), "cancel", [guard] {
    if (guard) guard->finish(std::nullopt);
  });
  // Without a root host the layer is still returned, but not pushed.
  if (RootHost* host = RootHost::of(context)) host->pushLayer(layer);
  return layer;
}
