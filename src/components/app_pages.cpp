/*
 * Builds the app's dialogs and sheets as content panels and hands each to a DialogLayer, which is
 * pushed onto the RootHost found for the context widget. Buttons and crosses close their layer
 * through finish, and the value given there is what a waiting caller gets from the layer's result.
 * The openers return the layer at once, while modalBottomSheet and showWarningDialog open the same
 * layers and wait. loaderHide and backDialog look up a layer in the host and finish it.
 */
#include "components/app_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/dialog_layer.h"
#include "components/sheet_layer.h"
#include "components/icon_tap.h"
#include "components/root_host.h"
#include "components/style.h"

namespace {

// A rounded panel in one colour; `topOnly` rounds the top corners only (sheets).
class Panel : public QWidget {
 public:
  Panel(Argb fill, double radius, bool topOnly = false) : fill_(fill), radius_(radius), topOnly_(topOnly) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    QRectF r(rect());
    // The bottom edge is pushed down by one radius, so the lower rounded corners fall outside the
    // widget and are clipped away. With a height of 200 and a radius of 16 the shape is 216 high,
    // and its lower corners begin at 200, where the widget ends.
    if (topOnly_) r.adjust(0, 0, 0, radius_);
    path.addRoundedRect(r, radius_, radius_);
    p.fillPath(path, ui::color(fill_));
  }

 private:
  Argb fill_;
  double radius_;
  bool topOnly_;
};

// The dark dialog body shared by the alert and the warning dialog.
struct DarkDialog {
  Panel* panel;
  IconTap* cross;
  QHBoxLayout* actions;
};

// Leaves the actions row empty and the cross unconnected: the caller adds its buttons and decides
// what result the cross gives.
DarkDialog darkDialog(double radius, const QString& message) {
  auto* panel = new Panel(AppColors::black, radius);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(AppSizes::dialogPadding, 12, AppSizes::dialogPadding, AppSizes::dialogPadding);
  column->setSpacing(12);
  auto* top = new QHBoxLayout;
  top->addStretch(1);
  auto* cross = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(AppSizes::closeCrossSize, AppSizes::closeCrossSize),
                            QSize(AppSizes::closeCrossSize, AppSizes::closeCrossSize), AppColors::closeCross, panel);
  cross->setObjectName(QStringLiteral("closeCross"));
  cross->setAccessibleName(QStringLiteral("Modal cross close button"));
  top->addWidget(cross);
  column->addLayout(top);
  auto* text = ui::styledLabel(message, AppStyles::dialogMessage(), panel, true);
  text->setObjectName(QStringLiteral("message"));
  column->addWidget(text);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(AppSizes::filterButtonsGap);
  column->addSpacing(8);
  column->addLayout(actions);
  return {panel, cross, actions};
}

// Without a host the layer is made and returned but not pushed, so callers get a non-null pointer
// either way.
DialogLayer* show(QWidget* content, QWidget* context, DialogLayer::Options options) {
  auto* layer = new DialogLayer(content, std::move(options));
  if (RootHost* host = RootHost::of(context)) host->pushLayer(layer);
  return layer;
}

}  // namespace

DialogLayer* AppPages::alert(const QList<QWidget*>& actions, QWidget* context, const QString& message) {
  DarkDialog d = darkDialog(AppSizes::alertRadius, message);
  for (QWidget* a : actions) d.actions->addWidget(a);
  d.actions->addStretch(1);
  DialogLayer::Options o;
  o.kind = QStringLiteral("alert");
  DialogLayer* layer = show(d.panel, context, o);
  // Each alert keeps its own guard: a second tap within 5 s is a repeat.
  auto guard = std::make_shared<TapGuard>(AppTimes::alertGuard);
  // The lambda holds a share of the guard, which keeps it alive as long as the connection. With
  // the layer as context the connection ends with the layer, so the captured pointer is not used
  // after that.
  QObject::connect(d.cross, &QAbstractButton::clicked, layer, [layer, guard] {
    if (guard->isRedundantClick()) return;
    layer->finish(std::nullopt);
  });
  return layer;
}

DialogLayer* AppPages::openBottomSheet(QWidget* child, QWidget* context, const QString& title, int maxHeight) {
  auto* panel = new Panel(AppColors::white, AppSizes::sheetRadius, true);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(AppSizes::dialogPadding, 16, AppSizes::dialogPadding, 16);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  auto* heading = new QLabel(title, panel);
  heading->setTextFormat(Qt::PlainText);
  heading->setObjectName(QStringLiteral("title"));
  heading->setFont(ui::font(AppStyles::sheetTitle()));
  header->addWidget(heading, 1);
  auto* close = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(24, 24), QSize(32, 32), AppColors::black, panel);
  close->setObjectName(QStringLiteral("closeIcon"));
  close->setAccessibleName(QString());
  header->addWidget(close);
  column->addLayout(header);
  // A null child leaves a sheet with only its header.
  if (child) column->addWidget(child, 1);
  DialogLayer* layer = show(panel, context, sheetLayerOptions(maxHeight));
  QObject::connect(close, &QAbstractButton::clicked, layer, [layer] { layer->finish(std::nullopt); });
  return layer;
}

QCoro::Task<std::optional<QVariant>> AppPages::modalBottomSheet(QWidget* child, QWidget* context, const QString& title,
                                                                int maxHeight) {
  // The title is a reference but is read only before the wait, since a QCoro task runs at once up
  // to its first suspension. Code that uses it after the co_await would need a copy.
  DialogLayer* layer = openBottomSheet(child, context, title, maxHeight);
  auto result = layer->result();
  co_return co_await result;
}

LoaderWidget::LoaderWidget(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(AppSizes::loaderTextGap);
  column->addStretch(1);
  auto* spinner = new AppButtonLoader(36, AppColors::purple, 4, this);
  column->addWidget(spinner, 0, Qt::AlignHCenter);
  auto* label = ui::styledLabel(text, AppStyles::loaderText(), this, true);
  label->setAlignment(Qt::AlignHCenter);
  column->addWidget(label);
  column->addStretch(1);
}

DialogLayer* AppPages::loader(QWidget* context, const QString& text) {
  DialogLayer::Options o;
  // loaderHide finds the loading dialog by this kind, so both strings must stay equal.
  o.kind = QStringLiteral("loader");
  o.barrierDismissible = false;
  return show(new LoaderWidget(text), context, o);
}

void AppPages::loaderHide(QWidget* context) {
  RootHost* host = RootHost::of(context);
  if (!host) return;
  const auto layers = host->layers();
  // The walk starts at the end of the list. With an alert, a loader and a warning in that order,
  // the warning is passed over, the loader is finished and the alert stays.
  for (auto it = layers.rbegin(); it != layers.rend(); ++it)
    if ((*it)->options().kind == QLatin1String("loader")) {
      (*it)->finish(std::nullopt);
      return;
    }
}

void AppPages::backDialog(QWidget* context) {
  RootHost* host = RootHost::of(context);
  if (!host) return;
  // The kind is not looked at, so a loading dialog on top is closed as well.
  if (DialogLayer* top = host->topLayer()) top->finish(QVariant(true));
}

DialogLayer* openWarningDialog(QWidget* context, const QString& message, const WarningDialogOptions& options) {
  DarkDialog d = darkDialog(AppSizes::warningRadius, message);
  DialogLayer::Options o;
  o.kind = QStringLiteral("warning");
  // The layer is made before the buttons because their callbacks capture it, and it is pushed only
  // once they are in place.
  auto* layer = new DialogLayer(d.panel, o);
  // An empty label leaves its button out; with both empty the cross is the only control in the
  // panel.
  if (!options.buttonOkLabel.isEmpty()) {
    auto* ok = AppButton::primaryRed([layer] { layer->finish(QVariant(true)); }, options.buttonOkLabel);
    ok->setObjectName(QStringLiteral("ok"));
    d.actions->addWidget(ok);
  }
  if (!options.buttonCancelLabel.isEmpty()) {
    auto* cancel = AppButton::secondaryDark([layer] { layer->finish(QVariant(false)); }, options.buttonCancelLabel);
    cancel->setObjectName(QStringLiteral("cancel"));
    d.actions->addWidget(cancel);
  }
  d.actions->addStretch(1);
  // The cross gives false, the same as cancel, while the alert's cross gives no value.
  QObject::connect(d.cross, &QAbstractButton::clicked, layer, [layer] { layer->finish(QVariant(false)); });
  if (RootHost* host = RootHost::of(context)) host->pushLayer(layer);
  return layer;
}

QCoro::Task<std::optional<bool>> showWarningDialog(QWidget* context, QString message, WarningDialogOptions options) {
  DialogLayer* layer = openWarningDialog(context, message, options);
  auto awaiter = layer->result();
  const std::optional<QVariant> answer = co_await awaiter;
  // The empty answer is sorted out before the dereference below and stays apart from false.
  if (!answer) co_return std::nullopt;
  co_return answer->toBool();
}
