#pragma once
// The pages' web views come from the engine module, loaded the first time one is asked for.

#include <QString>
#include <functional>
#include <memory>

#include "platform/web_view/web_view.h"

namespace auth {

// Makes a web view over the engine; when none can be made, logs why ("<page> web view
// engine: ...") and gives none, which the flows handle as a view that cannot be created.
std::function<std::unique_ptr<web_view::WebView>()> engineWebViewMaker(const QString& page);

}  // namespace auth
