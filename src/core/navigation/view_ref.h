#pragma once
// A view as state holders pass it around: an opaque reference to something that can
// build a view (a modal, a badge, a panel). Holders never see a widget; the screens
// downcast to their own factory type. Two references are equal when they are the
// same factory object.

#include <memory>

namespace core::navigation {

struct ViewFactory {
  virtual ~ViewFactory() = default;
};

using ViewRef = std::shared_ptr<const ViewFactory>;

}  // namespace core::navigation
