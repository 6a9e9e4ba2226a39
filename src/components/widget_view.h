#pragma once
// The views that state holders carry (modals, panels, call badges) as widgets: a
// reference the holders pass around opaquely and the screens turn into a widget.

#include <QWidget>
#include <functional>
#include <memory>

#include "core/navigation/view_ref.h"

namespace ui {

struct WidgetView : core::navigation::ViewFactory {
  explicit WidgetView(std::function<QWidget*(QWidget* parent)> b) : build(std::move(b)) {}
  std::function<QWidget*(QWidget* parent)> build;
};

inline core::navigation::ViewRef viewOf(std::function<QWidget*(QWidget* parent)> build) {
  return std::make_shared<const WidgetView>(std::move(build));
}

// The widget of a reference made by viewOf; none for an empty or foreign reference.
inline QWidget* buildView(const core::navigation::ViewRef& ref, QWidget* parent) {
  const auto* v = dynamic_cast<const WidgetView*>(ref.get());
  return v && v->build ? v->build(parent) : nullptr;
}

}  // namespace ui
