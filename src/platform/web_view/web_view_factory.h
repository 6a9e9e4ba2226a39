#pragma once
// Makes the program's web views. The browser engine runs in a child process of its own
// per view (remote_web_view.h), so the program never maps it, and a page that is gone
// leaves no engine behind.

#include <QString>
#include <memory>

#include "platform/web_view/web_view.h"

namespace web_view {

// A new web view, or none when the web view program cannot be found or may not run (the
// reason in error).
std::unique_ptr<WebView> createWebView(QString* error = nullptr);

// The web view program that createWebView starts; empty when none is found.
QString hostProgram();

}  // namespace web_view
