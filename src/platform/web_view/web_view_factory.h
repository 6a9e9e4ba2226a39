#pragma once
// Makes the program's web views. The browser engine lives in a module that is
// loaded the first time a web view is asked for, so a start that never shows the
// sign-in or sign-out page never maps it.

#include <QString>
#include <memory>

#include "platform/web_view/web_view.h"

namespace web_view {

// A new web view, or none when the engine module cannot be found or loaded (the
// reason in error).
std::unique_ptr<WebView> createWebView(QString* error = nullptr);

// Whether the engine module has been loaded in this process.
bool engineLoaded();

}  // namespace web_view
