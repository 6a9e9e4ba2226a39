/*
 * Keeps one host object as a direct child of a window and stacks what floats over the page there.
 * Pushed layers go into a list of guarded pointers, get the window's full rectangle, and follow
 * its size through an event filter. Adding an overlay or a layer ends in a restack, which settles
 * who covers whom.
 */
#include "components/root_host.h"

#include <QEvent>

#include "components/app_fonts.h"
#include "components/dialog_layer.h"

namespace {
// Guarded, so it turns null when the host dies with its window.
QPointer<RootHost>& currentHost() {
  static QPointer<RootHost> host;
  return host;
}
}  // namespace

RootHost::RootHost(QWidget* window) : QObject(window), window_(window) {
  window->installEventFilter(this);
}

RootHost* RootHost::install(QWidget* window) {
  // The window that hosts the controls draws them in Inter.
  AppFonts::load();
  // A repeat install finds the host already there, so the window does not get a second event
  // filter.
  RootHost* host = window->findChild<RootHost*>(QString(), Qt::FindDirectChildrenOnly);
  if (!host) host = new RootHost(window);
  currentHost() = host;
  return host;
}

RootHost* RootHost::current() { return currentHost().data(); }

RootHost* RootHost::of(const QWidget* context) {
  if (context) {
    if (auto* w = context->window())
      if (auto* host = w->findChild<RootHost*>(QString(), Qt::FindDirectChildrenOnly)) return host;
  }
  return current();
}

void RootHost::insertOverlay(QWidget* entry) {
  if (!window_) return;
  entry->setParent(window_);
  entry->show();
  restack();
}

void RootHost::restack() {
  if (!window_) return;
  // raise() puts a widget above its siblings, so going from oldest to newest leaves the newest
  // layer on top.
  for (const auto& layer : layers_)
    if (layer) layer->raise();
  // Toasts float above dialogs, as the message area of the root page does.
  for (QObject* child : window_->children())
    if (auto* w = qobject_cast<QWidget*>(child); w && w->property("kqToast").toBool()) w->raise();
}

void RootHost::pushLayer(DialogLayer* layer) {
  layers_.removeAll(nullptr);
  layers_.append(layer);
  connect(layer, &DialogLayer::finished, this, [this, p = QPointer<DialogLayer>(layer)] {
    layers_.removeAll(p);
    layers_.removeAll(nullptr);
  });
  if (window_) {
    layer->setParent(window_);
    layer->setGeometry(window_->rect());
    layer->relayout();
    // setParent() hides a widget, so show() has to come after it.
    layer->show();
    layer->setFocus();
  }
  restack();
}

QList<DialogLayer*> RootHost::layers() const {
  QList<DialogLayer*> out;
  for (const auto& l : layers_)
    if (l && !l->isFinished()) out.append(l);
  return out;
}

DialogLayer* RootHost::topLayer() const {
  const auto all = layers();
  return all.isEmpty() ? nullptr : all.last();
}

bool RootHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Resize) {
    for (const auto& layer : layers_)
      if (layer) {
        layer->setGeometry(window_->rect());
        layer->relayout();
      }
    Q_EMIT resized(window_->size());
  }
  return QObject::eventFilter(watched, event);
}
